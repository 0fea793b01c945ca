/*
 * Turns the device, profile, rule and preferences records into compact JSON text and back.
 * Decoding first parses the whole text under size and depth limits, then walks the tree with one
 * reader per record, which copies checked values into a new record. Each reader is handed the path
 * of its value, so an error can name the exact spot. The first bad value throws and no partial
 * record is returned. Encoding builds an ordered tree with the toJSON overloads and dumps it in
 * one place. Readers and writers share their key names by hand, so a renamed key has to change on
 * both sides.
 */
#include "core/DevicesJSON.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <utility>

namespace quillmere {

namespace {

using Json = nlohmann::json;
// Written objects keep the records' field order, which makes stored documents easy to read.
using OrderedJson = nlohmann::ordered_json;

// A stored preferences document is a few kilobytes; anything near this size is not ours.
constexpr std::size_t maximumDocumentSize = 16 * 1024 * 1024;
// The records nest five levels deep (preferences, profiles, profile, devices, entry).
constexpr std::size_t maximumNestingDepth = 32;

// Thrown from the parser callback to abandon parsing at once. It is not a JSON library exception,
// so parseDocument can tell it apart from a syntax error.
struct NestedTooDeeply { };

// Both limits act before a reader sees the tree: size before parsing starts, depth while it runs.
// Failures of either kind, and syntax errors, leave as DecodingError, so callers need not know the
// JSON library.
Json parseDocument(std::string_view text)
{
    if (text.size() > maximumDocumentSize)
        throw DecodingError("The document is too large (" + std::to_string(text.size()) + " bytes).");

    // Stops at the first container nested too deeply, so a hostile document can't
    // make the tree (or its destruction) grow without bound.
    const Json::parser_callback_t limitDepth = [](int depth, Json::parse_event_t event, Json&) {
        // Only the start of an object or array can deepen the tree, so other events pass
        // unchecked. The outermost container is reported at depth 0; 32 nested containers
        // therefore have depths 0 to 31 and pass, while the 33rd arrives at depth 32 and throws.
        const bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
        if (opens && depth >= static_cast<int>(maximumNestingDepth))
            throw NestedTooDeeply{};
        // True keeps the value; returning false would silently drop it from the tree instead of
        // failing.
        return true;
    };
    try {
        return Json::parse(text.begin(), text.end(), limitDepth);
    } catch (const NestedTooDeeply&) {
        throw DecodingError("The document is nested too deeply.");
    } catch (const nlohmann::json::exception& error) {
        throw DecodingError(std::string("The document is not valid JSON: ") + error.what());
    }
}

// Where in the document a value sits, for error texts: "devices[2].transport".
std::string childPath(const std::string& path, std::string_view key)
{
    // The root has an empty path, so its keys stand alone: "" and "devices" give "devices", while
    // "devices[2]" and "transport" give "devices[2].transport".
    return path.empty() ? std::string(key) : path + "." + std::string(key);
}

std::string elementPath(const std::string& path, std::size_t index)
{
    // The index is zero-based. An unnamed root gets the word "document", since a bare "[0]" would
    // tell the reader little.
    return (path.empty() ? std::string("document") : path) + "[" + std::to_string(index) + "]";
}

std::string describe(const std::string& path)
{
    return path.empty() ? std::string("The document") : "\"" + path + "\"";
}

// Being noreturn lets the readers call it as a guard and go straight on to use the value, without
// a return after it.
[[noreturn]] void failWrongType(const std::string& path, std::string_view expected)
{
    throw DecodingError(describe(path) + " is not " + std::string(expected) + ".");
}

// Runs before any key lookup: a find on something other than an object just finds nothing, so the
// error would blame a missing key instead of the wrong type.
void requireObject(const Json& value, const std::string& path)
{
    if (!value.is_object())
        failWrongType(path, "an object");
}

// Null counts as missing.
const Json* member(const Json& object, const char* key)
{
    // The returned pointer points into the parsed tree, so it is valid only while that document
    // lives.
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return nullptr;
    return &*found;
}

// The path is that of the enclosing object; the key is added here for the error text. A key
// present with null fails as missing too.
const Json& required(const Json& object, const char* key, const std::string& path)
{
    const Json* value = member(object, key);
    if (value == nullptr)
        throw DecodingError("Key \"" + childPath(path, key) + "\" is missing.");
    return *value;
}

std::string readString(const Json& value, const std::string& path)
{
    if (!value.is_string())
        failWrongType(path, "a string");
    return value.get_ref<const std::string&>();
}

bool readBool(const Json& value, const std::string& path)
{
    if (!value.is_boolean())
        failWrongType(path, "a Boolean");
    return value.get<bool>();
}

// Accepts whole numbers from 0 to 4294967295. Text or a Boolean fails as "not a number"; a number
// that doesn't fit falls through to the last throw.
std::uint32_t readUInt32(const Json& value, const std::string& path)
{
    constexpr auto maximum = std::numeric_limits<std::uint32_t>::max();
    // The parser stores non-negative integers as unsigned, so 4294967296 lands here, fails the
    // range test and reaches the final throw.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number <= maximum)
            return static_cast<std::uint32_t>(number);
    } else if (value.is_number_float()) {
        // 7.0 or 7e0 still name a whole number.
        const double number = value.get<double>();
        // The range is tested before the cast because converting an out-of-range double to an
        // integer is undefined. 7.0 passes, 7.5 fails the trunc test, and an integer too big for
        // 64 bits, which the parser holds as a double, fails the maximum.
        if (std::isfinite(number) && number >= 0 && number <= maximum && std::trunc(number) == number)
            return static_cast<std::uint32_t>(number);
    } else if (!value.is_number_integer()) {
        // Negative integers don't come here: -1 is a signed integer, so it skips this branch and
        // is reported as out of range, not as the wrong type.
        failWrongType(path, "a number");
    }
    throw DecodingError(describe(path) + " is not an unsigned 32-bit number.");
}

// An unknown name is an error rather than "other", so a single unrecognized transport rejects the
// whole document that holds it.
DeviceTransport readTransport(const Json& value, const std::string& path)
{
    const auto transport = transportFromRawValue(readString(value, path));
    if (!transport)
        throw DecodingError(describe(path) + " is not a known transport.");
    return *transport;
}

// Only absence or null gives nullopt; a value of another type, such as "yes", still throws.
// Callers choose the default with value_or or keep the absence.
std::optional<bool> readOptionalBool(const Json& object, const char* key, const std::string& path)
{
    const Json* value = member(object, key);
    if (value == nullptr)
        return std::nullopt;
    return readBool(*value, childPath(path, key));
}

// Record is deduced from the reader passed in. Order and duplicates are kept, an empty array gives
// an empty vector, and one bad element fails the whole array.
template <typename Record>
std::vector<Record> readArray(const Json& value, const std::string& path,
                              Record (*readElement)(const Json&, const std::string&))
{
    if (!value.is_array())
        failWrongType(path, "an array");
    std::vector<Record> records;
    records.reserve(value.size());
    for (std::size_t index = 0; index < value.size(); ++index)
        records.push_back(readElement(value[index], elementPath(path, index)));
    return records;
}

// The identity and formerUIDs fields are not read and stay empty.
AudioDevice readAudioDevice(const Json& value, const std::string& path)
{
    requireObject(value, path);
    AudioDevice device;
    device.id = readUInt32(required(value, "id", path), childPath(path, "id"));
    device.uid = readString(required(value, "uid", path), childPath(path, "uid"));
    device.name = readString(required(value, "name", path), childPath(path, "name"));
    device.transport = readTransport(required(value, "transport", path), childPath(path, "transport"));
    device.canFollowUSBPortChanges = readOptionalBool(value, "canFollowUSBPortChanges", path);
    return device;
}

DevicePreference readDevicePreference(const Json& value, const std::string& path)
{
    requireObject(value, path);
    DevicePreference preference;
    preference.uid = readString(required(value, "uid", path), childPath(path, "uid"));
    preference.name = readString(required(value, "name", path), childPath(path, "name"));
    preference.transport = readTransport(required(value, "transport", path), childPath(path, "transport"));
    preference.isEnabled = readBool(required(value, "isEnabled", path), childPath(path, "isEnabled"));
    preference.canFollowUSBPortChanges = readOptionalBool(value, "canFollowUSBPortChanges", path);
    return preference;
}

AudioProfile readAudioProfile(const Json& value, const std::string& path)
{
    requireObject(value, path);
    AudioProfile profile;
    profile.id = readString(required(value, "id", path), childPath(path, "id"));
    profile.name = readString(required(value, "name", path), childPath(path, "name"));
    profile.devices = readArray(required(value, "devices", path), childPath(path, "devices"), &readDevicePreference);
    profile.followSystemSounds =
        readBool(required(value, "followSystemSounds", path), childPath(path, "followSystemSounds"));
    return profile;
}

ApplicationProfileRule readApplicationProfileRule(const Json& value, const std::string& path)
{
    requireObject(value, path);
    ApplicationProfileRule rule;
    rule.id = readString(required(value, "id", path), childPath(path, "id"));
    // The key is "bundleID" although the field is applicationID; the writer uses the same key, and
    // stored documents depend on it.
    rule.applicationID = readString(required(value, "bundleID", path), childPath(path, "bundleID"));
    rule.appName = readString(required(value, "appName", path), childPath(path, "appName"));
    rule.profileID = readString(required(value, "profileID", path), childPath(path, "profileID"));
    rule.isEnabled = readBool(required(value, "isEnabled", path), childPath(path, "isEnabled"));
    return rule;
}

// Only devices, automaticSwitching and followSystemSounds are mandatory, so a document without
// profiles or rules still loads. Fields stored outside the document keep their defaults and must
// be filled in by the caller.
SwitchPreferences readSwitchPreferences(const Json& value)
{
    const std::string path;
    requireObject(value, path);
    SwitchPreferences preferences;
    preferences.devices = readArray(required(value, "devices", path), "devices", &readDevicePreference);
    preferences.automaticSwitching = readBool(required(value, "automaticSwitching", path), "automaticSwitching");
    preferences.followSystemSounds = readBool(required(value, "followSystemSounds", path), "followSystemSounds");
    if (const Json* profiles = member(value, "profiles"))
        preferences.profiles = readArray(*profiles, "profiles", &readAudioProfile);
    if (const Json* rules = member(value, "appRules"))
        preferences.appRules = readArray(*rules, "appRules", &readApplicationProfileRule);
    preferences.followsApplicationRules = readOptionalBool(value, "followsApplicationRules", path).value_or(true);
    if (const Json* selected = member(value, "selectedProfileID"))
        preferences.selectedProfileID = readString(*selected, "selectedProfileID");

    // Clean-ups: references to profiles that aren't there are dropped.
    const auto profileExists = [&](const std::string& id) {
        return std::any_of(preferences.profiles.begin(), preferences.profiles.end(),
                           [&](const AudioProfile& profile) { return profile.id == id; });
    };
    if (preferences.selectedProfileID && !profileExists(*preferences.selectedProfileID))
        preferences.selectedProfileID.reset();
    std::erase_if(preferences.appRules,
                  [&](const ApplicationProfileRule& rule) { return !profileExists(rule.profileID); });
    return preferences;
}

// Other keys, such as profiles, are ignored and leave their fields at the defaults.
SwitchPreferences readInputList(const Json& value)
{
    const std::string path;
    requireObject(value, path);
    SwitchPreferences list;
    list.devices = readArray(required(value, "devices", path), "devices", &readDevicePreference);
    list.automaticSwitching = readBool(required(value, "automaticSwitching", path), "automaticSwitching");
    list.usesOutputsMicrophone = readOptionalBool(value, "usesOutputsMicrophone", path).value_or(false);
    return list;
}

// The tree stays alive in a local while the reader borrows from it; the record returned holds its
// own copies.
template <typename Record>
Record decodeDocument(std::string_view text, Record (*read)(const Json&, const std::string&))
{
    const Json document = parseDocument(text);
    return read(document, std::string());
}

// Needed before toJSONArray: these overloads sit in an unnamed namespace, where argument-dependent
// lookup doesn't find them, so the template sees only those declared above it.
OrderedJson toJSON(const AudioProfile& profile);
OrderedJson toJSON(const ApplicationProfileRule& rule);

// Keys are written in the order they are assigned here.
OrderedJson toJSON(const AudioDevice& device)
{
    OrderedJson object = OrderedJson::object();
    object["id"] = device.id;
    object["uid"] = device.uid;
    object["name"] = device.name;
    object["transport"] = rawValue(device.transport);
    if (device.canFollowUSBPortChanges)
        object["canFollowUSBPortChanges"] = *device.canFollowUSBPortChanges;
    return object;
}

OrderedJson toJSON(const DevicePreference& preference)
{
    OrderedJson object = OrderedJson::object();
    object["uid"] = preference.uid;
    object["name"] = preference.name;
    object["transport"] = rawValue(preference.transport);
    object["isEnabled"] = preference.isEnabled;
    // Leaving the key out keeps "unknown" distinct from a stored false when the text is read back.
    if (preference.canFollowUSBPortChanges)
        object["canFollowUSBPortChanges"] = *preference.canFollowUSBPortChanges;
    return object;
}

template <typename Record>
OrderedJson toJSONArray(const std::vector<Record>& records)
{
    OrderedJson array = OrderedJson::array();
    for (const auto& record : records)
        array.push_back(toJSON(record));
    return array;
}

OrderedJson toJSON(const AudioProfile& profile)
{
    OrderedJson object = OrderedJson::object();
    object["id"] = profile.id;
    object["name"] = profile.name;
    object["devices"] = toJSONArray(profile.devices);
    object["followSystemSounds"] = profile.followSystemSounds;
    return object;
}

OrderedJson toJSON(const ApplicationProfileRule& rule)
{
    OrderedJson object = OrderedJson::object();
    object["id"] = rule.id;
    object["bundleID"] = rule.applicationID;
    object["appName"] = rule.appName;
    object["profileID"] = rule.profileID;
    object["isEnabled"] = rule.isEnabled;
    return object;
}

// Empty profile and rule lists are written as empty arrays. The custom names, hidden uids,
// identities and usesOutputsMicrophone are not written, so this text alone doesn't restore them.
OrderedJson toJSON(const SwitchPreferences& preferences)
{
    OrderedJson object = OrderedJson::object();
    object["devices"] = toJSONArray(preferences.devices);
    object["automaticSwitching"] = preferences.automaticSwitching;
    object["followSystemSounds"] = preferences.followSystemSounds;
    object["profiles"] = toJSONArray(preferences.profiles);
    object["appRules"] = toJSONArray(preferences.appRules);
    object["followsApplicationRules"] = preferences.followsApplicationRules;
    if (preferences.selectedProfileID)
        object["selectedProfileID"] = *preferences.selectedProfileID;
    return object;
}

// Has its own name because it takes the same type as the toJSON overload above. The flag is
// written only when true, which matches the reader's default of false.
OrderedJson inputListJSON(const SwitchPreferences& list)
{
    OrderedJson object = OrderedJson::object();
    object["devices"] = toJSONArray(list.devices);
    object["automaticSwitching"] = list.automaticSwitching;
    if (list.usesOutputsMicrophone)
        object["usesOutputsMicrophone"] = true;
    return object;
}

// By default Record picks the matching toJSON overload, which must be declared above this point; a
// second argument replaces it for a record with another form.
template <typename Record, typename ToJSON = OrderedJson (*)(const Record&)>
std::string encode(const Record& record, ToJSON toJSONOf = &toJSON)
{
    try {
        return toJSONOf(record).dump();
    } catch (const nlohmann::json::exception& error) {
        // Text that isn't UTF-8 can't go into a JSON document; nothing is written then.
        throw EncodingError(std::string("The value can't be written as JSON: ") + error.what());
    }
}

} // namespace

