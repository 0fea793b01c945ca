#pragma once

#include <optional>
#include <string>

// A per-user key-value store: raw bytes and Booleans under text keys.
namespace quillmere {

class Defaults {
public:
    virtual ~Defaults() = default;

    // The raw bytes under key; absent when the key is missing or holds a value of another type.
    virtual std::optional<std::string> data(const std::string& key) const = 0;
    virtual void setData(const std::string& key, const std::string& bytes) = 0;
    // Absent when the key is missing or holds a value of another type.
    virtual std::optional<bool> boolean(const std::string& key) const = 0;
    virtual void setBoolean(const std::string& key, bool value) = 0;
    virtual void remove(const std::string& key) = 0;
};

} // namespace quillmere
