#include "models/display.h"
#include "models/printing_row.h"
#include "models/record_mismatch.h"
#include "models/shop.h"
#include "models/user.h"

#include <QTest>

#include <nlohmann/json.hpp>

using namespace quelmora;

using namespace Qt::StringLiterals;
using nlohmann::json;

namespace {

// The record's description, or the mismatch's, so that one table column covers both outcomes.
template<typename Record>
QString outcome(const char *text, Record (*factory)(const json &),
                QString (*describe)(const Record &))
{
    try {
        return describe(factory(json::parse(text)));
    } catch (const RecordMismatch &mismatch) {
        return u"mismatch: "_s + mismatch.description();
    }
}

QString describeShop(const Shop &shop)
{
    return u"%1 %2"_s.arg(shop.id).arg(shop.name);
}

QString describeDisplay(const Display &display)
{
    return u"%1 %2"_s.arg(display.id).arg(display.name);
}

QString describeUser(const User &user)
{
    QStringList shops;
    for (const Shop &shop : user.shops)
        shops.append(describeShop(shop));
    return user.email + u" ["_s + shops.join(u", "_s) + u']';
}

QString describeRow(const PrintingRow &row)
{
    return QStringList{QString::number(row.id), row.dateTime, row.order, row.amount, row.status}
        .join(u'|');
}

void addColumns()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("expected");
}

} // namespace

class TestRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shop_data()
    {
        addColumns();
        QTest::newRow("plain") << R"({"id":3,"name":"Centro"})"_ba << u"3 Centro"_s;
        QTest::newRow("extra members ignored")
            << R"({"id":3,"name":"Centro","city":"Lima","ID":"x"})"_ba << u"3 Centro"_s;
        QTest::newRow("largest integer")
            << R"({"id":9223372036854775807,"name":"n"})"_ba << u"9223372036854775807 n"_s;
        QTest::newRow("smallest integer")
            << R"({"id":-9223372036854775808,"name":"n"})"_ba << u"-9223372036854775808 n"_s;
        QTest::newRow("non-ASCII name")
            << R"({"id":1,"name":"Panadería ☕"})"_ba << u"1 Panadería ☕"_s;
        QTest::newRow("id 7.0") << R"({"id":7.0,"name":"n"})"_ba
                                << u"mismatch: member \"id\" is not an integer (found a "
                                   u"floating-point number)"_s;
        QTest::newRow("id 7e0") << R"({"id":7e0,"name":"n"})"_ba
                                << u"mismatch: member \"id\" is not an integer (found a "
                                   u"floating-point number)"_s;
        QTest::newRow("id beyond 64 bits")
            << R"({"id":9223372036854775808,"name":"n"})"_ba
            << u"mismatch: member \"id\" is out of the 64-bit integer range"_s;
        QTest::newRow("id as string") << R"({"id":"3","name":"n"})"_ba
                                      << u"mismatch: member \"id\" is not an integer (found a "
                                         u"string)"_s;
        QTest::newRow("name as integer")
            << R"({"id":3,"name":5})"_ba
            << u"mismatch: member \"name\" is not a string (found an integer)"_s;
        QTest::newRow("id null") << R"({"id":null,"name":"n"})"_ba
                                 << u"mismatch: member \"id\" is null"_s;
        QTest::newRow("name missing")
            << R"({"id":3})"_ba << u"mismatch: member \"name\" is missing"_s;
        QTest::newRow("member name case")
            << R"({"Id":3,"name":"n"})"_ba << u"mismatch: member \"id\" is missing"_s;
        QTest::newRow("not an object")
            << R"([3,"n"])"_ba << u"mismatch: shop is not an object (found an array)"_s;
    }

    void shop()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, expected);
        QCOMPARE(outcome<Shop>(text.constData(), &Shop::fromJson, &describeShop), expected);
    }

    void display_data()
    {
        addColumns();
        QTest::newRow("plain") << R"({"id":7,"name":"Barra"})"_ba << u"7 Barra"_s;
        QTest::newRow("boolean id")
            << R"({"id":true,"name":"Barra"})"_ba
            << u"mismatch: member \"id\" is not an integer (found a boolean)"_s;
        QTest::newRow("name null")
            << R"({"id":7,"name":null})"_ba << u"mismatch: member \"name\" is null"_s;
        QTest::newRow("Name capitalised")
            << R"({"id":7,"Name":"Barra"})"_ba << u"mismatch: member \"name\" is missing"_s;
        QTest::newRow("null") << "null"_ba << u"mismatch: display is null"_s;
    }

    void display()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, expected);
        QCOMPARE(outcome<Display>(text.constData(), &Display::fromJson, &describeDisplay),
                 expected);
    }

    void user_data()
    {
        addColumns();
        QTest::newRow("with shops")
            << R"({"id":1,"email":"ana@example.com","shops":[{"id":3,"name":"A"},{"id":4,"name":"B"}]})"_ba
            << u"ana@example.com [3 A, 4 B]"_s;
        QTest::newRow("no shops") << R"({"id":1,"email":"e","shops":[]})"_ba << u"e []"_s;
        QTest::newRow("id as string")
            << R"({"id":"1","email":"e","shops":[]})"_ba
            << u"mismatch: member \"id\" is not an integer (found a string)"_s;
        QTest::newRow("id missing")
            << R"({"email":"e","shops":[]})"_ba << u"mismatch: member \"id\" is missing"_s;
        QTest::newRow("shops missing")
            << R"({"id":1,"email":"e"})"_ba << u"mismatch: member \"shops\" is missing"_s;
        QTest::newRow("shops not a list")
            << R"({"id":1,"email":"e","shops":{}})"_ba
            << u"mismatch: member \"shops\" is not an array (found an object)"_s;
        QTest::newRow("third shop fails the whole user")
            << R"({"id":1,"email":"e","shops":[{"id":1,"name":"a"},{"id":2,"name":"b"},{"id":"3","name":"c"}]})"_ba
            << u"mismatch: shops[2]: member \"id\" is not an integer (found a string)"_s;
        QTest::newRow("shop not an object")
            << R"({"id":1,"email":"e","shops":[7]})"_ba
            << u"mismatch: shops[0]: shop is not an object (found an integer)"_s;
        QTest::newRow("not an object")
            << R"("ana")"_ba << u"mismatch: answer is not an object (found a string)"_s;
    }

    void user()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, expected);
        QCOMPARE(outcome<User>(text.constData(), &User::fromJson, &describeUser), expected);
    }

    void printingRow_data()
    {
        addColumns();
        QTest::newRow("six positions")
            << R"(["2024-05-01 10:00","#12","$ 10,00","x","to_print",1234])"_ba
            << u"1234|2024-05-01 10:00|#12|$ 10,00|to_print"_s;
        QTest::newRow("seven positions read from the first six")
            << R"(["d","o","a","x","printed",5,{"ignored":true}])"_ba << u"5|d|o|a|printed"_s;
        QTest::newRow("five positions")
            << R"(["d","o","a","x","to_print"])"_ba << u"mismatch: row has 5 elements, 6 needed"_s;
        QTest::newRow("empty row") << "[]"_ba << u"mismatch: row has 0 elements, 6 needed"_s;
        QTest::newRow("position 3 null")
            << R"(["d","o","a",null,"to_print",5])"_ba << u"mismatch: position 3 is null"_s;
        QTest::newRow("id 5.0")
            << R"(["d","o","a","x","to_print",5.0])"_ba
            << u"mismatch: position 5 is not an integer (found a floating-point number)"_s;
        QTest::newRow("id as string")
            << R"(["d","o","a","x","to_print","5"])"_ba
            << u"mismatch: position 5 is not an integer (found a string)"_s;
        QTest::newRow("amount as number")
            << R"(["d","o",10,"x","to_print",5])"_ba
            << u"mismatch: position 2 is not a string (found an integer)"_s;
        QTest::newRow("object instead of row")
            << R"({"0":"d"})"_ba << u"mismatch: row is not an array (found an object)"_s;
    }

    void printingRow()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, expected);
        QCOMPARE(outcome<PrintingRow>(text.constData(), &PrintingRow::fromJson, &describeRow),
                 expected);
    }
};

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
