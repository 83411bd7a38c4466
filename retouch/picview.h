#pragma once

// CPicView: the editor's main view. It shows the document's picture at the zoom factor,
// centred when it is smaller than the window, scrolled when larger, and follows the document's
// update hints. It draws and turns input into document operations; it never changes the
// picture itself. It remembers the page layout it was last printed with (picprint.h).
//
// User-interface thread only.

#include "print/printpages.h"

#include <QAbstractScrollArea>
#include <QPixmap>
#include <QPointer>

#include <QMenu>

namespace lumora {

class CPicDoc;

class CPicView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit CPicView(CPicDoc *document, QWidget *parent = nullptr);

    CPicDoc *document() const { return m_document; }
    int zoomFactor() const { return m_zoom; }
    // The layout of the last print (Medium before the first).
    PageLayout printLayout() const { return m_printLayout; }
    void setPrintLayout(PageLayout layout) { m_printLayout = layout; }
    // Sets the factor (hint 5: the scroll positions keep their place).
    void setZoomFactor(int n);
    bool canZoomIn() const;
    bool canZoomOut() const;
    void zoomIn();
    void zoomOut();
    QString scaleText() const;

    // Resizes the frame so that the view fits the zoomed picture (twice, for the scroll bars),
    // kept on the screen; maximised when it would cover the whole screen.
    void sizeToFit();

    // Where the picture is drawn inside the viewport (for tests and the crop control).
    QRect pictureRect() const;
    QSize zoomedSize() const;

    // The pop-up menu of the right button: the frame gives its actions.
    void setContextMenu(QMenu *menu) { m_contextMenu = menu; }

public slots:
    void updateForHint(int hint);

signals:
    void zoomChanged(const QString &scaleText);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateScrollSizes(bool keepFractions);
    void refreshPixmap();

    QPointer<CPicDoc> m_document;
    int m_zoom = 1;
    PageLayout m_printLayout = PageLayout::Medium;
    QPixmap m_pixmap; // the picture for the screen, made when it changes
    QPointer<QMenu> m_contextMenu;
};

} // namespace lumora
