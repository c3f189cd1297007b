// The CTA-861 extension block as an editable structure: header flags, data blocks, detailed
// timings and padding, read from and written back to its 128 bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "edid/DataBlock.h"
#include "edid/DetailedTiming.h"

namespace brimel {

inline constexpr std::uint8_t kCtaExtensionTag = 0x02;
// Bytes 4 to 126 hold the data blocks, the detailed timings and the padding.
inline constexpr std::size_t kCtaContentStart = 4;
inline constexpr std::size_t kCtaContentEnd = 127;

struct CtaExtension {
    std::uint8_t revision = 3;
    bool underscan = false;
    bool basicAudio = false;
    bool ycbcr444 = false;
    bool ycbcr422 = false;
    std::uint8_t nativeDtds = 0;  // 0 to 15
    std::vector<DataBlock> dataBlocks;
    std::vector<DetailedTiming> dtds;
    // The bytes after the last detailed timing: written after the timings, with zeros to the
    // checksum; what does not fit after an edit that grows the content is dropped.
    std::vector<std::uint8_t> padding;
    // Byte 2 (where the timings start) and the checksum as read, kept only where they differ
    // from what serialising computes; edits drop them.
    std::optional<std::uint8_t> keptDtdOffset;
    std::optional<std::uint8_t> keptChecksum;
    bool operator==(const CtaExtension &) const = default;
};

// What reading an extension found worth telling: an impossible offset, a block cut short.
struct CtaParseNotes {
    std::vector<std::string> findings;
    bool dataBlocksCut = false;  // a block runs past the collection, or the offset is impossible
};

// Reads a 128-byte block whose tag is 0x02. Data blocks are read for revision 3 and later, from
// byte 4 up to the offset in byte 2 (to byte 127 for an offset past it); a block whose length
// runs past that end is kept as an OpaqueBlock from its first byte to the end. For an offset
// of 0 to 3 nothing is read as blocks or timings: bytes 4 to 126 are kept as padding.
CtaExtension parseCtaExtension(std::span<const std::uint8_t, 128> block,
                               CtaParseNotes *notes = nullptr);

// Bytes the data blocks and timings take, from byte 4.
std::size_t ctaContentSize(const CtaExtension &cta);

// Bytes free for data blocks and timings (123 minus the content); negative when over-full.
int ctaBytesLeft(const CtaExtension &cta);

// What keeps `cta` from being written: a data block over 31 bytes, content past byte 126, a
// native count over 15. Empty when it fits.
struct CtaFit {
    std::string problem;
    int bytesMissing = 0;  // when the content does not fit
};
CtaFit ctaFit(const CtaExtension &cta);

// The 128 bytes; only for an extension whose ctaFit() has no problem (anything else gives an
// all-zero block rather than a write out of bounds).
std::array<std::uint8_t, 128> ctaExtensionBytes(const CtaExtension &cta);

}  // namespace brimel
