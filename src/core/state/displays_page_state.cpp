#include "state/displays_page_state.h"

#include "logging/logger.h"
#include "net/backend_api.h"
#include "state/loading_overlay_state.h"

#include <QPointer>
#include <QSet>

using namespace Qt::StringLiterals;

namespace quelmora {

DisplaysPageState::DisplaysPageState(ScreenContext context, QObject *parent)
    : ScreenState(parent)
    , m_context(context)
{
    connect(&m_displays, &DisplaysState::displaysChanged, this,
            &DisplaysPageState::_onDisplaysChanged);
    // Pollers stop as soon as the screen is removed, not when its deletion comes round.
    connect(this, &ScreenState::disposing, &m_tabs, &DisplayTabListModel::clear);
    m_shopDropdown = new ShopDropdownState(
        m_context.appState, m_context.preferences,
        [this](const Shop &shop) { _onShopChanged(shop); }, this);
}

// The tabs go before the shop selector and the rest, while the screen is still whole.
DisplaysPageState::~DisplaysPageState()
{
    m_tabs.clear();
}

void DisplaysPageState::setCurrentTab(int index)
{
    if (index < -1 || index >= m_tabs.rowCount() || index == m_currentTab)
        return;
    m_currentTab = index;
    Q_EMIT currentTabChanged();
}

void DisplaysPageState::loadDisplays()
{
    _loadDisplays();
}

QString DisplaysPageState::noShopMessage()
{
    return u"Selecciona una tienda"_s;
}

QString DisplaysPageState::noDisplaysMessage()
{
    return u"La tienda seleccionada no tiene displays"_s;
}

QString DisplaysPageState::connectionErrorMessage()
{
    return u"Error de conexión"_s;
}

void DisplaysPageState::_onShopChanged(const Shop &shop)
{
    const bool otherShop = !m_selectedShop || m_selectedShop->id != shop.id;
    m_selectedShop = shop;
    Q_EMIT selectedShopChanged();
    if (otherShop)
        recreateTabArea();
    // Only the first shop of the screen's life loads by itself.
    if (!m_autoLoaded) {
        m_autoLoaded = true;
        _loadDisplays();
    }
}

QCoro::Task<> DisplaysPageState::_loadDisplays()
{
    if (!m_selectedShop) {
        Q_EMIT snackBarRequested(noShopMessage());
        co_return;
    }
    QPointer<DisplaysPageState> self(this);
    LoadingOverlayState &overlay = m_context.loadingOverlay;
    overlay.showLoading();

    const auto answer = co_await m_context.backend.displaysOfShop(m_selectedShop->id);
    if (!stillShown(self))
        co_return;
    const auto fail = [&overlay](const RequestFailure &failure) {
        logger->error(u"Connection error: "_s + failure.description());
        overlay.showErrorToast(connectionErrorMessage());
    };
    if (!answer.isOk())
        co_return fail(answer.failure());
    if (answer->status != 200) {
        overlay.showErrorToast(noDisplaysMessage());
        co_return;
    }
    const auto body = answer->text();
    if (!body.isOk())
        co_return fail(body.failure());
    logger->warning(u"Respuesta: "_s + body.value());
    const auto displays = BackendApi::decodeDisplays(*answer);
    if (!displays.isOk())
        co_return fail(displays.failure());
    m_displays.setDisplays(withoutRepeatedIds(displays.value()));
    overlay.dismiss();
}

void DisplaysPageState::_onDisplaysChanged()
{
    m_tabs.reconcile(m_displays.displays(),
                     [this](const Display &display) { return createSlot(display); });
    const int count = m_tabs.rowCount();
    // The selected position stays while it exists; otherwise the last tab takes over.
    m_currentTab = count == 0 ? -1 : std::min(std::max(m_currentTab, 0), count - 1);
    // Also when unchanged: a view's own index may have moved with the rows.
    Q_EMIT currentTabChanged();
}

void DisplaysPageState::recreateTabArea()
{
    m_tabs.clear();
    m_tabs.reconcile(m_displays.displays(),
                     [this](const Display &display) { return createSlot(display); });
    m_currentTab = m_tabs.rowCount() == 0 ? -1 : 0;
    ++m_tabAreaGeneration;
    Q_EMIT tabAreaGenerationChanged();
    Q_EMIT currentTabChanged();
}

std::unique_ptr<DisplaySlot> DisplaysPageState::createSlot(const Display &display) const
{
    return std::make_unique<DisplaySlot>(display, m_context, m_pollInterval);
}

QList<Display> DisplaysPageState::withoutRepeatedIds(const QList<Display> &displays)
{
    QList<Display> unique;
    QSet<qint64> seen;
    for (const Display &display : displays) {
        if (seen.contains(display.id)) {
            logger->warning(
                u"Display %1 listed more than once; only its first entry is shown"_s.arg(
                    display.id));
            continue;
        }
        seen.insert(display.id);
        unique.append(display);
    }
    return unique;
}

} // namespace quelmora
