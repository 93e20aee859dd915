#include "program_tray.h"

#include "show_window.h"
#include "state/program_health_state.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QTextDocument>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

// Tray tooltips and notifications are shown as rich text whenever the text looks like markup,
// and display names and printer messages come from outside: such text is escaped so that it
// reads as written.
QString shownAsWritten(const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    return u"<qt>"_s + text.toHtmlEscaped() + u"</qt>"_s;
}

} // namespace

ProgramTray::ProgramTray(ProgramHealthState &health, QWindow &window, QObject *parent)
    : QObject(parent)
    , m_health(health)
    , m_window(&window)
    , m_icon(QIcon(u":/icons/tray.png"_s))
    , m_menu(new QMenu)
{
    m_showAction = m_menu->addAction(u"Mostrar"_s);
    m_quitAction = m_menu->addAction(u"Salir"_s);
    connect(m_showAction, &QAction::triggered, this, [this] {
        if (m_window)
            showAndRaise(*m_window);
    });
    connect(m_quitAction, &QAction::triggered, this, &ProgramTray::quit);
    connect(&m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger && m_window)
                    showAndRaise(*m_window);
            });
    m_icon.setContextMenu(m_menu);
    m_icon.setToolTip(shownAsWritten(m_health.summary()));
    connect(&m_health, &ProgramHealthState::summaryChanged, this,
            [this] { m_icon.setToolTip(shownAsWritten(m_health.summary())); });
    connect(&m_health, &ProgramHealthState::notificationRequested, this, &ProgramTray::notify);
    window.installEventFilter(this);
    m_icon.show();
}

ProgramTray::~ProgramTray()
{
    if (m_window)
        m_window->removeEventFilter(this);
    m_icon.setContextMenu(nullptr);
    delete m_menu;
}

bool ProgramTray::isAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QString ProgramTray::backgroundMessage()
{
    return u"Sigue imprimiendo en segundo plano"_s;
}

bool ProgramTray::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window || event->type() != QEvent::Close)
        return QObject::eventFilter(watched, event);
    // A closed window would stop the pollers with the program: it only hides while they run.
    if (m_quitting || !m_health.isPolling() || !m_icon.isVisible())
        return false;
    event->ignore();
    m_window->hide();
    showMessage(QGuiApplication::applicationDisplayName(), backgroundMessage(),
                QSystemTrayIcon::Information);
    return true;
}

void ProgramTray::notify(const QString &title, const QString &message)
{
    showMessage(title, message, QSystemTrayIcon::Warning);
}

void ProgramTray::showMessage(const QString &title, const QString &message,
                              QSystemTrayIcon::MessageIcon kind)
{
    m_icon.showMessage(shownAsWritten(title), shownAsWritten(message), kind);
    Q_EMIT notified(title, message);
}

void ProgramTray::quit()
{
    m_quitting = true;
    QCoreApplication::quit();
}

} // namespace quelmora
