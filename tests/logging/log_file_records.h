#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The records of a log file as the program writes them, for tests that look for one record among
// others: each record is its lines from the top border to the bottom border, colour sequences
// included. Lines outside any record, and a record cut short, are kept apart as strays, so that a
// test can tell that no two records were mixed up.
class LogFileRecords
{
public:
    explicit LogFileRecords(const QString &path);

    [[nodiscard]] const QList<QStringList> &records() const { return m_records; }
    [[nodiscard]] const QStringList &strays() const { return m_strays; }
    // The records with a message line (colours removed) equal to `messageLine`.
    [[nodiscard]] QList<QStringList> withMessageLine(const QString &messageLine) const;
    // Every line, colours removed, for failure messages.
    [[nodiscard]] QString plainText() const;

    // The line without colour sequences.
    [[nodiscard]] static QString plain(const QString &line);
    // The record's lines as the level's colour wraps them ("\x1B[38;5;208m...\x1B[0m").
    [[nodiscard]] static QStringList coloured(const QStringList &lines, int colour);
    // A whole record as the logger writes it: borders around the call-stack line (none for an
    // empty call site) and the message lines, before colouring.
    [[nodiscard]] static QStringList record(const QString &callSite,
                                            const QStringList &messageLines);

private:
    QList<QStringList> m_records;
    QStringList m_strays;
    QString m_text;
};
