#pragma once

#include "models/shop.h"
#include "state/dropdown_state.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace quelmora {

class MyAppState;
class PreferencesStore;

// The shop selector of the displays screen: one entry per shop of the signed-in user, the
// shop chosen by hand remembered under "saved_shop_id", and that shop chosen again by itself
// the first time the user's shops are known. Every choice, by hand or restored, is reported
// through a callback.
class ShopDropdownState : public DropdownState
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the displays screen")

public:
    using OnChanged = std::function<void(const Shop &)>;

    // The state and the store must outlive the control and the work it starts. The entries
    // follow appState from now on.
    ShopDropdownState(MyAppState &appState, PreferencesStore &preferences, OnChanged onChanged,
                      QObject *parent = nullptr);

    [[nodiscard]] const QList<Shop> &shops() const { return m_shops; }
    [[nodiscard]] const std::optional<Shop> &selectedShop() const { return m_selectedShop; }
    // Whether restoring the remembered shop has been started; it is started once at most.
    [[nodiscard]] bool restored() const { return m_restored; }

    // The shops' names, in the user's order.
    [[nodiscard]] QStringList labels() const override;
    // Index into labels() of the chosen shop; -1 (the hint shows) while none is.
    [[nodiscard]] int currentIndex() const override;

    // Selects shops()[index], tells the owner, then remembers its id.
    void choose(int index) override;

private:
    // Takes the signed-in user's shops and starts the restoration at the first non-empty list.
    void rebuild();
    QCoro::Task<> _loadSavedShop(QList<Shop> shops);
    void select(const Shop &shop);
    // Calls the owner from a copy, so that an owner that deletes this control from inside the
    // callback does not pull the function from under its own call.
    void report(const Shop &shop) const;

    MyAppState &m_appState;
    PreferencesStore &m_preferences;
    const OnChanged m_onChanged;
    QList<Shop> m_shops;
    std::optional<Shop> m_selectedShop;
    bool m_restored = false;
};

} // namespace quelmora
