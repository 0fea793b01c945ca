#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

// A per-user key-value store: raw bytes and Booleans under text keys.
namespace quillmere {

// A value that is stored but can't be read: damaged (a file cut short), or in a
// store that is refused as a whole. remains holds what is left of it, for a backup.
class UnreadableValueError : public std::runtime_error {
public:
    explicit UnreadableValueError(const std::string& what, std::optional<std::string> remains = std::nullopt)
        : std::runtime_error(what)
        , remains(std::move(remains))
    {
    }

    std::optional<std::string> remains;
};

class Defaults {
public:
    virtual ~Defaults() = default;

    // The raw bytes under key; absent when the key is missing or holds a value of another type.
    // Throws UnreadableValueError when a value is there but can't be read.
    virtual std::optional<std::string> data(const std::string& key) const = 0;
    virtual void setData(const std::string& key, const std::string& bytes) = 0;
    // Absent when the key is missing or holds a value of another type.
    virtual std::optional<bool> boolean(const std::string& key) const = 0;
    virtual void setBoolean(const std::string& key, bool value) = 0;
    virtual void remove(const std::string& key) = 0;
};

} // namespace quillmere
