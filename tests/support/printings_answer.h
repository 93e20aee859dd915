#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One printing as the backend lists it for a display.
struct PrintingsAnswerRow
{
    qint64 id = 0;
    QString status;
    QString date = QStringLiteral("15/12/2026 10:00");
    // "#<id>" when empty.
    QString order = {};
    QString amount = QStringLiteral("12,50");
    QString customer = QStringLiteral("x");
};

// The backend's answer to a display's printings request:
// {"data":[[date, order, amount, customer, status, id], ...]}.
[[nodiscard]] QByteArray printingsAnswer(const QList<PrintingsAnswerRow> &rows);
// The answer listing one printing, ordered as "#<id>".
[[nodiscard]] QByteArray printingsAnswer(qint64 id, const QString &status);
