#pragma once

#include "common/problem.h"
#include "common/result.h"

#include <QList>
#include <QSslCertificate>
#include <QString>

class QCommandLineParser;
class QProcessEnvironment;

namespace quelmora {

// Where the program's requests go, and an optional extra CA file to trust. Each value comes
// from its command-line option, else its environment variable, else the built-in default.
struct EndpointSettings
{
    QString apiBase;
    QString adminBase;
    QString updateManifestUrl;
    QString caFile; // empty: the system's CAs only
    // The certificates of caFile, read once when the settings are resolved, so that a file
    // changed or removed later cannot fail the program half-way through its start.
    QList<QSslCertificate> extraCaCertificates;

    static const QString defaultApiBase;
    static const QString defaultAdminBase;
    static const QString defaultUpdateManifestUrl;

    // Adds --api-base, --admin-base, --update-url and --ca-file.
    static void addOptions(QCommandLineParser &parser);

    // Fails when a base is not an https URL or the CA file is unusable; the problem names the
    // setting's source ("--api-base", "QUELMORA_CA_FILE") and what is wrong with its value.
    [[nodiscard]] static Result<EndpointSettings, Problem>
    resolve(const QCommandLineParser &parser, const QProcessEnvironment &environment);

    // The certificates of a PEM file; fails when the file cannot be read or holds no PEM
    // certificate.
    [[nodiscard]] static Result<QList<QSslCertificate>, Problem> readCaFile(const QString &path);

    friend bool operator==(const EndpointSettings &, const EndpointSettings &) = default;
};

} // namespace quelmora
