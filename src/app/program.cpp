#include "program.h"

#include "root_view.h"
#include "show_window.h"
#include "state/home_page_state.h"

#include <QGuiApplication>
#include <QQmlError>
#include <QQuickStyle>
#include <QQuickWindow>

using namespace Qt::StringLiterals;

namespace quelmora {

Program::Program(const EndpointSettings &endpoints)
    : m_engine(endpoints, m_printing)
    , m_root(m_engine, m_preferences, m_credentials)
{}

Result<void, Problem> Program::openJournal()
{
    return m_engine.openJournal(Engine::journalPath());
}

void Program::configureApplication()
{
    QCoreApplication::setOrganizationName(u"Quelmora"_s);
    QCoreApplication::setApplicationName(u"quelmora-print-server"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(QUELMORA_VERSION));
    QGuiApplication::setApplicationDisplayName(AppRoot::applicationTitle());
    // Lets Wayland sessions match the window to the launcher entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(QUELMORA_APP_ID));
    QQuickStyle::setStyle(u"Material"_s);
}

Result<void, Problem> Program::load()
{
    QStringList errors;
    const QMetaObject::Connection collecting = QObject::connect(
        &m_qmlEngine, &QQmlEngine::warnings, [&errors](const QList<QQmlError> &warnings) {
            for (const QQmlError &warning : warnings)
                errors.append(warning.toString());
        });
    QQuickWindow *const shown = loadRootView(m_qmlEngine, m_root);
    QObject::disconnect(collecting);
    if (!shown) {
        errors.prepend(u"the window cannot be created"_s);
        return Problem(errors.join(u"; "_s));
    }
    releaseMemoryAfterPageChanges();
    m_root.configLoading();
    return {};
}

void Program::releaseMemoryAfterPageChanges()
{
    QObject::connect(&m_root, &AppRoot::screenChanged, &m_memoryRelease, [this] {
        m_memoryRelease.schedule();
        if (HomePageState *home = m_root.homePage())
            QObject::connect(home, &HomePageState::currentPageChanged, &m_memoryRelease,
                             &MemoryRelease::schedule);
    });
}

QQuickWindow *Program::window() const
{
    const QList<QObject *> roots = m_qmlEngine.rootObjects();
    return roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.constFirst());
}

void Program::showAndRaise()
{
    if (QQuickWindow *root = window())
        quelmora::showAndRaise(*root);
}

} // namespace quelmora
