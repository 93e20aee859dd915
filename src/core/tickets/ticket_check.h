#pragma once

#include "common/problem.h"
#include "common/result.h"

#include <QByteArray>
#include <QSizeF>

namespace quelmora {

// A ticket's bytes that the printing path can take: a PDF that Qt PDF opens, with the size of
// its first page (in points) by which it is placed on the paper.
struct CheckedTicket
{
    QByteArray pdf;
    QSizeF pageSize;
};

// Tells a PDF ticket from anything else an answer may carry with status 200 (a sign-in page
// after an expired session, a maintenance page), so that nothing but a PDF reaches a printer.
class TicketCheck
{
public:
    TicketCheck() = delete;

    // The bytes as a ticket: they begin with the PDF header (within the first 1024 bytes, as
    // PDF readers allow) and Qt PDF opens them with a first page of a size. Runs the PDF reader:
    // call it off the user-interface thread. Fails with what is wrong.
    [[nodiscard]] static Result<CheckedTicket, Problem> check(QByteArray bytes);

    // What the log says of bytes that are not a PDF: the content type, the size and the first
    // 80 characters as plain text on one line, e.g. `text/html, 1520 bytes: "<!DOCTYPE html>…"`.
    [[nodiscard]] static QString describe(const QByteArray &bytes, const QByteArray &contentType);
};

} // namespace quelmora
