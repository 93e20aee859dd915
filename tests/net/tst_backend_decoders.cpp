/*
 * Feeds hand-made answers to the static decoders of BackendApi and compares what comes out, with
 * no server or network involved. A table row gives a body and the expected outcome as text; the
 * decoder's Result is turned into such text by outcome, which calls a describe function for a
 * value and words a failure by its kind. That way good records, record mismatches and unparsable
 * bodies share one table. The manifest differs in that its decoder yields an intermediate object,
 * and the url and notes are judged only when that object is converted.
 */
#include "net/backend_api.h"

#include <QStringList>
#include <QTest>

using namespace quelmora;

using namespace Qt::StringLiterals;

namespace {

// Builds a status 200 answer with a single header. The default content type names no charset, so
// most tables rely on the decoder's default for JSON; the charset test passes its own header.
HttpAnswer answer(const QByteArray &body, const QByteArray &contentType = "application/json")
{
    return HttpAnswer{200, {{"Content-Type", contentType}}, body};
}

// One text per outcome so that a table column can hold records and failures alike.
template<typename T, typename Describe>
QString outcome(const Result<T> &result, Describe describe)
{
    if (result)
        return describe(*result);
    // A mismatch keeps its description, so the tables pin the exact path and reason. A format
    // failure is reduced to a fixed text, which leaves its wording open. Any other kind gets a
    // prefix that no row expects and so fails with a readable message.
    switch (result.failure().kind()) {
    case RequestFailure::Kind::FormatFailure:
        return u"format failure"_s;
    case RequestFailure::Kind::RecordMismatch:
        return u"mismatch: "_s + result.failure().description();
    default:
        return u"unexpected failure: "_s + result.failure().description();
    }
}

QString describeUser(const User &user)
{
    QStringList shops;
    for (const Shop &shop : user.shops)
        shops.append(QString::number(shop.id) + u' ' + shop.name);
    return user.email + u" ["_s + shops.join(u", "_s) + u']';
}

QString describeDisplays(const QList<Display> &displays)
{
    QStringList names;
    for (const Display &display : displays)
        names.append(QString::number(display.id) + u' ' + display.name);
    return u"["_s + names.join(u", "_s) + u']';
}

QString describeRows(const QList<PrintingRow> &rows)
{
    // Only id and status go into the text, for example "1 to_print"; the remaining fields of a row
    // are not compared through this function.
    QStringList ids;
    for (const PrintingRow &row : rows)
        ids.append(QString::number(row.id) + u' ' + row.status);
    return u"["_s + ids.join(u", "_s) + u']';
}

QString describeInfo(const UpdateInfo &info)
{
    // The bars stay even around empty parts, so missing notes show as a trailing bar: "1.4.0|u|".
    return QStringList{info.version, info.url, info.notes}.join(u'|');
}

// Has to run before the first newRow of a table. The column names and types must match the QFETCH
// lines of the test that reads them.
void addColumns()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");
}

} // namespace

