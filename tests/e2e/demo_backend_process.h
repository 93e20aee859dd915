#pragma once

#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The demo backend as a process of its own on 127.0.0.1, serving with a certificate of the test
// CA, as the whole-program tests run it.
class DemoBackendProcess
{
public:
    DemoBackendProcess() = default;
    // Stops the process.
    ~DemoBackendProcess();
    DemoBackendProcess(const DemoBackendProcess &) = delete;
    DemoBackendProcess &operator=(const DemoBackendProcess &) = delete;

    // Starts the backend with these options besides its port and certificate; false, with the
    // reason in error(), when it does not come up.
    [[nodiscard]] bool start(const QStringList &options);
    [[nodiscard]] const QString &error() const { return m_error; }

    // "https://127.0.0.1:PORT".
    [[nodiscard]] const QString &origin() const { return m_origin; }

    // The printings the backend lists for a display with that status, asked with curl.
    [[nodiscard]] QList<qint64> printingsWithStatus(qint64 displayId, const QString &status) const;
    // How often the ticket of a printing has been downloaded, from the backend's log.
    [[nodiscard]] int downloadsOf(qint64 printingId);

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_origin;
    QString m_log;
    QString m_error;
};
