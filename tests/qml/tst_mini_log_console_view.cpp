#include "logging/logger.h"
#include "logging/memory_log_output.h"
#include "state/mini_log_console_state.h"
#include "view_harness.h"

#include <QAccessible>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickStyle>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

using namespace Qt::StringLiterals;
using namespace quelmora;

Q_IMPORT_QML_PLUGIN(Quelmora_CorePlugin)
Q_IMPORT_QML_PLUGIN(QuelmoraPlugin)

namespace {

const QColor white70 = QColor::fromRgba(0xB3FFFFFF);
const QColor green = QColor::fromRgba(0xFF69F0AE);

QStringList numberedLines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines.append(u"línea %1"_s.arg(i, 4, 10, QChar(u'0')));
    return lines;
}

} // namespace

// The log console's view over a real state and memory log: its two heights, what the header
// shows in each, the coloured lines, and scrolling.
class TestMiniLogConsoleView : public QObject
{
    Q_OBJECT

private:
    std::shared_ptr<MemoryLogOutput> m_output;
    std::unique_ptr<Logger> m_logger;
    std::unique_ptr<MiniLogConsoleState> m_state;
    ViewHarness m_harness;
    QQuickItem *m_view = nullptr;

    // Stores lines in the memory log as one record would, and waits for its snapshot.
    void storeLines(const QStringList &lines)
    {
        QSignalSpy snapshots(m_output.get(), &MemoryLogOutput::logStream);
        m_output->write(lines);
        QVERIFY(snapshots.wait(5000));
    }

    void logRecord(const QString &message)
    {
        QSignalSpy snapshots(m_output.get(), &MemoryLogOutput::logStream);
        m_logger->warning(message);
        QVERIFY(snapshots.wait(5000));
    }

    void show()
    {
        m_state = std::make_unique<MiniLogConsoleState>(*m_output);
        m_state->setScrollDuration(30);
        QVERIFY2(m_harness.show(u"controls/MiniLogConsole.qml"_s,
                                {{u"consoleState"_s, QVariant::fromValue(m_state.get())}},
                                QSize(600, 300), false),
                 qPrintable(m_harness.error()));
        m_view = m_harness.view();
        m_view->setWidth(600);
    }

    [[nodiscard]] QList<QQuickItem *> items() const { return m_harness.items(); }
    [[nodiscard]] QQuickItem *item(const QString &name) const { return m_harness.named(name); }

    [[nodiscard]] QQuickItem *list() const { return item(u"consoleLines"_s); }

    [[nodiscard]] QList<QQuickItem *> lineDelegates() const
    {
        QList<QQuickItem *> delegates;
        for (QQuickItem *candidate : items()) {
            if (candidate->objectName() == u"consoleLine"_s && candidate->isVisible())
                delegates.append(candidate);
        }
        return delegates;
    }

    [[nodiscard]] QQuickItem *delegateShowing(const QString &text) const
    {
        for (QQuickItem *delegate : lineDelegates()) {
            if (delegate->property("text").toString() == text)
                return delegate;
        }
        return nullptr;
    }

    // Visible items that show text, by their text.
    [[nodiscard]] QStringList visibleTexts() const
    {
        QStringList texts;
        for (QQuickItem *candidate : items()) {
            if (candidate->isVisible() && candidate->inherits("QQuickText") &&
                candidate->objectName() != u"consoleLine"_s)
                texts.append(candidate->property("text").toString());
        }
        return texts;
    }

    [[nodiscard]] static QString accessibleName(QQuickItem *target)
    {
        return QAccessible::queryAccessibleInterface(target)->text(QAccessible::Name);
    }

    void click(QQuickItem *target)
    {
        QVERIFY(target);
        QVERIFY(target->isVisible());
        m_harness.click(target);
    }

    // The line at the top of the list's view.
    [[nodiscard]] QString topLine() const
    {
        QQuickItem *lines = list();
        int index = -1;
        QMetaObject::invokeMethod(lines, "indexAt", Q_RETURN_ARG(int, index), Q_ARG(qreal, 1.0),
                                  Q_ARG(qreal, lines->property("contentY").toReal() + 1.0));
        return index < 0 ? QString() : m_state->lines()->lines().value(index);
    }

    [[nodiscard]] bool listAtEnd() const { return list()->property("atYEnd").toBool(); }

private Q_SLOTS:
    void initTestCase() { QQuickStyle::setStyle(u"Material"_s); }

