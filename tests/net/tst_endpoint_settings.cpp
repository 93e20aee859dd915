#include "net/endpoint_settings.h"

#include "problem_text.h"
#include "test_certificates.h"

#include <QCommandLineParser>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

using namespace quelmora;

using namespace Qt::StringLiterals;

namespace {

const QString defaultApi = u"https://api.quelmora.com/api/v1"_s;
const QString defaultAdmin = u"https://admin.quelmora.com/admin"_s;
const QString defaultUpdate = u"https://files.quelmora.com/assets/apps/latest.json"_s;

Result<EndpointSettings, Problem> resolve(const QStringList &arguments,
                                          const QStringList &variables)
{
    QCommandLineParser parser;
    EndpointSettings::addOptions(parser);
    if (!parser.parse(QStringList{u"quelmora-print-server"_s} + arguments))
        qFatal("arguments do not parse: %s", qPrintable(parser.errorText()));
    QProcessEnvironment environment;
    for (const QString &variable : variables)
        environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    return EndpointSettings::resolve(parser, environment);
}

} // namespace

class TestEndpointSettings : public QObject
{
    Q_OBJECT

private:
    QString m_caFile;
    QTemporaryFile m_notPem;

private Q_SLOTS:
    void initTestCase()
    {
        const auto &certificates = TestCertificates::instance();
        QVERIFY2(certificates.isValid(), qPrintable(certificates.error()));
        m_caFile = certificates.caFile();
        QVERIFY(m_notPem.open());
        m_notPem.write("-----BEGIN CERTIFICATE-----\nnot base64 at all\n"
                       "-----END CERTIFICATE-----\n");
        m_notPem.flush();
    }

    void precedence_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<QStringList>("expected"); // api, admin, update manifest, CA file

        const QString a = u"https://a.example/api/v1"_s;
        const QString b = u"https://b.example:8443/admin"_s;
        const QString c = u"https://c.example/assets/apps/latest.json"_s;
        const QString x = u"https://x.example/api/v1"_s;

