#include "core/DeviceIdentity.h"

#include <algorithm>
#include <cctype>
#include <optional>

// What the servers set, read from their sources (a sink's own properties, and
// its card's where the sink lacks one):
//
// PulseAudio 16
//   ALSA, from udev and alsa-lib, on card and sink: device.bus ("usb", "pci"),
//   device.vendor.id and device.product.id as four hex digits ("0d8c"),
//   device.serial = udev ID_SERIAL ("Vendor_Model_Serial", or "Vendor_Model"
//   for a device without a serial), device.bus_path = ID_PATH (holds the USB
//   port), udev.id = ID_ID, alsa.card (the number, which a reboot may change),
//   alsa.card_name, alsa.long_card_name, alsa.device (the PCM device),
//   device.string ("front:0", "hw:0,3": the card number again).
//   Sink name "alsa_output.<udev id or path>.<profile>"; the name registry adds
//   ".2" to a name already taken (two identical cards).
//   Bluetooth: device.bus "bluetooth", device.api "bluez", device.string = the
//   address; sink name "bluez_sink.<address, _ for :>.<profile>".
//
// PipeWire 0.3.65 (sinks are nodes, cards are devices)
//   ALSA device: device.bus, device.vendor.id and device.product.id as "0x0d8c",
//   device.serial = ID_SERIAL, device.bus-path = ID_PATH, device.bus-id = ID_ID,
//   api.alsa.card (the number), api.alsa.card.name, api.alsa.card.longname.
//   ALSA node: alsa.card, alsa.card_name, alsa.device, api.alsa.pcm.card,
//   api.alsa.pcm.device; the device.* keys above only on the device.
//   Bluetooth device: device.string and api.bluez5.address = the address; node:
//   api.bluez5.address, api.bluez5.profile; node name "bluez_output.<address>.<n>".
//   WirePlumber adds ".2" to a node name already taken.
//
// So: the address for Bluetooth; vendor, product and ID_SERIAL for USB (never
// the bus path, which changes with the port); the card's name for other ALSA
// cards (never its number). The PCM device keeps apart the outputs one card
// feeds at once, such as two monitors on one graphics card.
namespace quillmere::DeviceIdentity {

namespace {

std::string property(const Properties& properties, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const auto found = properties.find(key);
        if (found != properties.end() && !found->second.empty())
            return found->second;
    }
    return {};
}

// Upper case with colons; absent unless six pairs of hex digits.
std::optional<std::string> bluetoothAddress(std::string_view text)
{
    constexpr std::size_t length = 17;
    if (text.size() != length)
        return std::nullopt;
    std::string address(text);
    for (std::size_t index = 0; index < length; ++index) {
        auto& character = address[index];
        if (index % 3 == 2) {
            if (character != '_' && character != ':')
                return std::nullopt;
            character = ':';
        } else if (std::isxdigit(static_cast<unsigned char>(character))) {
            character = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
        } else {
            return std::nullopt;
        }
    }
    return address;
}

// PulseAudio writes "0d8c", PipeWire "0x0d8c".
std::string usbID(std::string id)
{
    if (id.starts_with("0x") || id.starts_with("0X"))
        id.erase(0, 2);
    std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return std::tolower(c); });
    return id;
}

bool isBluetooth(const Properties& properties)
{
    const auto api = property(properties, {"device.api"});
    return property(properties, {"device.bus"}) == "bluetooth" || api == "bluez" || api == "bluez5";
}

} // namespace

std::string fromProperties(const Properties& properties)
{
    if (const auto address = property(properties, {"api.bluez5.address"}); !address.empty()) {
        if (const auto parsed = bluetoothAddress(address))
            return "bluetooth:" + *parsed;
    }
    if (isBluetooth(properties)) {
        if (const auto parsed = bluetoothAddress(property(properties, {"device.string"})))
            return "bluetooth:" + *parsed;
        return {};
    }

    const auto pcmDevice = property(properties, {"alsa.device", "api.alsa.pcm.device"});
    const auto output = pcmDevice.empty() ? std::string() : "#" + pcmDevice;
    const auto vendor = property(properties, {"device.vendor.id"});
    const auto product = property(properties, {"device.product.id"});
    if (property(properties, {"device.bus"}) == "usb" && !vendor.empty() && !product.empty())
        return "usb:" + usbID(vendor) + ":" + usbID(product) + ":" + property(properties, {"device.serial"}) + output;
    if (const auto card = property(properties, {"alsa.card_name", "api.alsa.card.name"}); !card.empty())
        return "alsa:" + card + output;
    return {};
}

std::string fromName(std::string_view name, DeviceTransport transport)
{
    if (transport == DeviceTransport::bluetooth) {
        for (const std::string_view prefix : {"bluez_sink.", "bluez_output."}) {
            if (!name.starts_with(prefix))
                continue;
            const auto rest = name.substr(prefix.size());
            const auto end = std::min(rest.find('.'), rest.size());
            if (const auto address = bluetoothAddress(rest.substr(0, end)))
                return "bluetooth:" + *address;
        }
    }
    // A suffix of one to three digits; a longer number is part of the name, and
    // so is the node number PipeWire gives a Bluetooth output.
    const auto dot = name.rfind('.');
    if (dot != std::string_view::npos && dot > 0 && !name.starts_with("bluez_")) {
        const auto digits = name.substr(dot + 1);
        if (!digits.empty() && digits.size() <= 3
            && std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
            name = name.substr(0, dot);
    }
    return "name:" + std::string(name);
}

} // namespace quillmere::DeviceIdentity
