#pragma once

#include "core/Defaults.h"

#include <map>
#include <string>
#include <variant>

// A Defaults store held in memory, for tests and throwaway runs. Besides raw data
// and Booleans it can hold text, so a value of an unexpected type can be set up.
namespace quillmere {

class InMemoryDefaults : public Defaults {
public:
    std::optional<std::string> data(const std::string& key) const override;
    void setData(const std::string& key, const std::string& bytes) override;
    std::optional<bool> boolean(const std::string& key) const override;
    void setBoolean(const std::string& key, bool value) override;
    void remove(const std::string& key) override;

    // Absent when the key is missing or holds a value of another type.
    std::optional<std::string> text(const std::string& key) const;
    void setText(const std::string& key, const std::string& text);

    bool contains(const std::string& key) const { return values_.contains(key); }
    // Counts every data, Boolean and text write.
    int writeCount() const { return writeCount_; }

private:
    struct Text {
        std::string value;
    };
    using Value = std::variant<std::string, bool, Text>;

    std::map<std::string, Value> values_;
    int writeCount_ = 0;
};

} // namespace quillmere
