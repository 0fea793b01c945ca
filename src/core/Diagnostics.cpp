/*
 * Routes messages to one process-wide sink held in an atomic pointer, without taking ownership.
 * The release store pairs with acquire loads, so another thread that sees the pointer also sees
 * the sink's earlier setup.
 */
#include "core/Diagnostics.h"

#include "core/ErrorDescription.h"

#include <atomic>

namespace quillmere::diagnostics {

namespace {

std::atomic<Sink*> installed{nullptr};

} // namespace

void detail::append(std::string& text, const std::exception& error)
{
    text += errorDescription(error);
}

void install(Sink* sink)
{
    installed.store(sink, std::memory_order_release);
}

bool enabled(Category category)
{
    const auto* sink = installed.load(std::memory_order_acquire);
    return sink && sink->enabled(category);
}

void report(Category category, std::string_view message)
{
    // Loaded once, so the null check and both calls use the same sink.
    auto* sink = installed.load(std::memory_order_acquire);
    if (sink && sink->enabled(category))
        sink->report(category, message);
}

} // namespace quillmere::diagnostics
