#pragma once

#include "models/update_info.h"
#include "url_opener.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quelmora {

class DesktopUrlOpener;

// What the update dialog shows and does: its title and notes, and the download that opens the
// published address in the browser. Without an opener of its own it uses the desktop's.
class UpdateDialogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString version READ version WRITE setVersion NOTIFY versionChanged)
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(QString notes READ notes WRITE setNotes NOTIFY notesChanged)
    Q_PROPERTY(QString title READ title NOTIFY versionChanged)
    Q_PROPERTY(quelmora::UrlOpener *opener READ opener WRITE setOpener NOTIFY openerChanged)

public:
    explicit UpdateDialogState(QObject *parent = nullptr);
    ~UpdateDialogState() override;

    [[nodiscard]] QString version() const { return m_info.version; }
    [[nodiscard]] QString url() const { return m_info.url; }
    [[nodiscard]] QString notes() const { return m_info.notes; }
    [[nodiscard]] QString title() const;
    // The opener in use: the one set, or the desktop's.
    [[nodiscard]] UrlOpener *opener() const;

    void setInfo(const UpdateInfo &info);
    void setVersion(const QString &version);
    void setUrl(const QString &url);
    void setNotes(const QString &notes);
    void setOpener(UrlOpener *opener);

    // Asks the opener to show the address when it is a web address; anything else is left
    // alone, as if it could not be opened. Every call opens again.
    Q_INVOKABLE void download();

    // Only http and https addresses with a host are handed on: the manifest is not trusted to
    // launch other handlers on this computer.
    [[nodiscard]] static bool isWebAddress(const QUrl &url);

Q_SIGNALS:
    void versionChanged();
    void urlChanged();
    void notesChanged();
    void openerChanged();

private:
    UpdateInfo m_info;
    QPointer<UrlOpener> m_opener;
    DesktopUrlOpener *m_desktopOpener;
};

} // namespace quelmora
