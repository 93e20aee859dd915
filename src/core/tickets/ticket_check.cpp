#include "tickets/ticket_check.h"

#include "printing/pdf_page_size.h"

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

// How far into the bytes PDF readers look for the header.
constexpr qsizetype headerWindow = 1024;
constexpr qsizetype quotedCharacters = 80;

} // namespace

Result<CheckedTicket, Problem> TicketCheck::check(QByteArray bytes)
{
    if (bytes.isEmpty())
        return Problem(u"the answer is empty"_s);
    if (!bytes.first(std::min(bytes.size(), headerWindow)).contains("%PDF-"))
        return Problem(u"it has no PDF header"_s);
    const std::optional<QSizeF> pageSize = PdfPageSize::ofFirstPage(bytes);
    if (!pageSize)
        return Problem(u"the PDF reader cannot open it"_s);
    return CheckedTicket{std::move(bytes), *pageSize};
}

QString TicketCheck::describe(const QByteArray &bytes, const QByteArray &contentType)
{
    // Bytes from outside, shown as text: anything that is not a printable character becomes a
    // space, so that the excerpt stays on its line of the log.
    QString excerpt = QString::fromUtf8(bytes.first(std::min(bytes.size(), qsizetype(4 * 80))));
    excerpt.truncate(quotedCharacters);
    for (QChar &character : excerpt) {
        if (!character.isPrint())
            character = u' ';
    }
    const QString type = contentType.isEmpty() ? u"no content type"_s
                                               : QString::fromLatin1(contentType).simplified();
    return u"%1, %2 bytes: \"%3\""_s.arg(type, QString::number(bytes.size()), excerpt);
}

} // namespace quelmora
