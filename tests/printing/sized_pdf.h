#pragma once

#include <QByteArray>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

// One-page PDF documents of an exact size, and what the poppler tools read off a printed one:
// the printing tests measure what came out as a person would, by its page and the drawn size of
// a word.
namespace SizedPdf {

// Points in a millimetre.
constexpr double pointsPerMillimetre = 72.0 / 25.4;

// A document of pageCount pages of pageSize points (rotated by rotation degrees when shown),
// each with word in 10-point Helvetica 10 points from the left edge and 30 from the top.
QByteArray make(QSizeF pageSize, const QString &word, int pageCount = 1, int rotation = 0);

// A document of pageCount pages of pageSize points whose every page is drawn by content, a PDF
// content stream with the standard Helvetica as /F1 (points from the bottom left corner).
QByteArray drawn(QSizeF pageSize, const QByteArray &content, int pageCount = 1, int rotation = 0);

// A ticket as the admin site sends one: a page of 80 x 100 mm with word on it.
QByteArray ticket(const QString &word);

// The size of each page of a PDF file (pdfinfo) and the box of each time word is drawn
// (pdftotext -bbox), in points.
QList<QSizeF> pageSizesOf(const QString &pdfPath);
QList<QRectF> wordBoxesOf(const QString &pdfPath, const QString &word);

} // namespace SizedPdf
