#pragma once

#include "album/albumbaseview.h"

namespace lumora {

// "Medium": an album page of four pictures, each with its name and notes; the view a new album
// window starts with.
class CAlbumView : public CAlbumBaseView
{
    Q_OBJECT
public:
    explicit CAlbumView(CAlbumDoc *document, QWidget *parent = nullptr);

    int viewCode() const override { return ButtonMediumView; }

protected:
    void drawPageBackground(QPainter &painter, const QRect &clip) override;
    void drawCellCaption(QPainter &painter, int index, const QRect &cell, bool selected) override;
};

} // namespace lumora
