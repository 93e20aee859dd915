#include "state/my_app_state.h"
#include "state/shop_dropdown_state.h"
#include "stores/memory_preferences_store.h"
#include "stores/remembered_keys.h"
#include "task_wait.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace quelmora;

namespace {

const QList<Shop> threeShops{{10, u"Centro"_s}, {20, u"Puerto"_s}, {30, u"Norte"_s}};

std::optional<qint64> storedShopId(MemoryPreferencesStore &preferences)
{
    return TestSupport::waitForTask(preferences.readInt(RememberedKeys::savedShopId));
}

} // namespace

class TestShopDropdownState : public QObject
{
    Q_OBJECT

private:
    MyAppState m_appState;
    std::unique_ptr<MemoryPreferencesStore> m_preferences;
    QList<Shop> m_reported;

    std::unique_ptr<ShopDropdownState> makeDropdown()
    {
        return std::make_unique<ShopDropdownState>(
            m_appState, *m_preferences, [this](const Shop &shop) { m_reported.append(shop); });
    }

    void signIn(const QList<Shop> &shops) { m_appState.setUser(User{u"ana@ejemplo.com"_s, shops}); }

    void remember(qint64 shopId)
    {
        TestSupport::waitForTask(m_preferences->writeInt(RememberedKeys::savedShopId, shopId));
    }

private Q_SLOTS:
    void init()
    {
        m_preferences = std::make_unique<MemoryPreferencesStore>();
        m_reported.clear();
    }

    void nobodySignedInShowsTheHintAndReadsNothing()
    {
        remember(10);
        const int readsBefore = m_preferences->readCount();
        const auto dropdown = makeDropdown();
        QCoreApplication::processEvents();
        QVERIFY(dropdown->labels().isEmpty());
        QCOMPARE(dropdown->currentIndex(), -1);
        QCOMPARE(dropdown->placeholderText(), u"Elige una tienda"_s);
        QCOMPARE(m_preferences->readCount(), readsBefore);
        QVERIFY(!dropdown->restored());
        QVERIFY(m_reported.isEmpty());
    }

    void entriesFollowTheSignedInUser()
    {
        MyAppState appState;
        MemoryPreferencesStore preferences;
        ShopDropdownState dropdown(appState, preferences, {});
        QSignalSpy labels(&dropdown, &ShopDropdownState::labelsChanged);
        appState.setUser(User{u"ana@ejemplo.com"_s, threeShops});
        QCOMPARE(labels.size(), 1);
        QCOMPARE(dropdown.labels(), (QStringList{u"Centro"_s, u"Puerto"_s, u"Norte"_s}));
        appState.setUser(User{u"luis@ejemplo.com"_s, {{40, u"Sur"_s}}});
        QCOMPARE(dropdown.labels(), QStringList{u"Sur"_s});
    }

    void noRememberedIdWaitsForTheOperator()
    {
        signIn(threeShops);
        const auto dropdown = makeDropdown();
        QVERIFY(dropdown->restored());
        QTest::qWait(50);
        QCOMPARE(dropdown->currentIndex(), -1);
        QVERIFY(m_reported.isEmpty());
    }

    // The shops become known after the control exists; the restoration starts then, once.
    void rememberedShopIsChosenAgainAndReportedOnce()
    {
        m_appState.setUser(User{u"ana@ejemplo.com"_s, {}});
        remember(20);
        const auto dropdown = makeDropdown();
        QVERIFY(!dropdown->restored());
        signIn(threeShops);
        QTRY_COMPARE(m_reported.size(), 1);
        QCOMPARE(m_reported.first(), threeShops.at(1));
        QCOMPARE(dropdown->currentIndex(), 1);
        QCOMPARE(dropdown->selectedShop(), std::optional(threeShops.at(1)));

        signIn(threeShops);
        QTest::qWait(50);
        QCOMPARE(m_reported.size(), 1);
    }

    void unknownRememberedIdIsIgnoredAndKept()
    {
        signIn(threeShops);
        remember(99);
        const auto dropdown = makeDropdown();
        QTest::qWait(50);
        QVERIFY(m_reported.isEmpty());
        QCOMPARE(dropdown->currentIndex(), -1);
        QCOMPARE(storedShopId(*m_preferences), std::optional<qint64>(99));
    }

    // The owner hears of the choice before it is stored, and the id is stored as an integer.
    void choiceByHandIsReportedThenRemembered()
    {
        signIn(threeShops);
        std::optional<qint64> storedWhenReported{-1};
        ShopDropdownState dropdown(m_appState, *m_preferences, [&](const Shop &shop) {
            m_reported.append(shop);
            storedWhenReported = storedShopId(*m_preferences);
        });
        dropdown.choose(2);
        QCOMPARE(m_reported, QList<Shop>{threeShops.at(2)});
        QCOMPARE(storedWhenReported, std::nullopt);
        QCOMPARE(dropdown.currentIndex(), 2);
        QTRY_COMPARE(storedShopId(*m_preferences), std::optional<qint64>(30));

        // The same shop again runs the same steps.
        dropdown.choose(2);
        QCOMPARE(m_reported.size(), 2);
        dropdown.choose(3);
        dropdown.choose(-1);
        QCOMPARE(m_reported.size(), 2);
    }

    void ownerMayDeleteTheControlFromItsCallback()
    {
        signIn(threeShops);
        std::unique_ptr<ShopDropdownState> self;
        self = std::make_unique<ShopDropdownState>(m_appState, *m_preferences,
                                                   [&](const Shop &) { self.reset(); });
        self->choose(1);
        QVERIFY(!self);
        QTRY_COMPARE(storedShopId(*m_preferences), std::optional<qint64>(20));
    }
};

QTEST_GUILESS_MAIN(TestShopDropdownState)
#include "tst_shop_dropdown_state.moc"
