#include "root_view.h"
#include "sized_pdf.h"
#include "state/app_root.h"
#include "state/display_health_state.h"
#include "state/display_page_state.h"
#include "state/displays_page_state.h"
#include "state/history_page_state.h"
#include "state/home_page_state.h"
#include "state/login_page_state.h"
#include "state/mini_log_console_state.h"
#include "stores/remembered_keys.h"

#include "backend_endpoints.h"
#include "printings_answer.h"
#include "program_fixture.h"
#include "task_wait.h"
#include "test_certificates.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSslConfiguration>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

using namespace quelmora;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

Q_IMPORT_QML_PLUGIN(Quelmora_CorePlugin)
Q_IMPORT_QML_PLUGIN(QuelmoraPlugin)

namespace {

// Where every image named in the backend's texts points, on the test server.
const QString imagePath = u"/img/"_s;

// The ligature names of the icons the views draw; none of them is a name for screen readers.
const QStringList iconLigatures{u"login"_s,          u"print"_s,       u"desktop_windows"_s,
                                u"settings"_s,       u"terminal"_s,    u"check"_s,
                                u"close"_s,          u"expand_less"_s, u"expand_more"_s,
                                u"delete_outline"_s, u"history"_s,     u"warning"_s};

QList<QQuickItem *> itemsUnder(QQuickItem *root)
{
    QList<QQuickItem *> items{root};
    for (QQuickItem *child : root->childItems())
        items += itemsUnder(child);
    return items;
}

QString describe(QQuickItem *item)
{
    return QString::fromLatin1(item->metaObject()->className()) + u" \""_s +
           item->property("text").toString() + u'"';
}

// One node of the accessibility tree as a screen reader meets it.
struct AccessibleNode
{
    QAccessible::Role role;
    QString name;
    QString description;
};

void collectAccessible(QAccessibleInterface *node, QList<AccessibleNode> &nodes)
{
    if (!node || node->state().invisible)
        return;
    nodes.append(
        {node->role(), node->text(QAccessible::Name), node->text(QAccessible::Description)});
    for (int i = 0; i < node->childCount(); ++i)
        collectAccessible(node->child(i), nodes);
}

} // namespace

