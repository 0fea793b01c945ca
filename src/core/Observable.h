#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

// A reference object whose observers hear of every assignment of a published
// property, changed or not. Main thread only.
namespace quillmere {

class Observable;

// Ends its observation when destroyed (or when reset).
class Observation {
public:
    Observation() = default;
    Observation(Observation&&) noexcept = default;
    Observation& operator=(Observation&&) noexcept = default;
    ~Observation() { reset(); }

    void reset();

private:
    friend class Observable;
    Observation(std::weak_ptr<std::map<std::uint64_t, std::function<void()>>> observers, std::uint64_t id)
        : observers_(std::move(observers))
        , id_(id)
    {
    }
    std::weak_ptr<std::map<std::uint64_t, std::function<void()>>> observers_;
    std::uint64_t id_ = 0;
};

class Observable {
public:
    Observable() = default;
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;
    virtual ~Observable() = default;

    // onChange runs after each assignment of a published property.
    [[nodiscard]] Observation observe(std::function<void()> onChange);

protected:
    // Call after assigning a published property.
    void notifyObservers();

private:
    std::shared_ptr<std::map<std::uint64_t, std::function<void()>>> observers_ =
        std::make_shared<std::map<std::uint64_t, std::function<void()>>>();
    std::uint64_t nextID_ = 1;
};

} // namespace quillmere
