// The words of decoded infoframes: titles, summaries, changes between decodes, findings,
// header fields and the hex text, checked as exact texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "infoframes/InfoframeDecode.h"
#include "infoframes/InfoframeWords.h"

namespace brimel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds a whole infoframe so that all its bytes sum to 0 mod 256. The length byte holds the
// payload size, and byte 3 is chosen to cancel the sum of everything else. For example,
// frame(0x8A, 0x03, {}) sums to 0x8D, so its checksum is 0x73, the value HeaderFieldsAndHex
// expects as right.
Bytes frame(std::uint8_t type, std::uint8_t version, const Bytes &payload) {
    unsigned sum = type + version + payload.size();
    for (auto b : payload) sum += b;
    Bytes out(4 + payload.size());
    out[0] = type;
    out[1] = version;
    out[2] = static_cast<std::uint8_t>(payload.size());
    // When the low byte of the sum is 0, the difference is 0x100, which narrows to a checksum of
    // 0.
    out[3] = static_cast<std::uint8_t>(0x100 - (sum & 0xFF));
    std::copy(payload.begin(), payload.end(), out.begin() + 4);
    return out;
}

// HDR type 1 payload; primaries red, green, blue in units of 0.00002.
Bytes hdr(std::uint8_t eotf, unsigned maxLum, unsigned cll, unsigned fall,
          std::array<unsigned, 6> primaries = {35400, 14600, 8500, 39850, 6550, 2300}) {
    // The payload starts with the EOTF and a zero byte. Each later value goes in as two bytes, low
    // byte first. Six primaries, the white point, maxLum, a fixed 50, MaxCLL and MaxFALL come to
    // 26 bytes in all, the "26 bytes" length that the header-field test reads back.
    Bytes p{eotf, 0x00};
    const auto put = [&](unsigned v) {
        p.push_back(static_cast<std::uint8_t>(v & 0xFF));
        p.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    for (unsigned v : primaries) put(v);
    // The white point is 15635 and 16450 in units of 0.00002, that is 0.3127 and 0.329.
    put(15635);
    put(16450);
    put(maxLum);
    put(50);
    put(cll);
    put(fall);
    return frame(0x87, 0x01, p);
}

// Pads the given leading bytes with zeros to the 13-byte AVI payload and wraps them as type 0x82.
// The version can be changed, so titles such as "AVI infoframe v5" can be checked.
Bytes avi(Bytes five, std::uint8_t version = 2) {
    five.resize(13, 0x00);
    return frame(0x82, version, five);
}

// Pads to a 10-byte payload of type 0x84, version 1. audio({}) is therefore all zeros, which the
// summary words as coming from the stream header.
Bytes audio(Bytes five) {
    five.resize(10, 0x00);
    return frame(0x84, 0x01, five);
}

// Vendor text fills bytes 0 to 6 and product text starts at byte 8. Every byte not set stays zero,
// which keeps a NUL after each string.
Bytes spd() {
    Bytes p(25, 0x00);
    const std::string vendor = "KESTREL", product = "UHD Player X1";
    std::copy(vendor.begin(), vendor.end(), p.begin());
    std::copy(product.begin(), product.end(), p.begin() + 8);
    p[24] = 0x0A;
    return frame(0x83, 0x01, p);
}

// The EOTF 2 decodes as "PQ (HDR10)". The colour fields of kAvi420 give colour_format 3 (0x70 >>
// 5) and VIC 97 (0x61). The three OUI bytes of each vendor-specific frame are read low byte first:
// 03 0C 00 is shown as 00-0C-03.
const Bytes kHdr10 = hdr(2, 1000, 1000, 400);
const Bytes kAvi420 = avi({0x70, 0xE8, 0x60, 0x61, 0x00});
const Bytes kVsiVic1 = frame(0x81, 0x01, {0x03, 0x0C, 0x00, 0x20, 0x01});
const Bytes kForumAllm = frame(0x81, 0x01, {0xD8, 0x5D, 0xC4, 0x01, 0x02});
const Bytes kDolby = frame(0x81, 0x01, {0x46, 0xD0, 0x00, 0x01});
// Thirty-one zero bytes form no valid header. They decode as not received, with an empty summary
// and no header fields.
const Bytes kNone(31, 0x00);

std::string summaryOf(const Bytes &b) {
    return infoframeSummary(decodeInfoframe(b));
}

// Each case decodes raw bytes and compares the one-line summary. Frames the words do not describe,
// such as an HDMI VSI without a video format, the zero frame, or unknown type 0x8A, must give an
// empty string, not an error text.
TEST(InfoframeWords, Summaries) {
    struct Case {
        Bytes bytes;
        std::string summary;
    };
    const std::vector<Case> cases = {
        {kHdr10, "PQ (HDR10) 1000 cd/m² MaxCLL 1000 MaxFALL 400"},
        {hdr(2, 4000, 0, 0), "PQ (HDR10) 4000 cd/m²"},
        {hdr(2, 0, 0, 0), "PQ (HDR10)"},
        {hdr(3, 0, 0, 0), "HLG"},
        {hdr(0, 100, 0, 0), "SDR"},
        {hdr(1, 100, 0, 0), "HDR gamma"},
        {hdr(6, 100, 0, 0), "EOTF reserved (6)"},
        {kAvi420, "YCbCr 4:2:0 · limited range · BT.2020"},
        {avi({0x00, 0x88, 0x08, 0x10}), "RGB · full range · BT.709"},
        {avi({0x00, 0x08, 0x00, 0x10}), "RGB · default range"},
        {avi({0x40, 0x48, 0x00, 0x03, 0x40}), "YCbCr 4:4:4 · full range · BT.601"},
        {avi({0x00, 0xC8, 0x20, 0x10}), "RGB · default range · sYCC601"},
        {audio({0x17, 0x0F, 0x00, 0x13}), "LPCM 7.1 48 kHz"},
        {audio({0x11, 0x0D, 0x00, 0x00}), "LPCM 2.0 48 kHz"},
        {audio({0x25, 0x14, 0x00, 0x0B}), "AC-3 5.1 96 kHz"},
        {audio({0x13, 0x0C, 0x00, 0x40}), "LPCM 4 ch 48 kHz"},
        {audio({}), "audio coding, channels and rate from the stream header"},
        {audio({0x01, 0x00}), "2.0 (coding and rate from the stream header)"},
        {audio({0xF0, 0x00, 0x0B}), "MPEG-H 3D Audio (channels and rate from the stream header)"},
        {spd(), "KESTREL UHD Player X1"},
        {kVsiVic1, "HDMI VIC 1 (3840x2160p30)"},
        {frame(0x81, 0x01, {0x03, 0x0C, 0x00, 0x40, 0x60}), "3D top-and-bottom"},
        {frame(0x81, 0x01, {0x03, 0x0C, 0x00, 0x00}), ""},
        {kForumAllm, "ALLM"},
        {frame(0x81, 0x01, {0xD8, 0x5D, 0xC4, 0x01, 0x32}), "ALLM · 10-bit content"},
        {kDolby, "Dolby Vision"},
        {kNone, ""},
        {frame(0x8A, 0x01, {0x01}), ""},
    };
    // The trace prints the input as hex, so a failing case can be told apart from the others.
    for (const Case &c : cases) {
        SCOPED_TRACE(infoframeHex(c.bytes));
        EXPECT_EQ(summaryOf(c.bytes), c.summary);
    }
}

// Title and short label come from one decode. An unknown OUI still gets a vendor-specific title,
// and any unknown or broken type falls back to the label "Infoframe".
TEST(InfoframeWords, TitlesAndKindLabels) {
    struct Case {
        Bytes bytes;
        std::string title;
        std::string label;
    };
    const std::vector<Case> cases = {
        {kAvi420, "AVI infoframe v2", "AVI"},
        {kHdr10, "Dynamic Range and Mastering infoframe v1", "HDR"},
        {spd(), "Source Product Description infoframe v1", "SPD"},
        {audio({}), "Audio infoframe v1", "Audio"},
        {kVsiVic1, "HDMI vendor-specific infoframe v1", "HDMI VSI"},
        {kForumAllm, "HDMI Forum vendor-specific infoframe v1", "HDMI Forum VSI"},
        {kDolby, "Dolby Vision vendor-specific infoframe v1 (OUI 00-D0-46)", "Dolby Vision VSI"},
        {frame(0x81, 0x01, {0x56, 0x34, 0x12}), "Vendor-specific infoframe v1 (OUI 12-34-56)",
         "VSI"},
        {frame(0x82, 0x05, Bytes(13, 0x00)), "AVI infoframe v5", "AVI"},
        {frame(0x85, 0x01, Bytes(10, 0x00)), "MPEG Source infoframe v1", "Infoframe"},
        {frame(0x8A, 0x01, {0x01}), "Infoframe type 0x8a v1", "Infoframe"},
        {kNone, "Infoframe not received", "Infoframe"},
        {{}, "No infoframe bytes", "Infoframe"},
        {{0x82, 0x02}, "Infoframe (header incomplete)", "Infoframe"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        // Decoding once and passing the same decode to both words keeps the title and the label
        // from two different parses.
        const InfoframeDecode d = decodeInfoframe(c.bytes);
        EXPECT_EQ(infoframeTitle(d), c.title);
        EXPECT_EQ(infoframeKindLabel(d), c.label);
    }
}

// infoframeChanges compares two decodes and gives one line per changed item, in the listed order.
// It gives none when nothing shown differs.
TEST(InfoframeWords, Changes) {
    Bytes wrongChecksum = kAvi420;
    // Flipping the lowest bit of a correct checksum is enough to make it wrong, so the change
    // reads "checksum right → wrong".
    wrongChecksum[3] ^= 0x01;
    // The same HDR10 metadata with the primaries sent green, blue, red.
    const Bytes hdr10Gbr = hdr(2, 1000, 1000, 400, {8500, 39850, 6550, 2300, 35400, 14600});
    // 34000, 16000, 13250, 34500, 7500, 3000 times 0.00002 give red 0.68,0.32, green 0.265,0.69
    // and blue 0.15,0.06, which is named P3.
    const Bytes hdr10P3 = hdr(2, 1000, 1000, 400, {34000, 16000, 13250, 34500, 7500, 3000});
    // This differs from P3 only in blue y: 2000 gives 0.04. The set no longer matches a name, so
    // the line lists the six values as custom.
    const Bytes customPrimaries = hdr(2, 1000, 1000, 400, {34000, 16000, 13250, 34500, 7500, 2000});

    struct Case {
        std::string name;
        Bytes before;
        Bytes after;
        std::vector<std::string> lines;
    };
    // The case where the primaries come in another order expects no lines. Primaries are compared
    // as a set of colours, not slot by slot.
    const std::vector<Case> cases = {
        {"MaxCLL", kHdr10, hdr(2, 1000, 4000, 400), {"HDR: MaxCLL 1000 → 4000 cd/m²"}},
        {"MaxCLL from unknown", hdr(2, 1000, 0, 400), kHdr10, {"HDR: MaxCLL unknown → 1000 cd/m²"}},
        {"EOTF", hdr(0, 1000, 1000, 400), kHdr10, {"HDR: EOTF SDR → PQ"}},
        {"primaries", kHdr10, hdr10P3, {"HDR: primaries BT.2020 → P3"}},
        {"custom primaries",
         hdr10P3,
         customPrimaries,
         {"HDR: primaries P3 → custom (R 0.68,0.32 G 0.265,0.69 B 0.15,0.04)"}},
        {"the same primaries in another order", kHdr10, hdr10Gbr, {}},
        {"RGB range",
         avi({0x00, 0x08, 0x04, 0x10}),
         avi({0x00, 0x08, 0x08, 0x10}),
         {"AVI: range limited → full"}},
        {"YCC range", kAvi420, avi({0x70, 0xE8, 0x60, 0x61, 0x40}), {"AVI: range limited → full"}},
        {"format",
         kAvi420,
         avi({0x70, 0xE8, 0x60, 0x10, 0x00}),
         {"AVI: format 3840x2160p60 → 1920x1080p60"}},
        {"colour format and colorimetry",
         kAvi420,
         avi({0x30, 0xA8, 0x00, 0x61, 0x00}),
         {"AVI: colour format YCbCr 4:2:0 → YCbCr 4:2:2", "AVI: colorimetry BT.2020 → BT.709"}},
        {"checksum", kAvi420, wrongChecksum, {"AVI: checksum right → wrong"}},
        {"received",
         kNone,
         kHdr10,
         {"HDR: received (PQ (HDR10) 1000 cd/m² MaxCLL 1000 MaxFALL 400)"}},
        {"lost", kAvi420, kNone, {"AVI: no longer received"}},
        {"neither received", kNone, kNone, {}},
        {"another vendor", kVsiVic1, kDolby, {"HDMI VSI → Dolby Vision VSI"}},
        {"audio channels",
         audio({0x11, 0x0D, 0x00, 0x00}),
         audio({0x17, 0x0D, 0x00, 0x13}),
         {"Audio: channels 2 → 8", "Audio: speakers FL FR → FL FR LFE1 FC LS RS BL BR"}},
        {"ALLM",
         frame(0x81, 0x01, {0xD8, 0x5D, 0xC4, 0x01, 0x00}),
         kForumAllm,
         {"HDMI Forum VSI: ALLM off → on"}},
        {"HDMI VIC",
         kVsiVic1,
         frame(0x81, 0x01, {0x03, 0x0C, 0x00, 0x20, 0x03}),
         {"HDMI VSI: video format HDMI VIC 1 (3840x2160p30) → HDMI VIC 3 (3840x2160p24)"}},
        {"nothing", kHdr10, kHdr10, {}},
    };
    // Each side is decoded on its own before comparing, so checksum and received state take part
    // in the changes like any field.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(infoframeChanges(decodeInfoframe(c.before), decodeInfoframe(c.after)), c.lines);
    }
}

// The findings are built directly, without a decode, so each wording can be reached. The same code
// UnknownVersion gives three texts depending on severity and on whether a field name is set.
// Scaled values show the units: 60000 × 0.00002 = 1.2 for a primary, and 20000 × 0.0001 = 2 cd/m²
// for the minimum luminance.
TEST(InfoframeWords, FindingTexts) {
    const auto e = FindingSeverity::Error;
    const auto w = FindingSeverity::Warning;
    struct Case {
        InfoframeFinding finding;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{e, FindingCode::Empty, {}, 0, 0}, "No bytes."},
        {{FindingSeverity::Info, FindingCode::NotReceived, {}, 0, 0},
         "Not received: every byte is zero."},
        {{e, FindingCode::HeaderTruncated, {}, 3, 0},
         "Only 3 bytes: too few for the header (type, version, length, checksum)."},
        {{e, FindingCode::ChecksumWrong, {}, 0x57, 0x56},
         "Checksum 0x57 is wrong; the right value is 0x56."},
        {{e, FindingCode::LengthPastEnd, {}, 30, 27},
         "The length byte names 30 payload bytes but only 27 are present; the missing ones are "
         "not shown."},
        {{e, FindingCode::TooShort, {}, 10, 13},
         "Length 10 is too short: the fields need 13 payload bytes."},
        {{w, FindingCode::TooLong, {}, 20, 13},
         "Length 20 is more than the 13 payload bytes this infoframe defines; the bytes after "
         "them are ignored."},
        {{e, FindingCode::UnknownVersion, {}, 5, 0},
         "Version 5 is not one the decoder knows; the payload is shown as bytes."},
        {{w, FindingCode::UnknownVersion, {}, 0, 0},
         "Version 0 is not 1; the payload is decoded by its OUI."},
        {{w, FindingCode::UnknownVersion, "Version (PB4)", 2, 0}, "Version (PB4) is 2, not 1."},
        {{FindingSeverity::Info, FindingCode::UnknownType, {}, 0x85, 0},
         "Type 0x85 (MPEG Source) is not decoded; the payload is shown as bytes."},
        {{FindingSeverity::Info, FindingCode::UnknownOui, {}, 0x123456, 0},
         "OUI 12-34-56 is not known; the payload is shown as bytes."},
        {{w, FindingCode::ReservedBits, "PB1", 0xF8, 0}, "Reserved bits are set in PB1 (0xf8)."},
        {{w, FindingCode::ReservedValue, "EOTF", 5, 0}, "EOTF = 5 is a reserved value."},
        {{w, FindingCode::NeedsVersion, "VIC", 199, 3},
         "VIC = 199 needs version 3 of this infoframe."},
        {{w, FindingCode::NonPrintable, "Vendor Name", 3, 0x07},
         "Vendor Name has a non-printable character at position 3 (0x07)."},
        {{w, FindingCode::NonZeroPadding, "Product Description", 0, 0},
         "Product Description has non-zero bytes after its end."},
        {{w, FindingCode::AboveOne, "display_primaries_x[0]", 60000, 0},
         "display_primaries_x[0] = 1.2 is above 1.0."},
        {{w, FindingCode::Inconsistent, "MaxFALL", 400, 300},
         "MaxFALL (400 cd/m²) is above MaxCLL (300 cd/m²)."},
        {{w, FindingCode::Inconsistent, "min_display_mastering_luminance", 20000, 1},
         "The minimum mastering luminance (2 cd/m²) is not below the maximum (1 cd/m²)."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(findingText(c.finding), c.text);
    }
    // The findings of a decode are the ones worded above.
    Bytes wrong = kAvi420;
    // The right checksum of kAvi420 is 0x56, so 0x57 makes the checksum the only finding.
    wrong[3] = 0x57;
    const InfoframeDecode d = decodeInfoframe(wrong);
    ASSERT_EQ(d.findings.size(), 1u);
    EXPECT_EQ(findingText(d.findings[0]), "Checksum 0x57 is wrong; the right value is 0x56.");
    // The keys are short lowercase strings, separate from the sentence, so they can be matched by
    // code.
    EXPECT_EQ(findingSeverityKey(d.findings[0].severity), "error");
    EXPECT_EQ(findingCodeKey(d.findings[0].code), "checksum-wrong");
}

// Header fields come as type, version, length and checksum texts, plus a "yes"/"no" entry only
// when the checksum could be checked.
TEST(InfoframeWords, HeaderFieldsAndHex) {
    Bytes wrong = kHdr10;
    // XOR with 0xFF turns the right 0x91 into 0x6e, so the text names both values.
    wrong[3] ^= 0xFF;
    Bytes cut = kHdr10;
    // Keeping 20 bytes leaves 16 of the 26 payload bytes. The checksum is then reported as not
    // checked, and the fifth entry is dropped.
    cut.resize(20);
    struct Case {
        Bytes bytes;
        std::vector<std::string> texts;  // type, version, length, checksum[, checksum right]
    };
    const std::vector<Case> cases = {
        {kHdr10, {"0x87 (Dynamic Range and Mastering)", "1", "26 bytes", "0x91 (right)", "yes"}},
        {wrong,
         {"0x87 (Dynamic Range and Mastering)", "1", "26 bytes", "0x6e (wrong, should be 0x91)",
          "no"}},
        {cut,
         {"0x87 (Dynamic Range and Mastering)", "1", "26 bytes",
          "0x91 (not checked: payload bytes missing)"}},
        {frame(0x8A, 0x03, {}), {"0x8a", "3", "0 bytes", "0x73 (right)", "yes"}},
        {kNone, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(infoframeHex(c.bytes));
        std::vector<std::string> texts;
        // A zero frame gives no header fields at all, so the list compares equal to an empty
        // vector.
        for (const auto &f : infoframeHeaderFields(decodeInfoframe(c.bytes)))
            texts.push_back(f.text);
        EXPECT_EQ(texts, c.texts);
    }
    EXPECT_EQ(infoframeHex(Bytes{}), "");
    // Hex is lowercase, two digits per byte, joined by colons, and empty for no bytes.
    EXPECT_EQ(infoframeHex(Bytes{0x87, 0x01, 0x1A, 0xFF, 0x0A}), "87:01:1a:ff:0a");
}

TEST(InfoframeWords, FieldValuesAreTyped) {
    // Returns the value of the first field with this key, or a default FieldValue when the decode
    // has no such field.
    const auto valueOf = [](const Bytes &b, const std::string &key) {
        for (const auto &f : infoframeFields(decodeInfoframe(b))) {
            if (f.key == key) return f.value;
        }
        return FieldValue{};
    };
    // Codes and VICs are whole numbers, flags are bools, and OUIs and names are strings.
    EXPECT_EQ(valueOf(kAvi420, "vic"), FieldValue(std::int64_t{97}));
    EXPECT_EQ(valueOf(kAvi420, "colour_format"), FieldValue(std::int64_t{3}));
    EXPECT_EQ(valueOf(kAvi420, "active_format_present"), FieldValue(true));
    EXPECT_EQ(valueOf(kForumAllm, "allm"), FieldValue(true));
    EXPECT_EQ(valueOf(kVsiVic1, "oui"), FieldValue(std::string("00-0C-03")));
    EXPECT_EQ(valueOf(spd(), "vendor"), FieldValue(std::string("KESTREL")));
    // HDR measures are doubles after scaling.
    EXPECT_EQ(valueOf(kHdr10, "max_cll"), FieldValue(1000.0));
    // Green y is primary slot 3, 39850 × 0.00002 = 0.797.
    EXPECT_EQ(valueOf(kHdr10, "green_y"), FieldValue(0.797));
    // The zero frame has no fields, so the lookup falls through to the default value.
    EXPECT_EQ(valueOf(kNone, "vic"), FieldValue{});
}

}  // namespace
}  // namespace brimel
