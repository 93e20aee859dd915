#include "tickets/hand_over_order.h"

#include <QTest>

using namespace quelmora;

namespace {

constexpr qint64 kitchen = 7;
constexpr qint64 bar = 8;

} // namespace

// Which ticket of a display may be handed over, as its tickets are taken on, checked, handed
// over and fail.
class TestHandOverOrder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void anEarlierTicketStillFetchingHoldsALaterOne()
    {
        HandOverOrder order;
        order.placeFetching(kitchen, 1007);
        order.placeFetching(kitchen, 1008);
        order.markReady(kitchen, 1008);
        QVERIFY(!order.isTurnOf(kitchen, 1008));
        order.markReady(kitchen, 1007);
        QVERIFY(order.isTurnOf(kitchen, 1007));
        QVERIFY(!order.isTurnOf(kitchen, 1008));
    }

    void oneHandOverAtATimeThenTheNext()
    {
        HandOverOrder order;
        order.placeFetching(kitchen, 1);
        order.placeFetching(kitchen, 2);
        order.markReady(kitchen, 1);
        order.markReady(kitchen, 2);
        order.beginHandOver(kitchen, 1);
        QVERIFY(!order.isTurnOf(kitchen, 2));
        order.leave(kitchen, 1);
        QVERIFY(order.isTurnOf(kitchen, 2));
        QVERIFY(!order.isPlaced(kitchen, 1));
    }

    void aTicketThatFailsHoldsNoOneBack()
    {
        HandOverOrder order;
        order.placeFetching(kitchen, 1);
        order.placeFetching(kitchen, 2);
        order.markReady(kitchen, 2);
        order.leave(kitchen, 1);
        QVERIFY(order.isTurnOf(kitchen, 2));
    }

    void displaysDoNotWaitForEachOther()
    {
        HandOverOrder order;
        order.placeFetching(kitchen, 1);
        order.placeFetching(bar, 2);
        order.markReady(bar, 2);
        QVERIFY(order.isTurnOf(bar, 2));
        order.beginHandOver(bar, 2);
        order.markReady(kitchen, 1);
        QVERIFY(order.isTurnOf(kitchen, 1));
    }

    // A ticket tried again later comes back as ready, behind nothing that is not earlier.
    void aTicketPlacedAgainAsReadyTakesItsTurn()
    {
        HandOverOrder order;
        order.markReady(kitchen, 5);
        QVERIFY(order.isTurnOf(kitchen, 5));
        order.placeFetching(kitchen, 3);
        QVERIFY(!order.isTurnOf(kitchen, 5));
    }

    void everyMoveIsTold()
    {
        HandOverOrder order;
        int told = 0;
        connect(&order, &HandOverOrder::changed, this, [&told] { ++told; });
        order.placeFetching(kitchen, 1);
        order.markReady(kitchen, 1);
        order.beginHandOver(kitchen, 1);
        order.leave(kitchen, 1);
        order.leave(kitchen, 1);
        QCOMPARE(told, 4);
    }
};

QTEST_GUILESS_MAIN(TestHandOverOrder)
#include "tst_hand_over_order.moc"
