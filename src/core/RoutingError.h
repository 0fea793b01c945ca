#pragma once

#include <exception>
#include <string>

namespace quillmere {

// Why routing an application failed; the message is shown to the user as it stands.
class RoutingError : public std::exception {
public:
    explicit RoutingError(std::string message)
        : message_(std::move(message))
    {
    }

    const std::string& message() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

} // namespace quillmere
