// A receipt printer for the demo: listens on 127.0.0.1 as a network ESC/POS printer, decodes
// what it receives with the tests' decoder, and writes every ticket it cuts as a PNG file into a
// folder, so that a person can look at what came out. With --add-to-program it also puts itself
// in the program's list of network printers when that list holds no other printer.

#include "escpos_decoder.h"
#include "fake_escpos_printer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace {

const QString demoName = u"Impresora de red de la demo"_s;

// The program's preferences (its SettingsPreferencesStore): strings under "strings/".
void addToProgram(const QString &url, QTextStream &out)
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, u"Quelmora"_s,
                       u"quelmora-print-server"_s);
    const QString key = u"strings/network_printers"_s;
    const QJsonArray listed =
        QJsonDocument::fromJson(settings.value(key).toString().toUtf8()).array();
    for (const QJsonValue &entry : listed) {
        if (entry.toObject().value(u"name"_s).toString() != demoName) {
            out << "the program already has network printers; add " << url
                << " in \"Impresoras de red\" to use this one\n";
            return;
        }
    }
    // Empty, or only this printer from an earlier run on another port.
    const QJsonArray list{QJsonObject{{u"name"_s, demoName}, {u"url"_s, url}}};
    settings.setValue(key, QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
    settings.sync();
    out << "added to the program's network printers as \"" << demoName << "\"\n";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(u"A network receipt printer for the demo."_s);
    parser.addHelpOption();
    const QCommandLineOption portOption(u"port"_s, u"The port to listen on (0: any free one)."_s,
                                        u"port"_s, u"0"_s);
    const QCommandLineOption folderOption(u"folder"_s, u"Where the tickets' pictures go."_s,
                                          u"folder"_s);
    const QCommandLineOption addOption(u"add-to-program"_s,
                                       u"Put this printer in the program's list when it has no "
                                       "other printer."_s);
    parser.addOptions({portOption, folderOption, addOption});
    parser.process(app);

    QTextStream out(stdout);
    const QString folder = parser.value(folderOption).isEmpty()
                               ? QDir::current().filePath(u"receipts"_s)
                               : parser.value(folderOption);
    if (!QDir().mkpath(folder)) {
        QTextStream(stderr) << "the folder " << folder << " cannot be made\n";
        return 1;
    }
    FakeEscPosPrinter printer;
    if (!printer.listen(quint16(parser.value(portOption).toUInt()))) {
        QTextStream(stderr) << "cannot listen on port " << parser.value(portOption) << "\n";
        return 1;
    }
    int written = 0;
    QObject::connect(&printer, &FakeEscPosPrinter::cut, &printer, [&](int index) {
        const QString path =
            QDir(folder).filePath(u"ticket-%1.png"_s.arg(++written, 4, 10, QChar(u'0')));
        const bool saved = printer.cuts().at(index).image.save(path, "PNG");
        out << (saved ? "ticket written to " : "ticket could not be written to ") << path
            << Qt::endl;
    });
    out << "listening on " << printer.url() << "\n";
    out << "tickets go to " << folder << "\n";
    if (parser.isSet(addOption))
        addToProgram(printer.url(), out);
    out.flush();
    return app.exec();
}
