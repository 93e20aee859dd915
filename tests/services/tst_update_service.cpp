/*
 * Checks how versions are compared and how an update check treats the backend's answer, with the
 * network side played by a scripted server. The table tests come in pairs: a slot ending in _data
 * fills the rows, and Qt Test runs the slot of the same base name once per row. Tests of the check
 * first script the manifest route, then run the task to its end through waitForTask, and finally
 * inspect the result and the requests the server recorded. An empty optional stands for every case
 * without an announced update, so bad answers, timeouts and a lost connection are all expected to
 * end there.
 */
#include "net/backend_api.h"
#include "services/update_service.h"

#include "backend_endpoints.h"
#include "backend_fixture.h"
#include "task_wait.h"

#include <QTest>

#include <chrono>
#include <memory>
#include <optional>

using namespace quelmora;

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using TestSupport::waitForTask;

namespace {

// The outcome of _isNewer as a table cell: "true", "false" or "fails".
QString outcomeText(std::optional<bool> outcome)
{
    // This tests for an empty optional, not for a false value: an optional holding false passes on
    // and becomes "false". That keeps "not newer" apart from "could not be read".
    if (!outcome)
        return u"fails"_s;
    return *outcome ? u"true"_s : u"false"_s;
}

// Depth 3 gives "[[[]]]". The brackets balance, so the text is well-formed JSON and its depth is
// the only unusual thing about it.
QByteArray nestedArrays(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

} // namespace

// addColumn and QFETCH carry values through Qt's meta-type system, which has to know these types.
// The macro must stand at global scope, before the first use as a column.
Q_DECLARE_METATYPE(ScriptedResponse)
Q_DECLARE_METATYPE(std::optional<UpdateInfo>)

class TestUpdateService : public QObject
{
    Q_OBJECT

private:
    // Rebuilt for each test function and each data row, so routes, time limits and recorded
    // requests never carry over from one row to the next.
    std::unique_ptr<BackendFixture> m_fixture;

