#pragma once

// Inside CAlbumBaseView: what its source files share (albumbaseview*.cpp). Window's thread only,
// as the view is.

#include "album/albumbaseview.h"

#include <QRect>

namespace lumora::baseview {

inline int rightEdge(const QRect &r)
{
    return r.left() + r.width();
}

inline int bottomEdge(const QRect &r)
{
    return r.top() + r.height();
}

inline int viewCodeForCommand(Command command)
{
    switch (command) {
    case Command::ViewSmall:
        return ButtonSmallView;
    case Command::ViewMedium:
        return ButtonMediumView;
    case Command::ViewLarge:
        return ButtonLargeView;
    default:
        return ButtonNone;
    }
}

} // namespace lumora::baseview
