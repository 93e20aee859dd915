#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>

#include <stdexcept>

class QCommandLineParser;
class QProcessEnvironment;

namespace quelmora {

// Where the program's requests go, and an optional extra CA file to trust. Each value comes
// from its command-line option, else its environment variable, else the built-in default.
struct EndpointSettings
{
    // Bad configuration: the message names the setting and what is wrong with it.
    class Error : public std::runtime_error
    {
    public:
        explicit Error(const QString &message);
        [[nodiscard]] QString message() const { return QString::fromUtf8(what()); }
    };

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

    // Throws Error when a base is not an https URL or the CA file is unusable.
    [[nodiscard]] static EndpointSettings resolve(const QCommandLineParser &parser,
                                                  const QProcessEnvironment &environment);

    // The certificates of a PEM file; throws Error when the file cannot be read or holds no
    // PEM certificate.
    [[nodiscard]] static QList<QSslCertificate> readCaFile(const QString &path);

    friend bool operator==(const EndpointSettings &, const EndpointSettings &) = default;
};

} // namespace quelmora
