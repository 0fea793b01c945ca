#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace quillmere {

// One entry of a selector.
struct AmpChoice {
    QString id;
    QString title;
    std::optional<QString> detail;

    bool operator==(const AmpChoice&) const = default;
};

using AmpChoices = QList<AmpChoice>;

} // namespace quillmere
