// Reads the base block's fields from its 128 bytes and writes them back, byte for byte.
#include "edid/BaseBlock.h"

#include <algorithm>

namespace brimel {
namespace {

// The four 18-byte descriptor slots start at bytes 54, 72, 90 and 108, ending at byte 125.
constexpr std::size_t kDescriptorStart = 54;

std::uint8_t checksumOf(std::span<const std::uint8_t> bytes127) {
    unsigned sum = 0;
    for (std::uint8_t b : bytes127) sum += b;
    // The byte that brings the sum of all 128 bytes to a multiple of 256. A sum of 0x1234 leaves
    // 52, which gives 204 (0xCC). The outer % 256 turns 256 into 0 when the sum is already a
    // multiple of 256.
    return static_cast<std::uint8_t>((256 - sum % 256) % 256);
}

}  // namespace

Descriptor parseDescriptor(std::span<const std::uint8_t, kDescriptorSize> d) {
    // Either of the first two bytes being nonzero marks a detailed timing; both zero mark a
    // display descriptor.
    if (d[0] != 0 || d[1] != 0) return parseDetailedTiming(d);
    const std::uint8_t tag = d[3];
    if (tag == kDescriptorName || tag == kDescriptorSerial || tag == kDescriptorString) {
        TextDescriptor t;
        t.tag = tag;
        // Bytes 2 and 4 are kept as read, so writing back reproduces them.
        t.reserved2 = d[2];
        t.reserved4 = d[4];
        std::copy(d.begin() + 5, d.end(), t.data.begin());
        return t;
    }
    if (tag == kDescriptorRangeLimits) {
        RangeLimitsDescriptor r;
        r.reserved2 = d[2];
        r.offsets = d[4];
        r.vMinHz = d[5];
        r.vMaxHz = d[6];
        r.hMinKhz = d[7];
        r.hMaxKhz = d[8];
        r.maxClock10Mhz = d[9];
        r.support = d[10];
        std::copy(d.begin() + 11, d.end(), r.parameters.begin());
        return r;
    }
    // Any other tag is kept as its full 18 bytes.
    OtherDescriptor o;
    std::copy(d.begin(), d.end(), o.bytes.begin());
    return o;
}

DescriptorBytes descriptorBytes(const Descriptor &descriptor) {
    // Starts zeroed, so text and range-limits descriptors get 0 in bytes 0 and 1, marking them as
    // display descriptors again.
    DescriptorBytes d{};
    if (const auto *t = std::get_if<DetailedTiming>(&descriptor)) return detailedTimingBytes(*t);
    if (const auto *t = std::get_if<TextDescriptor>(&descriptor)) {
        d[2] = t->reserved2;
        d[3] = t->tag;
        d[4] = t->reserved4;
        std::copy(t->data.begin(), t->data.end(), d.begin() + 5);
    } else if (const auto *r = std::get_if<RangeLimitsDescriptor>(&descriptor)) {
        d[2] = r->reserved2;
        d[3] = kDescriptorRangeLimits;
        d[4] = r->offsets;
        d[5] = r->vMinHz;
        d[6] = r->vMaxHz;
        d[7] = r->hMinKhz;
        d[8] = r->hMaxKhz;
        d[9] = r->maxClock10Mhz;
        d[10] = r->support;
        std::copy(r->parameters.begin(), r->parameters.end(), d.begin() + 11);
    } else {
        d = std::get<OtherDescriptor>(descriptor).bytes;
    }
    return d;
}

BaseBlock parseBaseBlock(std::span<const std::uint8_t, 128> b) {
    BaseBlock base;
    // The manufacturer ID is big-endian while the product code and serial number are
    // little-endian.
    base.manufacturerId = static_cast<std::uint16_t>((b[8] << 8) | b[9]);
    base.productCode = static_cast<std::uint16_t>(b[10] | (b[11] << 8));
    base.serialNumber =
        static_cast<std::uint32_t>(b[12]) | (static_cast<std::uint32_t>(b[13]) << 8) |
        (static_cast<std::uint32_t>(b[14]) << 16) | (static_cast<std::uint32_t>(b[15]) << 24);
    base.week = b[16];
    // Bytes 0-7 (the header), 126 and 127 are not read, so both kept fields stay empty here.
    base.year = b[17];
    base.version = b[18];
    base.revision = b[19];
    base.videoInput = b[20];
    base.hSizeCm = b[21];
    base.vSizeCm = b[22];
    base.gamma = b[23];
    base.features = b[24];
    std::copy(b.begin() + 25, b.begin() + 35, base.chromaticity.begin());
    std::copy(b.begin() + 35, b.begin() + 38, base.establishedTimings.begin());
    for (std::size_t i = 0; i < kStandardTimingCount; ++i) {
        // Timing i sits at bytes 38+2i; i = 7 uses 52 and 53, just before the first descriptor at
        // 54.
        base.standardTimings[i] = {b[38 + 2 * i], b[39 + 2 * i]};
    }
    for (std::size_t n = 0; n < kDescriptorCount; ++n) {
        base.descriptors[n] = parseDescriptor(
            b.subspan(kDescriptorStart + n * kDescriptorSize).first<kDescriptorSize>());
    }
    return base;
}

std::array<std::uint8_t, 128> baseBlockBytes(const BaseBlock &base, std::uint8_t extensionCount) {
    std::array<std::uint8_t, 128> b{};
    std::copy(kEdidHeader.begin(), kEdidHeader.end(), b.begin());
    b[8] = static_cast<std::uint8_t>(base.manufacturerId >> 8);
    b[9] = static_cast<std::uint8_t>(base.manufacturerId & 0xFF);
    b[10] = static_cast<std::uint8_t>(base.productCode & 0xFF);
    b[11] = static_cast<std::uint8_t>(base.productCode >> 8);
    for (std::size_t i = 0; i < 4; ++i) {
        b[12 + i] = static_cast<std::uint8_t>((base.serialNumber >> (8 * i)) & 0xFF);
    }
    b[16] = base.week;
    b[17] = base.year;
    b[18] = base.version;
    b[19] = base.revision;
    b[20] = base.videoInput;
    b[21] = base.hSizeCm;
    b[22] = base.vSizeCm;
    b[23] = base.gamma;
    b[24] = base.features;
    std::copy(base.chromaticity.begin(), base.chromaticity.end(), b.begin() + 25);
    std::copy(base.establishedTimings.begin(), base.establishedTimings.end(), b.begin() + 35);
    for (std::size_t i = 0; i < kStandardTimingCount; ++i) {
        b[38 + 2 * i] = base.standardTimings[i][0];
        b[39 + 2 * i] = base.standardTimings[i][1];
    }
    for (std::size_t n = 0; n < kDescriptorCount; ++n) {
        const DescriptorBytes d = descriptorBytes(base.descriptors[n]);
        std::copy(d.begin(), d.end(),
                  b.begin() + static_cast<long>(kDescriptorStart + n * kDescriptorSize));
    }
    // A kept count wins over `extensionCount`. The checksum is computed after byte 126 is set, so
    // it covers the count.
    b[126] = base.keptExtensionCount.value_or(extensionCount);
    b[127] = base.keptChecksum.value_or(checksumOf(std::span<const std::uint8_t>(b).first(127)));
    return b;
}

std::string manufacturerLetters(std::uint16_t id) {
    std::string letters;
    // Three 5-bit fields from bits 14-10, 9-5 and 4-0; bit 15 is ignored. For 0x0443, 1, 2 and 3
    // give "ABC".
    for (int shift : {10, 5, 0}) {
        const int letter = (id >> shift) & 0x1F;
        letters += (letter >= 1 && letter <= 26) ? static_cast<char>('A' + letter - 1) : '?';
    }
    return letters;
}

std::optional<std::uint16_t> manufacturerIdFor(std::string_view letters) {
    if (letters.size() != 3) return std::nullopt;
    unsigned id = 0;
    for (char c : letters) {
        if (c < 'A' || c > 'Z') return std::nullopt;
        // Each letter shifts in 5 bits, so three letters fill at most 15 bits with bit 15 clear;
        // "ABC" gives 0x0443.
        id = (id << 5) | static_cast<unsigned>(c - 'A' + 1);
    }
    return static_cast<std::uint16_t>(id);
}

std::string descriptorText(const DescriptorText &data) {
    std::string text;
    for (std::uint8_t c : data) {
        // Anything after the first line feed is ignored.
        if (c == 0x0A) break;
        text += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::optional<DescriptorText> descriptorTextFor(std::string_view text) {
    if (text.size() > kDescriptorTextSize) return std::nullopt;
    DescriptorText data{};
    data.fill(0x20);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c >= 0x7F) return std::nullopt;
        data[i] = c;
    }
    // Exactly 13 characters get no line feed. "AB" gives 'A', 'B', 0x0A and ten blanks; empty text
    // gives 0x0A and twelve blanks.
    if (text.size() < kDescriptorTextSize) data[text.size()] = 0x0A;
    return data;
}

}  // namespace brimel
