// The E-EDID base block (block 0) as an editable structure: identification, basic display
// parameters, colour, established and standard timings and the four 18-byte descriptors.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "edid/DetailedTiming.h"

namespace brimel {

inline constexpr std::array<std::uint8_t, 8> kEdidHeader = {0x00, 0xFF, 0xFF, 0xFF,
                                                            0xFF, 0xFF, 0xFF, 0x00};

// Display descriptor tags (byte 3 of a descriptor whose first two bytes are 0).
inline constexpr std::uint8_t kDescriptorSerial = 0xFF;
inline constexpr std::uint8_t kDescriptorString = 0xFE;
inline constexpr std::uint8_t kDescriptorRangeLimits = 0xFD;
inline constexpr std::uint8_t kDescriptorName = 0xFC;
inline constexpr std::uint8_t kDescriptorDummy = 0x10;

inline constexpr std::size_t kDescriptorTextSize = 13;
using DescriptorText = std::array<std::uint8_t, kDescriptorTextSize>;

// Display name (0xFC), serial string (0xFF) or data string (0xFE): 13 bytes of text, ended by
// a line feed and padded with blanks when shorter.
struct TextDescriptor {
    std::uint8_t tag = kDescriptorName;
    DescriptorText data{};
    std::uint8_t reserved2 = 0;  // byte 2
    std::uint8_t reserved4 = 0;  // byte 4
    bool operator==(const TextDescriptor &) const = default;
};

// Display range limits (0xFD).
struct RangeLimitsDescriptor {
    std::uint8_t reserved2 = 0;
    std::uint8_t offsets = 0;  // byte 4: +255 offsets of the rates (E-EDID 1.4)
    std::uint8_t vMinHz = 0;
    std::uint8_t vMaxHz = 0;
    std::uint8_t hMinKhz = 0;
    std::uint8_t hMaxKhz = 0;
    std::uint8_t maxClock10Mhz = 0;
    std::uint8_t support = 0;  // byte 10: default GTF, range limits only, secondary GTF, CVT
    std::array<std::uint8_t, 7> parameters{};  // bytes 11-17: GTF or CVT values, or LF + blanks
    bool operator==(const RangeLimitsDescriptor &) const = default;
};

// Any other descriptor (dummy, established timings III, colour point, ...), kept as bytes.
struct OtherDescriptor {
    DescriptorBytes bytes{};
    bool operator==(const OtherDescriptor &) const = default;
};

using Descriptor =
    std::variant<DetailedTiming, TextDescriptor, RangeLimitsDescriptor, OtherDescriptor>;

inline constexpr std::size_t kDescriptorCount = 4;
inline constexpr std::size_t kStandardTimingCount = 8;

struct BaseBlock {
    std::uint16_t manufacturerId = 0;  // bytes 8-9, big-endian: three 5-bit letters
    std::uint16_t productCode = 0;     // bytes 10-11, little-endian
    std::uint32_t serialNumber = 0;    // bytes 12-15, little-endian
    std::uint8_t week = 0;             // 0xFF: the year is a model year
    std::uint8_t year = 0;             // years since 1990
    std::uint8_t version = 1;
    std::uint8_t revision = 3;
    std::uint8_t videoInput = 0;  // byte 20: digital or analog interface and its kind
    std::uint8_t hSizeCm = 0;     // bytes 21-22: size, or aspect ratio when one is 0
    std::uint8_t vSizeCm = 0;
    std::uint8_t gamma = 0;     // byte 23: (gamma x 100) - 100
    std::uint8_t features = 0;  // byte 24: power management, colour type, sRGB, ...
    std::array<std::uint8_t, 10> chromaticity{};
    std::array<std::uint8_t, 3> establishedTimings{};
    std::array<std::array<std::uint8_t, 2>, kStandardTimingCount> standardTimings{};
    std::array<Descriptor, kDescriptorCount> descriptors{};
    // Byte 126 and the checksum as read, kept only where they differ from what serialising
    // computes (so an untouched image comes back as it was); edits drop them.
    std::optional<std::uint8_t> keptExtensionCount;
    std::optional<std::uint8_t> keptChecksum;
    bool operator==(const BaseBlock &) const = default;
};

// The fields of a 128-byte block read as a base block (the header is not looked at).
BaseBlock parseBaseBlock(std::span<const std::uint8_t, 128> block);

// The 128 bytes of `base` with `extensionCount` in byte 126 (unless a kept count overrides
// it) and the checksum (unless a kept one overrides it). The header is always written.
std::array<std::uint8_t, 128> baseBlockBytes(const BaseBlock &base, std::uint8_t extensionCount);

Descriptor parseDescriptor(std::span<const std::uint8_t, kDescriptorSize> bytes);
DescriptorBytes descriptorBytes(const Descriptor &descriptor);

// The three letters of a manufacturer ID; '?' for a code outside A to Z.
std::string manufacturerLetters(std::uint16_t id);
// The ID of three letters A to Z; nothing for any other text.
std::optional<std::uint16_t> manufacturerIdFor(std::string_view letters);

// The text of a text descriptor: up to its line feed, a code outside 0x20..0x7E shown as '?',
// trailing blanks removed.
std::string descriptorText(const DescriptorText &data);
// The 13 bytes E-EDID gives `text`: the characters, a line feed, then blanks. Nothing when the
// text is longer than 13 characters or holds a character outside 0x20..0x7E.
std::optional<DescriptorText> descriptorTextFor(std::string_view text);

}  // namespace brimel
