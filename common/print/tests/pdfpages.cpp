#include "pdfpages.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>

namespace lumora::test {

QList<QImage> renderPdfPages(const QString &pdfPath, int dpi)
{
    QList<QImage> pages;
    QTemporaryDir dir;
    QProcess process;
    process.start(QStringLiteral("pdftoppm"),
                  {QStringLiteral("-r"), QString::number(dpi), pdfPath, dir.filePath("page")});
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return pages;
    const QStringList files = QDir(dir.path()).entryList({"page*.ppm"}, QDir::Files, QDir::Name);
    for (const QString &file : files)
        pages << QImage(dir.filePath(file)).convertToFormat(QImage::Format_RGB32);
    return pages;
}

QRect colourBox(const QImage &page, QColor colour, int tolerance)
{
    int left = page.width(), top = page.height(), right = -1, bottom = -1;
    for (int y = 0; y < page.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(page.constScanLine(y));
        for (int x = 0; x < page.width(); ++x) {
            const QRgb p = row[x];
            if (std::abs(qRed(p) - colour.red()) <= tolerance &&
                std::abs(qGreen(p) - colour.green()) <= tolerance &&
                std::abs(qBlue(p) - colour.blue()) <= tolerance) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

QRect darkBox(const QImage &page, const QRect &area, int threshold)
{
    const QRect a = area.intersected(page.rect());
    int left = a.right() + 1, top = a.bottom() + 1, right = -1, bottom = -1;
    for (int y = a.top(); y <= a.bottom(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(page.constScanLine(y));
        for (int x = a.left(); x <= a.right(); ++x) {
            if (std::max({qRed(row[x]), qGreen(row[x]), qBlue(row[x])}) < threshold) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

QColor testColour(int n)
{
    // Bright, saturated hues: far from black text and from each other.
    static const QColor colours[] = {
        QColor(230, 40, 40),  QColor(40, 200, 60),   QColor(40, 90, 230),
        QColor(240, 200, 30), QColor(200, 60, 220),  QColor(30, 210, 210),
        QColor(250, 140, 30), QColor(140, 230, 140), QColor(150, 150, 250),
    };
    return colours[n % int(std::size(colours))];
}

} // namespace lumora::test
