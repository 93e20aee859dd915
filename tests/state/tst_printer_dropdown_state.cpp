#include "printing/memory_printing_service.h"
#include "state/printer_dropdown_state.h"
#include "stores/memory_preferences_store.h"

#include "log_capture.h"
#include "task_wait.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace quelmora;

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using TestSupport::waitForTask;

namespace {

const QString pageKey = u"printer_page"_s;
const QString none = u"<none>"_s;

// The preferences store in memory, with a journal of every operation asked of it.
class RecordingPreferencesStore final : public PreferencesStore
{
public:
    QStringList journal;

    QCoro::Task<std::optional<QString>> readString(QString key) override
    {
        journal.append(u"read "_s + key);
        return m_inner.readString(std::move(key));
    }
    QCoro::Task<std::optional<qint64>> readInt(QString key) override
    {
        journal.append(u"read int "_s + key);
        return m_inner.readInt(std::move(key));
    }
    QCoro::Task<bool> writeString(QString key, QString value) override
    {
        journal.append(u"write "_s + key + u'=' + value);
        return m_inner.writeString(std::move(key), std::move(value));
    }
    QCoro::Task<bool> writeInt(QString key, qint64 value) override
    {
        journal.append(u"write int "_s + key);
        return m_inner.writeInt(std::move(key), value);
    }
    QCoro::Task<bool> remove(QString key) override
    {
        journal.append(u"remove "_s + key);
        return m_inner.remove(std::move(key));
    }

    // What key holds now, or "<none>".
    [[nodiscard]] QString stored(const QString &key)
    {
        return waitForTask(m_inner.readString(key)).value_or(none);
    }
    void remember(const QString &key, const QString &url)
    {
        waitForTask(m_inner.writeString(key, url));
    }

private:
    MemoryPreferencesStore m_inner;
};

PrinterEntry printer(const QString &url, const QString &name = {})
{
    return PrinterEntry{url, name.isEmpty() ? url : name};
}

const QList<PrinterEntry> fourPrinters{
    printer(u"ipp://localhost/printers/Caja"_s, u"Caja"_s),
    printer(u"ipp://localhost/printers/Cocina"_s, u"Cocina"_s),
    printer(u"ipp://localhost/printers/Barra"_s, u"Barra"_s),
    printer(u"ipp://localhost/printers/Terraza"_s, u"Terraza"_s),
};

} // namespace

class TestPrinterDropdownState : public QObject
{
    Q_OBJECT

private:
    LogCapture m_log;
    std::unique_ptr<MemoryPrintingService> m_printing;
    std::unique_ptr<RecordingPreferencesStore> m_preferences;
    // What onChanged received, in order: each printer's url, or "<none>".
    QStringList m_reports;

    [[nodiscard]] std::unique_ptr<PrinterDropdownState> makeDropdown(const QString &key = pageKey)
    {
        return makeDropdown(key, m_reports);
    }

    [[nodiscard]] std::unique_ptr<PrinterDropdownState> makeDropdown(const QString &key,
                                                                     QStringList &reports)
    {
        return std::make_unique<PrinterDropdownState>(
            *m_printing, *m_preferences, key, [&reports](std::optional<PrinterEntry> chosen) {
                reports.append(chosen ? chosen->url : none);
            });
    }

    // Operations other than reading, which every creation does once.
    [[nodiscard]] QStringList changesToStore() const
    {
        QStringList changes;
        for (const QString &entry : m_preferences->journal) {
            if (!entry.startsWith(u"read "_s))
                changes.append(entry);
        }
        return changes;
    }

private Q_SLOTS:
    void init()
    {
        m_log.clear();
        m_printing = std::make_unique<MemoryPrintingService>();
        m_preferences = std::make_unique<RecordingPreferencesStore>();
        m_reports.clear();
    }

    void noPrintersOffersOnlyNone()
    {
        const auto dropdown = makeDropdown();
        QCOMPARE(dropdown->labels(), QStringList{u"Ninguna"_s});
        QCOMPARE(dropdown->currentIndex(), 0);
        QCOMPARE(dropdown->selectedPrinter(), std::nullopt);
        QCOMPARE(dropdown->placeholderText(), u"Elige una impresora"_s);
        QCOMPARE(m_reports, QStringList());
        QCOMPARE(m_printing->listingCount(), 1);
    }

    void labelsAreTheNamesInTheServiceOrder()
    {
        m_printing->setPrinters({
            printer(u"ipp://z"_s, u"Zeta"_s),
            printer(u"ipp://a"_s, u"Alfa"_s),
            printer(u"ipp://a2"_s, u"Alfa"_s),
            printer(u"ipp://n"_s, u"ninguna"_s),
        });
        const auto dropdown = makeDropdown();
        QCOMPARE(dropdown->labels(),
                 QStringList({u"Ninguna"_s, u"Zeta"_s, u"Alfa"_s, u"Alfa"_s, u"ninguna"_s}));
        QCOMPARE(dropdown->printers().size(), 4);
        QCOMPARE(dropdown->printers().at(2).url, u"ipp://a2"_s);
    }

