#pragma once

#include "album/albumbaseview.h"

namespace lumora {

// "Small": as many small thumbnails as the window holds, each with its name below.
class CThumbView : public CAlbumBaseView
{
    Q_OBJECT
public:
    explicit CThumbView(CAlbumDoc *document, QWidget *parent = nullptr);

    int viewCode() const override { return ButtonSmallView; }

protected:
    void drawPageBackground(QPainter &painter, const QRect &clip) override;
    void drawCellCaption(QPainter &painter, int index, const QRect &cell, bool selected) override;
};

} // namespace lumora
