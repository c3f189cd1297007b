// Decoding of one infoframe (type, version, length, checksum, payload) into its header,
// a typed payload and the findings about what is wrong or unusual in it. No texts are
// made here: InfoframeWords turns the result into words.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "infoframes/InfoframePayload.h"

namespace brimel {

// Bytes before the payload: type, version, length, checksum.
inline constexpr std::size_t kInfoframeHeaderSize = 4;
// The most payload bytes an HDMI infoframe packet carries.
inline constexpr std::size_t kInfoframeMaxPayload = 27;

enum class InfoframeState : std::uint8_t {
    Empty,        // no bytes at all
    NotReceived,  // every byte zero: the device holds no infoframe of this kind
    Present,
};

struct InfoframeHeader {
    std::uint8_t type = 0;
    std::uint8_t version = 0;
    std::uint8_t length = 0;          // payload bytes named by the length byte
    std::uint8_t storedChecksum = 0;  // byte 3 as sent
    // The checksum that makes all bytes add up to zero modulo 256, and whether the stored
    // one is it; both unknown when payload bytes are missing.
    std::optional<std::uint8_t> rightChecksum;
    std::optional<bool> checksumOk;
    std::size_t payloadPresent = 0;  // payload bytes the input holds, at most `length`
};

enum class FindingSeverity : std::uint8_t { Error, Warning, Info };

enum class FindingCode : std::uint8_t {
    Empty,            // no bytes
    NotReceived,      // all bytes zero
    HeaderTruncated,  // fewer than 4 bytes; a = bytes held
    ChecksumWrong,    // a = stored, b = right
    LengthPastEnd,    // a = length, b = payload bytes held
    TooShort,         // a = length, b = length the fields need
    TooLong,          // a = length, b = the longest length the kind defines
    UnknownVersion,   // a = version
    UnknownType,      // a = type
    UnknownOui,       // a = OUI
    ReservedBits,     // subject = payload byte ("PB1"), a = the set reserved bits
    ReservedValue,    // subject = field, a = value
    NeedsVersion,     // subject = field, a = value, b = the version it needs
    NonPrintable,     // subject = field, a = character position (1-based), b = byte
    NonZeroPadding,   // subject = field: bytes after the terminating zero are not zero
    AboveOne,         // subject = coordinate, a = code (above 50000, i.e. 1.0)
    Inconsistent,     // subject = what disagrees, a and b = the two values
};

// One fact about an infoframe worth telling. `subject` names a field or byte with a
// static text; `a` and `b` carry the numbers the code describes.
struct InfoframeFinding {
    FindingSeverity severity = FindingSeverity::Info;
    FindingCode code = FindingCode::Empty;
    std::string_view subject;
    long a = 0;
    long b = 0;
    friend bool operator==(const InfoframeFinding &, const InfoframeFinding &) = default;
};

struct InfoframeDecode {
    InfoframeState state = InfoframeState::Empty;
    std::optional<InfoframeHeader> header;  // none for fewer than 4 bytes
    InfoframePayload payload;
    std::vector<InfoframeFinding> findings;
    // The infoframe's bytes as present: header and payload, at most 4 + length of them.
    std::vector<std::uint8_t> bytes;
};

// Decodes an infoframe from its first byte (the type) on. Any length is accepted; bytes
// after the ones the length byte names are ignored, bytes missing before them are
// reported and never made up. Nothing outside `bytes` is read.
InfoframeDecode decodeInfoframe(std::span<const std::uint8_t> bytes);

// The stable name of a finding code for machine-readable output ("checksum-wrong").
std::string_view findingCodeKey(FindingCode code);
std::string_view findingSeverityKey(FindingSeverity severity);  // "error", "warning", "info"

// The checksum byte that makes type, version, length, checksum and `payload` add up to
// zero modulo 256.
std::uint8_t infoframeChecksum(std::uint8_t type, std::uint8_t version, std::uint8_t length,
                               std::span<const std::uint8_t> payload);

// The OUI of a vendor-specific payload (its first three bytes, least significant first).
std::optional<std::uint32_t> vendorOui(std::span<const std::uint8_t> payload);

}  // namespace brimel
