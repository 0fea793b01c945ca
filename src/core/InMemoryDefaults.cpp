/*
 * Keeps each key's value in a variant, so a key has one type at a time and a write of another type
 * replaces it. Readers return a copy, or nothing when the key is missing or its type differs; no
 * conversion is tried.
 */
#include "core/InMemoryDefaults.h"

namespace quillmere {

std::optional<std::string> InMemoryDefaults::data(const std::string& key) const
{
    const auto found = values_.find(key);
    if (found == values_.end())
        return std::nullopt;
    // A value stored by setText is a Text, not a std::string, so it reads as absent here.
    if (const auto* bytes = std::get_if<std::string>(&found->second))
        return *bytes;
    return std::nullopt;
}

void InMemoryDefaults::setData(const std::string& key, const std::string& bytes)
{
    values_.insert_or_assign(key, Value(std::in_place_type<std::string>, bytes));
    ++writeCount_;
}

std::optional<bool> InMemoryDefaults::boolean(const std::string& key) const
{
    const auto found = values_.find(key);
    if (found == values_.end())
        return std::nullopt;
    if (const auto* value = std::get_if<bool>(&found->second))
        return *value;
    return std::nullopt;
}

void InMemoryDefaults::setBoolean(const std::string& key, bool value)
{
    values_.insert_or_assign(key, Value(std::in_place_type<bool>, value));
    ++writeCount_;
}

void InMemoryDefaults::remove(const std::string& key)
{
    // Leaves writeCount_ alone; removing a missing key does nothing.
    values_.erase(key);
}

std::optional<std::string> InMemoryDefaults::text(const std::string& key) const
{
    const auto found = values_.find(key);
    if (found == values_.end())
        return std::nullopt;
    if (const auto* value = std::get_if<Text>(&found->second))
        return value->value;
    return std::nullopt;
}

void InMemoryDefaults::setText(const std::string& key, const std::string& text)
{
    values_.insert_or_assign(key, Value(std::in_place_type<Text>, Text{text}));
    ++writeCount_;
}

} // namespace quillmere
