#include "update_dialog_state.h"

#include "desktop_url_opener.h"

using namespace Qt::StringLiterals;

namespace quelmora {

UpdateDialogState::UpdateDialogState(QObject *parent)
    : QObject(parent)
    , m_desktopOpener(new DesktopUrlOpener(this))
{}

UpdateDialogState::~UpdateDialogState() = default;

QString UpdateDialogState::title() const
{
    return u"Actualización disponible ("_s + m_info.version + u')';
}

UrlOpener *UpdateDialogState::opener() const
{
    if (m_opener)
        return m_opener;
    return m_desktopOpener;
}

void UpdateDialogState::setInfo(const UpdateInfo &info)
{
    setVersion(info.version);
    setUrl(info.url);
    setNotes(info.notes);
}

void UpdateDialogState::setVersion(const QString &version)
{
    if (version == m_info.version)
        return;
    m_info.version = version;
    Q_EMIT versionChanged();
}

void UpdateDialogState::setUrl(const QString &url)
{
    if (url == m_info.url)
        return;
    m_info.url = url;
    Q_EMIT urlChanged();
}

void UpdateDialogState::setNotes(const QString &notes)
{
    if (notes == m_info.notes)
        return;
    m_info.notes = notes;
    Q_EMIT notesChanged();
}

void UpdateDialogState::setOpener(UrlOpener *opener)
{
    if (opener == m_opener)
        return;
    m_opener = opener;
    Q_EMIT openerChanged();
}

void UpdateDialogState::download()
{
    const QUrl address(m_info.url, QUrl::StrictMode);
    if (isWebAddress(address))
        opener()->open(address);
}

bool UpdateDialogState::isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http"_s || scheme == u"https"_s) && !url.host().isEmpty();
}

} // namespace quelmora
