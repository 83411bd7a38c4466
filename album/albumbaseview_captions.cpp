// CAlbumBaseView: the parts of a caption: elided lines, file paths and wrapped text.

#include "album/albumbaseview.h"

#include "album/albumbaseview_p.h"
#include "album/albumdoc.h"

#include <QPainter>
#include <QStyle>
#include <QTextLayout>

namespace lumora {

// ---------------------------------------------------------------------------------------------
// Caption text

void CAlbumBaseView::drawElidedLine(QPainter &painter, const QRect &line, const QString &text,
                                    Qt::Alignment align) const
{
    const QFontMetrics metrics(m_captionFont);
    QString flat = text;
    flat.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    painter.drawText(line, int(align | Qt::AlignVCenter | Qt::TextSingleLine),
                     metrics.elidedText(flat, Qt::ElideRight, line.width()));
}

QString CAlbumBaseView::pathEllipsis(const QString &text, int width) const
{
    const QFontMetrics metrics(m_captionFont);
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const int slash =
        int(std::max(text.lastIndexOf(QLatin1Char('/')), text.lastIndexOf(QLatin1Char('\\'))));
    if (slash < 0)
        return metrics.elidedText(text, Qt::ElideMiddle, width);
    // Keep the file name whole and as much of the folder's start as fits.
    const QString name = text.mid(slash);
    const QString ellipsis(QChar(0x2026));
    const int room = width - metrics.horizontalAdvance(ellipsis + name);
    if (room <= 0)
        return metrics.elidedText(ellipsis + name, Qt::ElideLeft, width);
    QString head = text.left(slash);
    while (!head.isEmpty() && metrics.horizontalAdvance(head) > room)
        head.chop(1);
    return head + ellipsis + name;
}

void CAlbumBaseView::drawPathLine(QPainter &painter, const QRect &line, const QString &text) const
{
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     pathEllipsis(text, line.width()));
}

void CAlbumBaseView::drawWrapped(QPainter &painter, const QRect &area, const QString &text,
                                 Qt::Alignment align, const QColor &background) const
{
    if (text.isEmpty() || area.height() <= 0 || area.width() <= 0)
        return;
    const QFontMetrics metrics(m_captionFont);
    const int lineHeight = std::max(1, metrics.height());
    const int maxLines = std::max(1, area.height() / lineHeight);
    QString flat = text;
    if (flat.contains(QLatin1Char('\n')) || flat.contains(QLatin1Char('\r'))) {
        flat.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
        flat.replace(QLatin1Char('\n'), QChar::LineSeparator);
        flat.replace(QLatin1Char('\r'), QChar::LineSeparator);
    }

    std::vector<std::pair<int, int>> lines;
    bool more = false;
    // Measuring text is the costly part: a name that fits on its line is measured once, and
    // then drawn where the measure puts it.
    int flatWidth = -1;
    qreal exactWidth = 0;
    if (!flat.contains(QChar::LineSeparator)) {
        exactWidth = QFontMetricsF(m_captionFont).horizontalAdvance(flat);
        flatWidth = qRound(exactWidth);
    }
    if (flatWidth >= 0 && flatWidth <= area.width()) {
        lines.emplace_back(0, int(flat.size())); // most names fit on one line
    } else {
        flatWidth = -1;
        QTextLayout textLayout(flat, m_captionFont);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        textLayout.setTextOption(option);
        textLayout.beginLayout();
        for (int i = 0; i < maxLines; ++i) {
            QTextLine line = textLayout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(area.width());
            lines.emplace_back(line.textStart(), line.textLength());
        }
        more = textLayout.createLine().isValid();
        textLayout.endLayout();
    }

    std::vector<QString> parts;
    QRect covered;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        QString part = flat.mid(lines[i].first, lines[i].second);
        if (i + 1 == lines.size() && more)
            part = flat.mid(lines[i].first);
        part.replace(QChar::LineSeparator, QLatin1Char(' '));
        const qsizetype untrimmed = part.size();
        part = part.trimmed();
        if (i + 1 == lines.size() && more)
            part = metrics.elidedText(part, Qt::ElideRight, area.width());
        const QRect lineRect(area.left(), area.top() + int(i) * lineHeight, area.width(),
                             lineHeight);
        if (background.isValid()) {
            const int width = flatWidth >= 0 && part.size() == untrimmed
                                  ? flatWidth
                                  : metrics.horizontalAdvance(part);
            covered |=
                QStyle::alignedRect(Qt::LeftToRight, align | Qt::AlignVCenter,
                                    QSize(std::min(area.width(), width), lineHeight), lineRect);
        }
        parts.push_back(part);
    }
    if (background.isValid() && covered.isValid()) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(background);
        painter.drawRoundedRect(QRectF(covered.adjusted(-3, 0, 3, 0)), 3, 3);
        painter.restore();
    }
    if (flatWidth >= 0 && parts.size() == 1 && parts[0].size() == flat.size()) {
        // One line that fits, placed as a centred single line would be, without laying it
        // out again.
        const QFontMetricsF exact(m_captionFont);
        const int horizontal = int(align & Qt::AlignHorizontal_Mask);
        qreal x = area.left();
        if (horizontal & Qt::AlignHCenter)
            x += (area.width() - exactWidth) / 2;
        else if (horizontal & Qt::AlignRight)
            x += area.width() - exactWidth;
        const qreal y = area.top() + (lineHeight - metrics.height()) / 2.0 + exact.ascent();
        painter.drawText(QPointF(x, y), parts[0]);
        return;
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const QRect lineRect(area.left(), area.top() + int(i) * lineHeight, area.width(),
                             lineHeight);
        painter.drawText(lineRect, int(align | Qt::AlignVCenter | Qt::TextSingleLine), parts[i]);
    }
}

} // namespace lumora
