#pragma once

#include "state/url_opener.h"

#include <QStringList>

// An opener that only remembers what it was asked to open, in order.
class RecordingUrlOpener : public quelmora::UrlOpener
{
    Q_OBJECT
    Q_PROPERTY(QStringList opened READ opened NOTIFY openedChanged)

public:
    using quelmora::UrlOpener::UrlOpener;

    void open(const QUrl &url) override;

    [[nodiscard]] QStringList opened() const { return m_opened; }

Q_SIGNALS:
    void openedChanged();

private:
    QStringList m_opened;
};
