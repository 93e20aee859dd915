#include "single_instance.h"

#include "logging/logger.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

// The request a later start sends and the running instance's answer, one line each.
constexpr QByteArrayView showRequest = "show\n";
constexpr QByteArrayView shownAnswer = "shown\n";
// The answer of an instance that has no window to show.
constexpr QByteArrayView noWindowAnswer = "headless\n";
// --status: the running instance answers with its lines and closes the connection.
constexpr QByteArrayView statusRequest = "status\n";
// Nothing longer is read from a connection.
constexpr qint64 maxRequestBytes = 64;
// Nor from a status answer.
constexpr qint64 maxStatusBytes = 1 << 20;

void writeLine(const QString &line)
{
    const QByteArray text = line.toLocal8Bit() + '\n';
    std::fwrite(text.constData(), 1, std::size_t(text.size()), stderr);
    std::fflush(stderr);
}

} // namespace

SingleInstance::SingleInstance(QString folder, QObject *parent)
    : QObject(parent)
    , m_folder(std::move(folder))
{
    // Sockets only the user can connect to.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server.nextPendingConnection())
            answer(socket);
    });
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::runtimeFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString SingleInstance::lockFilePath() const
{
    return m_folder + u"/quelmora-print-server.lock"_s;
}

QString SingleInstance::serverName() const
{
#ifdef Q_OS_UNIX
    return m_folder + u"/quelmora-print-server.socket"_s;
#else
    // A named pipe (\\.\pipe\<name>) on Windows: one namespace for the whole machine, so the
    // name carries the user's profile folder name, which holds no backslash, the one character
    // a pipe name cannot have. The lock file sits in the profile folder (the runtime folder
    // there), so both name one instance per user.
    return u"quelmora-print-server-"_s + QDir::home().dirName();
#endif
}

QString SingleInstance::runningWithoutWindowMessage()
{
    return u"El servidor de impresiones ya se está ejecutando sin ventana (--headless); "
           "--status muestra su estado."_s;
}

QString SingleInstance::alreadyRunningMessage()
{
    return u"El servidor de impresiones ya está abierto en esta sesión; se muestra su ventana."_s;
}

bool SingleInstance::yieldsToRunningInstance(std::chrono::milliseconds answerTimeout)
{
    switch (claim()) {
    case Claim::Taken:
        if (!listen())
            writeLine(u"No se podrá traer al frente esta ventana desde otro inicio: "_s +
                      m_problem);
        return false;
    case Claim::Unavailable:
        writeLine(u"No se pudo comprobar si el programa ya está abierto: "_s + m_problem);
        return false;
    case Claim::HeldByAnother:
        break;
    }
    switch (askToShow(answerTimeout)) {
    case ShowAnswer::Shown:
        writeLine(alreadyRunningMessage());
        break;
    case ShowAnswer::NoWindow:
        m_otherHasNoWindow = true;
        writeLine(runningWithoutWindowMessage());
        break;
    case ShowAnswer::None:
        writeLine(
            u"El servidor de impresiones ya está abierto en esta sesión, pero no respondió."_s);
        break;
    }
    return true;
}

SingleInstance::Claim SingleInstance::claim()
{
    if (m_folder.isEmpty()) {
        m_problem = u"no hay carpeta de ejecución del usuario"_s;
        return Claim::Unavailable;
    }
    m_lock = std::make_unique<QLockFile>(lockFilePath());
    // Held for the whole run, which lasts days: never stale by age, only when its owner is gone.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0))
        return Claim::Taken;
    if (m_lock->error() == QLockFile::LockFailedError)
        return Claim::HeldByAnother;
    m_problem = u"no se pudo crear %1"_s.arg(lockFilePath());
    return Claim::Unavailable;
}

bool SingleInstance::listen()
{
    // A socket left by a killed instance is in the way; the lock says it is not in use.
    QLocalServer::removeServer(serverName());
    if (m_server.listen(serverName()))
        return true;
    m_problem = m_server.errorString();
    return false;
}

std::optional<QStringList>
SingleInstance::askRunningInstanceForStatus(std::chrono::milliseconds answerTimeout)
{
    if (claim() != Claim::HeldByAnother) {
        // Nobody runs, or nobody can be asked: the lock goes at once, nothing was started.
        m_lock.reset();
        return std::nullopt;
    }
    const std::optional<QByteArray> answer = ask(statusRequest, true, answerTimeout);
    if (!answer)
        return std::nullopt;
    QStringList lines = QString::fromUtf8(*answer).split(u'\n', Qt::SkipEmptyParts);
    return lines;
}

SingleInstance::ShowAnswer SingleInstance::askToShow(std::chrono::milliseconds timeout) const
{
    const std::optional<QByteArray> reply = ask(showRequest, false, timeout);
    if (reply && *reply == shownAnswer)
        return ShowAnswer::Shown;
    if (reply && *reply == noWindowAnswer)
        return ShowAnswer::NoWindow;
    return ShowAnswer::None;
}

// The running instance may be starting, between taking the lock and listening, so connecting is
// tried again until the deadline.
std::optional<QByteArray> SingleInstance::ask(QByteArrayView request, bool untilClosed,
                                              std::chrono::milliseconds timeout) const
{
    const QDeadlineTimer deadline(timeout);
    QLocalSocket socket;
    while (true) {
        socket.connectToServer(serverName());
        if (socket.waitForConnected(int(deadline.remainingTime())))
            break;
        if (deadline.hasExpired())
            return std::nullopt;
        QThread::msleep(50);
    }
    socket.write(request.data(), request.size());
    if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
        return std::nullopt;
    const qint64 limit = untilClosed ? maxStatusBytes : maxRequestBytes;
    QByteArray reply;
    while (reply.size() < limit) {
        if (!untilClosed && reply.endsWith('\n'))
            break;
        if (socket.bytesAvailable() == 0 &&
            !socket.waitForReadyRead(int(deadline.remainingTime()))) {
            if (untilClosed && socket.state() != QLocalSocket::ConnectedState)
                break;
            return std::nullopt;
        }
        reply += socket.read(limit - reply.size());
    }
    return reply;
}

void SingleInstance::answer(QLocalSocket *socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() >= maxRequestBytes)
                socket->disconnectFromServer();
            return;
        }
        const QByteArray request = socket->readLine(maxRequestBytes);
        if (request == statusRequest) {
            const QStringList lines = m_statusSource ? m_statusSource() : QStringList();
            socket->write((lines.join(u'\n') + u'\n').toUtf8());
            socket->disconnectFromServer();
            return;
        }
        if (request != showRequest) {
            socket->disconnectFromServer();
            return;
        }
        if (m_withoutWindow) {
            if (logger)
                logger->info(u"The program was started again while running without a window"_s);
            socket->write(noWindowAnswer.data(), noWindowAnswer.size());
            socket->disconnectFromServer();
            return;
        }
        if (logger)
            logger->info(u"The program was started again while running: showing its window"_s);
        Q_EMIT showRequested();
        socket->write(shownAnswer.data(), shownAnswer.size());
        socket->disconnectFromServer();
    });
}

} // namespace quelmora
