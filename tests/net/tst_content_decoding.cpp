/*
 * Checks decodedBody, which undoes an answer's Content-Encoding under a size limit. The test
 * bodies are compressed here with zlib itself, put into an HttpAnswer with the coding's name and
 * decoded again. Each row expects either the plain bytes or an exact format failure, and a failure
 * text that is not empty marks the second case. The limit applies to the decoded size, which the
 * rows around the manifest's own length and the highly compressible body bring out.
 */
#include "net/content_decoding.h"

#include <QTest>

#include <zlib.h>

using namespace quelmora;
using namespace Qt::StringLiterals;

namespace {

// The bytes as a peer codes them: zlib's window bits choose gzip (31), zlib (15) or raw (-15).
QByteArray coded(const QByteArray &plain, int windowBits)
{
    // Zeroed fields leave the allocator pointers null, which makes zlib use its default allocation
    // functions.
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        return {};
    // deflateBound gives the largest size the output can reach, so a single deflate call with
    // Z_FINISH can complete. It needs the stream set up by deflateInit2, hence the order.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(plain.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.constData()));
    stream.avail_in = uInt(plain.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    const int status = deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    // Any failure gives an empty array, which the test rejects through its check that the body is
    // not empty.
    return status == Z_STREAM_END ? out : QByteArray();
}

HttpAnswer answerWith(const QByteArray &coding, const QByteArray &body)
{
    HttpAnswer answer;
    answer.status = 200;
    // An empty coding adds no header at all, which is a different case from naming identity.
    if (!coding.isEmpty())
        answer.headers.emplaceBack("Content-Encoding", coding);
    answer.body = body;
    return answer;
}

const QByteArray manifest = R"({"version":"9.9.9","url":"https://example.test/app.deb"})";
// Far smaller coded than plain: one byte repeated.
const QByteArray bomb(4 * 1024 * 1024, 'x');

} // namespace

class TestContentDecoding : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decodesWhatTheClientAccepts_data()
    {
        QTest::addColumn<QByteArray>("coding");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QByteArray>("decoded"); // when it decodes
        QTest::addColumn<QString>("failure");    // otherwise

        QTest::newRow("no coding") << QByteArray() << manifest << 1024LL << manifest << QString();
        QTest::newRow("identity") << "identity"_ba << manifest << 1024LL << manifest << QString();
        QTest::newRow("gzip") << "gzip"_ba << coded(manifest, 31) << 1024LL << manifest
                              << QString();
        // The coding's name is matched without regard to case or surrounding blanks.
        QTest::newRow("GZIP spelled otherwise")
            << " GZip "_ba << coded(manifest, 31) << 1024LL << manifest << QString();
        QTest::newRow("deflate as zlib")
            << "deflate"_ba << coded(manifest, 15) << 1024LL << manifest << QString();
        // Some peers send deflate without the zlib wrapper, so the same name has to decode both
        // forms.
        QTest::newRow("deflate raw")
            << "deflate"_ba << coded(manifest, -15) << 1024LL << manifest << QString();
        QTest::newRow("gzip at the limit")
            << "gzip"_ba << coded(manifest, 31) << qint64(manifest.size()) << manifest << QString();
        // The manifest has 56 bytes, so the limit is 55 and the message names 55 bytes. The row
        // before it allows exactly 56 and passes.
        QTest::newRow("gzip one byte over the limit once decoded")
            << "gzip"_ba << coded(manifest, 31) << qint64(manifest.size() - 1) << QByteArray()
            << u"answer body is larger than the limit of %1 bytes"_s.arg(manifest.size() - 1);
        // The coded body is far below the limit of 1 MiB; only the 4 MiB it unpacks to exceed it.
        QTest::newRow("small gzip that unpacks to megabytes")
            << "gzip"_ba << coded(bomb, 31) << 1024LL * 1024 << QByteArray()
            << u"answer body is larger than the limit of 1 MiB"_s;
        QTest::newRow("not gzip at all") << "gzip"_ba << manifest << 1024LL << QByteArray()
                                         << u"the answer's gzip body does not decode"_s;
        // A gzip stream ends with eight bytes of checksum and length. Cutting six leaves the
        // compressed data whole but the trailer incomplete, and that alone has to fail.
        QTest::newRow("gzip cut short")
            << "gzip"_ba << coded(manifest, 31).chopped(6) << 1024LL << QByteArray()
            << u"the answer's gzip body does not decode"_s;
        QTest::newRow("a coding not accepted")
            << "br"_ba << manifest << 1024LL << QByteArray()
            << u"the answer comes in a content coding the client does not accept: br"_s;
    }

    void decodesWhatTheClientAccepts()
    {
        QFETCH(QByteArray, coding);
        QFETCH(QByteArray, body);
        QFETCH(qint64, limit);
        QFETCH(QByteArray, decoded);
        QFETCH(QString, failure);
        // Stops the row if coded could not compress its input, so that a fault in the set-up is
        // not taken for a decoding result.
        QVERIFY(!body.isEmpty());

        const Result<QByteArray> result = decodedBody(answerWith(coding, body), limit);

        if (failure.isEmpty()) {
            QVERIFY2(result.isOk(),
                     qPrintable(result ? QString() : result.failure().description()));
            QCOMPARE(*result, decoded);
        } else {
            QVERIFY(!result.isOk());
            QCOMPARE(result.failure(), RequestFailure::formatFailure(failure));
        }
    }
};

QTEST_GUILESS_MAIN(TestContentDecoding)
#include "tst_content_decoding.moc"