    void init()
    {
        m_output = std::make_shared<MemoryLogOutput>();
        m_logger = std::make_unique<Logger>(LogRecordFormatter(false),
                                            std::vector<std::shared_ptr<LogOutput>>{m_output});
    }

    void cleanup()
    {
        m_harness.reset();
        m_state.reset();
        m_logger.reset();
        m_output.reset();
        m_view = nullptr;
    }

    void theHeaderShowsWhatEachHeightHolds()
    {
        show();
        QCOMPARE(m_view->height(), 26.0);
        QCOMPARE(m_view->property("color").value<QColor>(), QColor::fromRgba(0xFF1E1E1E));
        QCOMPARE(item(u"consoleHeader"_s)->property("color").value<QColor>(),
                 QColor::fromRgba(0xFF2D2D2D));

        QQuickItem *toggle = item(u"consoleToggle"_s);
        QQuickItem *icon = item(u"consoleTerminalIcon"_s);
        QQuickItem *title = item(u"consoleTitle"_s);
        QVERIFY(toggle && icon && title);
        QCOMPARE(accessibleName(toggle), u"Mostrar consola"_s);
        QCOMPARE(toggle->property("text").toString(), u"expand_less"_s);
        QCOMPARE(icon->property("text").toString(), u"terminal"_s);
        QCOMPARE(icon->property("color").value<QColor>(), green);
        QCOMPARE(title->property("text").toString(), u"Terminal de Logs"_s);
        QCOMPARE(title->property("color").value<QColor>(), white70);
        QCOMPARE(title->property("font").value<QFont>().pixelSize(), 12);
        QCOMPARE(title->property("font").value<QFont>().weight(), QFont::Bold);
        // Left to right: toggle, icon, title, 8 apart, starting 12 from the left edge.
        QCOMPARE(toggle->mapToScene(QPointF()).x(), 12.0);
        QCOMPARE(icon->mapToScene(QPointF()).x(),
                 toggle->mapToScene(QPointF()).x() + toggle->width() + 8);
        QCOMPARE(title->mapToScene(QPointF()).x(),
                 icon->mapToScene(QPointF()).x() + icon->width() + 8);
        // Collapsed: neither the right group nor the list.
        QVERIFY(!item(u"consoleRightGroup"_s)->isVisible());
        QVERIFY(!list()->isVisible());
        QVERIFY(!visibleTexts().contains(u"Autoscroll"_s));

        // With a screen reader running, a button renames itself after its text, the ligature:
        // the toggle keeps its purpose as its name, and goes on following it.
        QQmlProperty(toggle, u"Accessible.name"_s, qmlContext(toggle)).write(u"expand_less"_s);
        QCOMPARE(accessibleName(toggle), u"Mostrar consola"_s);

        click(toggle);
        QCOMPARE(m_view->height(), 180.0);
        QCOMPARE(accessibleName(toggle), u"Ocultar consola"_s);
        QCOMPARE(toggle->property("text").toString(), u"expand_more"_s);
        QVERIFY(item(u"consoleRightGroup"_s)->isVisible());
        QVERIFY(visibleTexts().contains(u"Autoscroll"_s));
        QQuickItem *clear = item(u"consoleClear"_s);
        QCOMPARE(accessibleName(clear), u"Limpiar consola"_s);
        QCOMPARE(clear->property("text").toString(), u"delete_outline"_s);
        // The clear button ends 12 from the right edge; the list fills the rest of the height.
        QCOMPARE(clear->mapToScene(QPointF(clear->width(), 0)).x(), 600.0 - 12);
        QVERIFY(list()->isVisible());
        QCOMPARE(list()->mapToScene(QPointF()).y(), 26.0);
        QCOMPARE(list()->height(), 180.0 - 26);

        click(toggle);
        QCOMPARE(m_view->height(), 26.0);
        QVERIFY(!item(u"consoleRightGroup"_s)->isVisible());
        QVERIFY(!list()->isVisible());
    }

    void theCheckBoxShowsAndSetsAutoscroll()
    {
        show();
        m_state->toggleCollapsed();
        QQuickItem *box = item(u"consoleAutoScroll"_s);
        QQuickItem *indicator = item(u"consoleAutoScrollIndicator"_s);
        QVERIFY(box && indicator);
        QCOMPARE(box->width(), 24.0);
        QCOMPARE(box->height(), 24.0);
        QVERIFY(box->property("checked").toBool());
        QCOMPARE(indicator->property("color").value<QColor>(), green);

        click(box);
        QVERIFY(!m_state->autoScroll());
        QVERIFY(!box->property("checked").toBool());
        QCOMPARE(indicator->property("color").value<QColor>().alpha(), 0);

        click(box);
        QVERIFY(m_state->autoScroll());
        QVERIFY(box->property("checked").toBool());
    }

