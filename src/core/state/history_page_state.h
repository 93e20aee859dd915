#pragma once

#include "state/history_list_model.h"
#include "state/screen_context.h"
#include "state/screen_state.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quelmora {

// The history page: every record of the print journal, newest first, with a switch that keeps
// only the problems and a button per row that prints the row's ticket again on the row's
// printer. The records are read on the journal's thread and the list follows every record the
// pipeline writes from the moment the page exists. Display and printer names are looked up
// once: the displays of the signed-in user's shops from the backend, the printers from the
// printing service.
class HistoryPageState : public ScreenState
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the home screen")
    Q_PROPERTY(HistoryListModel *records READ records CONSTANT)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(bool onlyProblems READ onlyProblems WRITE setOnlyProblems NOTIFY onlyProblemsChanged)

public:
    explicit HistoryPageState(ScreenContext context, QObject *parent = nullptr);

    [[nodiscard]] HistoryListModel *records() { return &m_records; }
    // Whether the journal's records have been read into the list.
    [[nodiscard]] bool loaded() const { return m_loaded; }
    [[nodiscard]] bool onlyProblems() const { return m_records.onlyProblems(); }
    void setOnlyProblems(bool onlyProblems);

    // The row's button "Imprimir de nuevo": a manual print of the record's printing on the
    // printer the record went to (the display's printer when it had none), from the ticket the
    // journal still keeps for it or else downloaded again.
    Q_INVOKABLE void reprint(qint64 recordId);

Q_SIGNALS:
    void loadedChanged();
    void onlyProblemsChanged();

private:
    QCoro::Task<> _loadRecords();
    QCoro::Task<> _loadPrinterNames();
    QCoro::Task<> _loadDisplayNames();

    ScreenContext m_context;
    HistoryListModel m_records;
    bool m_loaded = false;
};

} // namespace quelmora