std::string encodeJSON(const AudioDevice& device)
{
    return encode(device);
}

std::string encodeJSON(const DevicePreference& preference)
{
    return encode(preference);
}

std::string encodeJSON(const AudioProfile& profile)
{
    return encode(profile);
}

std::string encodeJSON(const ApplicationProfileRule& rule)
{
    return encode(rule);
}

// Writes the record as it stands: a rule for a missing profile is still written and goes only when
// the text is decoded.
std::string encodeJSON(const SwitchPreferences& preferences)
{
    return encode(preferences);
}

AudioDevice decodeAudioDevice(std::string_view json)
{
    return decodeDocument(json, &readAudioDevice);
}

DevicePreference decodeDevicePreference(std::string_view json)
{
    return decodeDocument(json, &readDevicePreference);
}

AudioProfile decodeAudioProfile(std::string_view json)
{
    return decodeDocument(json, &readAudioProfile);
}

ApplicationProfileRule decodeApplicationProfileRule(std::string_view json)
{
    return decodeDocument(json, &readApplicationProfileRule);
}

// Doesn't go through decodeDocument because its reader handles only a root document and takes no
// path.
SwitchPreferences decodeSwitchPreferences(std::string_view json)
{
    const Json document = parseDocument(json);
    return readSwitchPreferences(document);
}

// Passes its own writer, since the default would produce the full preferences document.
std::string encodeInputListJSON(const SwitchPreferences& list)
{
    return encode(list, &inputListJSON);
}

SwitchPreferences decodeInputList(std::string_view json)
{
    // The temporary tree lives until the end of this statement, long enough for the reader to copy
    // out what it needs.
    return readInputList(parseDocument(json));
}

} // namespace quillmere
