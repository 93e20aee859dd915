#pragma once

#include "net/http_answer.h"
#include "state/screen_context.h"
#include "state/screen_state.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QtQml/qqmlregistration.h>

class TestLoginPageState;

namespace quelmora {

class RequestFailure;

// The sign-in screen: the two fields, their validation messages and the sign-in itself. On
// creation it fills the fields from the remembered credentials and signs in at once when both
// were remembered.
class LoginPageState : public ScreenState
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the application root")
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY fieldsChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY fieldsChanged)
    Q_PROPERTY(QString emailMessage READ emailMessage NOTIFY messagesChanged)
    Q_PROPERTY(QString passwordMessage READ passwordMessage NOTIFY messagesChanged)
    Q_PROPERTY(bool credentialsLoaded READ credentialsLoaded NOTIFY fieldsChanged)

public:
    explicit LoginPageState(ScreenContext context, QObject *parent = nullptr);

    [[nodiscard]] QString email() const { return m_email; }
    [[nodiscard]] QString password() const { return m_password; }
    void setEmail(const QString &email);
    void setPassword(const QString &password);

    // The messages under the fields from the last submission; empty when the field passed.
    [[nodiscard]] QString emailMessage() const { return m_emailMessage; }
    // Whether the remembered credentials have been read into the fields (none counts).
    [[nodiscard]] bool credentialsLoaded() const { return m_credentialsLoaded; }
    [[nodiscard]] QString passwordMessage() const { return m_passwordMessage; }

    // What a submission says about each field; empty when the field is valid.
    [[nodiscard]] static QString emailProblem(const QString &email);
    [[nodiscard]] static QString passwordProblem(const QString &password);

    // The view calls this once its window has drawn the screen's first frame; it starts the
    // update check, and further calls do nothing.
    Q_INVOKABLE void firstFrameDrawn();

    // Validates both fields and signs in when they pass; the view's button calls it. Public
    // only because QML sees public invokables alone.
    Q_INVOKABLE void _submit();

Q_SIGNALS:
    void fieldsChanged();
    void messagesChanged();
    // A newer version was published and the screen is still shown: the view offers it.
    void updateAvailable(const QString &version, const QString &url, const QString &notes);

private:
    friend class ::TestLoginPageState;

    QCoro::Task<> _loadCredentials();
    void _tryToLogin();
    QCoro::Task<> _makePostRequest(QString email, QString password);
    // The steps of a 200 answer, each finishing before the next.
    QCoro::Task<> _completeSignIn(HttpAnswer answer, QString email, QString password);
    void _reportUnexpectedStatus(const HttpAnswer &answer);
    void _reportConnectionError(const RequestFailure &failure);
    QCoro::Task<> _checkForUpdates();

    ScreenContext m_context;
    QString m_email;
    QString m_password;
    QString m_emailMessage;
    QString m_passwordMessage;
    bool m_updateCheckStarted = false;
    bool m_credentialsLoaded = false;
};

} // namespace quelmora
