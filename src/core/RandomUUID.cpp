/*
 * Builds the identifier from 16 random bytes, stamps the version and variant bits over them, then
 * writes them out as hex text.
 */
#include "core/RandomUUID.h"

#include <array>
#include <cstdint>
#include <random>

namespace quillmere {

std::string randomUUIDString()
{
    // random_device reads the kernel's random source on Linux.
    static thread_local std::random_device source;
    // Four draws of 32 bits fill the array, lowest byte of each word first.
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t index = 0; index < bytes.size(); index += 4) {
        const auto word = source();
        for (std::size_t part = 0; part < 4; ++part)
            bytes[index + part] = static_cast<std::uint8_t>(word >> (8 * part));
    }
    // Keeps the low four bits: 0xAB becomes 0x4B.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant

    constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        // Hyphens before these bytes give groups of 8-4-4-4-12 digits.
        if (index == 4 || index == 6 || index == 8 || index == 10)
            text.push_back('-');
        text.push_back(digits[bytes[index] >> 4]);
        text.push_back(digits[bytes[index] & 0x0F]);
    }
    return text;
}

} // namespace quillmere
