#include "state/login_page_state.h"

#include "logging/logger.h"
#include "net/backend_api.h"
#include "services/update_service.h"
#include "state/loading_overlay_state.h"
#include "state/my_app_state.h"
#include "state/screen_navigator.h"
#include "stores/credential_store.h"
#include "stores/preferences_store.h"
#include "stores/remembered_keys.h"

#include <QPointer>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace quelmora {

LoginPageState::LoginPageState(ScreenContext context, QObject *parent)
    : ScreenState(parent)
    , m_context(context)
{
    // Runs on by itself; it stops at its first wait and looks again whether the screen is
    // still shown when that wait ends.
    _loadCredentials();
}

void LoginPageState::setEmail(const QString &email)
{
    if (m_email == email)
        return;
    m_email = email;
    Q_EMIT fieldsChanged();
}

void LoginPageState::setPassword(const QString &password)
{
    if (m_password == password)
        return;
    m_password = password;
    Q_EMIT fieldsChanged();
}

QString LoginPageState::emailProblem(const QString &email)
{
    // Anchored at the start only: whatever follows a valid beginning is not examined.
    static const QRegularExpression pattern(u"^[^@]+@[^@]+\\.[^@]+"_s);
    if (email.isEmpty())
        return u"Ingresa un correo electrónico"_s;
    if (!pattern.match(email).hasMatch())
        return u"Ingresa un correo electrónico válido"_s;
    return {};
}

QString LoginPageState::passwordProblem(const QString &password)
{
    return password.isEmpty() ? u"Ingresa una contraseña"_s : QString();
}

void LoginPageState::firstFrameDrawn()
{
    if (m_updateCheckStarted)
        return;
    m_updateCheckStarted = true;
    _checkForUpdates();
}

QCoro::Task<> LoginPageState::_loadCredentials()
{
    QPointer<LoginPageState> self(this);
    const ScreenContext context = m_context;
    const std::optional<QString> email =
        co_await context.preferences.readString(RememberedKeys::savedEmail);
    if (!stillShown(self))
        co_return;
    // An unreadable credential store yields none, so it only costs the automatic sign-in.
    const std::optional<QString> password =
        co_await context.credentials.read(RememberedKeys::savedPassword);
    if (!stillShown(self))
        co_return;
    m_email = email.value_or(QString());
    m_password = password.value_or(QString());
    m_credentialsLoaded = true;
    Q_EMIT fieldsChanged();
    _tryToLogin();
}

void LoginPageState::_tryToLogin()
{
    if (!m_email.isEmpty() && !m_password.isEmpty())
        _submit();
}

void LoginPageState::_submit()
{
    m_emailMessage = emailProblem(m_email);
    m_passwordMessage = passwordProblem(m_password);
    Q_EMIT messagesChanged();
    if (!m_emailMessage.isEmpty() || !m_passwordMessage.isEmpty())
        return;
    // QString::trimmed strips exactly the Unicode white space, line breaks included.
    _makePostRequest(m_email.trimmed(), m_password);
}

QCoro::Task<> LoginPageState::_makePostRequest(QString email, QString password)
{
    QPointer<LoginPageState> self(this);
    m_context.loadingOverlay.showLoading();
    const Result<HttpAnswer> answer = co_await m_context.backend.authenticate(email, password);
    if (!stillShown(self))
        co_return;
    if (!answer) {
        _reportConnectionError(answer.failure());
        co_return;
    }
    switch (answer->status) {
    case 200:
        co_await _completeSignIn(*answer, std::move(email), std::move(password));
        break;
    case 401:
        m_context.loadingOverlay.showErrorToast(u"Revise su cuenta y contraseña"_s);
        break;
    default:
        _reportUnexpectedStatus(*answer);
        break;
    }
}

QCoro::Task<> LoginPageState::_completeSignIn(HttpAnswer answer, QString email, QString password)
{
    QPointer<LoginPageState> self(this);
    const ScreenContext context = m_context;
    co_await context.preferences.writeString(RememberedKeys::savedEmail, email);
    if (!stillShown(self))
        co_return;
    const bool passwordStored =
        co_await context.credentials.write(RememberedKeys::savedPassword, password);
    if (!stillShown(self))
        co_return;
    if (!passwordStored)
        logger->warning(
            u"No se pudo recordar la contraseña: el almacén de credenciales no la guardó"_s);
    Result<User> user = BackendApi::decodeUser(answer);
    if (!user) {
        // The credentials stay remembered: the platform accepted them.
        _reportConnectionError(user.failure());
        co_return;
    }
    context.appState.setUser(std::move(user).value());
    // This screen is disposed from here on; only the context is used.
    context.navigator.showHomePage();
    context.loadingOverlay.showSuccessToast(u"Iniciaste sesión como "_s + email);
}

void LoginPageState::_reportUnexpectedStatus(const HttpAnswer &answer)
{
    const Result<QString> body = answer.textForLog();
    if (!body) {
        _reportConnectionError(body.failure());
        return;
    }
    const QString status = QString::number(answer.status);
    logger->warning(u"Intento de login fallido. Status Code: "_s + status + u". Respuesta: "_s +
                    body.value());
    m_context.loadingOverlay.showErrorToast(u"Error "_s + status);
}

void LoginPageState::_reportConnectionError(const RequestFailure &failure)
{
    // Without a toast the spinner would stay up for good and the operator would learn nothing.
    logger->error(u"Connection error: "_s + failure.description());
    m_context.loadingOverlay.showErrorToast(u"Error de conexión"_s);
}

QCoro::Task<> LoginPageState::_checkForUpdates()
{
    QPointer<LoginPageState> self(this);
    const std::optional<UpdateInfo> update =
        co_await UpdateService::checkForUpdates(m_context.backend);
    if (!stillShown(self) || !update)
        co_return;
    Q_EMIT updateAvailable(update->version, update->url, update->notes);
}

} // namespace quelmora
