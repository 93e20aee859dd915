#include "state/shop_dropdown_state.h"

#include "state/my_app_state.h"
#include "stores/preferences_store.h"
#include "stores/remembered_keys.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace quelmora {

ShopDropdownState::ShopDropdownState(MyAppState &appState, PreferencesStore &preferences,
                                     OnChanged onChanged, QObject *parent)
    : DropdownState(u"Elige una tienda"_s, u"Tienda"_s, parent)
    , m_appState(appState)
    , m_preferences(preferences)
    , m_onChanged(std::move(onChanged))
{
    connect(&appState, &MyAppState::changed, this, &ShopDropdownState::rebuild);
    rebuild();
}

QStringList ShopDropdownState::labels() const
{
    QStringList labels;
    labels.reserve(m_shops.size());
    for (const Shop &shop : m_shops)
        labels.append(shop.name);
    return labels;
}

int ShopDropdownState::currentIndex() const
{
    if (!m_selectedShop)
        return -1;
    for (qsizetype i = 0; i < m_shops.size(); ++i) {
        if (m_shops.at(i).id == m_selectedShop->id)
            return int(i);
    }
    return -1;
}

void ShopDropdownState::choose(int index)
{
    if (index < 0 || index >= m_shops.size())
        return;
    const Shop chosen = m_shops.at(index);
    // The owner may delete this control from its callback; storing needs none of it.
    PreferencesStore &preferences = m_preferences;
    select(chosen);
    report(chosen);
    // Started without waiting: the store finishes the write on its own.
    preferences.writeInt(RememberedKeys::savedShopId, chosen.id);
}

void ShopDropdownState::rebuild()
{
    const std::optional<User> &user = m_appState.user();
    m_shops = user ? user->shops : QList<Shop>();
    if (!m_restored && !m_shops.isEmpty()) {
        m_restored = true;
        // Runs on by itself and looks again whether the control still exists after its wait.
        _loadSavedShop(m_shops);
    }
    Q_EMIT labelsChanged();
    Q_EMIT currentIndexChanged();
}

QCoro::Task<> ShopDropdownState::_loadSavedShop(QList<Shop> shops)
{
    QPointer<ShopDropdownState> self(this);
    const std::optional<qint64> savedId =
        co_await m_preferences.readInt(RememberedKeys::savedShopId);
    if (!savedId || !self)
        co_return;
    const auto found = std::find_if(shops.cbegin(), shops.cend(),
                                    [&](const Shop &shop) { return shop.id == *savedId; });
    // A shop the user no longer has: the hint stays and so does the remembered id.
    if (found == shops.cend())
        co_return;
    const Shop shop = *found;
    select(shop);
    report(shop);
}

void ShopDropdownState::select(const Shop &shop)
{
    m_selectedShop = shop;
    Q_EMIT currentIndexChanged();
}

void ShopDropdownState::report(const Shop &shop) const
{
    const OnChanged onChanged = m_onChanged;
    if (onChanged)
        onChanged(shop);
}

} // namespace quelmora
