/*
 * Builds a receipt printing service over in-memory preferences, joins it with a fake system
 * service in a PrintingRouter, and drives NetworkPrintersState on top. An entry goes in through
 * add() and is looked for in three places: the state's own rows, the JSON text in the preferences
 * and the router's listing. Storing and asking for a status finish after the call has returned, so
 * the tests wait for the stored signal or retry with the QTRY macros before they read a result.
 */
#include "state/network_printers_state.h"

#include "printing/escpos/escpos_printing_service.h"
#include "printing/escpos/network_printers.h"
#include "printing/memory_printing_service.h"
#include "printing/printing_router.h"
#include "stores/memory_preferences_store.h"

#include "fake_escpos_printer.h"
#include "task_wait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace quelmora;

// The list of network receipt printers: added and removed through the dialog's state, kept in
// the preferences as a JSON array, listed by the printing router after the system's printers,
// each with its status asked of the printer (a fake one on loopback).
class TestNetworkPrintersState : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<MemoryPreferencesStore> m_preferences;
    std::unique_ptr<MemoryPrintingService> m_system;
    std::unique_ptr<EscPosPrintingService> m_receipts;
    std::unique_ptr<PrintingRouter> m_router;
    std::unique_ptr<FakeEscPosPrinter> m_printer;

    // Each call makes a new state over the same preferences and router, so a second call stands
    // for opening the dialog again.
    std::unique_ptr<NetworkPrintersState> openDialog()
    {
        auto state = std::make_unique<NetworkPrintersState>(*m_preferences, *m_router);
        // On failure QTRY_VERIFY runs a plain return, which does not compile in a function that
        // returns a pointer. The lambda gives it a void function to leave; the state is returned
        // even when loading timed out, with the test already marked as failed.
        [&] { QTRY_VERIFY(state->isLoaded()); }();
        return state;
    }

    // Reads the preferences rather than the state, so it sees what was really written. A missing
    // key becomes empty text, which parses to no document and gives an empty array.
    QJsonArray stored()
    {
        const std::optional<QString> text = TestSupport::waitForTask(
            m_preferences->readString(QString::fromLatin1(NetworkPrinters::key)));
        return QJsonDocument::fromJson(text.value_or(QString()).toUtf8()).array();
    }

    // A row past the end gives an empty string, because value() falls back to an empty variant.
    // That lets QTRY_COMPARE start before the row has its status.
    static QString statusOf(const NetworkPrintersState &state, int row)
    {
        return state.printers().value(row).toMap().value(u"status"_s).toString();
    }