    void restoration_data()
    {
        QTest::addColumn<QList<PrinterEntry>>("printers");
        QTest::addColumn<QString>("remembered"); // null: nothing remembered
        QTest::addColumn<int>("currentIndex");
        QTest::addColumn<QStringList>("reports");

        const QString barra = u"ipp://localhost/printers/Barra"_s;
        QTest::newRow("third of four") << fourPrinters << barra << 3 << QStringList{barra};
        QTest::newRow("first of four") << fourPrinters << u"ipp://localhost/printers/Caja"_s << 1
                                       << QStringList{u"ipp://localhost/printers/Caja"_s};
        QTest::newRow("uninstalled")
            << fourPrinters << u"ipp://localhost/printers/Vieja"_s << 0 << QStringList();
        QTest::newRow("differs in case only")
            << fourPrinters << u"ipp://localhost/printers/barra"_s << 0 << QStringList();
        QTest::newRow("trailing space") << fourPrinters << barra + u' ' << 0 << QStringList();
        QTest::newRow("nothing remembered") << fourPrinters << QString() << 0 << QStringList();
        QTest::newRow("same url twice: the first")
            << QList<PrinterEntry>{printer(u"ipp://x"_s, u"Uno"_s),
                                   printer(u"ipp://dup"_s, u"Dos"_s),
                                   printer(u"ipp://dup"_s, u"Tres"_s)}
            << u"ipp://dup"_s << 2 << QStringList{u"ipp://dup"_s};
    }

    void restoration()
    {
        QFETCH(QList<PrinterEntry>, printers);
        QFETCH(QString, remembered);
        QFETCH(int, currentIndex);
        QFETCH(QStringList, reports);
        m_printing->setPrinters(printers);
        if (!remembered.isNull())
            m_preferences->remember(pageKey, remembered);

        const auto dropdown = makeDropdown();

        QCOMPARE(dropdown->printers(), printers);
        QCOMPARE(dropdown->currentIndex(), currentIndex);
        const std::optional<PrinterEntry> expected =
            currentIndex == 0 ? std::nullopt : std::optional(printers.at(currentIndex - 1));
        QCOMPARE(dropdown->selectedPrinter(), expected);
        QCOMPARE(m_reports, reports);
        // Restoring never changes what is remembered, found or not.
        QCOMPARE(changesToStore(), QStringList());
        QCOMPARE(m_preferences->stored(pageKey), remembered.isNull() ? none : remembered);
    }

    // The view learns of the entries, then of the restored choice among them, then the owner.
    void viewIsToldBeforeTheOwner()
    {
        m_printing->setPrinters(fourPrinters);
        m_printing->setListingHeld(true);
        m_preferences->remember(pageKey, fourPrinters.at(1).url);
        QStringList order;
        PrinterDropdownState dropdown(*m_printing, *m_preferences, pageKey,
                                      [&order](std::optional<PrinterEntry> chosen) {
                                          order.append(u"owner "_s + chosen->name);
                                      });
        connect(&dropdown, &PrinterDropdownState::labelsChanged, this, [&order, &dropdown] {
            order.append(u"labels "_s + QString::number(dropdown.labels().size()));
        });
        connect(&dropdown, &PrinterDropdownState::currentIndexChanged, this, [&order, &dropdown] {
            order.append(u"index "_s + QString::number(dropdown.currentIndex()));
        });
        QCOMPARE(dropdown.labels(), QStringList{u"Ninguna"_s});

        m_printing->releaseListings();
        QTRY_COMPARE(order, QStringList({u"labels 5"_s, u"index 2"_s, u"owner Cocina"_s}));
    }

    void choosing_data()
    {
        QTest::addColumn<QString>("remembered");
        QTest::addColumn<QList<int>>("choices");
        QTest::addColumn<int>("currentIndex");
        QTest::addColumn<QStringList>("reports");
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<QString>("stored");

        const QString caja = fourPrinters.at(0).url;
        const QString terraza = fourPrinters.at(3).url;
        QTest::newRow("a printer") << QString() << QList<int>{4} << 4 << QStringList{terraza}
                                   << QStringList{u"write printer_page="_s + terraza} << terraza;
        QTest::newRow("another printer replaces")
            << caja << QList<int>{4} << 4 << QStringList{caja, terraza}
            << QStringList{u"write printer_page="_s + terraza} << terraza;
        QTest::newRow("Ninguna forgets") << caja << QList<int>{0} << 0 << QStringList{caja, none}
                                         << QStringList{u"remove printer_page"_s} << none;
        QTest::newRow("current printer again")
            << caja << QList<int>{1, 1} << 1 << QStringList{caja, caja, caja}
            << QStringList{u"write printer_page="_s + caja, u"write printer_page="_s + caja}
            << caja;
        QTest::newRow("Ninguna again")
            << QString() << QList<int>{0, 0} << 0 << QStringList{none, none}
            << QStringList{u"remove printer_page"_s, u"remove printer_page"_s} << none;
        QTest::newRow("out of range ignored")
            << caja << QList<int>{5, -1} << 1 << QStringList{caja} << QStringList() << caja;
    }

