#include "printing/queue_settings_cache.h"

namespace quelmora {

const CupsClient::QueueSettings *QueueSettingsCache::find(const QString &printerUrl) const
{
    const auto entry = m_entries.constFind(printerUrl);
    if (entry == m_entries.cend() ||
        std::chrono::milliseconds(entry->age.elapsed()) >= m_maximumAge)
        return nullptr;
    return &entry->settings;
}

void QueueSettingsCache::store(const QString &printerUrl, CupsClient::QueueSettings settings,
                               qint64 lookedUpAt)
{
    Entry &entry = m_entries[printerUrl];
    entry.settings = std::move(settings);
    entry.lookedUpAt = lookedUpAt;
    entry.age.start();
}

void QueueSettingsCache::noteConfigChange(const QString &printerUrl, qint64 configChangedAt)
{
    const QString queue = queueOf(printerUrl);
    m_entries.removeIf([&](QHash<QString, Entry>::iterator entry) {
        return queueOf(entry.key()) == queue && configChangedAt >= entry.value().lookedUpAt;
    });
}

void QueueSettingsCache::forget(const QString &printerUrl)
{
    const QString queue = queueOf(printerUrl);
    m_entries.removeIf(
        [&](QHash<QString, Entry>::iterator entry) { return queueOf(entry.key()) == queue; });
}

QString QueueSettingsCache::queueOf(const QString &printerUrl)
{
    return printerUrl.left(printerUrl.indexOf(u'/'));
}

} // namespace quelmora
