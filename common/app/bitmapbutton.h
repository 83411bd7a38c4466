#pragma once

// CBitmapFileButton: a push button that shows a picture (CPicData) instead of a text, fitted
// into the button with its proportions, pressed in when down and faded when disabled.

#include "store/picdata.h"

#include <QPushButton>

namespace lumora {

class CBitmapFileButton : public QPushButton
{
    Q_OBJECT

public:
    explicit CBitmapFileButton(QWidget *parent = nullptr);

    CPicData &picData() { return m_picture; }
    const CPicData &picData() const { return m_picture; }
    // Takes the picture (the source is left empty) and repaints.
    void setPicData(CPicData &&picture);
    // The picture from a file or from the program's resources (image file routines).
    bool loadFile(const QString &path);
    bool loadResource(const QString &resourcePath);

    QSize sizeHint() const override;

    // Palette screens only (8 bits per pixel or fewer): the window is asked to realise its
    // palette; returns how many entries changed (and repaints when any did).
    int realizePalette();
    // Another window changed the system palette: repaint, unless it was this button's own
    // window.
    void systemPaletteChanged(QWidget *changedBy);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CPicData m_picture;
    QVector<QRgb> m_realized;
};

} // namespace lumora
