#include "print/printpages.h"

#include "database/database.h"
#include "store/albumpicset.h"
#include "store/albumset.h"
#include "store/dbreport.h"
#include "store/picdata.h"
#include "store/picinfoset.h"
#include "store/vtpicset.h"

#include <QFontMetrics>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>

namespace lumora {

PageLayout pageLayoutOf(int number)
{
    return number >= 0 && number < kPageLayoutCount ? PageLayout(number) : PageLayout::Medium;
}

bool pageLayoutFromWord(const QString &word, PageLayout *layout)
{
    static const char *const words[kPageLayoutCount] = {"small", "medium", "large", "full"};
    for (int i = 0; i < kPageLayoutCount; ++i) {
        if (word.compare(QLatin1String(words[i]), Qt::CaseInsensitive) == 0) {
            *layout = PageLayout(i);
            return true;
        }
    }
    return false;
}

PageLayout offeredLayout(PageLayout remembered, bool wholeAlbum)
{
    if (wholeAlbum)
        return remembered;
    return remembered == PageLayout::FullPage ? PageLayout::FullPage : PageLayout::Large;
}

PageLayout rememberedLayout(PageLayout remembered, PageLayout chosen, bool wholeAlbum)
{
    if (wholeAlbum || remembered == PageLayout::Large || remembered == PageLayout::FullPage ||
        chosen == PageLayout::FullPage)
        return chosen;
    return remembered;
}

PageGrid pageGrid(PageLayout layout, const QSize &contentArea, int dpiX, int dpiY)
{
    PageGrid grid;
    switch (layout) {
    case PageLayout::Small:
        // floor(inches × 0.5) and floor(inches × 5/12), in whole device pixels.
        grid.columns = dpiX > 0 ? contentArea.width() / (2 * dpiX) : 1;
        grid.rows = dpiY > 0 ? int(qint64(contentArea.height()) * 5 / (qint64(12) * dpiY)) : 1;
        break;
    case PageLayout::Medium:
        grid.columns = 2;
        grid.rows = 2;
        break;
    case PageLayout::Large:
    case PageLayout::FullPage:
        break;
    }
    grid.columns = std::max(grid.columns, 1);
    grid.rows = std::max(grid.rows, 1);
    return grid;
}

int pageCount(int pictures, const PageGrid &grid)
{
    const int p = std::max(grid.perPage(), 1);
    return std::max((pictures + p - 1) / p, 1);
}

QRect pageCell(const QRect &content, const PageGrid &grid, int slot)
{
    const int row = slot / grid.columns;
    const int column = slot % grid.columns;
    auto at = [](int origin, int extent, int i, int n) {
        return origin + int((qint64(extent) * i + n / 2) / n);
    };
    const int left = at(content.left(), content.width(), column, grid.columns);
    const int right = at(content.left(), content.width(), column + 1, grid.columns);
    const int top = at(content.top(), content.height(), row, grid.rows);
    const int bottom = at(content.top(), content.height(), row + 1, grid.rows);
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

int captionLineCount(int cellHeight, int lineHeight)
{
    return cellHeight >= 20 * lineHeight ? 5 : 2;
}

QImage printImageOf(CPicData &picture, bool forScreen, const QSize &box)
{
    if (!picture.hasData())
        return QImage();
    if (picture.isCompressed() && !picture.decompress(box))
        return QImage();
    if (!picture.makeBitmap())
        return QImage();
    if (forScreen && !picture.prepareForDisplay(nullptr, nullptr, false))
        return QImage();
    return picture.bitmap().image();
}

// ---------------------------------------------------------------------------------------------
// DatabasePrintSource

struct DatabasePrintSource::Sets
{
    explicit Sets(Database *db) : records(db), images(db) {}
    CPicInfoSet records;
    CVTPicSet images;
};

DatabasePrintSource::DatabasePrintSource(Database &db, const QString &albumId)
    : m_db(db), m_sets(std::make_unique<Sets>(&db))
{
    CAlbumSet albums(&db);
    if (!albums.findById(albumId) || albums.isEOF() || albums.albumId() != albumId)
        return;
    m_albumName = albums.albumName();
    CAlbumPicSet links(&db);
    if (!links.openAlbum(albumId))
        return;
    m_ok = runReported([&] {
        for (; !links.isEOF(); links.moveNext())
            m_picIds << links.picId();
        return true;
    });
}

DatabasePrintSource::~DatabasePrintSource() = default;

PrintedPicture DatabasePrintSource::picture(int index)
{
    PrintedPicture printed;
    PictureRecord record;
    if (index >= 0 && index < count() && m_sets->records.get(m_picIds[index], record)) {
        printed.name = record.name;
        printed.dateCreated = record.dateCreated;
        printed.source = record.source;
        printed.notes = record.description;
    }
    return printed;
}

QImage DatabasePrintSource::image(int index, bool forScreen, const QSize &box)
{
    if (index < 0 || index >= count())
        return QImage();
    CPicData data;
    if (!m_sets->images.read(m_picIds[index], CVTPicSet::ImagePicture, data))
        return QImage();
    return printImageOf(data, forScreen, box);
}

// ---------------------------------------------------------------------------------------------
// PagePrinter

PagePrinter::PagePrinter(PrintSource &source, Job job) : m_source(source), m_job(std::move(job)) {}

namespace {

// The print font: 10 points "Times New Roman", normal weight, at the device's resolution.
QFont printFont(int dpiY)
{
    QFont font(QStringLiteral("Times New Roman"));
    font.setStyleHint(QFont::Serif);
    font.setWeight(QFont::Normal);
    font.setPixelSize(std::max(dpiY * 10 / 72, 1));
    return font;
}

} // namespace

void PagePrinter::begin(QPaintDevice *device)
{
    m_dpiX = std::max(device->logicalDpiX(), 1);
    m_dpiY = std::max(device->logicalDpiY(), 1);
    m_font = printFont(m_dpiY);
    m_lineHeight = std::max(QFontMetrics(m_font, device).height(), 1);
    m_printable = QRect(0, 0, device->width(), device->height());
    m_content = m_printable;
    if (m_job.layout != PageLayout::FullPage)
        m_content.setTop(m_content.top() + m_lineHeight);
    m_grid =
        m_job.wholeAlbum ? pageGrid(m_job.layout, m_content.size(), m_dpiX, m_dpiY) : PageGrid{};
}

int PagePrinter::pageCount() const
{
    return m_job.wholeAlbum ? lumora::pageCount(m_source.count(), m_grid) : 1;
}

void PagePrinter::printPage(QPainter &painter, int page)
{
    painter.save();
    painter.setFont(m_font);
    painter.setPen(Qt::black);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_job.layout != PageLayout::FullPage)
        drawHeader(painter, page);
    if (!m_job.wholeAlbum) {
        drawCell(painter, m_job.pictureIndex, m_content);
    } else {
        const int p = m_grid.perPage();
        const int first = (page - 1) * p;
        for (int slot = 0; slot < p && first + slot < m_source.count(); ++slot)
            drawCell(painter, first + slot, pageCell(m_content, m_grid, slot));
    }
    painter.restore();
}

void PagePrinter::drawHeader(QPainter &painter, int page)
{
    const QRect line(m_printable.left(), m_printable.top(), m_printable.width(), m_lineHeight);
    const int flags = Qt::AlignTop | Qt::TextSingleLine;
    painter.drawText(line, flags | Qt::AlignRight, m_job.pageLabel.arg(page));
    painter.drawText(line, flags | Qt::AlignLeft, m_job.albumName);
}

void PagePrinter::drawCell(QPainter &painter, int index, const QRect &cell)
{
    if (index < 0 || index >= m_source.count())
        return;
    QRect pictureArea = cell;
    if (m_job.layout != PageLayout::FullPage) {
        const int insetX = m_dpiX / 10;
        const int insetY = m_dpiY / 10;
        const QRect inner = cell.adjusted(insetX, insetY, -insetX, -insetY);
        const int L = m_lineHeight;
        const int k = captionLineCount(inner.height(), L);
        const int bottom = inner.bottom() + 1;
        const PrintedPicture info = m_source.picture(index);
        painter.save();
        painter.setClipRect(inner);
        const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
        painter.drawText(QRect(inner.left(), bottom - k * L, inner.width(), L), flags, info.name);
        QString dated = info.dateCreated.isValid()
                            ? QLocale::system().toString(info.dateCreated, QLocale::ShortFormat)
                            : QString();
        painter.drawText(QRect(inner.left(), bottom - (k - 1) * L, inner.width(), L), flags,
                         dated + QStringLiteral("  ") + info.source);
        if (k == 5 && !info.notes.isEmpty()) {
            const QRect notes(inner.left(), bottom - 3 * L, inner.width(), 3 * L);
            painter.setClipRect(notes.intersected(inner));
            painter.drawText(notes, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, info.notes);
        }
        painter.restore();
        pictureArea = QRect(inner.left(), inner.top(), inner.width(), inner.height() - k * L);
    }
    if (pictureArea.width() <= 0 || pictureArea.height() <= 0)
        return;
    const QImage image = m_source.image(index, m_job.forScreen, pictureArea.size());
    if (image.isNull())
        return;
    const QSize fitted = fitSize(pictureArea.size(), image.size());
    const QRect target(pictureArea.left() + (pictureArea.width() - fitted.width()) / 2,
                       pictureArea.top() + (pictureArea.height() - fitted.height()) / 2,
                       fitted.width(), fitted.height());
    painter.drawImage(target, image);
}

bool PagePrinter::print(QPagedPaintDevice *device, int fromPage, int toPage)
{
    QPainter painter;
    if (!painter.begin(device))
        return false;
    begin(device);
    const int last = toPage > 0 ? std::min(toPage, pageCount()) : pageCount();
    for (int page = std::max(fromPage, 1); page <= last; ++page) {
        if (page > std::max(fromPage, 1) && !device->newPage()) {
            painter.end();
            return false;
        }
        printPage(painter, page);
    }
    return painter.end();
}

// ---------------------------------------------------------------------------------------------
// PictureSheet

PictureSheet::PictureSheet(QImage image, QString name, PageLayout layout)
    : m_image(std::move(image)), m_name(std::move(name)), m_layout(layout)
{}

void PictureSheet::begin(QPaintDevice *device)
{
    const int dpiX = std::max(device->logicalDpiX(), 1);
    const int dpiY = std::max(device->logicalDpiY(), 1);
    m_font = printFont(dpiY);
    m_lineHeight = std::max(QFontMetrics(m_font, device).height(), 1);
    const QRect page(0, 0, device->width(), device->height());
    if (m_layout == PageLayout::FullPage) {
        m_caption = QRect();
        m_area = page;
        return;
    }
    m_caption = QRect(page.left(), page.top(), page.width(), m_lineHeight);
    m_area = page.adjusted(dpiX / 10, m_lineHeight + dpiY / 10, -dpiX / 10, -dpiY / 10);
}

QRect PictureSheet::pictureRect() const
{
    if (m_image.isNull() || m_area.width() <= 0 || m_area.height() <= 0)
        return QRect();
    const QSize fitted = fitSize(m_area.size(), m_image.size());
    return QRect(m_area.left() + (m_area.width() - fitted.width()) / 2,
                 m_area.top() + (m_area.height() - fitted.height()) / 2, fitted.width(),
                 fitted.height());
}

void PictureSheet::paint(QPainter &painter)
{
    painter.save();
    painter.setFont(m_font);
    painter.setPen(Qt::black);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_caption.isNull())
        painter.drawText(m_caption, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_name);
    const QRect target = pictureRect();
    if (!target.isNull())
        painter.drawImage(target, m_image);
    painter.restore();
}

bool PictureSheet::print(QPagedPaintDevice *device)
{
    QPainter painter;
    if (!painter.begin(device))
        return false;
    begin(device);
    paint(painter);
    return painter.end();
}

} // namespace lumora
