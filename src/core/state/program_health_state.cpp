#include "state/program_health_state.h"

#include "state/app_root.h"
#include "state/display_health_state.h"
#include "state/display_page_state.h"
#include "state/displays_page_state.h"
#include "state/home_page_state.h"
#include "state/my_app_state.h"

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

void disconnectAll(QList<QMetaObject::Connection> &connections)
{
    for (const QMetaObject::Connection &connection : std::as_const(connections))
        QObject::disconnect(connection);
    connections.clear();
}

} // namespace

ProgramHealthState::ProgramHealthState(AppRoot &root, QObject *parent)
    : QObject(parent)
    , m_root(root)
    , m_summary(allWellText())
{
    connect(&m_root, &AppRoot::screenChanged, this, &ProgramHealthState::follow);
    follow();
}

QString ProgramHealthState::allWellText()
{
    return u"Quelmora: todo en orden"_s;
}

QString ProgramHealthState::notificationTitle()
{
    return u"Problema de impresión"_s;
}

void ProgramHealthState::follow()
{
    HomePageState *home = m_root.homePage();
    if (home != m_home) {
        disconnectAll(m_homeConnections);
        m_home = home;
        if (home)
            m_homeConnections << connect(home, &HomePageState::currentPageChanged, this,
                                         &ProgramHealthState::follow);
    }
    DisplaysPageState *displays = home ? home->displaysPage() : nullptr;
    if (displays != m_displays)
        followDisplays(displays);
    recompute();
}

void ProgramHealthState::followDisplays(DisplaysPageState *displays)
{
    disconnectAll(m_displayConnections);
    m_displays = displays;
    if (!displays)
        return;
    DisplayTabListModel *tabs = displays->tabs();
    // Any change of the tabs: the pages' health is followed anew.
    const auto refollow = [this, displays] {
        if (m_displays == displays)
            followDisplays(displays);
        recompute();
    };
    m_displayConnections << connect(tabs, &QAbstractItemModel::rowsInserted, this, refollow)
                         << connect(tabs, &QAbstractItemModel::rowsRemoved, this, refollow)
                         << connect(tabs, &QAbstractItemModel::rowsMoved, this, refollow)
                         << connect(tabs, &QAbstractItemModel::modelReset, this, refollow)
                         << connect(tabs, &QAbstractItemModel::dataChanged, this,
                                    &ProgramHealthState::recompute)
                         << connect(displays, &QObject::destroyed, this, [this] {
                                disconnectAll(m_displayConnections);
                                recompute();
                            });
    for (int row = 0; row < tabs->rowCount(); ++row) {
        DisplayPageState *page = tabs->slotAt(row).page();
        const qint64 displayId = page->displayId();
        DisplayHealthState *health = page->health();
        m_displayConnections << connect(health, &DisplayHealthState::changed, this,
                                        &ProgramHealthState::recompute)
                             << connect(health, &DisplayHealthState::problemStarted, this,
                                        [this, displayId](const QString &reason) {
                                            Q_EMIT notificationRequested(notificationTitle(),
                                                                         displayName(displayId) +
                                                                             u": "_s + reason);
                                        });
    }
}

void ProgramHealthState::recompute()
{
    QString summary = allWellText();
    bool polling = false;
    if (m_displays) {
        const DisplayTabListModel *tabs = m_displays->tabs();
        polling = tabs->rowCount() > 0;
        for (int row = 0; row < tabs->rowCount(); ++row) {
            const DisplaySlot &slot = tabs->slotAt(row);
            const QString problem = slot.page()->health()->problemText();
            if (!problem.isEmpty()) {
                summary = u"Quelmora: "_s + slot.display().name + u": "_s + problem;
                break;
            }
        }
    }
    if (summary != m_summary) {
        m_summary = summary;
        Q_EMIT summaryChanged();
    }
    if (polling != m_polling) {
        m_polling = polling;
        Q_EMIT pollingChanged();
    }
}

QStringList ProgramHealthState::statusLines() const
{
    if (!m_root.appState()->hasUser())
        return {u"Sin sesión iniciada"_s};
    const int count = m_displays ? m_displays->tabs()->rowCount() : 0;
    if (count == 0)
        return {u"Sin displays cargados"_s};
    QStringList lines;
    for (int row = 0; row < count; ++row) {
        const DisplaySlot &slot = m_displays->tabs()->slotAt(row);
        DisplayPageState *page = slot.page();
        const std::optional<PrinterEntry> &printer = page->selectedPrinter();
        QString line = u"%1 (%2): impresora %3"_s.arg(
            slot.display().name, QString::number(slot.display().id),
            printer ? printer->name + u" ["_s + printer->url + u']' : u"ninguna"_s);
        if (const QString health = page->health()->text(); !health.isEmpty())
            line += u" · "_s + health;
        lines.append(line);
    }
    return lines;
}

QString ProgramHealthState::displayName(qint64 displayId) const
{
    const DisplaySlot *slot = m_displays ? m_displays->tabs()->slotOf(displayId) : nullptr;
    return slot ? slot->display().name : QString::number(displayId);
}

} // namespace quelmora
