#pragma once

#include <QString>

#include <string_view>

namespace quillmere {

// The engine's texts are UTF-8; every window shows them through this one conversion.
inline QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace quillmere
