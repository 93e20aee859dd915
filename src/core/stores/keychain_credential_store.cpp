#include "stores/keychain_credential_store.h"

#include <QCoro/QCoroSignal>
#include <qt6keychain/keychain.h>

#include <memory>

namespace quelmora {

namespace {

// Jobs are released with deleteLater, since the last thing a job does is emit finished.
struct LaterDeleter
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

template<typename JobType>
using JobPointer = std::unique_ptr<JobType, LaterDeleter>;

template<typename JobType>
JobPointer<JobType> makeJob(const QString &service, const QString &name)
{
    JobPointer<JobType> job(new JobType(service));
    job->setAutoDelete(false);
    // The system's store only: the Secret Service on Linux, the Credential Manager on Windows
    // (a generic credential per service and key). The fallback would keep the password in a
    // settings file, readable by anyone who can read the file.
    job->setInsecureFallback(false);
    job->setKey(name);
    return job;
}

} // namespace

KeychainCredentialStore::KeychainCredentialStore(QString service)
    : m_service(std::move(service))
{}

QCoro::Task<> KeychainCredentialStore::run(QKeychain::Job &job)
{
    // Listening starts before the job does, since a job may finish inside start().
    auto finished = qCoro(&job, &QKeychain::Job::finished);
    job.start();
    co_await std::move(finished);
}

QCoro::Task<std::optional<QString>> KeychainCredentialStore::read(QString name)
{
    const auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, name);
    co_await run(*job);
    // A missing entry and an unreadable keychain both mean no remembered secret.
    if (job->error() != QKeychain::NoError)
        co_return std::nullopt;
    co_return job->textData();
}

QCoro::Task<bool> KeychainCredentialStore::write(QString name, QString secret)
{
    const auto job = makeJob<QKeychain::WritePasswordJob>(m_service, name);
    job->setTextData(secret);
    co_await run(*job);
    co_return job->error() == QKeychain::NoError;
}

QCoro::Task<bool> KeychainCredentialStore::remove(QString name)
{
    const auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, name);
    co_await run(*job);
    co_return job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound;
}

bool KeychainCredentialStore::isReachable()
{
#ifdef Q_OS_LINUX
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
#else
    return true;
#endif
}

} // namespace quelmora
