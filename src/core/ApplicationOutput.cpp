/*
 * Converts application outputs to and from JSON text, sorts them by name, and decides whether a
 * process belongs to an application. Decoding is all or nothing: a single malformed element throws
 * and no partial list is returned. Exceptions from parsing and dumping are rethrown as
 * DecodingError and EncodingError, so callers need not know the JSON library.
 */
#include "core/ApplicationOutput.h"

#include "core/DevicesJSON.h"
#include "core/LocalizedCompare.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace quillmere {

namespace {

std::optional<std::string> optionalText(const nlohmann::json& object, const char* key)
{
    // A missing key and an explicit null both mean absent. Any other type throws, so a damaged
    // value is not mistaken for "no device chosen".
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return std::nullopt;
    if (!found->is_string())
        throw DecodingError(std::string("\"") + key + "\" is not a string");
    return found->get<std::string>();
}

// Unlike optionalText, null is refused here; an empty string is accepted.
std::string requiredText(const nlohmann::json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        throw DecodingError(std::string("\"") + key + "\" is missing or not a string");
    return found->get<std::string>();
}

} // namespace

std::string encodeJSON(const std::vector<ApplicationOutput>& outputs)
{
    auto array = nlohmann::json::array();
    for (const auto& output : outputs) {
        nlohmann::json object = {{"bundleID", output.applicationID}, {"name", output.name}};
        // An absent value leaves its key out, which decoding reads back as absent.
        if (output.deviceUID)
            object["deviceUID"] = *output.deviceUID;
        if (output.deviceName)
            object["deviceName"] = *output.deviceName;
        array.push_back(std::move(object));
    }
    try {
        return array.dump();
    } catch (const nlohmann::json::exception& error) {
        // Text that is not UTF-8 can't be written as JSON.
        throw EncodingError(error.what());
    }
}

std::vector<ApplicationOutput> decodeApplicationOutputs(std::string_view json)
{
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(json);
    } catch (const nlohmann::json::exception& error) {
        throw DecodingError(error.what());
    }
    if (!document.is_array())
        throw DecodingError("application outputs are not an array");
    std::vector<ApplicationOutput> outputs;
    outputs.reserve(document.size());
    for (const auto& element : document) {
        if (!element.is_object())
            throw DecodingError("an application output is not an object");
        // Keys other than these four are ignored.
        outputs.emplace_back(requiredText(element, "bundleID"), requiredText(element, "name"),
                             optionalText(element, "deviceUID"), optionalText(element, "deviceName"));
    }
    return outputs;
}

void sortByName(std::vector<ApplicationOutput>& outputs)
{
    std::stable_sort(outputs.begin(), outputs.end(), [](const ApplicationOutput& a, const ApplicationOutput& b) {
        return localizedStandardLess(a.name, b.name);
    });
}

namespace ApplicationProcessOwnership {

bool matches(std::string_view appBundleID, const std::optional<std::string>& appPath, std::string_view processBundleID,
             const std::optional<std::string>& processPath)
{
    if (processBundleID == appBundleID)
        return true;
    // With either path unknown, only the identifier could have matched.
    if (!appPath || !processPath)
        return false;
    const auto& app = *appPath;
    const auto& process = *processPath;
    // For "/opt/player", the process "/opt/player/bin/run" matches, but "/opt/player2/run" has '2'
    // at index 11 where the slash must be. The size test keeps that index in range and rules out
    // the directory itself. The application's path must come without a trailing slash.
    return process.size() >= app.size() + 1 && process.compare(0, app.size(), app) == 0 && process[app.size()] == '/';
}

} // namespace ApplicationProcessOwnership

} // namespace quillmere
