/*
 * Keeps each requested address as text and announces the longer list, opening nothing.
 */
#include "recording_url_opener.h"

void RecordingUrlOpener::open(const QUrl &url)
{
    m_opened.append(url.toString());
    Q_EMIT openedChanged();
}
