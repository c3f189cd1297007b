// The words of a decoded infoframe, shared by every front end: a field list with stable
// keys and typed values, the title, the findings' texts, the raw bytes as text, a short
// summary piece and the changes between two decodes. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "infoframes/InfoframeDecode.h"

namespace brimel {

// A field's value as a scalar: a flag, an integer (codes, counts, positions), a real
// number (luminance in cd/m2, chromaticity coordinates) or a text.
using FieldValue = std::variant<std::monostate, bool, std::int64_t, double, std::string>;

struct InfoframeField {
    std::string key;           // stable snake_case key: "colour_format"
    std::string name;          // what people call it: "Colour format"
    std::string standardName;  // what the standard calls it: "Y"
    std::string text;          // the value in words: "YCbCr 4:2:0"
    FieldValue value;          // the value as a scalar: 3
    std::string unit;          // unit of a real value ("cd/m²"), else empty
};

// The payload's fields, in the order the bytes carry them (derived fields, such as the
// named colour space of HDR metadata, next to the fields they come from). Empty for an
// infoframe without a readable payload; fields whose bytes are missing are left out.
std::vector<InfoframeField> infoframeFields(const InfoframeDecode &decode);
// The header as fields: type, version, length, checksum (with its verdict).
std::vector<InfoframeField> infoframeHeaderFields(const InfoframeDecode &decode);

// "AVI infoframe v2", "HDMI Forum vendor-specific infoframe v1", "Infoframe not received".
std::string infoframeTitle(const InfoframeDecode &decode);
// The short name of the kind for summaries and change lines: "AVI", "HDR", "SPD",
// "Audio", "HDMI VSI", "HDMI Forum VSI", "Dolby Vision VSI", "VSI", "Infoframe".
std::string infoframeKindLabel(const InfoframeDecode &decode);

// One sentence per finding.
std::string findingText(const InfoframeFinding &finding);

// Bytes as two lower-case hexadecimal digits each, separated by colons ("87:01:1a").
std::string infoframeHex(std::span<const std::uint8_t> bytes);

// The piece of a one-line signal summary this infoframe gives: "YCbCr 4:2:0 · limited
// range · BT.2020", "PQ (HDR10) 1000 cd/m² MaxCLL 1000 MaxFALL 400", "LPCM 2.0 48 kHz".
// Empty when it has nothing to say (not received, unreadable).
std::string infoframeSummary(const InfoframeDecode &decode);

// What changed from `before` to `after` (two decodes of the same record), one line
// each: "HDR: MaxCLL 1000 → 4000 cd/m²", "AVI: range limited → full". Empty when
// nothing a viewer would notice changed.
std::vector<std::string> infoframeChanges(const InfoframeDecode &before,
                                          const InfoframeDecode &after);

}  // namespace brimel
