#include "core/Observable.h"

#include <vector>

namespace quillmere {

void Observation::reset()
{
    if (auto observers = observers_.lock())
        observers->erase(id_);
    observers_.reset();
}

Observation Observable::observe(std::function<void()> onChange)
{
    const auto id = nextID_++;
    observers_->emplace(id, std::move(onChange));
    return Observation(observers_, id);
}

void Observable::notifyObservers()
{
    // A copy, so an observer may add or remove observations while being called.
    std::vector<std::function<void()>> current;
    current.reserve(observers_->size());
    for (const auto& [id, observer] : *observers_)
        current.push_back(observer);
    for (const auto& observer : current)
        observer();
}

} // namespace quillmere