// Every view of the program, driven through the real root against the HTTPS test server, as the
// operator and a screen reader meet it: each button, tab and menu entry drawn exactly as its
// text, every text drawn as plain text (so the markup that backend texts carry is shown as
// written and fetches nothing), and each control named by its purpose.
class TestViewsAsSeen : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ProgramFixture> m_program;
    AppRoot *m_root = nullptr;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;

    // Markup the backend sends in a text, with an image on the test server.
    [[nodiscard]] QString image(const QString &name) const
    {
        return u"<img src=\""_s + m_program->server->origin() + imagePath + name + u".png\">"_s;
    }

    [[nodiscard]] QString displayName() const { return u"Barra"_s + image(u"display"_s); }
    [[nodiscard]] QString shopName() const { return u"Centro <b>Sur</b>"_s + image(u"shop"_s); }
    [[nodiscard]] QString orderText() const { return u"<i>#1002</i>"_s + image(u"order"_s); }

    // Backend strings go into JSON; only the quotation marks need escaping.
    [[nodiscard]] static QByteArray json(const QString &text)
    {
        return '"' + text.toUtf8().replace("\"", "\\\"") + '"';
    }

    void routeTheBackend()
    {
        TestHttpsServer &server = *m_program->server;
        server.setRoute(
            BackendPaths::signIn(),
            ScriptedResponse::json("{\"id\":1,\"email\":" + json(u"ana<b>@</b>ejemplo.com"_s) +
                                   ",\"shops\":[{\"id\":10,\"name\":" + json(shopName()) + "}]}"));
        server.setRoute(BackendPaths::displays(10),
                        ScriptedResponse::json("[{\"id\":1,\"name\":" + json(displayName()) +
                                               "},{\"id\":2,\"name\":\"<b>Cocina</b>\"}]"));
        const QByteArray rows =
            printingsAnswer({{.id = 1001, .status = u"printed"_s, .amount = u"<u>12,50</u>"_s},
                             {.id = 1002,
                              .status = u"printed"_s,
                              .date = u"hoy"_s,
                              .order = orderText(),
                              .amount = u"3,00"_s}});
        server.setRoute(BackendPaths::printings(1), ScriptedResponse::json(rows));
        server.setRoute(BackendPaths::printings(2), ScriptedResponse::json(rows));
    }

    [[nodiscard]] QList<QQuickItem *> shownItems() const
    {
        QList<QQuickItem *> shown;
        for (QQuickItem *item : itemsUnder(m_window->contentItem())) {
            if (item->isVisible())
                shown.append(item);
        }
        return shown;
    }

    [[nodiscard]] QQuickItem *named(const QString &name) const
    {
        for (QQuickItem *item : shownItems()) {
            if (item->objectName() == name)
                return item;
        }
        return nullptr;
    }

    // The texts on screen, in text items and in the selectors' fields.
    [[nodiscard]] QStringList shownTexts() const
    {
        QStringList texts;
        for (QQuickItem *item : shownItems()) {
            if (item->inherits("QQuickText") || item->inherits("QQuickTextInput"))
                texts.append(item->property("text").toString());
        }
        return texts;
    }

    // Each button, tab, menu entry and dialog button on screen draws its text as written: some
    // text item of its content shows exactly that text, and none of them changes its case.
    void checkLabelsAreDrawnAsWritten() const
    {
        int buttons = 0;
        for (QQuickItem *item : shownItems()) {
            if (!item->inherits("QQuickAbstractButton"))
                continue;
            auto *content = item->property("contentItem").value<QQuickItem *>();
            if (!content)
                continue;
            ++buttons;
            const QString text = item->property("text").toString();
            bool drawn = text.isEmpty();
            for (QQuickItem *label : itemsUnder(content)) {
                if (!label->isVisible() || !label->inherits("QQuickText"))
                    continue;
                const auto capitalization = label->property("font").value<QFont>().capitalization();
                QVERIFY2(capitalization == QFont::MixedCase,
                         qPrintable(describe(item) + u" draws "_s + describe(label) +
                                    u" with capitalization "_s + QString::number(capitalization)));
                drawn = drawn || label->property("text").toString() == text;
            }
            QVERIFY2(drawn, qPrintable(describe(item) + u" does not draw its text"_s));
        }
        QVERIFY(buttons > 0);
    }

    // Every text on screen is drawn as plain text; one that holds markup takes the width of all
    // its characters, tags included, as the operator reads them.
    void checkTextsArePlain() const
    {
        for (QQuickItem *item : shownItems()) {
            const QString text = item->property("text").toString();
            if (!item->inherits("QQuickText") || text.isEmpty())
                continue;
            QVERIFY2(item->property("textFormat").toInt() == Qt::PlainText,
                     qPrintable(describe(item) + u" is not plain text"_s));
            if (!text.contains(u'<') || item->property("truncated").toBool() ||
                item->property("lineCount").toInt() != 1)
                continue;
            const QFontMetricsF metrics(item->property("font").value<QFont>());
            QVERIFY2(qAbs(item->property("contentWidth").toReal() -
                          metrics.horizontalAdvance(text)) < 2.0,
                     qPrintable(describe(item) + u" is not drawn literally"_s));
        }
    }

    void checkView()
    {
        checkLabelsAreDrawnAsWritten();
        if (QTest::currentTestFailed())
            return;
        checkTextsArePlain();
    }

    [[nodiscard]] QList<AccessibleNode> accessibilityTree() const
    {
        QList<AccessibleNode> nodes;
        collectAccessible(QAccessible::queryAccessibleInterface(m_window), nodes);
        return nodes;
    }

    [[nodiscard]] bool accessible(QAccessible::Role role, const QString &name) const
    {
        const QList<AccessibleNode> nodes = accessibilityTree();
        return std::any_of(nodes.cbegin(), nodes.cend(), [&](const AccessibleNode &node) {
            return node.role == role && node.name == name;
        });
    }

    // No node of the accessibility tree is named by an icon's ligature.
    void checkNoIconIsRead() const
    {
        for (const AccessibleNode &node : accessibilityTree())
            QVERIFY2(!iconLigatures.contains(node.name), qPrintable(node.name));
    }

    // The requests the server saw that are none of the program's own: an image fetched for the
    // markup would be one.
    [[nodiscard]] QStringList foreignRequests() const
    {
        const QList<QByteArray> own{BackendPaths::signIn(),     BackendPaths::displays(10),
                                    BackendPaths::printings(1), BackendPaths::printings(2),
                                    BackendPaths::ticket(1001), BackendPaths::ticket(1002),
                                    BackendPaths::manifest()};
        QStringList foreign;
        for (const RecordedRequest &request : m_program->server->requests()) {
            if (request.version != "HTTP/1.1" || !own.contains(request.path()))
                foreign.append(QString::fromLatin1(request.method + ' ' + request.target));
        }
        return foreign;
    }

    void openPopupOf(const QString &objectName)
    {
        QQuickItem *owner = named(objectName);
        QVERIFY2(owner, qPrintable(objectName));
        auto *popup = owner->property("popup").value<QObject *>();
        QVERIFY(popup);
        QMetaObject::invokeMethod(popup, "open");
        QTRY_VERIFY(popup->property("opened").toBool());
    }

    void closePopupOf(const QString &objectName)
    {
        auto *popup = named(objectName)->property("popup").value<QObject *>();
        QMetaObject::invokeMethod(popup, "close");
        QTRY_VERIFY(!popup->property("visible").toBool());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QQuickStyle::setStyle(u"Material"_s);
        QAccessible::setActive(true);
        m_program = std::make_unique<ProgramFixture>();
        QVERIFY2(m_program->isReady(), qPrintable(m_program->error()));
        // Trusted by every client in the process, so that a fetch of an image would reach the
        // server and be seen there rather than fail its handshake unnoticed.
        QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
        trusting.addCaCertificate(TestCertificates::instance().ca());
        QSslConfiguration::setDefaultConfiguration(trusting);
        routeTheBackend();
        m_program->printing.setPrinters({{u"caja"_s, u"Caja <b>1</b>"_s}});
        TestSupport::waitForTask(m_program->preferences.writeInt(RememberedKeys::savedShopId, 10));

        m_root = &m_program->makeRoot();
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_window = loadRootView(*m_engine, *m_root);
        QVERIFY(m_window);
        m_window->resize(1400, 800);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        m_root->configLoading();
    }

    void cleanupTestCase()
    {
        m_engine.reset();
        m_root = nullptr;
        m_program.reset();
    }

    // The tests below run in order, one screen after the other, as an operator would go.
    void loginScreen()
    {
        QVERIFY(m_root->loginPage());
        QTRY_VERIFY(named(u"signInButton"_s));
        checkView();
        QVERIFY(accessible(QAccessible::Button, u"Iniciar sesión"_s));
        checkNoIconIsRead();
    }

    void homeScreenWithItsMenu()
    {
        LoginPageState *login = m_root->loginPage();
        QVERIFY(login);
        login->setEmail(u"ana@ejemplo.com"_s);
        login->setPassword(u"clave"_s);
        login->_submit();
        QTRY_VERIFY(m_root->homePage());
        QTRY_VERIFY(named(u"printTestPageButton"_s));
        QTRY_VERIFY(shownTexts().contains(u"ana<b>@</b>ejemplo.com"_s));
        checkView();

        QQuickItem *menuButton = named(u"moreOptionsButton"_s);
        QVERIFY(menuButton);
        const QPointF centre =
            menuButton->mapToScene(QPointF(menuButton->width() / 2, menuButton->height() / 2));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centre.toPoint());
        auto *menu = m_window->findChild<QObject *>(u"moreOptionsMenu"_s);
        QVERIFY(menu);
        QTRY_VERIFY(menu->property("opened").toBool());
        QVERIFY(named(u"menuUpdate"_s));
        QVERIFY(named(u"menuDiagnostics"_s));
        QVERIFY(shownTexts().contains(u"Exportar diagnóstico"_s));
        // Every entry is read in full: the menu is as wide as its widest entry.
        for (const QString &entry :
             {u"menuUpdate"_s, u"menuAutostart"_s, u"menuDiagnostics"_s, u"menuLogout"_s}) {
            QQuickItem *item = named(entry);
            QVERIFY2(item, qPrintable(entry));
            auto *label = item->property("contentItem").value<QQuickItem *>();
            QVERIFY2(label && !label->property("truncated").toBool(),
                     qPrintable(entry + u" is cut short"_s));
        }
        checkView();
        // "Exportar diagnóstico" opens the save dialog, which the platform draws.
        QVERIFY(QMetaObject::invokeMethod(named(u"menuDiagnostics"_s), "triggered"));
        auto *saveDialog = m_window->findChild<QObject *>(u"diagnosticsDialog"_s);
        QVERIFY(saveDialog);
        QTRY_VERIFY(saveDialog->property("visible").toBool());
        QMetaObject::invokeMethod(saveDialog, "reject");
        QTRY_VERIFY(!saveDialog->property("visible").toBool());
        QMetaObject::invokeMethod(menu, "close");
        QTRY_VERIFY(!menu->property("visible").toBool());

        // The printer selector's entries.
        openPopupOf(u"printerDropdown"_s);
        QTRY_VERIFY(shownTexts().contains(u"Caja <b>1</b>"_s));
        checkView();
        closePopupOf(u"printerDropdown"_s);
    }

    void displaysWithTheirRowsToastAndConsole()
    {
        HomePageState *home = m_root->homePage();
        QVERIFY(home);
        home->selectDestination(1);
        QVERIFY(home->displaysPage());
        home->displaysPage()->setPollInterval(50ms);
        QTRY_VERIFY(shownTexts().contains(orderText()));
        QVERIFY(shownTexts().contains(displayName()));
        QVERIFY(shownTexts().contains(shopName()));
        m_root->loadingOverlay()->showErrorToast(u"<b>Sin papel</b>"_s + image(u"toast"_s));
        home->console()->toggleCollapsed();
        QTRY_VERIFY(named(u"consoleClear"_s));
        QTRY_VERIFY(shownTexts().contains(u"<b>Sin papel</b>"_s + image(u"toast"_s)));
        checkView();

        openPopupOf(u"shopDropdown"_s);
        QTRY_COMPARE(shownTexts().count(shopName()), 2);
        checkView();
        closePopupOf(u"shopDropdown"_s);
    }

    // A screen reader names each control by its purpose, reads the selectors' choice beside
    // their name, and never reads out an icon's ligature. (Qt 6.4 gives a combo box no
    // accessible value of its own, so the choice goes out as its description.)
    void accessibilityTreeNamesControlsByPurpose()
    {
        const QList<AccessibleNode> nodes = accessibilityTree();
        const auto selector = [&nodes](const QString &name) -> AccessibleNode {
            for (const AccessibleNode &node : nodes) {
                if (node.role == QAccessible::ComboBox && node.name == name)
                    return node;
            }
            return {QAccessible::NoRole, {}, {}};
        };
        QCOMPARE(selector(u"Tienda"_s).description, shopName());
        QCOMPARE(selector(u"Impresora"_s).description, u"Ninguna"_s);
        QVERIFY(accessible(QAccessible::Button, u"Imprimir #1001"_s));
        QVERIFY(accessible(QAccessible::Button, u"Imprimir "_s + orderText()));
        QVERIFY(accessible(QAccessible::Button, u"Más opciones"_s));
        QVERIFY(accessible(QAccessible::Button, u"Ocultar consola"_s));
        QVERIFY(accessible(QAccessible::Button, u"Limpiar consola"_s));
        QVERIFY(accessible(QAccessible::Button, u"Cargar displays"_s));
        QVERIFY(accessible(QAccessible::PageTab, displayName()));
        QVERIFY(accessible(QAccessible::ListItem, u"Displays"_s));
        checkNoIconIsRead();
    }

    // The display's status line between its printer and its table, drawn as plain text; a
    // problem puts the warning icon on the display's tab, whose name stays the display's and
    // whose description says it has problems.
    void displayHealthLineAndTabWarning()
    {
        HomePageState *home = m_root->homePage();
        QVERIFY(home);
        DisplaysPageState *displays = home->displaysPage();
        QVERIFY(displays);
        DisplayPageState *page = displays->tabs()->slotAt(0).page();
        QTRY_VERIFY(shownTexts().filter(u"Última consulta: "_s).size() == 1);
        QVERIFY(!named(u"tabWarningIcon"_s));
        const auto tabOf = [this](const QString &name) -> AccessibleNode {
            for (const AccessibleNode &node : accessibilityTree()) {
                if (node.role == QAccessible::PageTab && node.name == name)
                    return node;
            }
            return {QAccessible::NoRole, {}, {}};
        };
        QCOMPARE(tabOf(displayName()).description, QString());

        m_program->printing.setPrinterStatus(
            u"caja"_s, PrinterStatus{PrinterStatus::State::Stopped,
                                     true,
                                     {u"door-open-error"_s},
                                     u"<b>Tapa</b> abierta"_s + image(u"printer"_s)});
        page->printerDropdown()->choose(1);
        const QString problem = u"Impresora con error: <b>Tapa</b> abierta"_s + image(u"printer"_s);
        QTRY_VERIFY(page->health()->text().endsWith(u" · "_s + problem));
        QTRY_VERIFY(shownTexts().contains(page->health()->text()));
        QQuickItem *line = named(u"displayHealthLine"_s);
        QVERIFY(line);
        QCOMPARE(line->property("color").value<QColor>(), QColor::fromRgba(0xFFBA1A1A));
        QTRY_VERIFY(named(u"tabWarningIcon"_s));
        QCOMPARE(tabOf(displayName()).description, u"Con problemas"_s);
        QCOMPARE(tabOf(u"<b>Cocina</b>"_s).description, QString());
        checkView();
        checkNoIconIsRead();

        page->printerDropdown()->choose(0);
        QTRY_VERIFY(!named(u"tabWarningIcon"_s));
        QCOMPARE(tabOf(displayName()).description, QString());
    }

    // The print history with a ticket reprinted and one that could not be downloaded: the
    // column titles, the states, the switch and the rows' buttons as written, the order and the
    // display's name from the backend as plain text. Then back to the displays.
    void historyWithItsRows()
    {
        HomePageState *home = m_root->homePage();
        QVERIFY(home);
        m_program->server->setRoute(
            BackendPaths::ticket(1001),
            ScriptedResponse::withBody(SizedPdf::ticket(u"T"_s), "application/pdf"));
        m_program->server->setRoute(BackendPaths::ticket(1002), ScriptedResponse::json("{}", 404));
        PrintingRow printed;
        printed.id = 1001;
        printed.order = u"#1001"_s;
        m_root->pipeline().requestManual(1, printed, u"caja"_s);
        PrintingRow failing;
        failing.id = 1002;
        failing.order = orderText();
        m_root->pipeline().requestManual(1, failing);

        QQuickItem *rail = named(u"railDestination2"_s);
        QVERIFY(rail);
        const QPointF centre = rail->mapToScene(QPointF(rail->width() / 2, rail->height() / 2));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centre.toPoint());
        QTRY_VERIFY(home->historyPage());
        QTRY_VERIFY(named(u"historyPage"_s));
        for (const QString &title : {u"Fecha y hora"_s, u"Display"_s, u"Orden"_s, u"Impresora"_s,
                                     u"Estado"_s, u"Solo problemas"_s})
            QVERIFY2(shownTexts().contains(title), qPrintable(title));
        QTRY_VERIFY(shownTexts().contains(u"Manual"_s));
        QTRY_VERIFY(shownTexts().contains(u"Fallido"_s));
        QVERIFY(shownTexts().contains(orderText()));
        QTRY_COMPARE(shownTexts().count(displayName()), 2);
        QTRY_VERIFY(shownTexts().contains(u"Caja <b>1</b>"_s));
        QCOMPARE(shownTexts().count(u"Imprimir de nuevo"_s), 2);
        checkView();
        QVERIFY(accessible(QAccessible::ListItem, u"Historial"_s));
        QVERIFY(accessible(QAccessible::CheckBox, u"Solo problemas"_s));
        QVERIFY(accessible(QAccessible::Button, u"Imprimir de nuevo "_s + orderText()));
        QVERIFY(accessible(QAccessible::Button, u"Imprimir de nuevo #1001"_s));
        checkNoIconIsRead();

        QQuickItem *onlyProblems = named(u"onlyProblemsSwitch"_s);
        QVERIFY(onlyProblems);
        const QPointF switchCentre = onlyProblems->mapToScene(
            QPointF(onlyProblems->width() / 2, onlyProblems->height() / 2));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, switchCentre.toPoint());
        QTRY_VERIFY(home->historyPage()->onlyProblems());
        QTRY_VERIFY(!shownTexts().contains(u"Manual"_s));
        QVERIFY(shownTexts().contains(u"Fallido"_s));
        QCOMPARE(shownTexts().count(u"Imprimir de nuevo"_s), 1);
        checkView();

        home->selectDestination(1);
        QVERIFY(home->displaysPage());
        home->displaysPage()->setPollInterval(50ms);
        QTRY_VERIFY(shownTexts().contains(orderText()));
    }

    void dialogs()
    {
        HomePageState *home = m_root->homePage();
        QVERIFY(home);
        Q_EMIT home->noUpdateFound();
        QTRY_VERIFY(named(u"noUpdateCloseButton"_s));
        checkView();
        m_window->findChild<QObject *>(u"noUpdateDialog"_s)->setProperty("visible", false);

        Q_EMIT home->updateAvailable(u"9.9.0<b>!</b>"_s + image(u"version"_s),
                                     u"https://example.com/x"_s, u"<b>notas</b>"_s);
        QTRY_VERIFY(named(u"updateDialogDownload"_s));
        QVERIFY(shownTexts().contains(u"Actualización disponible (9.9.0<b>!</b>"_s +
                                      image(u"version"_s) + u')'));
        checkView();
    }

    // Once every text above has been drawn and the program has since polled twice more, the
    // server has seen no request but the program's. Every client in the process trusts the
    // server (see initTestCase), so a fetch would have arrived as a request like the polls.
    void nothingWasFetchedForTheMarkup()
    {
        const int polls = m_program->requestCount(BackendPaths::printings(1));
        QTRY_VERIFY(m_program->requestCount(BackendPaths::printings(1)) > polls + 1);
        QVERIFY(m_program->server->requests().size() > 3);
        QCOMPARE(foreignRequests(), QStringList());
        // The image loader would speak HTTP/2, which the program never does.
        QVERIFY(!m_program->server->negotiatedProtocols().contains("h2"));
    }
};

QTEST_MAIN(TestViewsAsSeen)
#include "tst_views_as_seen.moc"
