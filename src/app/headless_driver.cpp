/*
 * Runs the program without an operator by following the root's screens. follow is called at
 * construction and at each screen change, and leads from the login or home page to the displays
 * page, connecting to each as it appears. An error in the overlay starts a timer, after which
 * retry signs in or loads the displays again. Two coroutines read the remembered shop and printers
 * and log what is missing. stop ends the polling and waits for hand-overs, and finishStop emits
 * stopped() a single time.
 */
#include "headless_driver.h"

#include "logging/logger.h"
#include "state/app_root.h"
#include "state/display_page_state.h"
#include "state/displays_page_state.h"
#include "state/home_page_state.h"
#include "state/loading_overlay_state.h"
#include "state/login_page_state.h"
#include "stores/preferences_store.h"
#include "stores/remembered_keys.h"

using namespace Qt::StringLiterals;

namespace quelmora {

HeadlessDriver::HeadlessDriver(AppRoot &root, PreferencesStore &preferences, QObject *parent)
    : QObject(parent)
    , m_root(root)
    , m_preferences(preferences)
{
    m_retry.setSingleShot(true);
    m_retry.setInterval(defaultRetryInterval);
    connect(&m_retry, &QTimer::timeout, this, &HeadlessDriver::retry);
    m_grace.setSingleShot(true);
    m_grace.setInterval(handOverGrace);
    connect(&m_grace, &QTimer::timeout, this, &HeadlessDriver::finishStop);

    connect(&m_root, &AppRoot::screenChanged, this, &HeadlessDriver::follow);
    connect(m_root.loadingOverlay(), &LoadingOverlayState::contentChanged, this,
            &HeadlessDriver::logOverlay);
    connect(&m_root.health(), &ProgramHealthState::notificationRequested, this,
            [](const QString &, const QString &message) { logger->warning(message); });
    // The root may already be on a screen, for which no screenChanged will come.
    follow();
}

void HeadlessDriver::setRetryInterval(std::chrono::milliseconds interval)
{
    // If a retry is already waiting, QTimer begins its wait anew with this interval.
    m_retry.setInterval(interval);
}

void HeadlessDriver::follow()
{
    if (m_stopping)
        return;
    if (LoginPageState *login = m_root.loginPage()) {
        // The remembered values may have been read already, before the driver existed.
        const auto checkEmail = [this, login = QPointer<LoginPageState>(login)] {
            // The page may be gone when the delayed call arrives, hence the guarded pointer. Until
            // the credentials are loaded, empty fields mean nothing.
            if (!login || !login->credentialsLoaded() || m_toldCannotStart)
                return;
            if (login->email().isEmpty()) {
                // Set before the signal, so that a slot that changes the fields cannot bring about
                // a second one.
                m_toldCannotStart = true;
                Q_EMIT cannotStart(u"No hay un correo recordado para iniciar sesión; configúrelo "
                                   "con --sign-in CORREO"_s);
            } else if (login->password().isEmpty()) {
                m_toldCannotStart = true;
                Q_EMIT cannotStart(u"No hay contraseña recordada para "_s + login->email() +
                                   u": use --password-file ARCHIVO o --sign-in CORREO"_s);
            }
        };
        connect(login, &LoginPageState::fieldsChanged, this, checkEmail);
        // Run from the event loop rather than here, so that whoever has just built the driver can
        // connect to cannotStart first.
        QTimer::singleShot(0, this, checkEmail);
        return;
    }
    if (HomePageState *home = m_root.homePage())
        followHome(home);
}

void HeadlessDriver::followHome(HomePageState *home)
{
    // A screen change that leaves the same home page in place must not connect to it twice. A
    // destroyed page clears the pointer, so the next one is followed afresh.
    if (m_home == home)
        return;
    m_home = home;
    // Connected before the selection, so that the page change it causes is heard.
    connect(home, &HomePageState::currentPageChanged, this,
            [this, home] { followDisplays(home->displaysPage()); });
    home->selectDestination(HomePageState::DisplaysDestination);
}

void HeadlessDriver::followDisplays(DisplaysPageState *displays)
{
    // The displays page may not exist yet, and the same one can be reported again; a second
    // connection would log each of its messages twice.
    if (!displays || m_displays == displays)
        return;
    m_displays = displays;
    connect(displays, &DisplaysPageState::snackBarRequested, this,
            [](const QString &text) { logger->warning(text); });
    connect(&displays->displaysState(), &DisplaysState::displaysChanged, this,
            [this] { _checkRememberedPrinters(); });
    _checkRememberedShop();
}

// The window shows these for a moment; here they are the only way to learn what happened. The
// same text told again in a row (a poll failing each time) is told once.
void HeadlessDriver::logOverlay()
{
    const LoadingOverlayState &overlay = *m_root.loadingOverlay();
    const auto content = overlay.content();
    if (content != LoadingOverlayState::Content::Success &&
        content != LoadingOverlayState::Content::Error)
        return;
    const QString text = overlay.text();
    // Only the last text is compared: A, A, B, A is logged as A, B, A.
    if (text != m_lastToast) {
        m_lastToast = text;
        if (content == LoadingOverlayState::Content::Success)
            logger->info(text);
        else
            logger->warning(text);
    }
    // A success does not cancel a retry already waiting. Further errors do not put it off either:
    // with the default interval, errors at 0 s and 50 s give one retry at 60 s.
    if (content == LoadingOverlayState::Content::Success)
        return;
    // What the operator would have pressed again after an error.
    if (!m_retry.isActive() && !m_stopping)
        m_retry.start();
}

void HeadlessDriver::retry()
{
    if (m_stopping)
        return;
    if (LoginPageState *login = m_root.loginPage()) {
        login->_submit();
        return;
    }
    // Displays are loaded again only while there are no tabs. With tabs open the pollers go on by
    // themselves, so a retry after a failed poll does nothing here.
    if (m_displays && m_displays->selectedShop() && m_displays->tabs()->rowCount() == 0)
        m_displays->loadDisplays();
}

QCoro::Task<> HeadlessDriver::_checkRememberedShop()
{
    // The driver or the page may be destroyed while the read is awaited. self lives in the
    // coroutine and is tested before any member is used again.
    QPointer<HeadlessDriver> self(this);
    const QPointer<DisplaysPageState> displays = m_displays;
    auto reading = m_preferences.readInt(RememberedKeys::savedShopId);
    const std::optional<qint64> shopId = co_await std::move(reading);
    if (!self || !displays || m_toldAboutShop)
        co_return;
    // Read after the wait, so it is the user of that moment. With no user the list is empty, and a
    // remembered shop counts as not found.
    const std::optional<User> &user = m_root.appState()->user();
    const QList<Shop> shops = user ? user->shops : QList<Shop>();
    const bool found = shopId && std::any_of(shops.cbegin(), shops.cend(),
                                             [&](const Shop &shop) { return shop.id == *shopId; });
    if (found)
        co_return;
    // Set only when there is something to tell: a shop that was found leaves the check open for
    // the next displays page.
    m_toldAboutShop = true;
    if (!shopId)
        logger->error(u"No hay una tienda recordada: no se imprime nada hasta elegir una con "
                      "--shop ID (--list-shops las muestra)"_s);
    else
        logger->error(u"La tienda recordada %1 ya no está entre las tiendas de la cuenta; elija "
                      "otra con --shop ID (--list-shops las muestra)"_s.arg(*shopId));
}

QCoro::Task<> HeadlessDriver::_checkRememberedPrinters()
{
    QPointer<HeadlessDriver> self(this);
    if (!m_displays)
        co_return;
    // A copy, because the state's list can change, or its page go away, while a printer is being
    // read.
    const QList<Display> displays = m_displays->displaysState().displays();
    for (const Display &display : displays) {
        if (m_toldWithoutPrinter.contains(display.id))
            continue;
        auto reading = m_preferences.readString(RememberedKeys::printerDisplay(display.id));
        const std::optional<QString> printer = co_await std::move(reading);
        if (!self)
            co_return;
        if (printer && !printer->isEmpty())
            continue;
        // Ids are not taken out again, so a display that gets a printer and later loses it is not
        // told a second time.
        m_toldWithoutPrinter.insert(display.id);
        // For a display "Barra" with id 7 the advice ends in --printer 7=URL. Both values go in
        // with one arg call, so a %2 inside a name is not replaced.
        logger->warning(
            u"El display %1 (%2) no tiene impresora: sus tickets esperan hasta "
            "elegir una con --printer %2=URL"_s.arg(display.name, QString::number(display.id)));
    }
}

void HeadlessDriver::stop()
{
    if (m_stopping)
        return;
    // Set before anything is taken down, so that screen changes, overlay errors and retries caused
    // by the stop itself start nothing new.
    m_stopping = true;
    m_retry.stop();
    // The pollers stop with the displays' tabs; tickets already taken on go on.
    if (m_displays)
        m_displays->tabs()->clear();
    TicketPipeline &pipeline = m_root.pipeline();
    // With nothing being handed over, stopped() is emitted inside this call, so listeners must be
    // connected before stop is called.
    if (pipeline.handOversInProgress() == 0) {
        finishStop();
        return;
    }
    logger->info(u"Esperando a que termine la entrega de %1 ticket(s) a la impresora"_s.arg(
        pipeline.handOversInProgress()));
    // Whichever comes first, the end of the hand-overs or the grace timer, finishes the stop.
    connect(&pipeline, &TicketPipeline::handOversEnded, this, &HeadlessDriver::finishStop);
    m_grace.start();
}

void HeadlessDriver::finishStop()
{
    // The signal and the timer can both arrive; the second finds the flag set and does nothing.
    if (m_stopped)
        return;
    m_stopped = true;
    m_grace.stop();
    Q_EMIT stopped();
}

} // namespace quelmora
