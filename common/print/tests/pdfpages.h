#pragma once

// Printed pages as pictures, for tests: a PDF file is turned into one image per page by
// pdftoppm (poppler-utils), and the coloured boxes of test pictures are found on them.

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

namespace lumora::test {

// The pages of the PDF file rendered at dpi dots per inch; empty when pdftoppm fails.
QList<QImage> renderPdfPages(const QString &pdfPath, int dpi);
// The bounding box of the pixels close to the colour (each channel within tolerance); null when
// there are none.
QRect colourBox(const QImage &page, QColor colour, int tolerance = 40);
// The bounding box of dark pixels (text: every channel below the threshold) inside the area; null
// when there are none.
QRect darkBox(const QImage &page, const QRect &area, int threshold = 110);
// A colour for test picture n that the others and black text are told apart from.
QColor testColour(int n);

} // namespace lumora::test
