// The editable EDID model: a 128- or 256-byte image parsed into a base block and an extension,
// serialised back to the same bytes (and, after an edit, with lengths and checksums computed).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "edid/BaseBlock.h"
#include "edid/CtaExtension.h"

namespace brimel {

// An extension block of another kind (DisplayID, block map, ...), kept as bytes.
struct RawExtension {
    std::array<std::uint8_t, 127> bytes{};     // its first byte is the tag
    std::optional<std::uint8_t> keptChecksum;  // as read, when it is not the right one
    bool operator==(const RawExtension &) const = default;
};

struct EdidModel {
    BaseBlock base;
    // Block 1, when the base block announces at least one extension: a CTA-861 extension, or
    // an extension of another kind. At most one of the three is present.
    std::optional<CtaExtension> cta;
    std::optional<RawExtension> otherExtension;
    // Block 1 of a 256-byte image whose base block announces no extension: not presented to a
    // source, kept as it is.
    std::optional<std::array<std::uint8_t, 128>> unannouncedBlock;

    // 128 or 256.
    std::size_t size() const { return cta || otherExtension || unannouncedBlock ? 256 : 128; }
    bool operator==(const EdidModel &) const = default;
};

struct EdidParseFinding {
    int block = 0;
    std::string text;
    bool operator==(const EdidParseFinding &) const = default;
};

// An image parses when it holds 128 or 256 bytes and starts with the header
// 00 FF FF FF FF FF FF 00; everything after the header is representable.
struct EdidParse {
    std::optional<EdidModel> model;
    std::string error;  // why it does not parse
    std::vector<EdidParseFinding> findings;
    bool dataBlocksCut = false;  // see CtaParseNotes
};

EdidParse parseEdid(std::span<const std::uint8_t> bytes);

struct EdidBytes {
    std::vector<std::uint8_t> bytes;  // empty when the model does not fit
    std::string problem;              // what does not fit, e.g. "the extension block is full:
                                      // 3 bytes missing"
    int bytesMissing = 0;
    bool ok() const { return problem.empty(); }
};

EdidBytes serialiseEdid(const EdidModel &model);

// Drops the values kept as read (checksums, extension count, the timings' offset), so that
// serialising computes them. Every edit calls it.
void recomputeLayout(EdidModel &model);

// The extension's bytes free for data blocks and timings; nothing without a CTA-861 extension.
std::optional<int> extensionBytesLeft(const EdidModel &model);

}  // namespace brimel
