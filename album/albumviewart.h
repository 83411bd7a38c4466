#pragma once

// The album views' shared drawing resources: page pictures, tiles, decorations and button
// images, loaded once per program (and once more for high-density screens) and kept until exit.

#include <QPixmap>

#include <array>

namespace lumora {

struct AlbumViewArt
{
    QPixmap page;                        // photo-corner page, 640 x 472
    QPixmap cork;                        // pin-board tile, brightened by 25 when loaded
    QPixmap paperTile;                   // the page paper without rim (Small view)
    QPixmap filmTop;                     // 20 x 16 tile above a row of frames
    QPixmap filmBottom;                  // and below it
    QPixmap smallFilmTop;                // 10 x 7 (Small view)
    QPixmap smallFilmBottom;             //
    QPixmap placeholder;                 // 132 x 132
    std::array<QPixmap, 4> corners;      // 20 x 20: top left, top right, bottom left, bottom right
    std::array<QPixmap, 4> smallCorners; // 10 x 10
    std::array<QPixmap, 2> pins;         // 14 x 14
    // Image 2c is button c up, 2c + 1 pressed: 32 x 28 on photo-corner pages, 32 x 32 on others.
    std::array<QPixmap, 14> cornerButtons;
    std::array<QPixmap, 14> roundButtons;
    // 0 Open, 1 Open pressed, 2 Properties, 3 Properties pressed (20 x 16).
    std::array<QPixmap, 4> cellButtons;

    // The set for a device pixel ratio: the double-density pictures above 1.
    static const AlbumViewArt &forRatio(qreal devicePixelRatio);
};

} // namespace lumora
