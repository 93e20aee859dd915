#include "password_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace quelmora::PasswordFile {

namespace {

#ifdef Q_OS_UNIX
// Why the open file may not be used, with its fix; empty when it may. Asked of the file that
// was opened, not of its name, which could point elsewhere by now.
QString accessProblem(const QFile &file)
{
    const QString path = file.fileName();
    struct stat status
    {
    };
    if (::fstat(file.handle(), &status) != 0)
        return u"No se pudo examinar el archivo de contraseña %1"_s.arg(path);
    if (status.st_uid != ::geteuid())
        return u"El archivo de contraseña %1 pertenece a otro usuario; hágalo suyo con "
               "\"chown %2 %1\" o use otro archivo"_s.arg(path, QString::number(::geteuid()));
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return u"El archivo de contraseña %1 tiene permisos para el grupo u otros usuarios; "
               "quíteselos con \"chmod 600 %1\""_s.arg(path);
    return {};
}
#else
// Windows: the file's ACL is the profile folder's; the option documents where to keep it.
QString accessProblem(const QFile &)
{
    return {};
}
#endif

} // namespace

QString locate(const QString &option, const QProcessEnvironment &environment)
{
    if (!option.isEmpty())
        return option;
    const QString credentials = environment.value(u"CREDENTIALS_DIRECTORY"_s);
    if (credentials.isEmpty())
        return {};
    const QString path = QDir(credentials).filePath(u"password"_s);
    return QFileInfo::exists(path) ? path : QString();
}

Result<QString, Problem> read(const QString &path, bool fromServiceCredentials)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Problem(
            u"No se pudo leer el archivo de contraseña %1: %2"_s.arg(path, file.errorString()));
    if (!fromServiceCredentials) {
        if (const QString problem = accessProblem(file); !problem.isEmpty())
            return Problem(problem);
    }
    // A password of more than a line is not one: only the first counts.
    QByteArray line = file.readLine(4096);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty())
        return Problem(u"El archivo de contraseña %1 está vacío"_s.arg(path));
    return QString::fromUtf8(line);
}

} // namespace quelmora::PasswordFile
