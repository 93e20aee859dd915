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
