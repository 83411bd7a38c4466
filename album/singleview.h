#pragma once

#include "album/albumbaseview.h"

namespace lumora {

// "Large": one picture a page, with its name, date, source and notes.
class CSingleView : public CAlbumBaseView
{
    Q_OBJECT
public:
    explicit CSingleView(CAlbumDoc *document, QWidget *parent = nullptr);

    int viewCode() const override { return ButtonLargeView; }

protected:
    void drawPageBackground(QPainter &painter, const QRect &clip) override;
    void drawCellCaption(QPainter &painter, int index, const QRect &cell, bool selected) override;
};

} // namespace lumora
