#pragma once

#include "journal/print_record.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

class QTimer;

namespace quelmora {

// The print journal as the history page lists it: newest record first, one row per record,
// optionally only the records that went wrong or are stuck. Rows are read lazily, so a journal
// of many thousand records costs a view only the rows it shows. A record written later moves,
// enters or leaves its row alone; the list is reset only when it is loaded or filtered anew.
class HistoryListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the history page")

public:
    enum Role {
        DateTimeRole = Qt::UserRole + 1,
        DisplayNameRole,
        OrderRole,
        PrinterRole,
        StatusRole,
        ProblemRole,
        RecordIdRole,
    };

    // A record still waiting for its download or its first hand-over after this long counts
    // as a problem.
    static constexpr std::chrono::milliseconds defaultStaleAfter{60000};

    explicit HistoryListModel(QObject *parent = nullptr);

    void setStaleAfter(std::chrono::milliseconds staleAfter);

    // Adds records read from the journal; of a record the model already has, the one written
    // last stays.
    void addRecords(const QList<PrintRecord> &records);
    // A record as it was just written: updated in place, added at the top, or moved in or out
    // of the filtered list.
    void updateRecord(const PrintRecord &record);

    // The names shown for display ids and printer urls; what is not named shows as it is.
    void setDisplayNames(QHash<qint64, QString> names);
    void setPrinterNames(QHash<QString, QString> names);

    [[nodiscard]] bool onlyProblems() const { return m_onlyProblems; }
    void setOnlyProblems(bool onlyProblems);
    // Takes into the filtered list the records that have waited too long since the last look.
    void recheckStale();

    [[nodiscard]] std::optional<PrintRecord> record(qint64 recordId) const;
    // Every record the model holds, shown or not.
    [[nodiscard]] qsizetype recordCount() const { return m_records.size(); }

    // "Impreso", "En cola", "Pendiente", "Reintentando", "Fallido", "Cancelado", or "Manual" for
    // a ticket printed by an operator's press.
    [[nodiscard]] static QString statusText(const PrintRecord &record);
    [[nodiscard]] bool isProblem(const PrintRecord &record, const QDateTime &now) const;
    // Whether a record in this state counts as a problem once it has not moved for a while.
    [[nodiscard]] static bool mayGoStale(PrintRecord::State state);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

private:
    [[nodiscard]] bool passes(const PrintRecord &record, const QDateTime &now) const;
    // The view's row of the shown record at position, or -1.
    [[nodiscard]] int rowOf(qsizetype position) const;
    void show(qsizetype position);
    void hide(qsizetype position);
    // Sorts, indexes and filters every record anew, as one reset.
    void rebuild();
    [[nodiscard]] QString printerText(const QString &printerUrl) const;

    // Oldest first, by id; the view's row 0 is the last one.
    QList<PrintRecord> m_records;
    QHash<qint64, qsizetype> m_positions;
    // Positions in m_records of the shown records, ascending.
    QList<qsizetype> m_shown;
    QHash<qint64, QString> m_displayNames;
    QHash<QString, QString> m_printerNames;
    bool m_onlyProblems = false;
    std::chrono::milliseconds m_staleAfter = defaultStaleAfter;
    QTimer *m_staleCheck = nullptr;
};

} // namespace quelmora
