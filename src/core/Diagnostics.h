#pragma once

// Opt-in reports of what the program otherwise swallows (reconnects, failed
// clean-ups, refused moves, failed saves). Silent until a sink is installed and
// enables a category; the message is not even built while its category is off.
#include <charconv>
#include <concepts>
#include <exception>
#include <string>
#include <string_view>

namespace quillmere::diagnostics {

enum class Category { audio, routing, switching, desktop };

// Where reports go. Called from any thread, so implementations must be thread-safe.
class Sink {
public:
    virtual ~Sink() = default;
    virtual bool enabled(Category category) const = 0;
    virtual void report(Category category, std::string_view message) = 0;
};

// Installs the sink (nullptr makes the program silent again). The sink must
// outlive its installation.
void install(Sink* sink);

bool enabled(Category category);
void report(Category category, std::string_view message);

namespace detail {

inline void append(std::string& text, std::string_view part)
{
    text += part;
}

// The error's full description, as the program shows it.
void append(std::string& text, const std::exception& error);

template <std::integral Number>
void append(std::string& text, Number number)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    text.append(digits, end);
}

} // namespace detail

// report(category, "Couldn't unload module ", index, ": ", error) joins its
// parts (text, numbers, exceptions) only when the category is on.
template <typename First, typename Second, typename... Rest>
void report(Category category, const First& first, const Second& second, const Rest&... rest)
{
    if (!enabled(category))
        return;
    std::string message;
    detail::append(message, first);
    detail::append(message, second);
    (detail::append(message, rest), ...);
    report(category, std::string_view(message));
}

} // namespace quillmere::diagnostics