    void linesAreColouredInMonospaceAndWrap()
    {
        const QString longLine = u"x"_s.repeated(400);
        storeLines({u"│ [E] sin papel"_s, u"│ ⚠️ warning: lento"_s, u"│ [I] listo"_s,
                    u"┌────"_s, longLine});
        show();
        m_state->toggleCollapsed();
        QTRY_COMPARE(lineDelegates().size(), 5);

        const QList<std::pair<QString, QColor>> expected{
            {u"│ [E] sin papel"_s, QColor::fromRgba(0xFFFF5252)},
            {u"│ ⚠️ warning: lento"_s, QColor::fromRgba(0xFFFFAB40)},
            {u"│ [I] listo"_s, QColor::fromRgba(0xFF40C4FF)},
            {u"┌────"_s, white70},
            {longLine, white70},
        };
        for (const auto &[text, colour] : expected) {
            QQuickItem *delegate = delegateShowing(text);
            QVERIFY2(delegate, qPrintable(text));
            QCOMPARE(delegate->property("color").value<QColor>(), colour);
            const QFont font = delegate->property("font").value<QFont>();
            QCOMPARE(font.family(), u"monospace"_s);
            QCOMPARE(font.pixelSize(), 11);
            QCOMPARE(delegate->width(), 600.0);
        }
        QVERIFY(delegateShowing(longLine)->property("lineCount").toInt() > 1);
        QCOMPARE(delegateShowing(u"┌────"_s)->property("lineCount").toInt(), 1);
    }

    void aThousandLinesMakeDelegatesOnlyForTheLinesInView()
    {
        storeLines(numberedLines(1000));
        show();
        m_state->toggleCollapsed();
        QCOMPARE(list()->property("count").toInt(), 1000);
        QTRY_VERIFY(!lineDelegates().isEmpty());
        const qsizetype delegates = lineDelegates().size();
        QVERIFY2(delegates < 60, qPrintable(QString::number(delegates)));
    }

    void expandingDoesNotScrollButTheNextRecordDoes()
    {
        storeLines(numberedLines(300));
        show();
        QSignalSpy scrolls(m_state.get(), &MiniLogConsoleState::scrollToEndRequested);
        m_state->toggleCollapsed();
        QTest::qWait(100);
        QCOMPARE(topLine(), u"línea 0001"_s);
        QCOMPARE(scrolls.size(), 0);

        logRecord(u"nuevo registro"_s);
        QTRY_COMPARE(scrolls.size(), 1);
        QTRY_VERIFY(listAtEnd());
        QCOMPARE(m_state->lines()->lines().last(), m_output->logLines().last());
    }

    void autoscrollOffKeepsTheViewAndTurningItOnScrolls()
    {
        storeLines(numberedLines(1000));
        show();
        m_state->toggleCollapsed();
        click(item(u"consoleAutoScroll"_s));
        QVERIFY(!m_state->autoScroll());
        QMetaObject::invokeMethod(list(), "positionViewAtIndex", Q_ARG(int, 500),
                                  Q_ARG(int, 0 /* ListView.Beginning */));
        QTRY_COMPARE(topLine(), u"línea 0501"_s);

        // At the cap each record drops as many lines at the front as it adds at the end.
        logRecord(u"otro registro"_s);
        logRecord(u"y otro más"_s);
        QTest::qWait(100);
        QCOMPARE(m_state->lines()->rowCount(), 1000);
        QVERIFY(!m_state->lines()->lines().contains(u"línea 0001"_s));
        QCOMPARE(topLine(), u"línea 0501"_s);
        QVERIFY(!listAtEnd());

        click(item(u"consoleAutoScroll"_s));
        QVERIFY(m_state->autoScroll());
        QTRY_VERIFY(listAtEnd());
    }

    void theClearButtonEmptiesTheList()
    {
        storeLines(numberedLines(20));
        show();
        m_state->toggleCollapsed();
        QTRY_VERIFY(!lineDelegates().isEmpty());
        click(item(u"consoleClear"_s));
        QCOMPARE(list()->property("count").toInt(), 0);
        QVERIFY(m_output->logLines().isEmpty());
        QTRY_VERIFY(lineDelegates().isEmpty());
    }
};

QTEST_MAIN(TestMiniLogConsoleView)
#include "tst_mini_log_console_view.moc"
