#pragma once

#include "printing/cups_client.h"

#include <QElapsedTimer>
#include <QHash>
#include <QString>

#include <chrono>

namespace quelmora {

// The printers' settings the printing service looked up, so that a print asks the scheduler
// only for its job. An entry is dropped when it is older than the maximum age, when the
// scheduler reports that its queue's configuration changed at or after the moment it was
// looked up, or when a print on the printer fails.
class QueueSettingsCache
{
public:
    void setMaximumAge(std::chrono::milliseconds age) { m_maximumAge = age; }

    // The printer's settings, when known and fresh.
    [[nodiscard]] const CupsClient::QueueSettings *find(const QString &printerUrl) const;
    // lookedUpAt: when the look-up began, in seconds since the epoch.
    void store(const QString &printerUrl, CupsClient::QueueSettings settings, qint64 lookedUpAt);
    // The queue's configuration last changed at configChangedAt (seconds since the epoch, the
    // scheduler's clock): drops the settings of the queue and its instances looked up before.
    void noteConfigChange(const QString &printerUrl, qint64 configChangedAt);
    // Drops the settings of the printer's queue and its instances.
    void forget(const QString &printerUrl);

private:
    struct Entry
    {
        CupsClient::QueueSettings settings;
        // The whole second the look-up began in: a change in that second may have come after.
        qint64 lookedUpAt = 0;
        QElapsedTimer age;
    };

    static QString queueOf(const QString &printerUrl);

    QHash<QString, Entry> m_entries;
    std::chrono::milliseconds m_maximumAge{std::chrono::minutes(3)};
};

} // namespace quelmora
