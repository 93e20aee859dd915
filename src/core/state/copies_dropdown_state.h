#pragma once

#include "state/dropdown_state.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace quelmora {

class PreferencesStore;

// How many copies of each ticket a display prints, 1 to 5: restored from the preferences store
// when the control is created, reported to its owner and remembered on every choice.
class CopiesDropdownState : public DropdownState
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the display page")

public:
    using OnChanged = std::function<void(int copies)>;

    static constexpr int minimumCopies = 1;
    static constexpr int maximumCopies = 5;

    // The store must outlive the control and the work it starts. Reading the remembered number
    // starts at once; onChanged hears of it when it differs from 1.
    CopiesDropdownState(PreferencesStore &preferences, QString storageKey, OnChanged onChanged,
                        QObject *parent = nullptr);

    [[nodiscard]] const QString &storageKey() const { return m_storageKey; }
    [[nodiscard]] int copies() const { return m_copies; }

    // "1" to "5".
    [[nodiscard]] QStringList labels() const override;
    [[nodiscard]] int currentIndex() const override { return m_copies - minimumCopies; }
    // Selects labels()[index] copies, tells the owner and remembers it.
    void choose(int index) override;

private:
    QCoro::Task<> _loadCopies();

    PreferencesStore &m_preferences;
    const QString m_storageKey;
    const OnChanged m_onChanged;
    int m_copies = minimumCopies;
    bool m_chosenByOperator = false;
};

} // namespace quelmora
