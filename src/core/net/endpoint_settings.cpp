#include "net/endpoint_settings.h"

#include <QCommandLineParser>
#include <QFile>
#include <QProcessEnvironment>
#include <QUrl>

#include <utility>

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

struct Source
{
    QString option;
    QString variable;
};

const Source apiBaseSource{u"api-base"_s, u"QUELMORA_API_BASE"_s};
const Source adminBaseSource{u"admin-base"_s, u"QUELMORA_ADMIN_BASE"_s};
const Source updateUrlSource{u"update-url"_s, u"QUELMORA_UPDATE_URL"_s};
const Source caFileSource{u"ca-file"_s, u"QUELMORA_CA_FILE"_s};

struct Value
{
    QString text;
    QString origin; // for error messages: "--api-base" or "QUELMORA_API_BASE"
};

// An empty variable counts as unset, so that "QUELMORA_API_BASE=" falls back to the default.
Value pick(const Source &source, const QCommandLineParser &parser,
           const QProcessEnvironment &environment, const QString &fallback)
{
    if (parser.isSet(source.option))
        return {parser.value(source.option), u"--"_s + source.option};
    const QString fromEnvironment = environment.value(source.variable);
    if (!fromEnvironment.isEmpty())
        return {fromEnvironment, source.variable};
    return {fallback, u"built-in default"_s};
}

// Request URLs are made by appending paths, so a base needs to be a plain https address.
Result<void, Problem> checkHttpsUrl(const Value &value, bool isBase)
{
    const QUrl url(value.text, QUrl::StrictMode);
    const bool plain = !isBase || (!url.hasQuery() && !url.hasFragment());
    if (url.isValid() && url.scheme() == u"https"_s && !url.host().isEmpty() && plain)
        return {};
    const QString form = isBase ? u"an https URL without query or fragment"_s : u"an https URL"_s;
    return Problem(u"\"%1\" is not %2"_s.arg(value.text, form)).within(value.origin);
}

} // namespace

const QString EndpointSettings::defaultApiBase = u"https://api.quelmora.com/api/v1"_s;
const QString EndpointSettings::defaultAdminBase = u"https://admin.quelmora.com/admin"_s;
const QString EndpointSettings::defaultUpdateManifestUrl =
    u"https://files.quelmora.com/assets/apps/latest.json"_s;

void EndpointSettings::addOptions(QCommandLineParser &parser)
{
    parser.addOption({apiBaseSource.option,
                      u"Base URL of the backend API (env QUELMORA_API_BASE)."_s, u"URL"_s});
    parser.addOption({adminBaseSource.option,
                      u"Base URL of the admin site (env QUELMORA_ADMIN_BASE)."_s, u"URL"_s});
    parser.addOption({updateUrlSource.option,
                      u"URL of the update manifest (env QUELMORA_UPDATE_URL)."_s, u"URL"_s});
    parser.addOption({caFileSource.option,
                      u"PEM file of extra CAs to trust (env QUELMORA_CA_FILE)."_s, u"PATH"_s});
}

Result<EndpointSettings, Problem> EndpointSettings::resolve(const QCommandLineParser &parser,
                                                            const QProcessEnvironment &environment)
{
    const Value apiBase = pick(apiBaseSource, parser, environment, defaultApiBase);
    const Value adminBase = pick(adminBaseSource, parser, environment, defaultAdminBase);
    const Value updateUrl = pick(updateUrlSource, parser, environment, defaultUpdateManifestUrl);
    for (const auto &[value, isBase] :
         {std::pair{&apiBase, true}, std::pair{&adminBase, true}, std::pair{&updateUrl, false}}) {
        if (const auto checked = checkHttpsUrl(*value, isBase); !checked)
            return checked.failure();
    }

    EndpointSettings settings;
    settings.apiBase = apiBase.text;
    settings.adminBase = adminBase.text;
    settings.updateManifestUrl = updateUrl.text;
    const Value caFile = pick(caFileSource, parser, environment, QString());
    settings.caFile = caFile.text;
    if (!settings.caFile.isEmpty()) {
        auto certificates = readCaFile(settings.caFile);
        if (!certificates)
            return certificates.failure().within(caFile.origin);
        settings.extraCaCertificates = std::move(certificates).value();
    }
    return settings;
}

Result<QList<QSslCertificate>, Problem> EndpointSettings::readCaFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Problem(u"cannot read CA file \"%1\": %2"_s.arg(path, file.errorString()));
    auto certificates = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
    certificates.removeIf([](const QSslCertificate &certificate) { return certificate.isNull(); });
    if (certificates.isEmpty())
        return Problem(u"CA file \"%1\" holds no PEM certificate"_s.arg(path));
    return certificates;
}

} // namespace quelmora
