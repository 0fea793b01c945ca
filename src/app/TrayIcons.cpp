/*
 * Finds the icon by pause state and ink, alpha included; map references stay valid when more icons
 * are added.
 */
#include "TrayIcons.h"

#include "QuillmereArtwork.h"

namespace quillmere {

const QIcon& TrayIcons::icon(bool paused, const QColor& ink)
{
    const auto key = std::pair(paused, ink.rgba());
    auto found = drawn_.find(key);
    if (found == drawn_.end())
        found = drawn_.emplace(key, QuillmereArtwork::trayIcon(paused, ink)).first;
    return found->second;
}

} // namespace quillmere
