#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quelmora {

// Keeps the program to one running instance per user login, so that no ticket is printed twice
// by two copies. The first start holds a lock file in the user's runtime folder for its whole
// life and listens on a local socket beside it; a later start finds the lock taken, asks the
// running instance through that socket to show its window, and ends. A lock left by a process
// that was killed counts as free (QLockFile checks its owner's process).
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // How long a later start waits for the running instance to answer.
    static constexpr std::chrono::milliseconds defaultAnswerTimeout{5000};

    // Works in folder: the user's runtime folder (runtimeFolder()) unless given.
    explicit SingleInstance(QString folder = runtimeFolder(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // Start-up's check, before anything is opened or polled: true when another instance runs,
    // after it has been asked to show its window and a line on standard error has said so; the
    // caller then ends with status 0. When the check itself cannot be made (no runtime folder),
    // standard error says why and the program runs unguarded.
    [[nodiscard]] bool
    yieldsToRunningInstance(std::chrono::milliseconds answerTimeout = defaultAnswerTimeout);

    // An instance with no window to show (--headless) tells a later start so instead.
    void setRunsWithoutWindow(bool withoutWindow) { m_withoutWindow = withoutWindow; }
    // After yieldsToRunningInstance(): whether the running instance has no window (--headless).
    [[nodiscard]] bool runningInstanceHasNoWindow() const { return m_otherHasNoWindow; }

    // What this instance answers a later start's --status with: one line per display.
    void setStatusSource(std::function<QStringList()> source)
    {
        m_statusSource = std::move(source);
    }

    // --status: the running instance's lines, asked over the socket; none when no instance
    // runs (or it did not answer within answerTimeout). Takes no lock for longer than the
    // check.
    [[nodiscard]] std::optional<QStringList>
    askRunningInstanceForStatus(std::chrono::milliseconds answerTimeout = defaultAnswerTimeout);

    // The user's runtime folder (XDG_RUNTIME_DIR on Linux); empty when there is none.
    [[nodiscard]] static QString runtimeFolder();
    [[nodiscard]] QString lockFilePath() const;
    // The local socket's name: a path in the runtime folder where sockets are files, a name
    // that carries the user's name elsewhere.
    [[nodiscard]] QString serverName() const;

    // The line a later start writes on standard error.
    [[nodiscard]] static QString alreadyRunningMessage();
    // The line when the running instance has no window.
    [[nodiscard]] static QString runningWithoutWindowMessage();

Q_SIGNALS:
    // A later start asked this instance to show its window.
    void showRequested();

private:
    enum class Claim { Taken, HeldByAnother, Unavailable };

    [[nodiscard]] Claim claim();
    [[nodiscard]] bool listen();
    enum class ShowAnswer { Shown, NoWindow, None };
    [[nodiscard]] ShowAnswer askToShow(std::chrono::milliseconds timeout) const;
    // Sends request and reads the whole answer, up to the running instance's disconnection
    // when untilClosed, else up to the first line break; none on a timeout.
    [[nodiscard]] std::optional<QByteArray> ask(QByteArrayView request, bool untilClosed,
                                                std::chrono::milliseconds timeout) const;
    void answer(QLocalSocket *socket);

    const QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer m_server;
    QString m_problem;
    std::function<QStringList()> m_statusSource;
    bool m_withoutWindow = false;
    bool m_otherHasNoWindow = false;
};

} // namespace quelmora
