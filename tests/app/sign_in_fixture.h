#pragma once

#include "logging/logger.h"
#include "logging/memory_log_output.h"
#include "net/endpoint_settings.h"

#include "test_https_server.h"

#include <QByteArray>
#include <QString>

#include <memory>

// What the sign-in tests share: a trusted HTTPS backend on 127.0.0.1, endpoint settings that
// point at it, and a process-wide logger whose lines the test can read.
class SignInFixture
{
public:
    static constexpr QByteArrayView authenticatePath = "/api/v1/users/authenticate";
    static constexpr QByteArrayView manifestPath = "/assets/apps/latest.json";

    SignInFixture();
    ~SignInFixture();
    SignInFixture(const SignInFixture &) = delete;
    SignInFixture &operator=(const SignInFixture &) = delete;

    // False (with the reason in error()) when the certificates or the server are unusable.
    [[nodiscard]] bool isReady() const { return m_error.isEmpty(); }
    [[nodiscard]] const QString &error() const { return m_error; }

    [[nodiscard]] TestHttpsServer &server() { return *m_server; }
    [[nodiscard]] quelmora::EndpointSettings settings() const;
    // The settings with the API base on a port where nothing listens.
    [[nodiscard]] quelmora::EndpointSettings unreachableSettings() const;

    // Every log line written since the fixture was made, joined by line feeds.
    [[nodiscard]] QString logText() const;

    // The sign-in answer for a user without shops.
    [[nodiscard]] static QByteArray userJson(const QString &email);
    // A manifest announcing version with an address and notes.
    [[nodiscard]] static QByteArray manifestJson(const QString &version);

private:
    std::unique_ptr<TestHttpsServer> m_server;
    std::shared_ptr<quelmora::MemoryLogOutput> m_logLines;
    std::unique_ptr<quelmora::Logger> m_logger;
    quint16 m_closedPort = 0;
    QString m_error;
};
