#pragma once

#include "core/ApplicationOutput.h"
#include "core/Defaults.h"

#include <optional>
#include <string>
#include <vector>

// Where the application outputs and the routing switch are kept.
namespace quillmere {

// "quillmere.application-outputs.v1", or the ".dev.v1" key in a development build.
std::string applicationOutputsKey(bool developmentBuild);
// The key of the routing switch: the list key followed by ".enabled".
std::string applicationRoutingEnabledKey(const std::string& listKey);

inline constexpr const char* unreadableApplicationOutputsMessage = "Saved application outputs could not be read.";

struct LoadedApplicationOutputs {
    std::vector<ApplicationOutput> outputs; // stored order
    bool isEnabled = false;
    std::optional<std::string> error;
};

class ApplicationOutputStore {
public:
    ApplicationOutputStore(Defaults& defaults, std::string listKey);

    // Never throws: an unreadable list loads as empty with the message in `error`.
    LoadedApplicationOutputs load() const;
    // Throws EncodingError; nothing is stored then.
    void save(const std::vector<ApplicationOutput>& outputs);
    void saveEnabled(bool enabled);

private:
    Defaults& defaults_;
    std::string listKey_;
};

} // namespace quillmere
