#include "album/viewgeometry.h"

#include <algorithm>

namespace lumora {

namespace {

int rightEdge(const QRect &r)
{
    return r.left() + r.width();
}

int bottomEdge(const QRect &r)
{
    return r.top() + r.height();
}

} // namespace

ViewGeometry::ViewGeometry(int viewCode, int albumType, const QSize &clientSize, int lineHeight)
    : m_viewCode(viewCode), m_albumType(albumType), m_client(clientSize),
      m_lineHeight(lineHeight > 0 ? lineHeight : 14)
{}

QRect ViewGeometry::drawnArea() const
{
    if (isSmall())
        return QRect(QPoint(0, 0), m_client);
    return QRect(0, 0, kPageWidth, kPageHeight);
}

QRect ViewGeometry::headerRect() const
{
    if (isSmall())
        return QRect(0, 0, m_client.width(), kHeaderHeight);
    return rectFromEdges(0, 0, 640, 40);
}

QRect ViewGeometry::pageRect() const
{
    if (isSmall())
        return rectFromEdges(32, 40, m_client.width() - 32, m_client.height() - 16);
    return rectFromEdges(0, 40, 640, 464);
}

QSize ViewGeometry::cellSize() const
{
    switch (m_viewCode) {
    case ButtonSmallView:
        return QSize(kSmallCellWidth, kSmallCellHeight);
    case ButtonLargeView:
        return pageRect().size();
    default:
        return QSize(kMediumCellWidth, kMediumCellHeight);
    }
}

int ViewGeometry::columns() const
{
    switch (m_viewCode) {
    case ButtonSmallView:
        // A window narrower than one cell still shows one column (the page width may even be
        // negative there).
        return std::max(1, pageRect().width() / kSmallCellWidth);
    case ButtonLargeView:
        return 1;
    default:
        return 2;
    }
}

int ViewGeometry::rows() const
{
    switch (m_viewCode) {
    case ButtonSmallView:
        return std::max(1, pageRect().height() / kSmallCellHeight);
    case ButtonLargeView:
        return 1;
    default:
        return 2;
    }
}

bool ViewGeometry::columnMajor() const
{
    return m_viewCode == ButtonMediumView && m_albumType == LookPhotoCorners;
}

QRect ViewGeometry::cellRect(int slot) const
{
    const int cols = columns();
    const int rowCount = rows();
    int col = 0;
    int row = 0;
    if (columnMajor()) {
        col = slot / rowCount;
        row = slot % rowCount;
    } else {
        row = slot / cols;
        col = slot % cols;
    }
    const QSize cell = cellSize();
    const QRect page = pageRect();
    return QRect(page.left() + col * cell.width(), page.top() + row * cell.height(), cell.width(),
                 cell.height());
}

int ViewGeometry::slotAt(const QPoint &point) const
{
    for (int slot = 0; slot < perPage(); ++slot) {
        if (cellRect(slot).contains(point))
            return slot;
    }
    return -1;
}

QRect ViewGeometry::pictureRect(const QRect &cell) const
{
    const int l = cell.left();
    const int t = cell.top();
    const int r = rightEdge(cell);
    const int b = bottomEdge(cell);
    if (isSmall())
        return rectFromEdges(l + 5, t + 7, r - 5, b - (2 * (m_lineHeight + 1) + 5));

    const int margin = isLarge() ? 16 : 8;
    int left = l;
    int top = t;
    int right = r;
    int bottom = b - captionHeight();
    if (m_albumType == LookFilmStrip) {
        left += margin;
        right -= margin;
        top += kFilmTopHeight;
        bottom -= kFilmBottomHeight;
    } else {
        left += margin;
        top += margin;
        right -= margin;
        bottom -= margin;
    }
    int w = std::max(0, right - left);
    int h = std::max(0, bottom - top);
    // The largest 7 : 5 rectangle that fits, centred across the cell, top kept.
    if (7 * h <= 5 * w)
        w = 7 * h / 5;
    else
        h = 5 * w / 7;
    return QRect(l + (cell.width() - w) / 2, top, w, h);
}

QRect ViewGeometry::matRect(const QRect &picture) const
{
    const int grow = isSmall() ? 2 : 4;
    return picture.adjusted(-grow, -grow, grow, grow);
}

QRect ViewGeometry::cardRect(const QRect &cell) const
{
    if (isSmall())
        return cell.adjusted(2, 2, -2, -2);
    return rectFromEdges(cell.left() + 7, cell.top() + 2, rightEdge(cell) - 7, bottomEdge(cell));
}

int ViewGeometry::captionHeight() const
{
    switch (m_viewCode) {
    case ButtonSmallView:
        return 2 * (m_lineHeight + 1) + 5;
    case ButtonLargeView:
        return 4 * m_lineHeight + 2;
    default:
        return 3 * m_lineHeight + 2;
    }
}

QRect ViewGeometry::captionRect(const QRect &cell) const
{
    const int l = cell.left();
    const int r = rightEdge(cell);
    const int b = bottomEdge(cell);
    if (isSmall()) {
        // On pin boards the two lines end a pixel above the card's outline, so that the second
        // line's descenders stay on the card.
        const int bottom = m_albumType == LookPinBoard ? bottomEdge(cardRect(cell)) - 2 : b;
        return rectFromEdges(l + 3, bottom - 2 * m_lineHeight, r - 3, bottom);
    }
    int top = b - captionHeight();
    int bottom = b;
    if (m_albumType == LookPinBoard) {
        // Inside the card's outline.
        top -= 1;
        bottom -= 2;
    }
    const int buttonsLeft = r - kCellButtonWidth - 32;
    return rectFromEdges(l + 32, top, buttonsLeft - 32, bottom);
}

QRect ViewGeometry::cellButtonRect(const QRect &cell, int code) const
{
    if (isSmall() || (code != ButtonOpen && code != ButtonProperties))
        return QRect();
    const int x = rightEdge(cell) - kCellButtonWidth - 32;
    int y = bottomEdge(cell) - captionHeight();
    if (code == ButtonProperties)
        y += kCellButtonHeight;
    return QRect(x, y, kCellButtonWidth, kCellButtonHeight);
}

int ViewGeometry::cellButtonAt(const QRect &cell, const QPoint &point) const
{
    for (int code : {ButtonOpen, ButtonProperties}) {
        const QRect r = cellButtonRect(cell, code);
        if (r.isValid() && r.contains(point))
            return code;
    }
    return ButtonNone;
}

QSize ViewGeometry::headerButtonSize() const
{
    if (m_albumType == LookPhotoCorners)
        return QSize(kHeaderButtonWidth, kCornerButtonHeight);
    return QSize(kHeaderButtonWidth, kRoundButtonHeight);
}

QRect ViewGeometry::headerButtonRect(int code) const
{
    if (code < ButtonFirstPage || code > ButtonLargeView)
        return QRect();
    const QRect h = headerRect();
    const QSize size = headerButtonSize();
    const int w = size.width();
    const int right = rightEdge(h);
    int x = 0;
    int y = 0;
    if (m_albumType == LookPhotoCorners) {
        constexpr int otherSetWidth = 32; // the size buttons keep the round set's spacing
        if (code <= ButtonPreviousPage)
            x = h.left() + 23;
        else if (code <= ButtonLastPage)
            x = right - w - 25;
        else
            x = right - 29 + (otherSetWidth + 4) * (code - 9);
        y = h.top() + 12;
    } else {
        if (code == ButtonFirstPage)
            x = h.left() + 4;
        else if (code == ButtonPreviousPage)
            x = h.left() + 40;
        else if (code <= ButtonLastPage)
            x = right - 4 + 36 * (code - 4);
        else
            x = right - 4 + 36 * (code - 9);
        y = h.top() + 4;
    }
    return QRect(QPoint(x, y), size);
}

bool ViewGeometry::sharesButtonRect(int code) const
{
    return m_albumType == LookPhotoCorners && code >= ButtonFirstPage && code <= ButtonLastPage;
}

int ViewGeometry::headerButtonAt(const QPoint &point) const
{
    for (int code = ButtonFirstPage; code <= ButtonLargeView; ++code) {
        const QRect r = headerButtonRect(code);
        if (!r.contains(point))
            continue;
        if (sharesButtonRect(code)) {
            const int first = code & ~1;
            const int dx = point.x() - r.left();
            const int dy = point.y() - r.top();
            return dx < r.width() - dy ? first : first + 1;
        }
        return code;
    }
    return ButtonNone;
}

QRect ViewGeometry::statusTextBand(int textHeight) const
{
    const QRect h = headerRect();
    return rectFromEdges(h.left() + 2, h.top(), rightEdge(h), h.top() + textHeight + 4);
}

int ViewGeometry::cacheFlags() const
{
    switch (m_viewCode) {
    case ButtonSmallView:
        return kSmallCacheFlags;
    case ButtonLargeView:
        return kLargeCacheFlags;
    default:
        return kMediumCacheFlags;
    }
}

QSize ViewGeometry::targetSize() const
{
    return pictureRect(cellRect(0)).size();
}

QString headerStatusText(int count, int firstIndex, int perPage, const QString &none,
                         const QString &one, const QString &range)
{
    if (count <= 0)
        return none;
    const int a = firstIndex + 1;
    const int b = std::min(firstIndex + perPage, count);
    QString text = a == b ? one : range;
    // Each placeholder stands for its own number, whichever of them the text uses.
    text.replace(QStringLiteral("%1"), QString::number(a));
    text.replace(QStringLiteral("%2"), QString::number(b));
    text.replace(QStringLiteral("%3"), QString::number(count));
    return text;
}

} // namespace lumora
