#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace quelmora {

class AppRoot;
class DisplaysPageState;
class HomePageState;

// The health of every display of the running program in one place, for the system tray: the
// first problem (or that all is well), whether displays are polling, and each new problem as it
// starts. It follows the root's screens: the home screen, its displays screen and their tabs,
// whichever exist at the moment.
class ProgramHealthState : public QObject
{
    Q_OBJECT

public:
    // The root must outlive the health.
    explicit ProgramHealthState(AppRoot &root, QObject *parent = nullptr);

    // "Quelmora: todo en orden", or "Quelmora: <display>: <first problem>".
    [[nodiscard]] const QString &summary() const { return m_summary; }
    // Whether a displays screen with at least one display is open: closing the window then must
    // not stop printing.
    [[nodiscard]] bool isPolling() const { return m_polling; }

    // One line per display of the displays screen, for --status: "<name> (<id>): impresora
    // <printer or "ninguna">[ · <the display's status line>]". Without displays, one line that
    // says why: not signed in, or no displays loaded.
    [[nodiscard]] QStringList statusLines() const;

    [[nodiscard]] static QString allWellText();
    [[nodiscard]] static QString notificationTitle();

Q_SIGNALS:
    void summaryChanged();
    void pollingChanged();
    // A display's new problem, to be told once: title "Problema de impresión", message
    // "<display>: <reason>".
    void notificationRequested(const QString &title, const QString &message);

private:
    // Connects to whatever screens exist now, after the old connections are dropped.
    void follow();
    void followDisplays(DisplaysPageState *displays);
    void recompute();
    [[nodiscard]] QString displayName(qint64 displayId) const;

    AppRoot &m_root;
    QPointer<HomePageState> m_home;
    QPointer<DisplaysPageState> m_displays;
    QList<QMetaObject::Connection> m_homeConnections;
    QList<QMetaObject::Connection> m_displayConnections;
    QString m_summary;
    bool m_polling = false;
};

} // namespace quelmora
