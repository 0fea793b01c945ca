#pragma once

#include "core/Devices.h"

#include <stdexcept>
#include <string>
#include <string_view>

// The keyed JSON form of the records. Stored documents are outside input:
// every decoder rejects bad documents with DecodingError and never crashes.
// Documents larger than 16 MiB, nested more than 32 levels deep or not UTF-8
// are rejected before any record is read.
namespace quillmere {

class DecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class EncodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Compact JSON text (UTF-8). Absent optionals are left out.
std::string encodeJSON(const AudioDevice& device);
std::string encodeJSON(const DevicePreference& preference);
std::string encodeJSON(const AudioProfile& profile);
std::string encodeJSON(const ApplicationProfileRule& rule);
std::string encodeJSON(const SwitchPreferences& preferences);

// Each throws DecodingError when the document is not a valid record.
AudioDevice decodeAudioDevice(std::string_view json);
DevicePreference decodeDevicePreference(std::string_view json);
AudioProfile decodeAudioProfile(std::string_view json);
ApplicationProfileRule decodeApplicationProfileRule(std::string_view json);
// Applies the defaults of the optional keys and the two clean-ups
// (a dangling selected profile becomes absent; rules for missing profiles go).
SwitchPreferences decodeSwitchPreferences(std::string_view json);

// The input list's document: {"devices": [...], "automaticSwitching": ...,
// "usesOutputsMicrophone": true when set}. Only those fields are read or written.
std::string encodeInputListJSON(const SwitchPreferences& list);
SwitchPreferences decodeInputList(std::string_view json);

} // namespace quillmere
