#include "cups_test_queues.h"

#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryFile>

using namespace Qt::StringLiterals;

namespace CupsTestQueues {

bool available(QString *whyNot)
{
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (environment.contains(u"QUELMORA_CUPS_OUTPUT"_s) && environment.contains(u"CUPS_SERVER"_s))
        return true;
    *whyNot = u"run this test under tools/with-cups (CTest does so)"_s;
    return false;
}

QString flakyFlag()
{
    return QDir(qEnvironmentVariable("QUELMORA_CUPS_OUTPUT")).filePath(u"../flaky/fail-next"_s);
}

QDir outputOf(const QString &queue)
{
    return QDir(qEnvironmentVariable("QUELMORA_CUPS_OUTPUT") + u'/' + queue);
}

QStringList printedFiles(const QString &queue)
{
    const QDir folder = outputOf(queue);
    QStringList files;
    for (const QString &name : folder.entryList({u"job-*.pdf"_s}, QDir::Files, QDir::Name))
        files.append(folder.filePath(name));
    return files;
}

void clearOutput()
{
    for (const QString &queue : {a4, letter, paused, rejecting, ticket80}) {
        for (const QString &file : printedFiles(queue))
            QFile::remove(file);
    }
}

int runTool(const QString &program, const QStringList &arguments, QString *errorText)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000))
        return -1;
    if (errorText)
        *errorText = QString::fromUtf8(process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QByteArray makePdf(int pageCount, const QString &marker)
{
    QTemporaryFile file;
    if (!file.open())
        return {};
    {
        QPdfWriter writer(file.fileName());
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(72);
        QPainter painter(&writer);
        painter.setFont(QFont(u"Helvetica"_s, 20));
        for (int page = 1; page <= pageCount; ++page) {
            if (page > 1)
                writer.newPage();
            painter.drawText(QPointF(72, 100), u"%1 page %2"_s.arg(marker).arg(page));
        }
    }
    file.seek(0);
    return file.readAll();
}

int pageCountOf(const QString &pdfPath)
{
    QProcess process;
    process.start(u"pdfinfo"_s, {pdfPath});
    process.waitForFinished(30000);
    const QString info = QString::fromUtf8(process.readAllStandardOutput());
    const auto match =
        QRegularExpression(u"^Pages:\\s+(\\d+)"_s, QRegularExpression::MultilineOption).match(info);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

QString textOf(const QString &pdfPath)
{
    QProcess process;
    process.start(u"pdftotext"_s, {pdfPath, u"-"_s});
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace CupsTestQueues
