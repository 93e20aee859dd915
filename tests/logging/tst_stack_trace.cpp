#include "logging/stack_trace.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTest>

using namespace quelmora;

// Built twice: against the platform's backtrace, and with QUELMORA_NO_BACKTRACE against the
// portable branch that platforms without <execinfo.h> get.
class TestStackTrace : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void framesFollowThePlatform()
    {
        const QStringList frames = nativeStackTrace();
#ifdef QUELMORA_NO_BACKTRACE
        QVERIFY2(frames.isEmpty(), qPrintable(frames.join(u'\n')));
#else
        QVERIFY(frames.size() > 1);
        // Each frame names the binary it lies in; the test's own frames come first.
        const QString binary = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        QVERIFY2(frames.first().contains(binary), qPrintable(frames.first()));
#endif
    }
};

QTEST_GUILESS_MAIN(TestStackTrace)
#include "tst_stack_trace.moc"
