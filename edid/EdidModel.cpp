// Parses a whole image into the model and serialises the model into an image.
#include "edid/EdidModel.h"

#include <algorithm>
#include <cstdio>

namespace brimel {
namespace {

using Block = std::span<const std::uint8_t, 128>;

// Gives the byte that makes the sum of the bytes plus itself a multiple of 256. For example, a sum
// of 499 leaves 499 % 256 = 243, so the result is 13 (0x0D). A sum that is already a multiple of
// 256 gives (256 - 0) % 256 = 0, not 256. The unsigned total cannot overflow for 127 bytes.
std::uint8_t checksumOf(std::span<const std::uint8_t> bytes127) {
    unsigned sum = 0;
    for (std::uint8_t b : bytes127) sum += b;
    return static_cast<std::uint8_t>((256 - sum % 256) % 256);
}

// Formats only the low byte, as "0x" and two upper-case digits, so 0x1AB gives "0xAB"; the
// eight-character buffer holds those four characters and the terminator.
std::string hex(int value) {
    std::array<char, 8> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "0x%02X", static_cast<unsigned>(value & 0xFF));
    return buffer.data();
}

}  // namespace

// Checks the size and the header, parses block 0, and then gives block 1 one of three roles: kept
// as bytes when byte 126 is 0, a CTA-861 extension when its tag says so, or a raw extension
// otherwise. A byte 126 or checksum that differs from what serialising computes is stored in the
// model, so serialising reproduces the image byte for byte.
EdidParse parseEdid(std::span<const std::uint8_t> bytes) {
    EdidParse out;
    if (bytes.size() != 128 && bytes.size() != 256) {
        out.error = "an EDID image holds 128 or 256 bytes, not " + std::to_string(bytes.size());
        return out;
    }
    if (!std::equal(kEdidHeader.begin(), kEdidHeader.end(), bytes.begin())) {
        out.error = "the header 00 FF FF FF FF FF FF 00 is missing";
        return out;
    }
    const Block block0 = bytes.first<128>();
    EdidModel model;
    model.base = parseBaseBlock(block0);
    const std::uint8_t announced = block0[126];
    // 0 for a 128-byte image, 1 for a 256-byte one.
    const std::size_t held = bytes.size() / 128 - 1;

    // The whole 128 bytes are kept, its last byte included, so this block's checksum is neither
    // stored separately nor checked below.
    if (held == 1 && announced == 0) {
        std::array<std::uint8_t, 128> rest{};
        std::copy(bytes.begin() + 128, bytes.end(), rest.begin());
        model.unannouncedBlock = rest;
        out.findings.push_back({1,
                                "the base block announces no extension: block 1 is kept as "
                                "bytes and not presented to a source"});
    } else if (held == 1) {
        const Block block1 = bytes.subspan(128).first<128>();
        if (block1[0] == kCtaExtensionTag) {
            CtaParseNotes notes;
            model.cta = parseCtaExtension(block1, &notes);
            for (std::string &f : notes.findings) out.findings.push_back({1, std::move(f)});
            out.dataBlocksCut = notes.dataBlocksCut;
        } else {
            RawExtension raw;
            // Only the tag and payload are copied; the checksum byte is stored only when it is
            // wrong, so a right one is recomputed on serialising.
            std::copy(block1.begin(), block1.begin() + 127, raw.bytes.begin());
            if (block1[127] != checksumOf(block1.first(127))) raw.keptChecksum = block1[127];
            model.otherExtension = raw;
            out.findings.push_back(
                {1, "extension tag " + hex(block1[0]) + " is not CTA-861: kept as bytes"});
        }
    }
    // Counts the extensions the model will announce; the unannounced block does not count. A
    // 128-byte image whose byte 126 is 1 gives 1 against 0, so the 1 is kept and reported.
    const std::size_t extensions = (model.cta || model.otherExtension) ? 1 : 0;
    if (announced != extensions) {
        model.base.keptExtensionCount = announced;
        out.findings.push_back({0, "byte 126 announces " + std::to_string(announced) +
                                       " extension blocks, the image holds " +
                                       std::to_string(extensions)});
    }
    const std::uint8_t right0 = checksumOf(block0.first(127));
    if (block0[127] != right0) {
        model.base.keptChecksum = block0[127];
        out.findings.push_back({0, "checksum " + hex(block0[127]) + ", should be " + hex(right0)});
    }
    if (held == 1 && announced != 0) {
        const Block block1 = bytes.subspan(128).first<128>();
        const std::uint8_t right1 = checksumOf(block1.first(127));
        if (block1[127] != right1) {
            out.findings.push_back(
                {1, "checksum " + hex(block1[127]) + ", should be " + hex(right1)});
        }
    }
    out.model = std::move(model);
    return out;
}

// Fails on a model holding more than one block after the base. The CTA extension is built before
// the base block, so a failure returns without any bytes.
EdidBytes serialiseEdid(const EdidModel &model) {
    EdidBytes out;
    const int parts =
        (model.cta ? 1 : 0) + (model.otherExtension ? 1 : 0) + (model.unannouncedBlock ? 1 : 0);
    if (parts > 1) {
        out.problem = "the model holds more than one block after the base block";
        return out;
    }
    std::array<std::uint8_t, 128> ext{};
    if (model.cta) {
        ext = ctaExtensionBytes(*model.cta);
        // A result without the CTA tag in byte 0 means the extension did not fit; ctaFit is asked
        // only then, to give the reason and the byte shortfall.
        if (ext[0] != kCtaExtensionTag) {  // it does not fit: say why
            const CtaFit fit = ctaFit(*model.cta);
            out.problem = fit.problem;
            out.bytesMissing = fit.bytesMissing;
            return out;
        }
    }
    // The count handed to the base block is 1 for either kind of extension and 0 for an
    // unannounced block, matching how parseEdid counts.
    const std::uint8_t count = (model.cta || model.otherExtension) ? 1 : 0;
    const auto base = baseBlockBytes(model.base, count);
    out.bytes.assign(base.begin(), base.end());
    if (model.cta) {
        out.bytes.insert(out.bytes.end(), ext.begin(), ext.end());
    } else if (model.otherExtension) {
        const RawExtension &raw = *model.otherExtension;
        out.bytes.insert(out.bytes.end(), raw.bytes.begin(), raw.bytes.end());
        // The stored checksum when there is one, else one computed over the 127 kept bytes.
        out.bytes.push_back(raw.keptChecksum.value_or(checksumOf(raw.bytes)));
    } else if (model.unannouncedBlock) {
        out.bytes.insert(out.bytes.end(), model.unannouncedBlock->begin(),
                         model.unannouncedBlock->end());
    }
    return out;
}

// The unannounced block is left alone because it stores no separate values.
void recomputeLayout(EdidModel &model) {
    model.base.keptChecksum.reset();
    model.base.keptExtensionCount.reset();
    if (model.cta) {
        model.cta->keptChecksum.reset();
        model.cta->keptDtdOffset.reset();
    }
    if (model.otherExtension) model.otherExtension->keptChecksum.reset();
}

// Only a CTA-861 extension has free space to report; a raw or unannounced block gives nothing.
std::optional<int> extensionBytesLeft(const EdidModel &model) {
    if (!model.cta) return std::nullopt;
    return ctaBytesLeft(*model.cta);
}

}  // namespace brimel
