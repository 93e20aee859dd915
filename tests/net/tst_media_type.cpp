#include "net/media_type.h"

#include <QTest>

using namespace quelmora;

using namespace Qt::StringLiterals;

class TestMediaType : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("parses");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("subtype");
        QTest::addColumn<QByteArray>("charset"); // "-" when the parameter is absent

        QTest::newRow("bare") << "application/json"_ba << true << "application"_ba
                              << "json"_ba
                              << "-"_ba;
        QTest::newRow("names fold case")
            << "Application/JSON; CharSet=UTF-8"_ba << true << "application"_ba
            << "json"_ba
            << "UTF-8"_ba;
        QTest::newRow("no space") << "text/html;charset=latin1"_ba << true << "text"_ba
                                  << "html"_ba
                                  << "latin1"_ba;
        QTest::newRow("whitespace around the parts")
            << " \ttext/plain \t; \tcharset=us-ascii ; q=1 \t"_ba << true << "text"_ba
            << "plain"_ba
            << "us-ascii"_ba;
        QTest::newRow("quoted value") << "text/plain; charset=\"utf-8\""_ba << true << "text"_ba
                                      << "plain"_ba
                                      << "utf-8"_ba;
        QTest::newRow("quoted value with escapes and separators")
            << "text/plain; charset=\"a\\\"b;c d\""_ba << true << "text"_ba
            << "plain"_ba
            << "a\"b;c d"_ba;
        QTest::newRow("empty quoted value") << "text/plain; charset=\"\""_ba << true << "text"_ba
                                            << "plain"_ba
                                            << ""_ba;
        QTest::newRow("last of a repeated parameter")
            << "text/plain; charset=a; charset=b"_ba << true << "text"_ba
            << "plain"_ba
            << "b"_ba;
        QTest::newRow("trailing semicolon") << "application/json;"_ba << false << ""_ba
                                            << ""_ba
                                            << ""_ba;
        QTest::newRow("empty") << ""_ba << false << ""_ba
                               << ""_ba
                               << ""_ba;
        QTest::newRow("no subtype") << "application"_ba << false << ""_ba
                                    << ""_ba
                                    << ""_ba;
        QTest::newRow("empty subtype") << "application/"_ba << false << ""_ba
                                       << ""_ba
                                       << ""_ba;
        QTest::newRow("space around slash") << "application / json"_ba << false << ""_ba
                                            << ""_ba
                                            << ""_ba;
        QTest::newRow("parameter without value") << "text/plain; charset"_ba << false << ""_ba
                                                 << ""_ba
                                                 << ""_ba;
        QTest::newRow("parameter with empty value") << "text/plain; charset="_ba << false << ""_ba
                                                    << ""_ba
                                                    << ""_ba;
        QTest::newRow("space before equals") << "text/plain; charset =utf-8"_ba << false << ""_ba
                                             << ""_ba
                                             << ""_ba;
        QTest::newRow("unclosed quote") << "text/plain; charset=\"utf-8"_ba << false << ""_ba
                                        << ""_ba
                                        << ""_ba;
        QTest::newRow("two media types") << "text/plain, text/html"_ba << false << ""_ba
                                         << ""_ba
                                         << ""_ba;
        QTest::newRow("double semicolon") << "text/plain;; charset=utf-8"_ba << false << ""_ba
                                          << ""_ba
                                          << ""_ba;
    }

    void parse()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, parses);
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, subtype);
        QFETCH(QByteArray, charset);

        const auto mediaType = MediaType::parse(text);

        QCOMPARE(mediaType.has_value(), parses);
        if (!parses)
            return;
        QCOMPARE(mediaType->type(), type);
        QCOMPARE(mediaType->subtype(), subtype);
        QCOMPARE(mediaType->parameter("charset").value_or("-"), charset);
    }
};

QTEST_GUILESS_MAIN(TestMediaType)
#include "tst_media_type.moc"
