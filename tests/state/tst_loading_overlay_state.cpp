#include "state/loading_overlay_state.h"

#include <QMetaEnum>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>

using namespace quelmora;

using namespace Qt::StringLiterals;
using Phase = LoadingOverlayState::Phase;
using Content = LoadingOverlayState::Content;
using Show = std::function<void(LoadingOverlayState &)>;

Q_DECLARE_METATYPE(Show)

namespace {

// Records every phase the overlay enters, with the content and opacity it had
// at that moment.
struct PhaseLog
{
    struct Entry
    {
        Phase phase;
        Content content;
        qreal opacity;
    };

    explicit PhaseLog(LoadingOverlayState &overlay)
    {
        QObject::connect(&overlay, &LoadingOverlayState::phaseChanged, &overlay, [this, &overlay] {
            entries.append({overlay.phase(), overlay.content(), overlay.opacity()});
        });
    }

    [[nodiscard]] QList<Phase> phases() const
    {
        QList<Phase> result;
        for (const Entry &entry : entries)
            result.append(entry.phase);
        return result;
    }

    QList<Entry> entries;
};

// Short stand-ins for the 200 ms fade and the 2 s toast.
constexpr int fade = 40;
constexpr int toast = 60;

void configure(LoadingOverlayState &overlay, int fadeMs, int toastMs)
{
    overlay.setFadeDuration(fadeMs);
    overlay.setToastDuration(toastMs);
}

Show showLoading()
{
    return [](LoadingOverlayState &overlay) { overlay.showLoading(); };
}

Show showSuccess(const QString &text)
{
    return [text](LoadingOverlayState &overlay) { overlay.showSuccessToast(text); };
}

Show showError(const QString &text)
{
    return [text](LoadingOverlayState &overlay) { overlay.showErrorToast(text); };
}

void addShowColumns()
{
    QTest::addColumn<Show>("show");
    QTest::addColumn<Content>("content");
    QTest::addColumn<QString>("text");
}

void addShowRows()
{
    QTest::newRow("busy") << showLoading() << Content::Busy << u"Cargando..."_s;
    QTest::newRow("success") << showSuccess(u"Impreso"_s) << Content::Success << u"Impreso"_s;
    QTest::newRow("error") << showError(u"Error de conexión"_s) << Content::Error
                           << u"Error de conexión"_s;
    QTest::newRow("toast without text") << showSuccess(QString()) << Content::Success << QString();
}

} // namespace

class TestLoadingOverlayState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsHiddenWithTheOverlaySettings();
    void showFromHiddenFadesIn_data();
    void showFromHiddenFadesIn();
    void toastTimerStartsAfterFadeIn_data();
    void toastTimerStartsAfterFadeIn();
    void busyIndicatorHasNoTimeLimit();
    void showWhileVisibleReplacesAtOnce_data();
    void showWhileVisibleReplacesAtOnce();
    void errorToastReplacesBusyAndGoesAwayByItself();
    void busyAfterSuccessToastCancelsTheToastTimer();
    void dismissWhenHiddenDoesNothing();
    void dismissFadesOutThenRemovesContent_data();
    void dismissFadesOutThenRemovesContent();
    void secondDismissKeepsTheFadeOutRunning();
    void dismissCancelsThePendingToastTimer();
};

void TestLoadingOverlayState::startsHiddenWithTheOverlaySettings()
{
    LoadingOverlayState overlay;
    QCOMPARE(overlay.phase(), Phase::Hidden);
    QCOMPARE(overlay.content(), Content::None);
    QCOMPARE(overlay.text(), QString());
    QCOMPARE(overlay.opacity(), 0.0);
    QCOMPARE(overlay.fadeDuration(), 200);
    QCOMPARE(overlay.toastDuration(), 2000);
    QCOMPARE(overlay.style(), LoadingOverlayState::Style::Light);
    QCOMPARE(overlay.indicator(), LoadingOverlayState::Indicator::Ring);
}

void TestLoadingOverlayState::showFromHiddenFadesIn_data()
{
    addShowColumns();
    addShowRows();
}