    void choosing()
    {
        QFETCH(QString, remembered);
        QFETCH(QList<int>, choices);
        QFETCH(int, currentIndex);
        QFETCH(QStringList, reports);
        QFETCH(QStringList, changes);
        QFETCH(QString, stored);
        m_printing->setPrinters(fourPrinters);
        if (!remembered.isNull())
            m_preferences->remember(pageKey, remembered);
        const auto dropdown = makeDropdown();
        QSignalSpy redraws(dropdown.get(), &PrinterDropdownState::currentIndexChanged);

        for (const int index : choices)
            dropdown->choose(index);

        QCOMPARE(dropdown->currentIndex(), currentIndex);
        QCOMPARE(dropdown->selectedPrinter() ? dropdown->selectedPrinter()->url : none,
                 reports.constLast());
        QCOMPARE(m_reports, reports);
        QCOMPARE(changesToStore(), changes);
        QCOMPARE(m_preferences->stored(pageKey), stored);
        QCOMPARE(redraws.count(), changes.size());
    }

    // A choice is shown, then reported to the owner, then remembered.
    void choiceIsShownThenReportedThenStored()
    {
        m_printing->setPrinters(fourPrinters);
        QStringList &journal = m_preferences->journal;
        PrinterDropdownState dropdown(
            *m_printing, *m_preferences, pageKey, [&journal](std::optional<PrinterEntry> chosen) {
                journal.append(u"owner "_s + (chosen ? chosen->name : none));
            });
        connect(&dropdown, &PrinterDropdownState::currentIndexChanged, this, [&journal, &dropdown] {
            journal.append(u"index "_s + QString::number(dropdown.currentIndex()));
        });
        journal.clear();

        dropdown.choose(2);
        dropdown.choose(0);

        QCOMPARE(journal, QStringList({
                              u"index 2"_s,
                              u"owner Cocina"_s,
                              u"write printer_page="_s + fourPrinters.at(1).url,
                              u"index 0"_s,
                              u"owner <none>"_s,
                              u"remove printer_page"_s,
                          }));
    }

    // Of equal entries, the one the operator picked stays current.
    void equalEntriesStayApart()
    {
        const PrinterEntry twin = printer(u"ipp://dup"_s, u"Doble"_s);
        m_printing->setPrinters({twin, twin});
        const auto dropdown = makeDropdown();
        dropdown->choose(2);
        QCOMPARE(dropdown->currentIndex(), 2);
        QCOMPARE(dropdown->selectedPrinter(), std::optional(twin));
    }

    void listingFailureLeavesOnlyNone()
    {
        m_printing->setPrinters(fourPrinters);
        m_printing->setListingFailure(u"el servicio de impresión no responde"_s);
        m_preferences->remember(pageKey, fourPrinters.at(2).url);
        const auto dropdown = makeDropdown();
        QCOMPARE(dropdown->labels(), QStringList{u"Ninguna"_s});
        QCOMPARE(dropdown->currentIndex(), 0);
        QCOMPARE(m_reports, QStringList());
        QCOMPARE(changesToStore(), QStringList());
        QCOMPARE(m_preferences->stored(pageKey), fourPrinters.at(2).url);
    }

    void aRememberedPrinterThatComesLaterIsSelected_data()
    {
        QTest::addColumn<bool>("listingFails");
        QTest::newRow("printers cannot be listed") << true;
        QTest::newRow("remembered printer missing") << false;
    }

