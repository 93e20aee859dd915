#pragma once

#include "printing/printer_entry.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQmlIntegration>

namespace quelmora {

class PreferencesStore;
class PrintingService;

// The dialog "Impresoras de red": the network receipt printers added so far, each with its
// name, address, paper and current status, and the form that adds one. The list is kept in the
// preferences under NetworkPrinters::key, in the order the printers were added; the printer
// selectors list them after the system's printers.
class NetworkPrintersState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the home page")
    // One map a printer: "name", "address", "paper", "status", "url".
    Q_PROPERTY(QVariantList printers READ printers NOTIFY printersChanged)
    Q_PROPERTY(QStringList paperChoices READ paperChoices CONSTANT)
    Q_PROPERTY(QString nameError READ nameError NOTIFY errorsChanged)
    Q_PROPERTY(QString addressError READ addressError NOTIFY errorsChanged)

public:
    NetworkPrintersState(PreferencesStore &preferences, PrintingService &printing,
                         QObject *parent = nullptr);

    [[nodiscard]] QVariantList printers() const;
    [[nodiscard]] static QStringList paperChoices();
    [[nodiscard]] QString nameError() const { return m_nameError; }
    [[nodiscard]] QString addressError() const { return m_addressError; }
    // The list has been read from the preferences.
    [[nodiscard]] bool isLoaded() const { return m_loaded; }

    // Reads the list again and asks every printer its status.
    Q_INVOKABLE void refresh();
    // Adds the printer when its name and address can be used; yields whether it did. paper is
    // an index into paperChoices.
    Q_INVOKABLE bool add(const QString &name, const QString &address, int paper);
    Q_INVOKABLE void remove(int index);

    [[nodiscard]] static QString readyText();
    [[nodiscard]] static QString nameMissingText();
    [[nodiscard]] static QString nameTakenText();
    [[nodiscard]] static QString addressUnusableText();
    [[nodiscard]] static QString addressTakenText();

Q_SIGNALS:
    void printersChanged();
    void errorsChanged();
    // The list as stored has changed (and was written).
    void stored();

private:
    QCoro::Task<> _load();
    QCoro::Task<> _askStatus(QString url);
    QCoro::Task<> _store();

    PreferencesStore &m_preferences;
    PrintingService &m_printing;
    QList<PrinterEntry> m_entries;
    QHash<QString, QString> m_statuses;
    QString m_nameError;
    QString m_addressError;
    bool m_loaded = false;
};

} // namespace quelmora
