/*
 * Checks the theme's colours as a set of rules instead of fixed values. One test walks the
 * meta-object, so a newly added property is covered without a change here. Another looks up pairs
 * of roles by name and measures their contrast with the helpers below, and the last compares roles
 * that must be equal or ordered by luminance.
 */
#include "state/app_theme.h"

#include <QMetaProperty>
#include <QTest>

#include <cmath>

using namespace quelmora;

namespace {

// Relative luminance and contrast ratio as the web accessibility guidelines define them.
double luminance(const QColor &color)
{
    // Turns a gamma-encoded channel from 0 to 1 into linear light; 0.5, for example, becomes about
    // 0.214. Weighting the encoded values directly would give wrong ratios.
    auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top, so the argument order does not matter. Equal colours give 1,
    // and black with white gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor role(const AppTheme &theme, const char *name)
{
    // Properties are found by text, so a misspelt role has to stop the run. Its invalid value
    // would otherwise convert to a colour that reads as black and could pass as dark text.
    const QVariant value = theme.property(name);
    if (!value.isValid())
        qFatal("no colour role %s", name);
    return value.value<QColor>();
}

} // namespace

class TestAppTheme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyRoleIsAnOpaqueConstantColour();
    void textRolesAreReadableOnTheirBackgrounds_data();
    void textRolesAreReadableOnTheirBackgrounds();
    void lightSchemeIdentities();
};

void TestAppTheme::everyRoleIsAnOpaqueConstantColour()
{
    const AppTheme theme;
    const QMetaObject *meta = theme.metaObject();
    // Counting from the offset skips the inherited `objectName`, which is no colour. The check
    // makes sure the loop has something to visit.
    QVERIFY(meta->propertyCount() > meta->propertyOffset());
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        QVERIFY2(property.isConstant(), property.name());
        QCOMPARE(property.metaType(), QMetaType::fromType<QColor>());
        QCOMPARE(property.read(&theme).value<QColor>().alpha(), 255);
    }
}

void TestAppTheme::textRolesAreReadableOnTheirBackgrounds_data()
{
    QTest::addColumn<QByteArray>("foreground");
    QTest::addColumn<QByteArray>("background");
    QTest::addColumn<double>("minimum");

    const double text = 4.5;
    // Each group gives two rows: "Primary" yields onPrimary on primary, and onPrimaryContainer on
    // primaryContainer.
    for (const char *group : {"Primary", "Secondary", "Tertiary", "Error"}) {
        const QByteArray base = QByteArray(group).toLower();
        QTest::newRow(base.constData()) << "on" + QByteArray(group) << base << text;
        QTest::newRow((base + "Container").constData())
            << "on" + QByteArray(group) + "Container" << base + "Container" << text;
    }
    QTest::newRow("background") << QByteArray("onBackground") << QByteArray("background") << text;
    QTest::newRow("surface") << QByteArray("onSurface") << QByteArray("surface") << text;
    QTest::newRow("surfaceVariant")
        << QByteArray("onSurfaceVariant") << QByteArray("surfaceVariant") << text;
    QTest::newRow("surfaceContainerHighest")
        << QByteArray("onSurfaceVariant") << QByteArray("surfaceContainerHighest") << text;
    QTest::newRow("inverseSurface")
        << QByteArray("inverseOnSurface") << QByteArray("inverseSurface") << text;
    QTest::newRow("inversePrimary")
        << QByteArray("inversePrimary") << QByteArray("inverseSurface") << text;
    // An outline is not text, so it is held to the lower ratio of 3.
    QTest::newRow("outline") << QByteArray("outline") << QByteArray("surface") << 3.0;
}

void TestAppTheme::textRolesAreReadableOnTheirBackgrounds()
{
    QFETCH(QByteArray, foreground);
    QFETCH(QByteArray, background);
    QFETCH(double, minimum);

    const AppTheme theme;
    const double ratio = contrast(role(theme, foreground), role(theme, background));
    QVERIFY2(ratio >= minimum, qPrintable(QString::number(ratio)));
}

void TestAppTheme::lightSchemeIdentities()
{
    const AppTheme theme;
    QCOMPARE(theme.surfaceTint(), theme.primary());
    QCOMPARE(theme.background(), theme.surface());
    QCOMPARE(theme.onBackground(), theme.onSurface());
    QCOMPARE(theme.surfaceBright(), theme.surface());
    QCOMPARE(theme.surfaceContainerLowest(), QColor(Qt::white));
    // Surface containers step from light to dark.
    const QList<QColor> steps{theme.surfaceContainerLowest(),  theme.surfaceContainerLow(),
                              theme.surfaceContainer(),        theme.surfaceContainerHigh(),
                              theme.surfaceContainerHighest(), theme.surfaceDim()};
    // Each colour is compared with the one before it, and strictly, so two equal neighbours fail
    // as well.
    for (qsizetype i = 1; i < steps.size(); ++i)
        QVERIFY(luminance(steps.at(i)) < luminance(steps.at(i - 1)));
}

QTEST_GUILESS_MAIN(TestAppTheme)
#include "tst_app_theme.moc"
