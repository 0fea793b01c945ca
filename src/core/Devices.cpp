/*
 * Maps each transport to its stored text, its label and its symbol name through one constant
 * table. The forward lookups find a row by enumeration value, while transportFromRawValue searches
 * the same rows by raw text, so what is written and what is read can't drift apart.
 */
#include "core/Devices.h"

#include <array>
#include <utility>

namespace quillmere {

namespace {

struct TransportTexts {
    DeviceTransport transport;
    std::string_view raw;
    std::string_view label;
    std::string_view symbol;
};

// The row of other must stay last, because textsOf falls back on the last row. A new transport
// needs a row here and a larger array size.
constexpr std::array<TransportTexts, 7> transportTexts{{
    {DeviceTransport::builtIn, "builtIn", "Built-in", "laptopcomputer"},
    {DeviceTransport::bluetooth, "bluetooth", "Bluetooth", "headphones"},
    {DeviceTransport::usb, "usb", "USB", "hifispeaker.fill"},
    {DeviceTransport::display, "display", "Display", "display"},
    {DeviceTransport::airPlay, "airPlay", "AirPlay", "airplayaudio"},
    {DeviceTransport::virtual_, "virtual", "Virtual", "waveform.path"},
    {DeviceTransport::other, "other", "Audio device", "speaker.wave.2.fill"},
}};

const TransportTexts& textsOf(DeviceTransport transport)
{
    for (const auto& texts : transportTexts) {
        if (texts.transport == transport)
            return texts;
    }
    // Only reachable through a value cast from outside the enumeration.
    return transportTexts.back();
}

} // namespace

std::string_view rawValue(DeviceTransport transport)
{
    return textsOf(transport).raw;
}

std::optional<DeviceTransport> transportFromRawValue(std::string_view raw)
{
    for (const auto& texts : transportTexts) {
        if (texts.raw == raw)
            return texts.transport;
    }
    return std::nullopt;
}

std::string_view label(DeviceTransport transport)
{
    return textsOf(transport).label;
}

std::string_view symbol(DeviceTransport transport)
{
    return textsOf(transport).symbol;
}

} // namespace quillmere