        QTest::newRow("defaults") << QStringList() << QStringList()
                                  << QStringList{defaultApi, defaultAdmin, defaultUpdate, {}};
        QTest::newRow("environment over defaults")
            << QStringList()
            << QStringList{u"QUELMORA_API_BASE="_s + a, u"QUELMORA_ADMIN_BASE="_s + b,
                           u"QUELMORA_UPDATE_URL="_s + c, u"QUELMORA_CA_FILE="_s + m_caFile}
            << QStringList{a, b, c, m_caFile};
        QTest::newRow("options over defaults")
            << QStringList{u"--api-base"_s,   a, u"--admin-base"_s, b,
                           u"--update-url"_s, c, u"--ca-file"_s,    m_caFile}
            << QStringList() << QStringList{a, b, c, m_caFile};
        QTest::newRow("option over environment")
            << QStringList{u"--api-base"_s, a} << QStringList{u"QUELMORA_API_BASE="_s + x}
            << QStringList{a, defaultAdmin, defaultUpdate, {}};
        QTest::newRow("option over a bad environment value")
            << QStringList{u"--ca-file"_s, m_caFile}
            << QStringList{u"QUELMORA_CA_FILE=/no/such/file"_s}
            << QStringList{defaultApi, defaultAdmin, defaultUpdate, m_caFile};
        QTest::newRow("empty environment value counts as unset")
            << QStringList() << QStringList{u"QUELMORA_API_BASE="_s}
            << QStringList{defaultApi, defaultAdmin, defaultUpdate, {}};
        QTest::newRow("each setting from its own source")
            << QStringList{u"--api-base"_s, a} << QStringList{u"QUELMORA_ADMIN_BASE="_s + b}
            << QStringList{a, b, defaultUpdate, {}};
    }

    void precedence()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, variables);
        QFETCH(QStringList, expected);

        const auto resolved = resolve(arguments, variables);
        QVERIFY2(resolved.isOk(), qPrintable(problemText(resolved)));
        const EndpointSettings &settings = resolved.value();

        QCOMPARE((QStringList{settings.apiBase, settings.adminBase, settings.updateManifestUrl,
                              settings.caFile}),
                 expected);
    }

    void badInput_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<QString>("message"); // its beginning: system texts follow

        QTest::newRow("plain http")
            << QStringList{u"--api-base"_s, u"http://a.example/api/v1"_s} << QStringList()
            << u"--api-base: \"http://a.example/api/v1\" is not an https URL without query or "
               u"fragment"_s;
        QTest::newRow("from the environment")
            << QStringList() << QStringList{u"QUELMORA_ADMIN_BASE=ftp://b.example/admin"_s}
            << u"QUELMORA_ADMIN_BASE: \"ftp://b.example/admin\" is not an https URL without "
               u"query or fragment"_s;
        QTest::newRow("not a URL")
            << QStringList{u"--update-url"_s, u"latest.json"_s} << QStringList()
            << u"--update-url: \"latest.json\" is not an https URL"_s;
        QTest::newRow("no host") << QStringList{u"--api-base"_s, u"https:///api/v1"_s}
                                 << QStringList()
                                 << u"--api-base: \"https:///api/v1\" is not an https URL "
                                    u"without query or fragment"_s;
        QTest::newRow("base with a query")
            << QStringList{u"--api-base"_s, u"https://a.example/api/v1?x=1"_s} << QStringList()
            << u"--api-base: \"https://a.example/api/v1?x=1\" is not an https URL without query "
               u"or fragment"_s;
        QTest::newRow("unreadable CA file")
            << QStringList{u"--ca-file"_s, u"/no/such/ca.pem"_s} << QStringList()
            << u"--ca-file: cannot read CA file \"/no/such/ca.pem\": "_s;
    }

    void badInput()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, variables);
        QFETCH(QString, message);

        const auto settings = resolve(arguments, variables);
        if (settings.isOk())
            QFAIL(qPrintable(u"accepted "_s + arguments.join(u' ') + variables.join(u' ')));
        const QString &failure = settings.failure().message();
        QVERIFY2(failure.startsWith(message), qPrintable(failure));
    }

    void caFileWithoutCertificateIsRejected()
    {
        const auto settings = resolve({u"--ca-file"_s, m_notPem.fileName()}, {});
        if (settings.isOk())
            QFAIL("accepted a CA file without a certificate");
        QCOMPARE(settings.failure().message(),
                 u"--ca-file: CA file \"%1\" holds no PEM certificate"_s.arg(m_notPem.fileName()));
    }

    void caCertificatesAreReadWhenResolved_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<bool>("extraCa");
        QTest::newRow("no CA file") << QStringList() << QStringList() << false;
        QTest::newRow("option") << QStringList{u"--ca-file"_s, u"<ca>"_s} << QStringList() << true;
        QTest::newRow("environment")
            << QStringList() << QStringList{u"QUELMORA_CA_FILE=<ca>"_s} << true;
    }

    // The certificates are kept in the settings: the file is not needed again, so a file that
    // changes or goes away after start-up cannot fail the program later.
    void caCertificatesAreReadWhenResolved()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, variables);
        QFETCH(bool, extraCa);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString copy = dir.filePath(u"ca.pem"_s);
        QVERIFY(QFile::copy(m_caFile, copy));
        arguments.replaceInStrings(u"<ca>"_s, copy);
        variables.replaceInStrings(u"<ca>"_s, copy);

        const auto resolved = resolve(arguments, variables);
        QVERIFY2(resolved.isOk(), qPrintable(problemText(resolved)));
        QVERIFY(QFile::remove(copy));
        const EndpointSettings &settings = resolved.value();

        const QList<QSslCertificate> expected =
            extraCa ? QList{TestCertificates::instance().ca()} : QList<QSslCertificate>();
        QCOMPARE(settings.extraCaCertificates, expected);
    }
};

QTEST_GUILESS_MAIN(TestEndpointSettings)
#include "tst_endpoint_settings.moc"
