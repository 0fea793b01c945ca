#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The output the user chose for one application, and the rule that decides
// whether an audio process belongs to an application.
namespace quillmere {

struct ApplicationOutput {
    std::string applicationID;
    std::string name;
    std::optional<std::string> deviceUID;
    std::optional<std::string> deviceName;

    ApplicationOutput() = default;
    ApplicationOutput(std::string applicationID, std::string name, std::optional<std::string> deviceUID,
                      std::optional<std::string> deviceName)
        : applicationID(std::move(applicationID))
        , name(std::move(name))
        , deviceUID(std::move(deviceUID))
        , deviceName(std::move(deviceName))
    {
    }

    bool operator==(const ApplicationOutput&) const = default;
};

// The stored document: a JSON array of objects with "bundleID", "name" and the
// optional "deviceUID" and "deviceName". Decoding throws DecodingError.
std::string encodeJSON(const std::vector<ApplicationOutput>& outputs);
std::vector<ApplicationOutput> decodeApplicationOutputs(std::string_view json);

// Stable sort by name in the order a file browser uses.
void sortByName(std::vector<ApplicationOutput>& outputs);

namespace ApplicationProcessOwnership {

// True when the process carries the application's identifier, or its
// executable lies anywhere below the application's directory.
bool matches(std::string_view appBundleID, const std::optional<std::string>& appPath, std::string_view processBundleID,
             const std::optional<std::string>& processPath);

} // namespace ApplicationProcessOwnership

} // namespace quillmere