void TestLoadingOverlayState::showFromHiddenFadesIn()
{
    QFETCH(Show, show);
    QFETCH(Content, content);
    QFETCH(QString, text);

    LoadingOverlayState overlay;
    configure(overlay, 4 * fade, 60'000);
    QList<qreal> opacities;
    connect(&overlay, &LoadingOverlayState::opacityChanged, this,
            [&] { opacities.append(overlay.opacity()); });

    show(overlay);
    QCOMPARE(overlay.phase(), Phase::FadingIn);
    QCOMPARE(overlay.content(), content);
    QCOMPARE(overlay.text(), text);
    QVERIFY(overlay.opacity() < 1.0);

    QTRY_COMPARE(overlay.phase(), Phase::Shown);
    QCOMPARE(overlay.opacity(), 1.0);
    QVERIFY2(opacities.size() >= 2, "the fade-in should pass through intermediate opacities");
    QVERIFY(std::is_sorted(opacities.cbegin(), opacities.cend()));
}

void TestLoadingOverlayState::toastTimerStartsAfterFadeIn_data()
{
    addShowColumns();
    QTest::newRow("success") << showSuccess(u"Listo"_s) << Content::Success << u"Listo"_s;
    QTest::newRow("error") << showError(u"Falló"_s) << Content::Error << u"Falló"_s;
}

void TestLoadingOverlayState::toastTimerStartsAfterFadeIn()
{
    QFETCH(Show, show);
    QFETCH(Content, content);

    // A toast time far shorter than the fade: had the timer started with the
    // show, the toast would leave before it was ever fully visible.
    LoadingOverlayState overlay;
    configure(overlay, 4 * fade, 1);
    PhaseLog log(overlay);

    show(overlay);
    QTRY_COMPARE(overlay.phase(), Phase::Hidden);

    QCOMPARE(log.phases(),
             (QList<Phase>{Phase::FadingIn, Phase::Shown, Phase::FadingOut, Phase::Hidden}));
    QCOMPARE(log.entries.at(1).opacity, 1.0);
    QCOMPARE(log.entries.at(2).content, content);
    QCOMPARE(overlay.content(), Content::None);
    QCOMPARE(overlay.text(), QString());
    QCOMPARE(overlay.opacity(), 0.0);
}

void TestLoadingOverlayState::busyIndicatorHasNoTimeLimit()
{
    LoadingOverlayState overlay;
    configure(overlay, 0, toast);
    overlay.showLoading();
    QCOMPARE(overlay.phase(), Phase::Shown);

    QTest::qWait(5 * toast);
    QCOMPARE(overlay.phase(), Phase::Shown);
    QCOMPARE(overlay.content(), Content::Busy);
}

void TestLoadingOverlayState::showWhileVisibleReplacesAtOnce_data()
{
    QTest::addColumn<Phase>("from");
    QTest::addColumn<Show>("show");
    QTest::addColumn<Content>("content");
    QTest::addColumn<QString>("text");

    const QList<Phase> phases{Phase::FadingIn, Phase::Shown, Phase::FadingOut};
    for (Phase from : phases) {
        const char *name = QMetaEnum::fromType<Phase>().valueToKey(int(from));
        QTest::addRow("%s, busy", name)
            << from << showLoading() << Content::Busy << u"Cargando..."_s;
        QTest::addRow("%s, success", name)
            << from << showSuccess(u"Guardado"_s) << Content::Success << u"Guardado"_s;
        QTest::addRow("%s, error", name)
            << from << showError(u"Sin conexión"_s) << Content::Error << u"Sin conexión"_s;
    }
}

void TestLoadingOverlayState::showWhileVisibleReplacesAtOnce()
{
    QFETCH(Phase, from);
    QFETCH(Show, show);
    QFETCH(Content, content);
    QFETCH(QString, text);

    // A slow fade keeps the overlay mid-fade for as long as the test needs, and
    // a long toast time keeps any toast from leaving by itself meanwhile.
    LoadingOverlayState overlay;
    configure(overlay, 10 * fade, 60'000);
    overlay.showErrorToast(u"Antes"_s);
    if (from != Phase::FadingIn)
        QTRY_COMPARE(overlay.phase(), Phase::Shown);
    if (from == Phase::FadingOut)
        overlay.dismiss();
    QCOMPARE(overlay.phase(), from);
    // Part-way through the fade, so that a jump to full opacity shows.
    if (from != Phase::Shown)
        QTRY_VERIFY(overlay.opacity() > 0.0 && overlay.opacity() < 1.0);

    PhaseLog log(overlay);
    show(overlay);
    QCOMPARE(overlay.phase(), Phase::Shown);
    QCOMPARE(overlay.content(), content);
    QCOMPARE(overlay.text(), text);
    QCOMPARE(overlay.opacity(), 1.0);

    // The interrupted fade must not carry on behind the new content.
    QTest::qWait(2 * fade);
    QCOMPARE(overlay.phase(), Phase::Shown);
    QCOMPARE(overlay.opacity(), 1.0);
    QCOMPARE(overlay.content(), content);
    for (const PhaseLog::Entry &entry : log.entries)
        QVERIFY(entry.phase != Phase::FadingIn && entry.phase != Phase::FadingOut);
}

void TestLoadingOverlayState::errorToastReplacesBusyAndGoesAwayByItself()
{
    LoadingOverlayState overlay;
    configure(overlay, fade, toast);
    overlay.showLoading();
    QTRY_COMPARE(overlay.phase(), Phase::Shown);

    PhaseLog log(overlay);
    QSignalSpy opacity(&overlay, &LoadingOverlayState::opacityChanged);
    overlay.showErrorToast(u"No se pudo imprimir"_s);
    QCOMPARE(overlay.content(), Content::Error);
    QCOMPARE(overlay.text(), u"No se pudo imprimir"_s);
    QCOMPARE(overlay.phase(), Phase::Shown);
    QCOMPARE(overlay.opacity(), 1.0);
    QCOMPARE(opacity.count(), 0);

    QTRY_COMPARE(overlay.phase(), Phase::Hidden);
    QCOMPARE(log.phases(), (QList<Phase>{Phase::FadingOut, Phase::Hidden}));
    QCOMPARE(log.entries.first().content, Content::Error);
    QCOMPARE(log.entries.first().opacity, 1.0);
    QCOMPARE(overlay.content(), Content::None);
}

void TestLoadingOverlayState::busyAfterSuccessToastCancelsTheToastTimer()
{
    LoadingOverlayState overlay;
    configure(overlay, fade, toast);
    overlay.showSuccessToast(u"Impresora guardada"_s);
    QTRY_COMPARE(overlay.phase(), Phase::Shown);

    overlay.showLoading();
    QCOMPARE(overlay.content(), Content::Busy);
    QCOMPARE(overlay.text(), u"Cargando..."_s);
    QCOMPARE(overlay.opacity(), 1.0);

    QTest::qWait(5 * toast);
    QCOMPARE(overlay.phase(), Phase::Shown);
    QCOMPARE(overlay.content(), Content::Busy);

    overlay.dismiss();
    QCOMPARE(overlay.phase(), Phase::FadingOut);
    QTRY_COMPARE(overlay.phase(), Phase::Hidden);
    QCOMPARE(overlay.content(), Content::None);
}

void TestLoadingOverlayState::dismissWhenHiddenDoesNothing()
{
    LoadingOverlayState overlay;
    configure(overlay, fade, toast);
    QSignalSpy phase(&overlay, &LoadingOverlayState::phaseChanged);
    QSignalSpy content(&overlay, &LoadingOverlayState::contentChanged);
    QSignalSpy text(&overlay, &LoadingOverlayState::textChanged);
    QSignalSpy opacity(&overlay, &LoadingOverlayState::opacityChanged);

    overlay.dismiss();
    QTest::qWait(2 * fade);

    QCOMPARE(overlay.phase(), Phase::Hidden);
    QCOMPARE(overlay.opacity(), 0.0);
    QCOMPARE(phase.count() + content.count() + text.count() + opacity.count(), 0);
}

void TestLoadingOverlayState::dismissFadesOutThenRemovesContent_data()
{
    QTest::addColumn<bool>("whileFadingIn");
    QTest::newRow("shown") << false;
    QTest::newRow("fading in") << true;
}

void TestLoadingOverlayState::dismissFadesOutThenRemovesContent()
{
    QFETCH(bool, whileFadingIn);

    LoadingOverlayState overlay;
    configure(overlay, 4 * fade, 60'000);
    overlay.showSuccessToast(u"Hecho"_s);
    if (whileFadingIn)
        QTRY_VERIFY(overlay.opacity() > 0.1);
    else
        QTRY_COMPARE(overlay.phase(), Phase::Shown);
    const qreal start = overlay.opacity();
    QList<qreal> opacities;
    connect(&overlay, &LoadingOverlayState::opacityChanged, this,
            [&] { opacities.append(overlay.opacity()); });

    overlay.dismiss();
    QCOMPARE(overlay.phase(), Phase::FadingOut);
    // The content stays on screen while it fades.
    QCOMPARE(overlay.content(), Content::Success);
    QCOMPARE(overlay.text(), u"Hecho"_s);

    QTRY_COMPARE(overlay.phase(), Phase::Hidden);
    QCOMPARE(overlay.opacity(), 0.0);
    QCOMPARE(overlay.content(), Content::None);
    QCOMPARE(overlay.text(), QString());
    // The fade runs down from where the opacity stood, without a jump.
    QVERIFY(!opacities.isEmpty());
    QVERIFY(opacities.first() <= start);
    QVERIFY(std::is_sorted(opacities.crbegin(), opacities.crend()));
}

void TestLoadingOverlayState::secondDismissKeepsTheFadeOutRunning()
{
    LoadingOverlayState overlay;
    configure(overlay, 4 * fade, toast);
    overlay.showLoading();
    QTRY_COMPARE(overlay.phase(), Phase::Shown);

    PhaseLog log(overlay);
    overlay.dismiss();
    QTRY_VERIFY(overlay.opacity() < 0.9);
    const qreal before = overlay.opacity();
    overlay.dismiss();
    QCOMPARE(overlay.phase(), Phase::FadingOut);
    QVERIFY(overlay.opacity() <= before);

    QTRY_COMPARE(overlay.phase(), Phase::Hidden);
    overlay.dismiss();
    QCOMPARE(overlay.phase(), Phase::Hidden);
    QCOMPARE(log.phases(), (QList<Phase>{Phase::FadingOut, Phase::Hidden}));
}

void TestLoadingOverlayState::dismissCancelsThePendingToastTimer()
{
    // A toast dismissed early must not take later content with it when its
    // own time would have run out.
    LoadingOverlayState overlay;
    configure(overlay, 0, toast);
    overlay.showErrorToast(u"Error"_s);
    overlay.dismiss();
    QCOMPARE(overlay.phase(), Phase::Hidden);

    overlay.showLoading();
    QTest::qWait(3 * toast);
    QCOMPARE(overlay.phase(), Phase::Shown);
    QCOMPARE(overlay.content(), Content::Busy);
}

QTEST_GUILESS_MAIN(TestLoadingOverlayState)
#include "tst_loading_overlay_state.moc"
