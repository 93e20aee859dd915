#include "state/copies_dropdown_state.h"

#include "stores/preferences_store.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace quelmora {

CopiesDropdownState::CopiesDropdownState(PreferencesStore &preferences, QString storageKey,
                                         OnChanged onChanged, QObject *parent)
    : DropdownState(u"Copias"_s, u"Copias"_s, parent)
    , m_preferences(preferences)
    , m_storageKey(std::move(storageKey))
    , m_onChanged(std::move(onChanged))
{
    // Runs on by itself and looks whether the control still exists after its wait.
    _loadCopies();
}

QStringList CopiesDropdownState::labels() const
{
    QStringList labels;
    for (int copies = minimumCopies; copies <= maximumCopies; ++copies)
        labels.append(QString::number(copies));
    return labels;
}

void CopiesDropdownState::choose(int index)
{
    const int copies = index + minimumCopies;
    if (copies < minimumCopies || copies > maximumCopies)
        return;
    m_chosenByOperator = true;
    m_copies = copies;
    Q_EMIT currentIndexChanged();
    // The owner may delete this control from its callback; storing needs none of it.
    PreferencesStore &preferences = m_preferences;
    const QString key = m_storageKey;
    const OnChanged onChanged = m_onChanged;
    if (onChanged)
        onChanged(copies);
    // Started without waiting: whether the store kept it changes nothing for the choice.
    preferences.writeInt(key, copies);
}

QCoro::Task<> CopiesDropdownState::_loadCopies()
{
    QPointer<CopiesDropdownState> self(this);
    PreferencesStore &preferences = m_preferences;
    const QString key = m_storageKey;
    const std::optional<qint64> remembered = co_await preferences.readInt(key);
    if (!self || m_chosenByOperator || !remembered)
        co_return;
    // A number out of range (written by hand, or by a later version) is ignored.
    if (*remembered < minimumCopies || *remembered > maximumCopies || *remembered == m_copies)
        co_return;
    m_copies = int(*remembered);
    Q_EMIT currentIndexChanged();
    const OnChanged onChanged = m_onChanged;
    if (onChanged)
        onChanged(m_copies);
}

} // namespace quelmora
