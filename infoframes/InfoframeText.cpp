// Custom infoframe text: preparation, parser, HDR checksum, frames and start-up text.
#include "infoframes/InfoframeText.h"

#include <algorithm>

#include "device/Commands.h"

namespace brimel {

namespace {

// Only the ASCII letters a to z change. Every other byte passes through untouched, including bytes
// above 0x7F, so the result never depends on the C locale.
char asciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// No character is refused. The character is upper-cased, then a code above '9' counts as code - 55
// and any other as code - 48. So 'a' and 'A' both give 10, 'G' gives 16, and '/' wraps to 255
// through the narrowing cast. infoframePairToByte folds such values modulo 256.
std::uint8_t digitValue(char c) {
    const auto code = static_cast<std::uint8_t>(asciiUpper(c));
    return static_cast<std::uint8_t>(code > '9' ? code - 55 : code - 48);
}

// Character at `pos`, or '0' for a position outside the text.
char charAt(std::string_view text, std::ptrdiff_t pos) {
    // A negative position is checked first so that the cast to size_t never turns it into a huge
    // index.
    if (pos < 0 || static_cast<std::size_t>(pos) >= text.size()) {
        return '0';
    }
    return text[static_cast<std::size_t>(pos)];
}

// Reads the characters at pos and pos + 1, with any position outside the text read as '0'. So
// pairAt("A:", -1) gives 0x0A, and pairAt(text, -2) gives 0x00.
std::uint8_t pairAt(std::string_view text, std::ptrdiff_t pos) {
    return infoframePairToByte(charAt(text, pos), charAt(text, pos + 1));
}

// An index past the end reads as 0. hdrChecksum's length byte and storedInfoframeText's length
// byte rely on this for replies or frames that are too short.
std::uint8_t byteAt(std::span<const std::uint8_t> bytes, std::size_t i) {
    return i < bytes.size() ? bytes[i] : 0;
}

constexpr char kLowerHex[] = "0123456789abcdef";

}  // namespace

// The limits are characters, not bytes. 31 pairs joined by 30 colons make 92 characters (HDR), and
// 17 pairs with 16 colons make 50 (AVI).
std::size_t infoframeTextMax(InfoframeKind kind) {
    return kind == InfoframeKind::Hdr ? kHdrTextMax : kAviTextMax;
}

std::optional<std::string> prepareInfoframeText(std::string_view typed, InfoframeKind kind) {
    // The length is checked on the typed text before the carriage return is added, so a
    // 92-character HDR text yields a 93-character working text.
    if (typed.size() < kInfoframeTextMin || typed.size() > infoframeTextMax(kind)) {
        return std::nullopt;
    }
    std::string working(typed);
    for (char &c : working) {
        c = asciiUpper(c);
    }
    working.push_back('\r');
    return working;
}

std::uint8_t infoframePairToByte(char first, char second) {
    return static_cast<std::uint8_t>(16 * digitValue(first) + digitValue(second));
}

// Example "87:01:1a\r". The colon at 2 pushes 0x87, and position 5 holds ':', so the scan goes on.
// The colon at 5 pushes 0x01, and position 8 holds '\r', so it stops. The two characters after
// colon 5 then give 0x1a, for 87 01 1a.
std::vector<std::uint8_t> parseInfoframeText(std::string_view working) {
    std::vector<std::uint8_t> bytes;
    std::optional<std::ptrdiff_t> lastColon;
    const auto size = static_cast<std::ptrdiff_t>(working.size());
    for (std::ptrdiff_t i = 0; i < size; ++i) {
        if (working[static_cast<std::size_t>(i)] != ':') {
            continue;
        }
        // Each colon takes the two characters just before it. When a colon sits at position 0 or
        // 1, the missing characters read as '0'.
        bytes.push_back(pairAt(working, i - 2));
        lastColon = i;
        // Leave room for the byte after the last colon.
        if (bytes.size() + 1 >= kInfoframeParseMax || i + 3 >= size ||
            working[static_cast<std::size_t>(i + 3)] != ':') {
            // Stopping at 99 pushed bytes leaves exactly one place for the final push below, so
            // the result never exceeds kInfoframeParseMax.
            break;
        }
    }
    // With no colon, positions 1 and 2 are read, not 0 and 1: "ABCD\r" gives the single byte 0xBC.
    bytes.push_back(lastColon ? pairAt(working, *lastColon + 1) : pairAt(working, 1));
    return bytes;
}

namespace {

// The first bad group ends the parse with a problem text. bytes is filled only when the whole text
// passes, so a non-empty problem always comes with empty bytes.
StrictInfoframeText strictText(std::string_view text, std::size_t minBytes, std::size_t maxBytes,
                               const std::string &example, const std::string &what) {
    const std::string form = "bytes as two hexadecimal digits joined by ':' (" + example + ")";
    StrictInfoframeText out;
    if (text.empty()) {
        out.problem = "the infoframe text is empty; give " + form;
        return out;
    }
    // Accepts only ASCII hexadecimal digits, unlike infoframePairToByte, which turns any character
    // into some value.
    const auto hex = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    };
    // Control bytes and bytes 0x7F and above are written as \xNN, so the problem message quoting a
    // group always stays printable.
    const auto shown = [](std::string_view group) {
        std::string s;
        for (char c : group) {
            const auto u = static_cast<unsigned char>(c);
            if (u < 0x20 || u >= 0x7F) {
                s += "\\x";
                s += kLowerHex[u >> 4];
                s += kLowerHex[u & 0x0F];
            } else {
                s += c;
            }
        }
        return s;
    };
    std::vector<std::uint8_t> bytes;
    std::size_t start = 0;
    // Groups are counted from 1, and start + 1 is the 1-based character where the group begins. In
    // "87:1:1a", group 2 starts at character 4 and is refused as '1'.
    for (std::size_t group = 1;; ++group) {
        const std::size_t colon = text.find(':', start);
        const std::string_view g = text.substr(
            start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
        const std::string where =
            "group " + std::to_string(group) + " (at character " + std::to_string(start + 1) + ")";
        // A group can be empty in one of three ways. With no colon left, the group is empty only
        // because the text ended right after a colon. Otherwise start 0 means a leading colon, and
        // any other start means a second colon straight after the previous one.
        if (g.empty()) {
            out.problem = where + " is empty" +
                          (colon == std::string_view::npos ? " (the text ends with ':')"
                           : start == 0                    ? " (the text starts with ':')"
                                                           : " (two colons in a row)") +
                          "; give " + form;
            return out;
        }
        if (g.size() != 2 || !hex(g[0]) || !hex(g[1])) {
            out.problem = where + " '" + shown(g) + "' is not two hexadecimal digits; give " + form;
            return out;
        }
        bytes.push_back(infoframePairToByte(g[0], g[1]));
        // The group with no colon after it is the last one.
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    // The byte count is checked only after every group has passed, so a malformed group is always
    // reported before a count outside the range.
    if (bytes.size() < minBytes || bytes.size() > maxBytes) {
        out.problem = what + " holds " + std::to_string(minBytes) + " to " +
                      std::to_string(maxBytes) + " bytes; this one holds " +
                      std::to_string(bytes.size());
        return out;
    }
    out.bytes = std::move(bytes);
    return out;
}

}  // namespace

StrictInfoframeText parseStrictInfoframeText(std::string_view text, InfoframeKind kind) {
    const bool hdr = kind == InfoframeKind::Hdr;
    // The byte limits 31 and 17 are the byte counts behind kHdrTextMax and kAviTextMax.
    return strictText(text, 2, hdr ? 31 : 17, hdr ? "87:01:1a:..." : "82:02:0d:...",
                      hdr ? "an HDR infoframe text" : "an AVI infoframe text");
}

StrictInfoframeText parseStrictInfoframeBytes(std::string_view text, std::size_t maxBytes) {
    return strictText(text, 1, maxBytes, "87:01:1a:...", "an infoframe text");
}

// Two lower-case digits per byte, colons only between bytes; an empty span gives an empty string.
std::string infoframeText(std::span<const std::uint8_t> bytes) {
    std::string text;
    text.reserve(3 * bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) text.push_back(':');
        text.push_back(kLowerHex[bytes[i] >> 4]);
        text.push_back(kLowerHex[bytes[i] & 0x0F]);
    }
    return text;
}

std::uint8_t hdrChecksum(std::span<const std::uint8_t> bytes) {
    const std::uint8_t length = byteAt(bytes, 2);
    unsigned sum = 0x88u + length;
    // Only bytes that exist can add to the sum; the others count as 0.
    const std::size_t end = std::min<std::size_t>(bytes.size(), 4u + length);
    for (std::size_t i = 4; i < end; ++i) {
        sum += bytes[i];
    }
    return static_cast<std::uint8_t>(0x100u - (sum & 0xFFu));
}

void applyHdrChecksum(std::vector<std::uint8_t> &bytes) {
    if (bytes.size() > 3) {
        bytes[3] = hdrChecksum(bytes);
    }
}

std::optional<std::vector<std::uint8_t>> infoframeBytesToSend(std::string_view typed,
                                                              InfoframeKind kind,
                                                              bool hdrChecksum) {
    // The order is length check, then parse, then checksum. Only the length check can refuse; the
    // parser accepts any working text.
    const std::optional<std::string> working = prepareInfoframeText(typed, kind);
    if (!working) return std::nullopt;
    std::vector<std::uint8_t> bytes = parseInfoframeText(*working);
    // For AVI the checksum flag is ignored and the parsed bytes go out as they are.
    if (kind == InfoframeKind::Hdr && hdrChecksum) applyHdrChecksum(bytes);
    return bytes;
}

Frame infoframeDataFrame(InfoframeKind kind, std::span<const std::uint8_t> bytes) {
    // Truncation comes before the frame is built, so the count byte always equals the number of
    // bytes carried.
    bytes = bytes.first(std::min(bytes.size(), kInfoframeParseMax));
    return frameWith({kDirWrite, static_cast<std::uint8_t>(bytes.size()),
                      kind == InfoframeKind::Hdr ? cmd::HdrInfoframe : cmd::AviInfoframe},
                     bytes);
}

Frame infoframeActivationFrame(InfoframeKind kind, std::size_t n) {
    // n is narrowed to 8 bits as given. It is expected to be the count byte of the data frame sent
    // before it.
    return {kDirWrite, static_cast<std::uint8_t>(n), cmd::InfoframeActivate,
            kind == InfoframeKind::Hdr ? kActivateHdr : kActivateAvi};
}

std::string storedInfoframeText(std::span<const std::uint8_t> reply) {
    if (reply.size() < 3) {
        return {};
    }
    // Reply bytes 0 and 1 are skipped, so reply byte 4 is the frame's byte 2, its length. For a
    // 33-byte HDR reply with length 0x1a, 4 + 26 = 30 of the 31 remaining bytes are shown. A 3- or
    // 4-byte reply reads the length as 0.
    const std::span<const std::uint8_t> frame = reply.subspan(2);
    const std::size_t wanted = std::size_t{byteAt(reply, 4)} + 4;
    return infoframeText(frame.first(std::min(wanted, frame.size())));
}

}  // namespace brimel