private Q_SLOTS:
    void init()
    {
        m_preferences = std::make_unique<MemoryPreferencesStore>();
        m_system = std::make_unique<MemoryPrintingService>();
        m_system->setPrinters({PrinterEntry{u"pdf-a"_s, u"PDF A"_s}});
        m_receipts = std::make_unique<EscPosPrintingService>(m_preferences.get());
        m_router = std::make_unique<PrintingRouter>(*m_system, *m_receipts);
        m_printer = std::make_unique<FakeEscPosPrinter>();
        QVERIFY(m_printer->listen());
    }

    void cleanup()
    {
        // Torn down in the reverse order of init(): the router was given references to both
        // services, and the receipt service a pointer to the preferences.
        m_printer.reset();
        m_router.reset();
        m_receipts.reset();
        m_system.reset();
        m_preferences.reset();
    }

    // Added in order, stored as {"name", "url"}, there again when the dialog opens anew, and
    // listed after the system's printers.
    void addedPrintersAreKeptAndListed()
    {
        auto state = openDialog();
        QSignalSpy stores(state.get(), &NetworkPrintersState::stored);
        QVERIFY(state->add(u"Caja"_s, u"127.0.0.1:%1"_s.arg(m_printer->port()), 0));
        // Three things are normalised here: the spaces around the name go, the missing port
        // becomes 9100, and paper 1 is stored as dots=384 and shown as "58 mm". Paper 0 is stored
        // as dots=576.
        QVERIFY(state->add(u" Cocina "_s, u"[::1]"_s, 1));
        QTRY_COMPARE(stores.size(), 2);

        const QJsonArray array = stored();
        QCOMPARE(array.size(), 2);
        QCOMPARE(array.at(0).toObject().value(u"name"_s).toString(), u"Caja"_s);
        QCOMPARE(array.at(0).toObject().value(u"url"_s).toString(), m_printer->url(576));
        QCOMPARE(array.at(1).toObject().value(u"name"_s).toString(), u"Cocina"_s);
        QCOMPARE(array.at(1).toObject().value(u"url"_s).toString(),
                 u"escpos://[::1]:9100?dots=384"_s);

        // This state can know the entries only from the preferences, as the first one shares no
        // list with it.
        auto again = openDialog();
        QCOMPARE(again->printers().size(), 2);
        QCOMPARE(again->printers().at(1).toMap().value(u"paper"_s).toString(), u"58 mm"_s);
        QCOMPARE(again->printers().at(1).toMap().value(u"address"_s).toString(), u"[::1]:9100"_s);

        const auto listed = TestSupport::waitForTask(m_router->listPrinters());
        QVERIFY(listed);
        const QList<PrinterEntry> expected{
            PrinterEntry{u"pdf-a"_s, u"PDF A"_s}, PrinterEntry{m_printer->url(576), u"Caja"_s},
            PrinterEntry{u"escpos://[::1]:9100?dots=384"_s, u"Cocina"_s}};
        QCOMPARE(listed.value(), expected);

        again->remove(0);
        // remove() is not waited for, so the preferences are read again on each try until one
        // entry is left.
        QTRY_COMPARE(stored().size(), 1);
        QCOMPARE(stored().at(0).toObject().value(u"name"_s).toString(), u"Cocina"_s);
    }

    // Each row is tried against a list that already holds "Caja" at 127.0.0.1. An empty error
    // column means that the field must show no error.
    void unusableEntries_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("nameError");
        QTest::addColumn<QString>("addressError");
        QTest::newRow("no name") << u"  "_s << u"10.0.0.5"_s
                                 << NetworkPrintersState::nameMissingText() << QString();
        // Differs from the stored "Caja" in case only, and still counts as taken.
        QTest::newRow("name taken")
            << u"caja"_s << u"10.0.0.5"_s << NetworkPrintersState::nameTakenText() << QString();
        QTest::newRow("no address")
            << u"Barra"_s << u""_s << QString() << NetworkPrintersState::addressUnusableText();
        QTest::newRow("port out of range") << u"Barra"_s << u"10.0.0.5:70000"_s << QString()
                                           << NetworkPrintersState::addressUnusableText();
        QTest::newRow("spaces in the host") << u"Barra"_s << u"mi impresora"_s << QString()
                                            << NetworkPrintersState::addressUnusableText();
        // The existing entry was added without a port and got 9100, so both spellings name the
        // same address.
        QTest::newRow("address taken") << u"Barra"_s << u"127.0.0.1:9100"_s << QString()
                                       << NetworkPrintersState::addressTakenText();
    }

    // A name or address that cannot be used is told under its field, and nothing is added.
    void unusableEntries()
    {
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(QString, nameError);
        QFETCH(QString, addressError);
        auto state = openDialog();
        QSignalSpy stores(state.get(), &NetworkPrintersState::stored);
        QVERIFY(state->add(u"Caja"_s, u"127.0.0.1"_s, 0));
        QTRY_COMPARE(stores.size(), 1);

        QVERIFY(!state->add(name, address, 0));
        QCOMPARE(state->nameError(), nameError);
        QCOMPARE(state->addressError(), addressError);
        QCOMPARE(state->printers().size(), 1);
        QCOMPARE(stored().size(), 1);
    }

    // Each row shows what its printer says; one where no printer listens is added all the same,
    // "sin conexión".
    void rowsShowTheStatus()
    {
        auto state = openDialog();
        m_printer->setPaperEnd(true);
        QVERIFY(state->add(u"Caja"_s, u"127.0.0.1:%1"_s.arg(m_printer->port()), 0));
        QTRY_COMPARE(statusOf(*state, 0), u"Impresora sin papel"_s);

        // Listening first obtains a port number; refusing afterwards leaves an address at which no
        // printer answers.
        FakeEscPosPrinter gone;
        QVERIFY(gone.listen());
        const quint16 port = gone.port();
        gone.refuse();
        QVERIFY(state->add(u"Barra"_s, u"127.0.0.1:%1"_s.arg(port), 0));
        QTRY_COMPARE(statusOf(*state, 1), u"Impresora sin conexión"_s);

        m_printer->setPaperEnd(false);
        // Asks the printers again, so the row goes from paper end to ready without being removed
        // and added anew.
        state->refresh();
        QTRY_COMPARE(statusOf(*state, 0), NetworkPrintersState::readyText());
    }
};

QTEST_MAIN(TestNetworkPrintersState)
#include "tst_network_printers_state.moc"