class TestBackendDecoders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The record rules themselves are tested with the records; this checks the wiring: the
    // answer's text reaches the factory, and its mismatch comes back as the request's failure.
    void user_data()
    {
        addColumns();
        // The bytes c3 a9 are é in UTF-8. Read as Latin-1 they would come out as two characters
        // and the comparison would fail.
        QTest::newRow("accented e-mail arrives intact")
            << "{\"id\":1,\"email\":\"jos\xc3\xa9@example.com\",\"shops\":[{\"id\":2,\"name\":\"A\"}]}"_ba
            << u"josé@example.com [2 A]"_s;
        QTest::newRow("shops missing")
            << R"({"id":1,"email":"e"})"_ba << u"mismatch: member \"shops\" is missing"_s;
    }

    void user()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        QCOMPARE(outcome(BackendApi::decodeUser(answer(body)), describeUser), expected);
    }

    void displays_data()
    {
        addColumns();
        QTest::newRow("two") << R"([{"id":7,"name":"Barra"},{"id":8,"name":"Cocina"}])"_ba
                             << u"[7 Barra, 8 Cocina]"_s;
        QTest::newRow("empty") << "[]"_ba << u"[]"_s;
        // Indexes in the messages count from 0, so the third element is displays[2]. The two good
        // elements before it are not returned: a list decodes whole or fails whole.
        QTest::newRow("third element fails the whole list")
            << R"([{"id":1,"name":"a"},{"id":2,"name":"b"},{"name":"c"}])"_ba
            << u"mismatch: displays[2]: member \"id\" is missing"_s;
        QTest::newRow("object at top")
            << R"({"data":[]})"_ba << u"mismatch: answer is not an array (found an object)"_s;
        // Null has a message of its own instead of the "not an array (found ...)" form used for
        // other wrong types.
        QTest::newRow("null at top") << "null"_ba << u"mismatch: answer is null"_s;
    }

    void displays()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        QCOMPARE(outcome(BackendApi::decodeDisplays(answer(body)), describeDisplays), expected);
    }

    void printings_data()
    {
        addColumns();
        // The first row has a seventh element and the object has a total member; both are ignored,
        // so an answer may grow at those places without failing.
        QTest::newRow("rows and ignored extras")
            << R"({"data":[["d","o","a","x","to_print",1,"extra"],["d","o","a","x","printed",2]],"total":2})"_ba
            << u"[1 to_print, 2 printed]"_s;
        QTest::newRow("empty data") << R"({"data":[]})"_ba << u"[]"_s;
        QTest::newRow("row of five") << R"({"data":[["d","o","a","x","to_print"]]})"_ba
                                     << u"mismatch: data[0]: row has 5 elements, 6 needed"_s;
        // Position 3 has to be filled even though describeRows never shows it; a null there fails
        // the list just as a missing element does.
        QTest::newRow("position 3 null") << R"({"data":[["d","o","a",null,"to_print",1]]})"_ba
                                         << u"mismatch: data[0]: position 3 is null"_s;
        // 3.0 equals a whole number but is written as a floating-point one, and the decoder goes
        // by the written form. Only digits without a fraction pass as an id.
        QTest::newRow("third row fails the whole list")
            << R"({"data":[["d","o","a","x","s",1],["d","o","a","x","s",2],["d","o","a","x","s",3.0]]})"_ba
            << u"mismatch: data[2]: position 5 is not an integer (found a floating-point "
               u"number)"_s;
        QTest::newRow("data missing")
            << R"({"rows":[]})"_ba << u"mismatch: member \"data\" is missing"_s;
        // Member names are matched with case, so Data counts as absent rather than as a variant of
        // data.
        QTest::newRow("Data capitalised")
            << R"({"Data":[]})"_ba << u"mismatch: member \"data\" is missing"_s;
        QTest::newRow("array at top")
            << "[]"_ba << u"mismatch: answer is not an object (found an array)"_s;
        // The largest double is about 1.8e308, so 1e400 has no finite value. The member x would
        // otherwise be ignored, yet the number makes the whole parse fail, before the rules for
        // data apply.
        QTest::newRow("number beyond the floating-point range")
            << R"({"data":[],"x":1e400})"_ba << u"format failure"_s;
    }

    void printings()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        QCOMPARE(outcome(BackendApi::decodePrintings(answer(body)), describeRows), expected);
    }

    // Decoding follows the charset rules before anything else.
    void charsetFailuresAreFormatFailures_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        // The byte 0xff cannot occur anywhere in UTF-8.
        QTest::newRow("bad UTF-8") << "application/json"_ba
                                   << "{\"data\":[\"\xff\"]}"_ba;
        // The body is valid by itself, so the failure can only come from the header, where a
        // semicolon is followed by no parameter.
        QTest::newRow("unparsable header") << "application/json;"_ba
                                           << R"({"data":[]})"_ba;
        QTest::newRow("non-ASCII under us-ascii") << "application/json; charset=us-ascii"_ba
                                                  << "{\"data\":[],\"x\":\"\xe9\"}"_ba;
    }

    void charsetFailuresAreFormatFailures()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        const auto rows = BackendApi::decodePrintings(answer(body, contentType));
        QVERIFY(!rows.isOk());
        // Only the kind is compared. A RecordMismatch here would mean that the body had been
        // decoded and examined in spite of its charset.
        QCOMPARE(rows.failure().kind(), RequestFailure::Kind::FormatFailure);
    }

    void manifest_data()
    {
        addColumns();
        // In a raw string \n stays a backslash and an n, which the JSON parser turns into a line
        // break. The expected text holds the real line break.
        QTest::newRow("complete")
            << R"({"version":"1.4.0","url":"https://x/app.exe","notes":"Mejoras\nvarias"})"_ba
            << u"1.4.0|https://x/app.exe|Mejoras\nvarias"_s;
        // Notes are optional: absent and null both give an empty string, whereas a wrong type such
        // as 3 is still a mismatch. The url has no such leeway.
        QTest::newRow("notes absent") << R"({"version":"1.4.0","url":"u"})"_ba << u"1.4.0|u|"_s;
        QTest::newRow("notes null")
            << R"({"version":"1.4.0","url":"u","notes":null})"_ba << u"1.4.0|u|"_s;
        QTest::newRow("notes a number")
            << R"({"version":"1.4.0","url":"u","notes":3})"_ba
            << u"mismatch: member \"notes\" is not a string (found an integer)"_s;
        QTest::newRow("url absent")
            << R"({"version":"1.4.0"})"_ba << u"mismatch: member \"url\" is missing"_s;
        QTest::newRow("url null") << R"({"version":"1.4.0","url":null})"_ba
                                  << u"mismatch: member \"url\" is null"_s;
        QTest::newRow("url an object")
            << R"({"version":"1.4.0","url":{"href":"u"}})"_ba
            << u"mismatch: member \"url\" is not a string (found an object)"_s;
    }

    // The manifest is read in two steps: the version first, the rest only for a newer one.
    void manifest()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        const auto manifest = BackendApi::decodeManifest(answer(body));
        // Has to hold for the rows with a bad url or bad notes too, since decodeManifest accepts
        // them and the mismatch arises only in toUpdateInfo.
        QVERIFY(manifest.isOk());
        QCOMPARE(outcome(manifest->toUpdateInfo(), describeInfo), expected);
    }

    // A member nested deeper than any stack could follow is classified, never copied.
    void deeplyNestedManifestMember_data()
    {
        QTest::addColumn<QByteArray>("url");
        QTest::addColumn<QByteArray>("notes");
        QTest::addColumn<QString>("expected");
        // 100000 opening and as many closing brackets form valid JSON, so the failure has to come
        // from the type check and not from a parse error.
        const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
        QTest::newRow("url") << deep << "\"n\""_ba
                             << u"mismatch: member \"url\" is not a string (found an array)"_s;
        QTest::newRow("notes") << "\"u\""_ba << deep
                               << u"mismatch: member \"notes\" is not a string (found an array)"_s;
    }

    void deeplyNestedManifestMember()
    {
        QFETCH(QByteArray, url);
        QFETCH(QByteArray, notes);
        QFETCH(QString, expected);
        // The columns are raw JSON text pasted into the object, which is why the harmless values
        // carry their own quotation marks.
        const QByteArray body = R"({"version":"2.0","url":)" + url + R"(,"notes":)" + notes + '}';

        const auto manifest = BackendApi::decodeManifest(answer(body));

        QVERIFY(manifest.isOk());
        // The version has to be readable although a sibling member is nested 100000 levels deep.
        QCOMPARE(manifest->version, u"2.0"_s);
        QCOMPARE(outcome(manifest->toUpdateInfo(), describeInfo), expected);
    }

    void manifestVersion_data()
    {
        addColumns();
        QTest::newRow("string") << R"({"version":"1.2.3","other":[]})"_ba << u"1.2.3"_s;
        // Both members have types that toUpdateInfo would refuse, yet the version is returned. An
        // older version can thus be dismissed whatever the rest of its manifest looks like.
        QTest::newRow("url and notes not examined")
            << R"({"version":"0.1","url":5,"notes":{}})"_ba << u"0.1"_s;
        QTest::newRow("number") << R"({"version":1.2})"_ba
                                << u"mismatch: member \"version\" is not a string (found a "
                                   u"floating-point number)"_s;
        QTest::newRow("missing") << R"({"url":"u"})"_ba
                                 << u"mismatch: member \"version\" is missing"_s;
        QTest::newRow("list") << R"(["1.2.3"])"_ba
                              << u"mismatch: answer is not an object (found an array)"_s;
        QTest::newRow("not JSON") << "1.2.3-"_ba << u"format failure"_s;
    }

    void manifestVersion()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        // The lambda takes the place of a describe function and returns just the version, so
        // toUpdateInfo is never called here.
        QCOMPARE(outcome(BackendApi::decodeManifest(answer(body)),
                         [](const UpdateManifest &manifest) { return manifest.version; }),
                 expected);
    }
};

QTEST_GUILESS_MAIN(TestBackendDecoders)
#include "tst_backend_decoders.moc"
