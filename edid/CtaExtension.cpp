// Reads the CTA-861 extension's layout (header, data blocks up to the timings' offset, the
// timings, the padding) and writes it back; the offset is recomputed from the blocks.
#include "edid/CtaExtension.h"

#include <algorithm>

namespace brimel {
namespace {

// The byte that brings the 128-byte sum to a multiple of 256. For a sum of 300, the remainder is
// 44 and the result is 212. A sum that is already a multiple gives 0 rather than 256, because of
// the outer modulo.
std::uint8_t checksumOf(std::span<const std::uint8_t> bytes127) {
    unsigned sum = 0;
    for (std::uint8_t b : bytes127) sum += b;
    return static_cast<std::uint8_t>((256 - sum % 256) % 256);
}

// Notes are optional: with a null pointer, findings are dropped and parsing goes on the same way.
void note(CtaParseNotes *notes, std::string text) {
    if (notes) notes->findings.push_back(std::move(text));
}

// Measures each block by serialising it, so this is the size ctaExtensionBytes would write, not
// the number of bytes that were read.
std::size_t blocksSize(const CtaExtension &cta) {
    std::size_t size = 0;
    for (const DataBlock &b : cta.dataBlocks) size += dataBlockSize(b);
    return size;
}

// Only used as reserve capacity, since all the data blocks together fit in one block.
constexpr std::size_t kEdidBlockBytes = 128;

}  // namespace

CtaExtension parseCtaExtension(std::span<const std::uint8_t, 128> b, CtaParseNotes *notes) {
    CtaExtension cta;
    cta.revision = b[1];
    cta.underscan = (b[3] & 0x80) != 0;
    cta.basicAudio = (b[3] & 0x40) != 0;
    cta.ycbcr444 = (b[3] & 0x20) != 0;
    cta.ycbcr422 = (b[3] & 0x10) != 0;
    cta.nativeDtds = b[3] & 0x0F;
    // Byte 2 decides everything below: 0 to 3 reads nothing, 4 to 127 bounds the blocks, and above
    // 127 reads blocks up to byte 126.
    const std::size_t offset = b[2];

    // The next unread byte. Whatever is left of it after the timings, up to byte 126, becomes
    // padding.
    std::size_t at = kCtaContentStart;
    if (offset >= kCtaContentStart) {
        // Clamping keeps the checksum byte out of the blocks. For example, an offset of 200 gives
        // an end of 127.
        const std::size_t end = std::min(offset, kCtaContentEnd);
        if (offset > kCtaContentEnd) {
            note(notes, "the detailed timings' offset " + std::to_string(offset) +
                            " is past the block: data blocks read up to byte 126");
            if (notes) notes->dataBlocksCut = true;
        }
        // The whole range becomes one OpaqueBlock and at reaches end, so the loop below does
        // nothing.
        if (cta.revision < 3 && end > at) {
            // Revisions 1 and 2 have no data blocks: the bytes are kept as they are.
            cta.dataBlocks.push_back(OpaqueBlock{
                {b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(end)}});
            at = end;
        }
        while (at < end) {
            // The length is the low five bits. For example, a first byte of 0x43 at byte 4 gives a
            // payload of 3, so the next block starts at byte 8.
            const std::size_t next = at + 1 + (b[at] & 0x1F);
            if (next > end) {
                note(notes, "the data block at byte " + std::to_string(at) + " needs " +
                                std::to_string(next - at) + " bytes, only " +
                                std::to_string(end - at) +
                                " are left before the detailed timings: kept as bytes");
                if (notes) notes->dataBlocksCut = true;
                // The cut block becomes an OpaqueBlock with its header byte included, so writing
                // it back reproduces the bytes unchanged.
                cta.dataBlocks.push_back(OpaqueBlock{
                    {b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(end)}});
                at = end;
                break;
            }
            cta.dataBlocks.push_back(parseDataBlock(b.subspan(at, next - at)));
            at = next;
        }
        // After the loop, at equals end, so timings start at the offset, or read none when the
        // offset is past 126. A descriptor whose first two bytes are zero ends the list and is
        // left as padding. From byte 4 at most six fit: 4, 22, 40, 58, 76 and 94, since 112 + 18
        // passes 127.
        for (at = std::max(at, offset);
             at + kDescriptorSize <= kCtaContentEnd && (b[at] != 0 || b[at + 1] != 0);
             at += kDescriptorSize) {
            cta.dtds.push_back(parseDetailedTiming(b.subspan(at).first<kDescriptorSize>()));
        }
    } else if (offset != 0) {
        note(notes, "the detailed timings' offset " + std::to_string(offset) +
                        " points into the header: bytes 4 to 126 kept as they are");
        if (notes) notes->dataBlocksCut = true;
    }
    // For an offset of 0 to 3, at is still 4, so bytes 4 to 126 are all kept here.
    if (at < kCtaContentEnd) {
        cta.padding.assign(b.begin() + static_cast<long>(at),
                           b.begin() + static_cast<long>(kCtaContentEnd));
    }
    // Byte 2 is kept only when serialising would not recompute it. For example, an offset of 0
    // with no blocks differs from 4 and is kept as 0.
    if (offset != kCtaContentStart + blocksSize(cta)) {
        cta.keptDtdOffset = static_cast<std::uint8_t>(offset);
    }
    // A correct checksum is not stored, so edited content gets a fresh one when written.
    const std::uint8_t right = checksumOf(b.first(127));
    if (b[127] != right) cta.keptChecksum = b[127];
    return cta;
}

std::size_t ctaContentSize(const CtaExtension &cta) {
    return blocksSize(cta) + kDescriptorSize * cta.dtds.size();
}

// Signed, so an over-full extension shows how far over it is. For example, 40 bytes of blocks and
// five timings (90 bytes) give 123 - 130 = -7.
int ctaBytesLeft(const CtaExtension &cta) {
    return static_cast<int>(kCtaContentEnd - kCtaContentStart) -
           static_cast<int>(ctaContentSize(cta));
}

namespace {

// The data blocks' bytes one after the other, and where each ends.
struct BlockBytes {
    std::vector<std::uint8_t> bytes;
    std::vector<std::size_t> ends;
};

// Serialises every block once. ends[i] is the running end offset, counted from byte 4, which lets
// fitOf and ctaExtensionBytes share one pass.
BlockBytes blockBytes(const CtaExtension &cta) {
    BlockBytes out;
    out.bytes.reserve(kEdidBlockBytes);
    out.ends.reserve(cta.dataBlocks.size());
    for (const DataBlock &b : cta.dataBlocks) {
        appendDataBlockBytes(b, out.bytes);
        out.ends.push_back(out.bytes.size());
    }
    return out;
}

// What keeps the blocks and the timings from being written; empty when they fit.
CtaFit fitOf(const CtaExtension &cta, const BlockBytes &blocks) {
    CtaFit fit;
    std::size_t start = 0;
    // Each block's size is the difference between consecutive ends.
    for (std::size_t i = 0; i < blocks.ends.size(); ++i) {
        const std::size_t size = blocks.ends[i] - start;
        start = blocks.ends[i];
        // An OpaqueBlock has no length byte of its own to overflow, so only its bytes count toward
        // the total below.
        if (std::holds_alternative<OpaqueBlock>(cta.dataBlocks[i])) continue;
        // size - 1 is the payload. For example, a 33-byte block holds 32 and is refused.
        if (size - 1 > kMaxDataBlockPayload) {
            fit.problem = "data block " + std::to_string(i + 1) + " would hold " +
                          std::to_string(size - 1) + " bytes, a data block holds at most 31";
            return fit;
        }
    }
    if (cta.nativeDtds > 15) {
        fit.problem = "the native timing count is at most 15";
        return fit;
    }
    const int left = static_cast<int>(kCtaContentEnd - kCtaContentStart) -
                     static_cast<int>(blocks.bytes.size() + kDescriptorSize * cta.dtds.size());
    if (left < 0) {
        fit.bytesMissing = -left;
        fit.problem = "the extension block is full: " + std::to_string(-left) +
                      (left == -1 ? " byte" : " bytes") + " missing";
    }
    return fit;
}

}  // namespace

CtaFit ctaFit(const CtaExtension &cta) {
    return fitOf(cta, blockBytes(cta));
}

std::array<std::uint8_t, 128> ctaExtensionBytes(const CtaExtension &cta) {
    std::array<std::uint8_t, 128> b{};
    const BlockBytes blocks = blockBytes(cta);
    // Any problem yields the all-zero array before anything is copied, so the copies below never
    // run past the array.
    if (!fitOf(cta, blocks).problem.empty()) return b;
    const std::size_t blocksEnd = kCtaContentStart + blocks.bytes.size();
    b[0] = kCtaExtensionTag;
    b[1] = cta.revision;
    // Without a kept offset, byte 2 is where the timings start. For example, blocks taking 10
    // bytes give 14.
    b[2] = cta.keptDtdOffset.value_or(static_cast<std::uint8_t>(blocksEnd));
    b[3] = static_cast<std::uint8_t>((cta.underscan ? 0x80 : 0) | (cta.basicAudio ? 0x40 : 0) |
                                     (cta.ycbcr444 ? 0x20 : 0) | (cta.ycbcr422 ? 0x10 : 0) |
                                     (cta.nativeDtds & 0x0F));
    std::copy(blocks.bytes.begin(), blocks.bytes.end(),
              b.begin() + static_cast<long>(kCtaContentStart));
    std::size_t at = blocksEnd;
    for (const DetailedTiming &t : cta.dtds) {
        const DescriptorBytes d = detailedTimingBytes(t);
        std::copy(d.begin(), d.end(), b.begin() + static_cast<long>(at));
        at += d.size();
    }
    // at is at most 127 here, because fitOf bounded the content. Padding past that room is
    // dropped, and the bytes up to the checksum stay zero from the value-initialised array.
    const std::size_t room = kCtaContentEnd - at;
    const std::size_t kept = std::min(room, cta.padding.size());
    std::copy(cta.padding.begin(), cta.padding.begin() + static_cast<long>(kept),
              b.begin() + static_cast<long>(at));
    // Computed after every other byte is in place. A kept wrong checksum is written instead.
    b[127] = cta.keptChecksum.value_or(checksumOf(std::span<const std::uint8_t>(b).first(127)));
    return b;
}

}  // namespace brimel
