#pragma once

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

class QAction;
class QMenu;
class QWindow;

namespace quelmora {

class ProgramHealthState;

// The program's icon in the desktop's system tray: its tooltip names the first problem of any
// display, a notification tells each new problem, and its menu shows the window again or quits.
// While displays are polling, closing the window only hides it here, so printing goes on.
// Made only where the desktop offers a tray (isAvailable()); without one, closing quits.
class ProgramTray : public QObject
{
    Q_OBJECT

public:
    // The health and the window must outlive the tray.
    ProgramTray(ProgramHealthState &health, QWindow &window, QObject *parent = nullptr);
    ~ProgramTray() override;

    [[nodiscard]] static bool isAvailable();
    [[nodiscard]] static QString backgroundMessage();

    [[nodiscard]] QSystemTrayIcon &icon() { return m_icon; }
    // The menu entries "Mostrar" and "Salir".
    [[nodiscard]] QAction *showAction() const { return m_showAction; }
    [[nodiscard]] QAction *quitAction() const { return m_quitAction; }

Q_SIGNALS:
    // A desktop notification was asked for.
    void notified(const QString &title, const QString &message);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void notify(const QString &title, const QString &message);
    void showMessage(const QString &title, const QString &message,
                     QSystemTrayIcon::MessageIcon kind);
    void quit();

    ProgramHealthState &m_health;
    QPointer<QWindow> m_window;
    QSystemTrayIcon m_icon;
    QMenu *m_menu = nullptr;
    QAction *m_showAction = nullptr;
    QAction *m_quitAction = nullptr;
    // "Salir" lets the window close instead of hiding it.
    bool m_quitting = false;
};

} // namespace quelmora
