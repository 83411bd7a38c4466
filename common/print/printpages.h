#pragma once

// The printed pages of an album, without widgets: the four page layouts and their grids, the
// header line, the captions and the fitted pictures. The album window prints through them onto
// a QPrinter (and its preview), lumora-db onto a QPdfWriter; both draw the same pages.
//
// Painting needs a QGuiApplication (fonts). Everything runs on the thread that paints.

#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

class QPagedPaintDevice;
class QPaintDevice;
class QPainter;

namespace lumora {

class CPicData;
class Database;

// The page layouts, numbered as the print dialog's buttons are.
enum class PageLayout : int
{
    Small = 0,  // as many as the page holds: columns = width × 0.5, rows = height × 5/12 (inches)
    Medium = 1, // 2 × 2
    Large = 2,  // 1 × 1
    FullPage = 3, // 1 × 1, neither header nor captions
};
constexpr int kPageLayoutCount = 4;
// Out-of-range numbers give Medium, the layout a view starts with.
PageLayout pageLayoutOf(int number);
// "small", "medium", "large", "full" (any case); false for other words.
bool pageLayoutFromWord(const QString &word, PageLayout *layout);

// Which layout the print dialog offers, and which the view remembers afterwards. A single
// picture is never printed small or medium: it is offered Large (Full Page when that is what is
// remembered), and a small or medium choice made for albums survives printing it large.
PageLayout offeredLayout(PageLayout remembered, bool wholeAlbum);
PageLayout rememberedLayout(PageLayout remembered, PageLayout chosen, bool wholeAlbum);

struct PageGrid
{
    int columns = 1;
    int rows = 1;
    int perPage() const { return columns * rows; }
};

// The grid of a layout for the area under the header (device pixels) at the device's
// resolution (pixels per inch in each direction); at least 1 × 1.
PageGrid pageGrid(PageLayout layout, const QSize &contentArea, int dpiX, int dpiY);
// Pages for a number of pictures: (pictures + p − 1) / p, at least one.
int pageCount(int pictures, const PageGrid &grid);
// The cell of a slot (row by row) of the content area.
QRect pageCell(const QRect &content, const PageGrid &grid, int slot);
// Caption lines of a cell (after the tenth of an inch inset): 5 when it is at least 20 lines
// high, else 2.
int captionLineCount(int cellHeight, int lineHeight);

// One picture as the pages show it.
struct PrintedPicture
{
    QString name;
    QDateTime dateCreated; // invalid: no date
    QString source;
    QString notes;
};

// Where the pages take their pictures from, in album order.
class PrintSource
{
public:
    virtual ~PrintSource() = default;
    virtual int count() const = 0;
    virtual PrintedPicture picture(int index) = 0;
    // Stored image 0 of the picture, decoded; forScreen: made ready for the screen (preview).
    // box: the size it is drawn at, in device pixels (decoding may be reduced to it). A null
    // image leaves its place empty.
    virtual QImage image(int index, bool forScreen, const QSize &box) = 0;
};

// The picture data decoded for printing: a compressed kind is decompressed (at least the box's
// size when the coder can reduce), a preview's is made ready for the screen. Null when it
// cannot be read.
QImage printImageOf(CPicData &picture, bool forScreen, const QSize &box);

// The pictures of one album of a database: records and stored images read as the pages ask.
class DatabasePrintSource : public PrintSource
{
public:
    // Lists the album's pictures; ok() tells whether the album could be read.
    DatabasePrintSource(Database &db, const QString &albumId);
    ~DatabasePrintSource() override;
    bool ok() const { return m_ok; }
    const QString &albumName() const { return m_albumName; }

    int count() const override { return int(m_picIds.size()); }
    PrintedPicture picture(int index) override;
    QImage image(int index, bool forScreen, const QSize &box) override;

private:
    struct Sets;
    Database &m_db;
    QStringList m_picIds;
    QString m_albumName;
    bool m_ok = false;
    std::unique_ptr<Sets> m_sets;
};

// One print job: the album (every page) or one picture (one page), in a layout.
class PagePrinter
{
public:
    struct Job
    {
        PageLayout layout = PageLayout::Medium;
        QString albumName;
        QString pageLabel = QStringLiteral("Page %1"); // %1: the page number
        bool wholeAlbum = true;
        int pictureIndex = -1;  // the one picture when not the whole album
        bool forScreen = false; // a preview: pictures are made ready for the screen
    };

    PagePrinter(PrintSource &source, Job job);

    // Measures the device: the print font (10 points "Times New Roman", normal weight, at the
    // device's vertical resolution), its line height L, the content area and the grid.
    void begin(QPaintDevice *device);
    int lineHeight() const { return m_lineHeight; }
    const QFont &font() const { return m_font; }
    const PageGrid &grid() const { return m_grid; }
    QRect contentArea() const { return m_content; }
    // Pages of the job (1 for one picture).
    int pageCount() const;
    // Draws page n (from 1) with the painter on the device given to begin().
    void printPage(QPainter &painter, int page);

    // The whole job on a paged device: begin(), the pages from..to (0: to the last) with a new
    // page between them. False when the painter could not begin on the device or a new page
    // could not be started (the device's error).
    bool print(QPagedPaintDevice *device, int fromPage = 1, int toPage = 0);

private:
    void drawHeader(QPainter &painter, int page);
    void drawCell(QPainter &painter, int index, const QRect &cell);

    PrintSource &m_source;
    Job m_job;
    QFont m_font;
    int m_lineHeight = 1;
    int m_dpiX = 72;
    int m_dpiY = 72;
    QRect m_printable;
    QRect m_content;
    PageGrid m_grid;
};

// One picture alone on one page, as the picture editor prints it: for the caption layouts its
// name on the first line of the page and the picture below, inset by a tenth of an inch on each
// side; Full Page gives the picture the whole page. The picture keeps its proportions, as large
// as the area allows, centred. The three caption layouts differ in nothing else.
class PictureSheet
{
public:
    PictureSheet(QImage image, QString name, PageLayout layout);

    // Measures the device as PagePrinter::begin() does (the same print font and line height).
    void begin(QPaintDevice *device);
    int lineHeight() const { return m_lineHeight; }
    // Where the name and the picture go, and where the picture is drawn (device pixels).
    QRect captionArea() const { return m_caption; }
    QRect pictureArea() const { return m_area; }
    QRect pictureRect() const;
    // Draws the page with the painter on the device given to begin().
    void paint(QPainter &painter);
    // The page on a paged device; false when the painter could not begin on it.
    bool print(QPagedPaintDevice *device);

private:
    QImage m_image;
    QString m_name;
    PageLayout m_layout;
    QFont m_font;
    int m_lineHeight = 1;
    QRect m_caption;
    QRect m_area;
};

} // namespace lumora
