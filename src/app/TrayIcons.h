#pragma once

#include <QColor>
#include <QIcon>

#include <map>
#include <utility>

namespace quillmere {

// The tray's status icon in each form and ink, drawn once: an icon drawn anew
// for every status update leaves its pixmaps behind in Qt's pixmap cache, and
// tray hosts copy each new icon, so memory grew with every device change.
class TrayIcons {
public:
    const QIcon& icon(bool paused, const QColor& ink);

private:
    std::map<std::pair<bool, QRgb>, QIcon> drawn_;
};

} // namespace quillmere
