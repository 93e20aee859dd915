#include "logging/call_site.h"

#include <QTest>

using namespace quelmora;

using namespace Qt::StringLiterals;

class TestCallSite : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void describesTheCallerWithItsPlaceInTheSourceTree()
    {
        const int line = __LINE__ + 1;
        const std::source_location where = std::source_location::current();
        QCOMPARE(where.line(), static_cast<std::uint_least32_t>(line));
        QVERIFY(where.column() > 0);

        QCOMPARE(describeCallSite(where),
                 u"TestCallSite::describesTheCallerWithItsPlaceInTheSourceTree "
                 u"(tests/logging/tst_call_site.cpp:%1:%2)"_s.arg(line)
                     .arg(where.column()));
    }

    void unknownCallerHasNoDescription()
    {
        QCOMPARE(describeCallSite(std::source_location()), QString());
    }

    // As Qt passes a message's caller on: the compiler's signature, a file, a line, no column.
    void describesACallerGivenByItsParts_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("expected");

        QTest::newRow("without a column")
            << u"void quelmora::TransferThread::startTransfer(quint64, TransferRequest)"_s
            << u"src/core/net/transfer_thread.cpp"_s << 119 << 0
            << u"quelmora::TransferThread::startTransfer (src/core/net/transfer_thread.cpp:119)"_s;
        QTest::newRow("with a column") << u"int main(int, char**)"_s << u"src/app/main.cpp"_s << 12
                                       << 5 << u"main (src/app/main.cpp:12:5)"_s;
        QTest::newRow("absolute file inside the tree")
            << u"void Foo::bar() const"_s << QStringLiteral(SOURCE_DIR "/src/foo.cpp") << 3 << 0
            << u"Foo::bar (src/foo.cpp:3)"_s;
        QTest::newRow("no function") << QString() << u"src/foo.cpp"_s << 3 << 0 << QString();
    }

    void describesACallerGivenByItsParts()
    {
        QFETCH(QString, function);
        QFETCH(QString, file);
        QFETCH(int, line);
        QFETCH(int, column);
        QFETCH(QString, expected);
        QCOMPARE(describeCallSite(function.toStdString(), file.toStdString(), line, column),
                 expected);
    }

    void sourceTreePath_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("sourceDir");
        QTest::addColumn<QString>("expected");

        QTest::newRow("relative already")
            << u"src/core/net/foo.cpp"_s << u"/work/main"_s << u"src/core/net/foo.cpp"_s;
        QTest::newRow("absolute inside the tree")
            << u"/work/main/src/core/net/foo.cpp"_s << u"/work/main"_s << u"src/core/net/foo.cpp"_s;
        QTest::newRow("tree given with trailing slash")
            << u"/work/main/src/a.cpp"_s << u"/work/main/"_s << u"src/a.cpp"_s;
        QTest::newRow("sibling folder sharing the prefix")
            << u"/work/main-old/src/a.cpp"_s << u"/work/main"_s << u"/work/main-old/src/a.cpp"_s;
        QTest::newRow("outside the tree")
            << u"/usr/include/qt6/QtCore/qstring.h"_s << u"/work/main"_s
            << u"/usr/include/qt6/QtCore/qstring.h"_s;
        QTest::newRow("windows separators") << u"C:\\build\\quelmora\\src\\core\\a.cpp"_s
                                            << u"C:\\build\\quelmora"_s << u"src/core/a.cpp"_s;
        QTest::newRow("no tree known")
            << u"/work/main/src/a.cpp"_s << QString() << u"/work/main/src/a.cpp"_s;
    }

    void sourceTreePath()
    {
        QFETCH(QString, file);
        QFETCH(QString, sourceDir);
        QFETCH(QString, expected);
        QCOMPARE(QString::fromStdString(
                     quelmora::sourceTreePath(file.toStdString(), sourceDir.toStdString())),
                 expected);
    }
};

QTEST_GUILESS_MAIN(TestCallSite)
#include "tst_call_site.moc"