    void aRememberedPrinterThatComesLaterIsSelected()
    {
        QFETCH(bool, listingFails);
        const PrinterEntry later = fourPrinters.at(3);
        m_printing->setPrinters(fourPrinters.mid(0, 3));
        if (listingFails)
            m_printing->setListingFailure(u"no scheduler"_s);
        m_preferences->remember(pageKey, later.url);
        const auto dropdown = makeDropdown();
        dropdown->setRelistInterval(20ms);
        QTRY_VERIFY(m_printing->listingCount() >= 4);
        QCOMPARE(m_reports, QStringList());
        QCOMPARE(dropdown->currentIndex(), 0);

        m_printing->setListingFailure(std::nullopt);
        m_printing->setPrinters(fourPrinters);
        QTRY_COMPARE(m_reports, QStringList{later.url});
        QCOMPARE(dropdown->currentIndex(), 4);
        QCOMPARE(dropdown->labels().size(), 5);
        const QStringList waited = m_log.lines().filter(u"listing the printers again"_s);
        QCOMPARE(waited.size(), 1);
        QVERIFY(waited.first().contains(listingFails ? u"no scheduler"_s : later.url));
        QCOMPARE(m_preferences->stored(pageKey), later.url);
    }

    // Once the operator has chosen, a remembered printer that appears later changes nothing.
    void aChoiceWhileWaitingStaysChosen()
    {
        m_printing->setPrinters(fourPrinters.mid(0, 3));
        m_preferences->remember(pageKey, fourPrinters.at(3).url);
        const auto dropdown = makeDropdown();
        dropdown->setRelistInterval(20ms);
        QTRY_VERIFY(m_printing->listingCount() >= 2);
        dropdown->choose(1);

        // Another selector that keeps waiting marks the passing time.
        QStringList otherReports;
        m_preferences->remember(u"printer_display_3"_s, u"ipp://absent"_s);
        const auto clock = makeDropdown(u"printer_display_3"_s, otherReports);
        clock->setRelistInterval(20ms);
        m_printing->setPrinters(fourPrinters);
        const int listings = m_printing->listingCount();
        QTRY_VERIFY(m_printing->listingCount() >= listings + 5);
        QCOMPARE(m_reports, QStringList{fourPrinters.at(0).url});
        QCOMPARE(dropdown->currentIndex(), 1);
        QCOMPARE(dropdown->labels().size(), 4);
    }

    void removedBeforeTheListArrives()
    {
        m_printing->setPrinters(fourPrinters);
        m_printing->setListingHeld(true);
        m_preferences->remember(pageKey, fourPrinters.at(2).url);
        auto dropdown = makeDropdown();
        QCOMPARE(dropdown->labels(), QStringList{u"Ninguna"_s});
        dropdown.reset();

        m_printing->releaseListings();
        QCoreApplication::processEvents();

        QCOMPARE(m_reports, QStringList());
        QCOMPARE(m_preferences->journal, QStringList());
        QCOMPARE(m_preferences->stored(pageKey), fourPrinters.at(2).url);
    }

    void twoControlsKeepTheirOwnChoice()
    {
        m_printing->setPrinters(fourPrinters);
        const QString key7 = u"printer_display_7"_s;
        const QString key8 = u"printer_display_8"_s;
        m_preferences->remember(key7, fourPrinters.at(0).url);
        m_preferences->remember(key8, fourPrinters.at(3).url);
        QStringList reports7;
        QStringList reports8;
        const auto seven = makeDropdown(key7, reports7);
        // The fake service's list is moved out by its first listing (QCoro 0.8 moves a
        // co_returned lvalue), so it is given again for the second control.
        m_printing->setPrinters(fourPrinters);
        const auto eight = makeDropdown(key8, reports8);
        QCOMPARE(seven->currentIndex(), 1);
        QCOMPARE(eight->currentIndex(), 4);

        seven->choose(2);
        eight->choose(0);

        QCOMPARE(seven->currentIndex(), 2);
        QCOMPARE(eight->currentIndex(), 0);
        QCOMPARE(reports7, QStringList({fourPrinters.at(0).url, fourPrinters.at(1).url}));
        QCOMPARE(reports8, QStringList({fourPrinters.at(3).url, none}));
        QCOMPARE(m_preferences->stored(key7), fourPrinters.at(1).url);
        QCOMPARE(m_preferences->stored(key8), none);
    }

    // An owner that replaces the control from its callback still gets the choice remembered.
    void ownerDeletingTheControlInItsCallback()
    {
        m_printing->setPrinters(fourPrinters);
        auto *parent = new QObject;
        QPointer<PrinterDropdownState> dropdown;
        QStringList reports;
        dropdown = new PrinterDropdownState(
            *m_printing, *m_preferences, pageKey,
            [&reports, &dropdown](std::optional<PrinterEntry> p) {
                reports.append(p->url);
                delete dropdown.data();
            },
            parent);
        dropdown->choose(3);
        QVERIFY(dropdown.isNull());
        QCOMPARE(reports, QStringList{fourPrinters.at(2).url});
        QCOMPARE(m_preferences->stored(pageKey), fourPrinters.at(2).url);
        delete parent;
    }
};

QTEST_GUILESS_MAIN(TestPrinterDropdownState)
#include "tst_printer_dropdown_state.moc"
