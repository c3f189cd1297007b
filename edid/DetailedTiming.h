// The 18-byte detailed timing descriptor of E-EDID, used by the base block and the CTA-861
// extension: every field, read from and written back to its bytes without loss.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "edid/VideoTimings.h"

namespace brimel {

inline constexpr std::size_t kDescriptorSize = 18;

using DescriptorBytes = std::array<std::uint8_t, kDescriptorSize>;

// Byte 17, the timing's flags.
inline constexpr std::uint8_t kDtdInterlaced = 0x80;
inline constexpr std::uint8_t kDtdStereoMask = 0x61;    // bits 6, 5 and 0
inline constexpr std::uint8_t kDtdSyncTypeMask = 0x18;  // bits 4 and 3
inline constexpr std::uint8_t kDtdDigitalSeparate = 0x18;
inline constexpr std::uint8_t kDtdBit2 = 0x04;  // vertical sync positive (digital separate sync)
inline constexpr std::uint8_t kDtdBit1 = 0x02;  // horizontal sync positive (digital separate sync)

struct DetailedTiming {
    std::uint16_t pixelClock10Khz = 0;  // bytes 0-1; never 0 (0 marks a display descriptor)
    std::uint16_t hActive = 0;          // 12 bits each
    std::uint16_t hBlank = 0;
    std::uint16_t vActive = 0;  // lines per field when interlaced
    std::uint16_t vBlank = 0;
    std::uint16_t hFrontPorch = 0;  // 10 bits each
    std::uint16_t hSyncWidth = 0;
    std::uint8_t vFrontPorch = 0;  // 6 bits each
    std::uint8_t vSyncWidth = 0;
    std::uint16_t hImageMm = 0;  // 12 bits each
    std::uint16_t vImageMm = 0;
    std::uint8_t hBorder = 0;
    std::uint8_t vBorder = 0;
    std::uint8_t flags = 0;  // byte 17: interlace, stereo, sync type and polarities

    bool interlaced() const { return (flags & kDtdInterlaced) != 0; }
    bool digitalSeparateSync() const { return (flags & kDtdSyncTypeMask) == kDtdDigitalSeparate; }
    int pixelClockKhz() const { return 10 * pixelClock10Khz; }
    // Lines per frame as a source counts them (both fields when interlaced).
    int frameLines() const { return interlaced() ? 2 * vActive : vActive; }
    // Frames (fields when interlaced) per second; 0 when a total is 0.
    double refreshHz() const;
    bool operator==(const DetailedTiming &) const = default;
};

DetailedTiming parseDetailedTiming(std::span<const std::uint8_t, kDescriptorSize> bytes);
DescriptorBytes detailedTimingBytes(const DetailedTiming &timing);

// A descriptor for `timing` with digital separate sync and the given image size. Nothing
// when a value does not fit its field (a pixel clock above 655.35 MHz, for example).
std::optional<DetailedTiming> detailedTimingFor(const VideoTiming &timing, int hImageMm,
                                                int vImageMm);

}  // namespace brimel
