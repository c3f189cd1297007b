// Reads and writes the detailed timing descriptor's packed fields (12-, 10- and 6-bit values
// split over low bytes and shared high-nibble bytes).
#include "edid/DetailedTiming.h"

namespace brimel {

double DetailedTiming::refreshHz() const {
    const double hTotal = hActive + hBlank;
    // An interlaced frame holds two fields and one extra half line per field pair.
    const double vTotal = interlaced() ? vActive + vBlank + 0.5 : vActive + vBlank;
    // Both totals are sums of unsigned fields, so this catches only an all-zero pair and keeps the
    // division below from running on a zero total.
    if (hTotal <= 0 || vTotal <= 0) return 0;
    // The factor 1000 turns kilohertz into hertz.
    return 1000.0 * pixelClockKhz() / (hTotal * vTotal);
}

DetailedTiming parseDetailedTiming(std::span<const std::uint8_t, kDescriptorSize> d) {
    DetailedTiming t;
    // The clock is stored little-endian in 10 kHz units. For example, bytes 0x02, 0x3A give 0x3A02
    // = 14850, that is 148.5 MHz.
    t.pixelClock10Khz = static_cast<std::uint16_t>(d[0] | (d[1] << 8));
    // Each 12-bit value takes its low 8 bits from its own byte and bits 8–11 from one nibble of a
    // shared byte. For example, d[2] = 0x80 with d[4] = 0x70 gives 0x780 = 1920.
    t.hActive = static_cast<std::uint16_t>(d[2] | ((d[4] >> 4) << 8));
    t.hBlank = static_cast<std::uint16_t>(d[3] | ((d[4] & 0x0F) << 8));
    t.vActive = static_cast<std::uint16_t>(d[5] | ((d[7] >> 4) << 8));
    t.vBlank = static_cast<std::uint16_t>(d[6] | ((d[7] & 0x0F) << 8));
    // Byte 11 holds two high bits of each of the four sync fields: bits 7–6 for the horizontal
    // front porch, 5–4 for the horizontal sync width, 3–2 for the vertical front porch and 1–0 for
    // the vertical sync width.
    t.hFrontPorch = static_cast<std::uint16_t>(d[8] | (((d[11] >> 6) & 0x03) << 8));
    t.hSyncWidth = static_cast<std::uint16_t>(d[9] | (((d[11] >> 4) & 0x03) << 8));
    // The two 6-bit vertical values take their low 4 bits from the two nibbles of byte 10 and bits
    // 4–5 from byte 11.
    t.vFrontPorch = static_cast<std::uint8_t>((d[10] >> 4) | (((d[11] >> 2) & 0x03) << 4));
    t.vSyncWidth = static_cast<std::uint8_t>((d[10] & 0x0F) | ((d[11] & 0x03) << 4));
    t.hImageMm = static_cast<std::uint16_t>(d[12] | ((d[14] >> 4) << 8));
    t.vImageMm = static_cast<std::uint16_t>(d[13] | ((d[14] & 0x0F) << 8));
    t.hBorder = d[15];
    t.vBorder = d[16];
    t.flags = d[17];
    return t;
}

// Writes each field back to the positions parseDetailedTiming reads. Every value is masked to its
// field width, so parsing these bytes again yields an equal DetailedTiming whenever each field
// fits its width.
DescriptorBytes detailedTimingBytes(const DetailedTiming &t) {
    // Keeps only the low 8 bits; the high parts are placed separately into the shared bytes.
    const auto lo = [](unsigned v) { return static_cast<std::uint8_t>(v & 0xFF); };
    DescriptorBytes d{};
    d[0] = lo(t.pixelClock10Khz);
    d[1] = lo(t.pixelClock10Khz >> 8);
    d[2] = lo(t.hActive);
    d[3] = lo(t.hBlank);
    d[4] = lo((((t.hActive >> 8) & 0x0F) << 4) | ((t.hBlank >> 8) & 0x0F));
    d[5] = lo(t.vActive);
    d[6] = lo(t.vBlank);
    d[7] = lo((((t.vActive >> 8) & 0x0F) << 4) | ((t.vBlank >> 8) & 0x0F));
    d[8] = lo(t.hFrontPorch);
    d[9] = lo(t.hSyncWidth);
    d[10] = lo(((t.vFrontPorch & 0x0F) << 4) | (t.vSyncWidth & 0x0F));
    // This packs the same bit pairs that parseDetailedTiming reads from byte 11, in the same
    // order.
    d[11] = lo((((t.hFrontPorch >> 8) & 0x03) << 6) | (((t.hSyncWidth >> 8) & 0x03) << 4) |
               (((t.vFrontPorch >> 4) & 0x03) << 2) | ((t.vSyncWidth >> 4) & 0x03));
    d[12] = lo(t.hImageMm);
    d[13] = lo(t.vImageMm);
    d[14] = lo((((t.hImageMm >> 8) & 0x0F) << 4) | ((t.vImageMm >> 8) & 0x0F));
    d[15] = t.hBorder;
    d[16] = t.vBorder;
    d[17] = t.flags;
    return d;
}

// Converts a generic timing into descriptor fields, or gives nothing when any value would not fit
// its packed width.
std::optional<DetailedTiming> detailedTimingFor(const VideoTiming &v, int hImageMm, int vImageMm) {
    // The descriptor stores only total blanking, so the horizontal porches and sync width are
    // summed. The vertical blanking comes from the timing itself.
    const int hBlank = v.hFrontPorch + v.hSyncWidth + v.hBackPorch;
    const int vBlank = v.vBlank();
    // The clock must be a nonzero multiple of 10 kHz, because the field counts 10 kHz units and 0
    // would mark a display descriptor. For example, 148500 kHz is stored as 14850, while 25175 kHz
    // is refused. Every other bound is the largest value of the field's 12, 10 or 6 bits.
    const bool fits = v.pixelClockKhz > 0 && v.pixelClockKhz % 10 == 0 &&
                      v.pixelClockKhz / 10 <= 0xFFFF && v.hActive <= 0xFFF && hBlank <= 0xFFF &&
                      v.vActive <= 0xFFF && vBlank <= 0xFFF && v.hFrontPorch <= 0x3FF &&
                      v.hSyncWidth <= 0x3FF && v.vFrontPorch <= 0x3F && v.vSyncWidth <= 0x3F &&
                      hImageMm >= 0 && hImageMm <= 0xFFF && vImageMm >= 0 && vImageMm <= 0xFFF;
    if (!fits) return std::nullopt;
    DetailedTiming t;
    t.pixelClock10Khz = static_cast<std::uint16_t>(v.pixelClockKhz / 10);
    t.hActive = static_cast<std::uint16_t>(v.hActive);
    t.hBlank = static_cast<std::uint16_t>(hBlank);
    t.vActive = static_cast<std::uint16_t>(v.vActive);
    t.vBlank = static_cast<std::uint16_t>(vBlank);
    t.hFrontPorch = static_cast<std::uint16_t>(v.hFrontPorch);
    t.hSyncWidth = static_cast<std::uint16_t>(v.hSyncWidth);
    t.vFrontPorch = static_cast<std::uint8_t>(v.vFrontPorch);
    t.vSyncWidth = static_cast<std::uint8_t>(v.vSyncWidth);
    t.hImageMm = static_cast<std::uint16_t>(hImageMm);
    t.vImageMm = static_cast<std::uint16_t>(vImageMm);
    // The sync type is always digital separate, and bits 2 and 1 carry the two polarities. Stereo
    // bits stay clear, and the borders keep their default 0.
    t.flags = static_cast<std::uint8_t>((v.interlaced ? kDtdInterlaced : 0) | kDtdDigitalSeparate |
                                        (v.vSyncPositive ? kDtdBit2 : 0) |
                                        (v.hSyncPositive ? kDtdBit1 : 0));
    return t;
}

}  // namespace brimel