    // Serves both as the key of the scripted route and as the request target expected later, so
    // the two cannot drift apart.
    const QByteArray manifestPath = BackendPaths::manifest();

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<BackendFixture>();
        // A failed check in init makes Qt Test skip the test function, so no test body runs on a
        // fixture that is not ready.
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->error()));
    }

    void cleanup() { m_fixture.reset(); }

    // Values in a row are matched to columns by position: remote, local, outcome.
    void isNewer_data()
    {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("outcome");

        // The third pieces decide, 10 against 9. Compared as text, "10" would sort before "9" and
        // the answer would flip.
        QTest::newRow("numbers, not texts") << u"1.2.10"_s << u"1.2.9"_s << u"true"_s;
        QTest::newRow("1.10 after 1.9") << u"1.10"_s << u"1.9"_s << u"true"_s;
        QTest::newRow("first difference decides") << u"1.3.0"_s << u"1.2.9"_s << u"true"_s;
        QTest::newRow("major decides") << u"2.0"_s << u"1.9.9"_s << u"true"_s;
        QTest::newRow("2 before 10") << u"2"_s << u"10"_s << u"false"_s;
        QTest::newRow("older") << u"1.2.9"_s << u"1.2.10"_s << u"false"_s;
        QTest::newRow("equal") << u"1.2.3"_s << u"1.2.3"_s << u"false"_s;
        // Only positions present in both versions are compared. Here 1.2 equals 1.2 and the extra
        // 1 decides nothing, so the remote does not count as newer.
        QTest::newRow("longer remote") << u"1.2.1"_s << u"1.2"_s << u"false"_s;
        QTest::newRow("trailing zero remote") << u"1.2.0"_s << u"1.2"_s << u"false"_s;
        QTest::newRow("trailing zero local") << u"1.2"_s << u"1.2.0"_s << u"false"_s;
        // 01 reads as 1, which ties with the local 1; then 2 against 1 decides.
        QTest::newRow("leading zero") << u"01.2"_s << u"1.1"_s << u"true"_s;
        // The largest signed 64-bit value against the one just below it. A detour through double
        // would round both to the same number and lose the difference.
        QTest::newRow("largest piece")
            << u"9223372036854775807"_s << u"9223372036854775806"_s << u"true"_s;
        QTest::newRow("largest piece, equal")
            << u"1.9223372036854775807"_s << u"1.9223372036854775807"_s << u"false"_s;
        // One more than the largest signed 64-bit value must fail, not wrap around or be clamped.
        QTest::newRow("beyond 64 bits") << u"9223372036854775808"_s << u"1"_s << u"fails"_s;
        QTest::newRow("far beyond 64 bits")
            << u"1.0"_s << u"1.99999999999999999999"_s << u"fails"_s;
        QTest::newRow("suffix") << u"1.3.0-beta"_s << u"1.2"_s << u"fails"_s;
        // Its numbers alone would make this version older, yet the result is a failure and not
        // "false": an unreadable piece outranks the comparison.
        QTest::newRow("suffix, older") << u"1.0-beta"_s << u"1.2"_s << u"fails"_s;
        QTest::newRow("empty piece") << u"1..3"_s << u"1.2"_s << u"fails"_s;
        QTest::newRow("empty remote") << u""_s << u"1.2"_s << u"fails"_s;
        QTest::newRow("empty local") << u"1.2"_s << u""_s << u"fails"_s;
        QTest::newRow("letters") << u"a.b"_s << u"1.2"_s << u"fails"_s;
        QTest::newRow("unreadable local") << u"2.0"_s << u"1.x"_s << u"fails"_s;
        // The first position already decides, yet the rest must still be readable.
        QTest::newRow("bad piece never compared, remote") << u"2.0.x"_s << u"1.0"_s << u"fails"_s;
        // The x is the fourth local piece, while the remote has only two, and 2 against 1 has
        // already decided at the first position.
        QTest::newRow("bad piece never compared, local") << u"2.0"_s << u"1.0.0.x"_s << u"fails"_s;
        // A piece is digits only: signs and blanks are not part of a dotted decimal version.
        QTest::newRow("plus sign") << u"+2.0"_s << u"1.0"_s << u"fails"_s;
        QTest::newRow("minus sign") << u"1.-1"_s << u"1.0"_s << u"fails"_s;
        QTest::newRow("leading space") << u" 2.0"_s << u"1.0"_s << u"fails"_s;
        QTest::newRow("trailing space") << u"2.0 "_s << u"1.0"_s << u"fails"_s;
        QTest::newRow("space in piece") << u"2. 0"_s << u"1.0"_s << u"fails"_s;
        // U+0662 is the Arabic-Indic digit two. Unicode-aware digit checks such as QChar::isDigit
        // accept it, so the row pins pieces down to ASCII digits.
        QTest::newRow("other script digits") << u"\u0662.0"_s << u"1.0"_s << u"fails"_s;
        QTest::newRow("comma separator") << u"2,0"_s << u"1.0"_s << u"fails"_s;
    }

    void isNewer()
    {
        QFETCH(QString, remote);
        QFETCH(QString, local);
        QFETCH(QString, outcome);

        QCOMPARE(outcomeText(UpdateService::_isNewer(remote, local)), outcome);
    }

    void withoutBuildMetadata_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("expected");

        QTest::newRow("plain") << u"1.0.3"_s << u"1.0.3"_s;
        QTest::newRow("metadata") << u"1.0.3+build.7"_s << u"1.0.3"_s;
        // The cut is at the first plus. Cutting at the last one would leave "1.0+a".
        QTest::newRow("first plus") << u"1.0+a+b"_s << u"1.0"_s;
        QTest::newRow("empty") << u""_s << u""_s;
    }

    void withoutBuildMetadata()
    {
        QFETCH(QString, version);
        QFETCH(QString, expected);

        QCOMPARE(UpdateService::withoutBuildMetadata(version), expected);
    }

    // The application version is process-wide and stays set after this test. The update checks
    // below pass their own version explicitly and so do not depend on it.
    void ownVersionIsTheApplicationVersion()
    {
        QCoreApplication::setApplicationVersion(u"2.4.1+abc"_s);
        QCOMPARE(UpdateService::ownVersion(), u"2.4.1"_s);
    }

    void checkForUpdates_data()
    {
        QTest::addColumn<ScriptedResponse>("response");
        QTest::addColumn<QString>("ownVersion");
        QTest::addColumn<std::optional<UpdateInfo>>("expected");

        const std::optional<UpdateInfo> none;
        const QString url = u"https://files.example/quelmora-1.4.0.msix"_s;

        // The JSON text holds the escape \n, while the expected notes hold a real line break, so
        // the row also covers unescaping and non-ASCII text.
        QTest::newRow("newer") << ScriptedResponse::json(
                                      "{\"version\":\"1.4.0\",\"url\":\"https://files.example/"
                                      "quelmora-1.4.0.msix\",\"notes\":\"Línea 1\\nLínea 2\"}")
                               << u"1.3.9"_s
                               << std::optional(UpdateInfo{u"1.4.0"_s, url, u"Línea 1\nLínea 2"_s});
        // Notes are optional: absent, null and empty all compare equal to QString(), because
        // QCOMPARE does not tell a null string from an empty one.
        QTest::newRow("newer, notes absent")
            << ScriptedResponse::json(
                   "{\"version\":\"1.4.0\",\"url\":\"https://files.example/quelmora-1.4.0.msix\"}")
            << u"1.3.9"_s << std::optional(UpdateInfo{u"1.4.0"_s, url, QString()});
        QTest::newRow("newer, notes null")
            << ScriptedResponse::json("{\"version\":\"1.4.0\",\"url\":\"https://files.example/"
                                      "quelmora-1.4.0.msix\",\"notes\":null}")
            << u"1.3.9"_s << std::optional(UpdateInfo{u"1.4.0"_s, url, QString()});
        QTest::newRow("newer, other members ignored")
            << ScriptedResponse::json("{\"size\":12,\"version\":\"1.4.0\",\"url\":\"https://"
                                      "files.example/quelmora-1.4.0.msix\",\"notes\":\"\"}")
            << u"1.3.9"_s << std::optional(UpdateInfo{u"1.4.0"_s, url, QString()});
        // Notes of a wrong type discard the whole answer, unlike missing or null notes, even
        // though version and url are fine.
        QTest::newRow("newer, notes a number")
            << ScriptedResponse::json("{\"version\":\"1.4.0\",\"url\":\"https://files.example/"
                                      "quelmora-1.4.0.msix\",\"notes\":3}")
            << u"1.3.9"_s << none;
        QTest::newRow("newer, url missing")
            << ScriptedResponse::json("{\"version\":\"1.4.0\",\"notes\":\"x\"}") << u"1.3.9"_s
            << none;
        QTest::newRow("newer, url null")
            << ScriptedResponse::json("{\"version\":\"1.4.0\",\"url\":null}") << u"1.3.9"_s << none;
        QTest::newRow("equal, url missing")
            << ScriptedResponse::json("{\"version\":\"1.4.0\"}") << u"1.4.0"_s << none;
        QTest::newRow("older, url missing")
            << ScriptedResponse::json("{\"version\":\"1.2.0\",\"notes\":5}") << u"1.4.0"_s << none;
        QTest::newRow("own version empty")
            << ScriptedResponse::json("{\"version\":\"1.4.0\",\"url\":\"https://x.example/a\"}")
            << u""_s << none;
        QTest::newRow("own version unreadable")
            << ScriptedResponse::json("{\"version\":\"1.4.0\",\"url\":\"https://x.example/a\"}")
            << u"1.3-dev"_s << none;
        QTest::newRow("published with suffix")
            << ScriptedResponse::json(
                   "{\"version\":\"1.5.0-beta\",\"url\":\"https://x.example/a\"}")
            << u"1.3.9"_s << none;
        // The body alone would announce 1.4.0 over 1.3.9, so the empty result has to come from the
        // status.
        QTest::newRow("status 404")
            << ScriptedResponse::json("{\"version\":\"1.4.0\",\"url\":\"https://x.example/a\"}",
                                      404)
            << u"1.3.9"_s << none;
        QTest::newRow("status 500")
            << ScriptedResponse::json("{\"version\":\"1.4.0\",\"url\":\"https://x.example/a\"}",
                                      500)
            << u"1.3.9"_s << none;
        QTest::newRow("not JSON") << ScriptedResponse::withBody("<html>1.4.0</html>", "text/html")
                                  << u"1.3.9"_s << none;
        QTest::newRow("an array")
            << ScriptedResponse::json("[{\"version\":\"1.4.0\",\"url\":\"https://x.example/a\"}]")
            << u"1.3.9"_s << none;
        QTest::newRow("version a number")
            << ScriptedResponse::json("{\"version\":2,\"url\":\"https://x.example/a\"}")
            << u"1.3.9"_s << none;
        QTest::newRow("version missing")
            << ScriptedResponse::json("{\"url\":\"https://x.example/a\"}") << u"1.3.9"_s << none;
        // 1e400 is beyond the range of a double, which ends near 1.8e308.
        QTest::newRow("huge number member")
            << ScriptedResponse::json(
                   "{\"version\":\"1.4.0\",\"url\":\"https://x.example/a\",\"notes\":1e400}")
            << u"1.3.9"_s << none;
        QTest::newRow("huge number version")
            << ScriptedResponse::json("{\"version\":1e400,\"url\":\"https://x.example/a\"}")
            << u"1.3.9"_s << none;
        // The nesting sits in notes, next to a valid newer version and url. The check must come
        // back with no update instead of running out of stack.
        QTest::newRow("deeply nested junk member")
            << ScriptedResponse::json(
                   "{\"version\":\"1.4.0\",\"url\":\"https://x.example/a\",\"notes\":" +
                   nestedArrays(100000) + "}")
            << u"1.3.9"_s << none;
        QTest::newRow("deeply nested junk, unclosed")
            << ScriptedResponse::json(QByteArray(200000, '[')) << u"1.3.9"_s << none;
    }

    void checkForUpdates()
    {
        QFETCH(ScriptedResponse, response);
        QFETCH(QString, ownVersion);
        QFETCH(std::optional<UpdateInfo>, expected);
        m_fixture->server->setRoute(manifestPath, response);

        const std::optional<UpdateInfo> info =
            waitForTask(UpdateService::checkForUpdates(*m_fixture->backend, ownVersion));

        // Exactly one request is expected for every row, including those whose own version is
        // empty or unreadable.
        QCOMPARE(m_fixture->server->requests().size(), 1);
        QCOMPARE(m_fixture->server->requests().at(0).method, "GET"_ba);
        QCOMPARE(m_fixture->server->requests().at(0).target, manifestPath);
        // QCOMPARE leaves the function on a mismatch, so past this line info holds a value
        // whenever expected does, and the dereferences below rely on that.
        QCOMPARE(info.has_value(), expected.has_value());
        if (expected) {
            QCOMPARE(info->version, expected->version);
            QCOMPARE(info->url, expected->url);
            QCOMPARE(info->notes, expected->notes);
        }
    }

    void noAnswerWithinTheLimitIsNoUpdate()
    {
        // Version 9.0 would be newer than 1.0, so if this body were ever delivered, the test would
        // fail.
        ScriptedResponse silent =
            ScriptedResponse::json("{\"version\":\"9.0\",\"url\":\"https://x.example/a\"}");
        silent.neverAnswer = true;
        m_fixture->server->setRoute(manifestPath, silent);
        // Must be set before the check starts; it also keeps the test short.
        m_fixture->httpClient->setTimeLimit(300ms);

        QCOMPARE(
            waitForTask(UpdateService::checkForUpdates(*m_fixture->backend, u"1.0"_s)).has_value(),
            false);
    }

    void noServerIsNoUpdate()
    {
        // The manifest URL stays the server's, where nothing listens any more.
        m_fixture->server.reset();

        QCOMPARE(
            waitForTask(UpdateService::checkForUpdates(*m_fixture->backend, u"1.0"_s)).has_value(),
            false);
    }

    void checksInFlightAtOnceAreIndependent()
    {
        m_fixture->server->setRoute(
            manifestPath,
            ScriptedResponse::json("{\"version\":\"1.4.0\",\"url\":\"https://x.example/a\"}"));

        // The lambda captures nothing and takes the backend as a parameter. The reference stays
        // valid across the suspensions because the fixture outlives waitForTask.
        auto both = [](const BackendApi &api) -> QCoro::Task<std::pair<bool, bool>> {
            // A QCoro task starts running when it is called, not when it is awaited. Both checks
            // are therefore under way before the first co_await; awaiting each call directly would
            // run them one after the other.
            auto older = UpdateService::checkForUpdates(api, u"1.3"_s);
            auto equal = UpdateService::checkForUpdates(api, u"1.4.0"_s);
            const bool first = (co_await std::move(older)).has_value();
            const bool second = (co_await std::move(equal)).has_value();
            co_return std::pair{first, second};
        };
        const auto [announced, notAnnounced] = waitForTask(both(*m_fixture->backend));

        // 1.4.0 against 1.3 is decided by 4 over 3, while 1.4.0 against itself is not newer.
        // Swapped or shared results would show up here.
        QVERIFY(announced);
        QVERIFY(!notAnnounced);
        // Two requests show that each check asked the server itself instead of reusing the other's
        // answer.
        QCOMPARE(m_fixture->server->requests().size(), 2);
    }
};

// Creates a QCoreApplication without any GUI, which gives the tasks an event loop to run on. The
// .moc include is needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestUpdateService)
#include "tst_update_service.moc"
