#pragma once

// Dialog 140 "Crop": a square control showing the picture at a zoom factor with the selection
// to keep, zoom buttons, the scale line and the selection's size. The selection is kept in
// picture coordinates.

#include "store/picdata.h"

#include <QAbstractScrollArea>
#include <QDialog>
#include <QPixmap>

class QLabel;
class QToolButton;

namespace lumora {

// The selection control (1022).
class CCropControl : public QAbstractScrollArea
{
    Q_OBJECT
public:
    CCropControl(const QPixmap &picture, QWidget *parent = nullptr);

    QSize pictureSize() const { return m_picture.size(); }
    int zoomFactor() const { return m_zoom; }
    // The factor the control starts with for its side: 1, or when the picture is larger, the
    // reduction that nearly fits followed by one step out.
    static int initialZoom(const QSize &picture, const QSize &control);
    // The square's inside, where the picture is shown.
    QSize areaSize() const;
    void setZoomFactor(int n);

    QRect selection() const { return m_selection; }
    void setSelection(const QRect &selection);

    // Screen (viewport) coordinates into picture coordinates, and back.
    QPoint toPicture(const QPoint &screen) const;
    QPoint toScreen(const QPoint &picture) const;
    // A rectangle drawn on the screen as the selection it makes: in picture coordinates,
    // clipped to the picture, and at a reduced factor 1:|n| each edge within |n| - 1 picture
    // pixels of the border moved onto it.
    static QRect pictureSelection(const QRect &picturePoints, const QSize &picture, int zoom);

signals:
    void selectionChanged(const QRect &selection);
    void zoomChanged(int zoom);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QRect pictureArea() const; // where the picture is drawn in the viewport
    void updateScrollBars(bool keepFractions);
    QRect screenSelection() const;

    QPixmap m_picture;
    int m_zoom = 1;
    QRect m_selection;
    // Dragging: which edges move (bits 1 left, 2 top, 4 right, 8 bottom), 0 for a new rubber
    // band from m_anchor.
    int m_dragEdges = 0;
    bool m_dragging = false;
    QPoint m_anchor;
    QRect m_dragStart;
};

class CCropDialog : public QDialog
{
    Q_OBJECT
public:
    CCropDialog(const CPicData &picture, QWidget *parent = nullptr);

    QRect selection() const;
    CCropControl *control() const { return m_control; }
    QLabel *scaleLine() const { return m_scale; }
    QLabel *sizeLine() const { return m_size; }
    QToolButton *zoomInButton() const { return m_zoomIn; }
    QToolButton *zoomOutButton() const { return m_zoomOut; }

private:
    void updateLines();

    CCropControl *m_control = nullptr;
    QLabel *m_scale = nullptr;
    QLabel *m_size = nullptr;
    QToolButton *m_zoomIn = nullptr;
    QToolButton *m_zoomOut = nullptr;
};

} // namespace lumora
