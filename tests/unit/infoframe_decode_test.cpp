// Infoframe decoding: one table per kind of frames built from the standards, with the
// fields and words they must give; malformed frames and their findings.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "infoframes/InfoframeDecode.h"
#include "infoframes/InfoframeWords.h"

namespace brimel {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Texts = std::map<std::string, std::string>;

// An infoframe with the checksum that makes its bytes add up to zero.
Bytes frame(std::uint8_t type, std::uint8_t version, const Bytes &payload) {
    // The running sum starts with the three header bytes (type, version, length) because the
    // checksum must cancel them as well as the payload bytes.
    unsigned sum = type + version + payload.size();
    for (auto b : payload) sum += b;
    // The frame is laid out as four header bytes (type, version, length, checksum) followed by the
    // payload from index 4, so the length byte counts only the payload.
    Bytes out(4 + payload.size());
    out[0] = type;
    out[1] = version;
    out[2] = static_cast<std::uint8_t>(payload.size());
    // Only the low byte of the sum matters. If it is 0x30, the checksum is 0xD0, and 0x30 + 0xD0 =
    // 0x100 leaves a low byte of zero. A low byte of zero gives 0x100, which the cast turns into
    // checksum 0.
    out[3] = static_cast<std::uint8_t>(0x100 - (sum & 0xFF));
    std::copy(payload.begin(), payload.end(), out.begin() + 4);
    return out;
}

// Appends a 16-bit value low byte first. 1000 (0x03E8) becomes E8 then 03.
void put16(Bytes &b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v & 0xFF));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

// HDR payload: EOTF, descriptor 0, three primaries as sent, white, luminances.
Bytes hdrPayload(std::uint8_t eotf, std::array<std::array<unsigned, 2>, 3> primaries,
                 std::array<unsigned, 2> white, unsigned maxLum, unsigned minLum, unsigned cll,
                 unsigned fall) {
    // PB1 holds the EOTF code and PB2 descriptor 0. The pushes below add 12 primary bytes, 4 white
    // bytes and four 2-byte luminances, so a full payload is 2 + 12 + 4 + 8 = 26 bytes.
    Bytes p{eotf, 0x00};
    // Primaries go out in array order, with no reordering, so the named arrays below control the
    // wire order that the decoder must recognise.
    for (const auto &xy : primaries) {
        put16(p, xy[0]);
        put16(p, xy[1]);
    }
    put16(p, white[0]);
    put16(p, white[1]);
    put16(p, maxLum);
    put16(p, minLum);
    put16(p, cll);
    put16(p, fall);
    return p;
}

// Wire codes (units of 0.00002) of named primaries: red, green, blue unless the name
// gives another order (Gbr: green, blue, red).
constexpr std::array<std::array<unsigned, 2>, 3> kBt2020{
    {{35400, 14600}, {8500, 39850}, {6550, 2300}}};
// Listed green, blue, red, as the name says. The demo case expects the decoder to still call these
// P3.
constexpr std::array<std::array<unsigned, 2>, 3> kP3Gbr{
    {{13250, 34500}, {7500, 3000}, {34000, 16000}}};
// Listed blue, red, green. A case expects primaries_order "B, R, G" and red_x 0.64 (32000 ×
// 0.00002).
constexpr std::array<std::array<unsigned, 2>, 3> kBt709Brg{
    {{7500, 3000}, {32000, 16500}, {15000, 30000}}};
// In units of 0.00002, 15635 is 0.3127 and 16450 is 0.329, the white_x and white_y texts the HDR10
// case expects.
constexpr std::array<unsigned, 2> kD65{15635, 16450};
// A white point distinct from kD65. Paired with P3 primaries, the cases expect "DCI-P3", and
// paired with BT.2020 primaries, "BT.2020 primaries, DCI white".
constexpr std::array<unsigned, 2> kDci{15700, 17550};

// The typical HDR10 frame as an HEVC-fed source sends it: BT.2020 primaries in the order
// green, blue, red, D65, 1000 / 0.005 cd/m², MaxCLL 1000, MaxFALL 400.
const Bytes kHdr10 = {0x87, 0x01, 0x1A, 0x91, 0x02, 0x00, 0x34, 0x21, 0xAA, 0x9B,
                      0x96, 0x19, 0xFC, 0x08, 0x48, 0x8A, 0x08, 0x39, 0x13, 0x3D,
                      0x42, 0x40, 0xE8, 0x03, 0x32, 0x00, 0xE8, 0x03, 0x90, 0x01};
// AVI v2: YCbCr 4:2:0, active format same as picture, BT.2020, 16:9, limited range, VIC 97.
const Bytes kAvi420 = {0x82, 0x02, 0x0D, 0x56, 0x70, 0xE8, 0x60, 0x61, 0x00,
                       0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
// HDMI VSI: HDMI_Video_Format 1, HDMI VIC 1.
const Bytes kVsiVic1 = {0x81, 0x01, 0x05, 0x49, 0x03, 0x0C, 0x00, 0x20, 0x01};
// HDMI Forum VSI, version 1, ALLM on.
const Bytes kForumAllm = {0x81, 0x01, 0x05, 0x7D, 0xD8, 0x5D, 0xC4, 0x01, 0x02};
// Audio: LPCM, 8 channels, 48 kHz, 24 bit, CA 0x13.
const Bytes kAudio8ch = {0x84, 0x01, 0x0A, 0x38, 0x17, 0x0F, 0x00,
                         0x13, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// Flattens the decoded field list into key to text. A repeated key keeps the text of its last
// occurrence, because operator[] overwrites.
Texts texts(const InfoframeDecode &d) {
    Texts out;
    for (const InfoframeField &f : infoframeFields(d)) out[f.key] = f.text;
    return out;
}

// Keeps the findings in decode order and turns each code into its string key, so a case can
// compare the whole sequence, duplicates included.
std::vector<std::string> codes(const InfoframeDecode &d) {
    std::vector<std::string> out;
    for (const InfoframeFinding &f : d.findings) out.emplace_back(findingCodeKey(f.code));
    return out;
}

// One table row: a frame and what decoding it must give. Only the listed field keys are checked,
// but the finding list must match exactly.
struct Case {
    std::string name;
    Bytes bytes;
    // Fields not named here may hold any text. Only the listed keys are compared.
    Texts expected;                     // a subset of the field texts
    std::vector<std::string> findings;  // all finding codes, in order
    // Defaults to empty so rows can leave it out in aggregate initialisation.
    std::vector<std::string> absent{};  // keys that must not be there
};

// Decodes the bytes once, then checks expected texts, absent keys and the exact finding list, in
// that order.
void check(const Case &c) {
    // Labels every failure below with the case name, since all rows of a test run in one loop.
    SCOPED_TRACE(c.name);
    const InfoframeDecode d = decodeInfoframe(c.bytes);
    const Texts got = texts(d);
    for (const auto &[key, text] : c.expected) {
        const auto it = got.find(key);
        // ASSERT returns from check on a missing key, so that case's remaining texts, absent keys
        // and findings go unchecked.
        ASSERT_NE(it, got.end()) << "missing field " << key;
        EXPECT_EQ(it->second, text) << key;
    }
    // count is used rather than find so that the failure message shows the offending key.
    for (const auto &key : c.absent) EXPECT_EQ(got.count(key), 0u) << key;
    // Order and multiplicity both matter: two "inconsistent" findings must appear as two entries.
    EXPECT_EQ(codes(d), c.findings);
}

// Each case builds its frame with frame() or uses a fixed example, so every checksum is right
// unless a case sets out to make it wrong.
TEST(InfoframeDecode, DynamicRangeAndMastering) {
    // minLum 50 decodes as 0.005 cd/m² in the cases below, and maxLum 1000 as 1000 cd/m².
    Bytes shortPayload = hdrPayload(2, kBt2020, kD65, 1000, 50, 1000, 400);
    // Keeping 20 bytes leaves EOTF, descriptor, primaries, white and max luminance (bytes 0 to
    // 19). Min luminance, MaxCLL and MaxFALL are dropped, which the case lists as absent.
    shortPayload.resize(20);
    // frame() writes length 20, so the decoder reports too-short rather than length-past-end.
    const Bytes shortHdr = frame(0x87, 0x01, shortPayload);
    auto nudged = kBt2020;
    nudged[0][0] += 100;  // red x 0.002 off: still BT.2020
    auto pushed = kBt2020;
    pushed[0][0] += 101;  // just past the tolerance
    // EOTF 5, with MaxCLL and MaxFALL set to zero.
    Bytes reserved = hdrPayload(5, kBt2020, kD65, 1000, 50, 0, 0);
    // Sets bit 3 of PB1. The case still expects "reserved (5)" for the EOTF, with a reserved-bits
    // finding ahead of reserved-value.
    reserved[0] |= 0x08;
    // Descriptor 1 followed by two bytes. The case expects the two bytes as "aa:bb" and no primary
    // or luminance fields.
    Bytes otherDescriptor{0x02, 0x01, 0xAA, 0xBB};

    // Cases with an empty finding list must decode with no findings at all.
    const std::vector<Case> cases = {
        {"HDR10, primaries sent green, blue, red",
         kHdr10,
         {{"eotf", "SMPTE ST 2084 (PQ)"},
          {"metadata_type", "type 1"},
          {"colour_space", "BT.2020"},
          {"primaries", "BT.2020"},
          {"primaries_order", "G, B, R"},
          {"red_x", "0.708"},
          {"red_y", "0.292"},
          {"green_x", "0.17"},
          {"green_y", "0.797"},
          {"blue_x", "0.131"},
          {"blue_y", "0.046"},
          {"white_point", "D65"},
          {"white_x", "0.3127"},
          {"white_y", "0.329"},
          {"max_luminance", "1000 cd/m²"},
          {"min_luminance", "0.005 cd/m²"},
          {"max_cll", "1000 cd/m²"},
          {"max_fall", "400 cd/m²"}},
         {}},
        {"HDR10, primaries sent red, green, blue",
         frame(0x87, 0x01, hdrPayload(2, kBt2020, kD65, 1000, 50, 1000, 400)),
         {{"colour_space", "BT.2020"}, {"primaries_order", "R, G, B"}, {"red_x", "0.708"}},
         {}},
        {"HLG without metadata",
         frame(0x87, 0x01, hdrPayload(3, {}, {0, 0}, 0, 0, 0, 0)),
         {{"eotf", "HLG (BT.2100)"},
          {"colour_space", "not given"},
          {"primaries", "not given"},
          {"white_point", "not given"},
          {"max_luminance", "unknown (0)"},
          {"min_luminance", "0 cd/m²"},
          {"max_cll", "unknown (0)"}},
         {},
         {"primaries_order"}},
        {"P3 primaries with D65 (the demo's, green, blue, red)",
         frame(0x87, 0x01, hdrPayload(2, kP3Gbr, kD65, 1000, 50, 1000, 400)),
         {{"colour_space", "Display P3 (P3-D65)"}, {"primaries", "P3"}, {"white_point", "D65"}},
         {}},
        {"P3 primaries with the DCI white",
         frame(0x87, 0x01, hdrPayload(2, kP3Gbr, kDci, 1000, 50, 0, 0)),
         {{"colour_space", "DCI-P3"}, {"white_point", "DCI"}},
         {}},
        {"BT.709 sent blue, red, green",
         frame(0x87, 0x01, hdrPayload(0, kBt709Brg, kD65, 100, 1, 0, 0)),
         {{"eotf", "traditional gamma, SDR luminance range"},
          {"colour_space", "BT.709"},
          {"primaries_order", "B, R, G"},
          {"red_x", "0.64"},
          {"min_luminance", "0.0001 cd/m²"}},
         {}},
        {"BT.2020 primaries with the DCI white",
         frame(0x87, 0x01, hdrPayload(2, kBt2020, kDci, 1000, 50, 0, 0)),
         {{"colour_space", "BT.2020 primaries, DCI white"}},
         {}},
        {"red x 0.002 off is still BT.2020",
         frame(0x87, 0x01, hdrPayload(2, nudged, kD65, 1000, 50, 0, 0)),
         {{"primaries", "BT.2020"}, {"red_x", "0.71"}},
         {}},
        {"red x 0.00202 off is custom",
         frame(0x87, 0x01, hdrPayload(2, pushed, kD65, 1000, 50, 0, 0)),
         {{"primaries", "custom"}, {"colour_space", "custom"}, {"red_x", "0.71002"}},
         {}},
        {"reserved EOTF and a reserved bit",
         frame(0x87, 0x01, reserved),
         {{"eotf", "reserved (5)"}},
         {"reserved-bits", "reserved-value"}},
        {"another static metadata descriptor: its bytes stay bytes",
         frame(0x87, 0x01, otherDescriptor),
         {{"metadata_type", "reserved (1)"}, {"descriptor_bytes", "aa:bb"}},
         {"reserved-value"},
         {"primaries", "max_luminance"}},
        {"MaxFALL above MaxCLL, minimum above maximum",
         frame(0x87, 0x01, hdrPayload(2, kBt2020, kD65, 1, 20000, 300, 400)),
         {{"max_fall", "400 cd/m²"}, {"min_luminance", "2 cd/m²"}},
         {"inconsistent", "inconsistent"}},
        {"a coordinate above 1.0",
         frame(
             0x87, 0x01,
             hdrPayload(2, {{{60000, 14600}, {8500, 39850}, {6550, 2300}}}, kD65, 1000, 50, 0, 0)),
         {{"red_x", "1.2"}, {"primaries", "custom"}},
         {"above-one"}},
        {"length 20: the fields after PB20 are not present",
         shortHdr,
         {{"max_luminance", "1000 cd/m²"}, {"colour_space", "BT.2020"}},
         {"too-short"},
         {"min_luminance", "max_cll", "max_fall"}},
    };
    // check asserts inside its own body, so a missing field in one row does not stop the later
    // rows.
    for (const Case &c : cases) check(c);
}

// Reads the typed payload rather than texts: raw wire codes stay in HdrFields, while
// infoframeFields gives scaled values with units and standard names.
TEST(InfoframeDecode, DynamicRangeValuesAreTyped) {
    const InfoframeDecode d = decodeInfoframe(kHdr10);
    // get_if yields null unless the payload variant holds HdrFields, and the ASSERT stops the test
    // before any dereference.
    const auto *h = std::get_if<HdrFields>(&d.payload);
    ASSERT_NE(h, nullptr);
    // Wire order is kept in the typed structure: green first.
    EXPECT_EQ(h->primaries[0], (ChromaticityCode{8500, 39850}));
    // Red sits at index 2, the last position in the green, blue, red wire order.
    EXPECT_EQ(h->primaries[2], (ChromaticityCode{35400, 14600}));
    // The raw code 50 is kept here, while the field value below is 50 × 0.0001 = 0.005.
    EXPECT_EQ(h->minLuminance, 50);
    std::map<std::string, InfoframeField> byKey;
    for (const auto &f : infoframeFields(d)) byKey[f.key] = f;
    EXPECT_EQ(byKey["max_luminance"].value, FieldValue(1000.0));
    EXPECT_EQ(byKey["max_luminance"].unit, "cd/m²");
    // standardName carries the name from the standard, separate from the short key used in the
    // tables.
    EXPECT_EQ(byKey["max_luminance"].standardName, "max_display_mastering_luminance");
    EXPECT_EQ(byKey["min_luminance"].value, FieldValue(0.005));
    EXPECT_EQ(byKey["white_x"].value, FieldValue(0.3127));
    // The index in the standard name follows red's wire position, which is 2 in this frame.
    EXPECT_EQ(byKey["red_x"].standardName, "display_primaries_x[2]");
    // The EOTF value is the integer code stored as int64, while its text is the name.
    EXPECT_EQ(byKey["eotf"].value, FieldValue(std::int64_t{2}));
    // colour_space carries a string value equal to its text.
    EXPECT_EQ(byKey["colour_space"].value, FieldValue(std::string("BT.2020")));
}

// Unlike the HDR cases, most AVI rows give only the first payload bytes and let the helper
// zero-fill the rest.
TEST(InfoframeDecode, Avi) {
    // Pads the given bytes with zeros up to length (13 by default) before framing, so a row only
    // spells out PB1 onward as far as it needs.
    const auto avi = [](std::uint8_t version, Bytes five, std::size_t length = 13) {
        five.resize(length, 0x00);
        return frame(0x82, version, five);
    };
    // PB1 0x08 asks for top and bottom bars. PB6..PB9 hold two little-endian line numbers: 0x0102
    // = 258 and 0x0460 = 1120.
    Bytes bars = {0x08, 0x00, 0x00, 0x00, 0x00, 0x02, 0x01, 0x60, 0x04};
    // The version, length and VIC cases show which fields depend on the version byte and which
    // need the longer payloads.
    const std::vector<Case> cases = {
        {"YCbCr 4:2:0, BT.2020, limited range, VIC 97",
         kAvi420,
         {{"colour_format", "YCbCr 4:2:0"},
          {"active_format_present", "present"},
          {"bar_info", "no bar data"},
          {"scan_info", "no data"},
          {"colorimetry", "extended (see EC)"},
          {"picture_aspect", "16:9"},
          {"active_format", "same as picture"},
          {"it_content", "no"},
          {"extended_colorimetry", "BT.2020 RGB or YCbCr"},
          {"rgb_range", "default"},
          {"scaling", "none known"},
          {"vic", "3840x2160p60 (VIC 97)"},
          {"ycc_range", "limited"},
          {"content_type", "no data"},
          {"pixel_repetition", "none"},
          {"bar_top", "0"}},
         {},
         {"additional_colorimetry", "frame_rate", "resolution_id"}},
        {"RGB full range, BT.709, IT content: game, underscanned",
         avi(2, {0x02, 0x98, 0x88, 0x10, 0x30}),
         {{"colour_format", "RGB"},
          {"scan_info", "underscanned (computer)"},
          {"colorimetry", "BT.709"},
          {"picture_aspect", "4:3"},
          {"active_format", "same as picture (not used: A0 is 0)"},
          {"it_content", "yes"},
          {"extended_colorimetry", "not used (C is not 3)"},
          {"rgb_range", "full"},
          {"vic", "1920x1080p60 (VIC 16)"},
          {"content_type", "game"}},
         {}},
        {"content type without IT content, EC without C = 3",
         avi(2, {0x40, 0x4A, 0x50, 0x04, 0x31}),
         {{"content_type", "game (not used: ITC is 0)"},
          {"extended_colorimetry", "BT.2020 YcCbcCrc (constant luminance) (not used: C is not 3)"},
          {"active_format", "16:9 (centre) (not used: A0 is 0)"},
          {"pixel_repetition", "each pixel sent 2 times"}},
         {}},
        {"bars: top and bottom, lines 258 and 1120",
         avi(2, bars),
         {{"bar_info", "top and bottom bars"}, {"bar_top", "258"}, {"bar_bottom", "1120"}},
         {}},
        {"version 3 with VIC 199",
         avi(3, {0x20, 0x28, 0x00, 199, 0x00}),
         {{"vic", "7680x4320p60 (VIC 199)"}, {"colour_format", "YCbCr 4:2:2"}},
         {}},
        {"version 2 with VIC 199 needs version 3",
         avi(2, {0x20, 0x28, 0x00, 199, 0x00}),
         {{"vic", "7680x4320p60 (VIC 199)"}},
         {"needs-version"}},
        {"version 2 with EC = 7 needs version 4",
         avi(2, {0x00, 0xC8, 0x70, 0x10, 0x00}),
         {{"extended_colorimetry", "additional colorimetry extension (see ACE)"}},
         {"needs-version"}},
        {"version 2 with Y = 7 needs version 4",
         avi(2, {0xE0, 0x08, 0x00, 0x7F, 0x00}),
         {{"colour_format", "IDO-defined"}, {"vic", "5120x2160p100 (VIC 127)"}},
         {"needs-version"}},
        {"version 4 with ACE: P3-D65 RGB",
         avi(4, {0x00, 0xC8, 0x70, 0x00, 0x00}, 14),
         {{"additional_colorimetry", "P3-D65 RGB (SMPTE ST 2113)"}, {"vic", "none (VIC 0)"}},
         {}},
        {"version 4, length 15: frame rate and resolution codes",
         avi(4, {0x00, 0x08, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0x0A, 0x4B}, 15),
         {{"frame_rate", "26"},
          {"resolution_id", "11"},
          {"additional_colorimetry", "not used (EC is not 7)"}},
         {}},
        {"reserved values: Y 5, S 3, M 3, R 5 with A0, Q 3, YQ 2, PR 12, VIC 150",
         avi(3, {0xB3, 0x35, 0x0C, 150, 0x8C}),
         {{"colour_format", "reserved (5)"},
          {"scan_info", "reserved (3)"},
          {"picture_aspect", "reserved (3)"},
          {"active_format", "reserved (5)"},
          {"rgb_range", "reserved (3)"},
          {"ycc_range", "reserved (2)"},
          {"pixel_repetition", "reserved (12)"},
          {"vic", "VIC 150 (reserved)"}},
         {"reserved-value", "reserved-value", "reserved-value", "reserved-value", "reserved-value",
          "reserved-value", "reserved-value", "reserved-value"}},
        {"length 10: the bars from PB10 on are not present",
         avi(2, {0x00, 0x00, 0x00, 0x10, 0x00}, 10),
         {{"vic", "1920x1080p60 (VIC 16)"}, {"bar_top", "0"}, {"bar_bottom", "0"}},
         {"too-short"},
         {"bar_left", "bar_right"}},
        {"length 20 in version 2: the bytes after PB13 are ignored",
         avi(2, {0x00, 0x00, 0x00, 0x10, 0x00}, 20),
         {{"vic", "1920x1080p60 (VIC 16)"}, {"bar_right", "0"}},
         {"too-long"},
         {"additional_colorimetry"}},
        {"version 1 is not read",
         avi(1, {0x00}),
         {{"payload", "00:00:00:00:00:00:00:00:00:00:00:00:00"}},
         {"unknown-version"}},
        {"version 5 is not read", avi(5, {0x00}), {}, {"unknown-version"}, {"colour_format"}},
    };
    // As in the HDR test, each row decodes independently through check.
    for (const Case &c : cases) check(c);
}

// Source-name text is checked for escaping, padding and cut-short names, besides the source-type
// names.
TEST(InfoframeDecode, SourceProductDescription) {
    // Payload of 25 bytes: vendor in bytes 0 to 7, product in bytes 8 to 23, source type in byte
    // 24. std::copy does not bound the names, so vendor must stay within 8 bytes and product
    // within 16.
    const auto spd = [](std::string vendor, std::string product, std::uint8_t info) {
        Bytes p(25, 0x00);
        std::copy(vendor.begin(), vendor.end(), p.begin());
        std::copy(product.begin(), product.end(), p.begin() + 8);
        p[24] = info;
        return frame(0x83, 0x01, p);
    };
    // Names shorter than their slots leave zero bytes after them, which the first rows expect as
    // normal padding.
    const std::vector<Case> cases = {
        {"a Blu-ray player",
         spd("KESTREL", "UHD Player X1", 0x0A),
         {{"vendor", "KESTREL"}, {"product", "UHD Player X1"}, {"source_type", "Blu-ray Disc"}},
         {}},
        {"full-length names",
         spd("ABCDEFGH", "0123456789abcdef", 0x08),
         {{"vendor", "ABCDEFGH"}, {"product", "0123456789abcdef"}, {"source_type", "game"}},
         {}},
        {"a bell, a UTF-8 byte and a backslash are escaped",
         spd(std::string("KE\x07") + "\xC3\\", "PC", 0x09),
         {{"vendor", "KE\\x07\\xc3\\\\"}, {"source_type", "PC general"}},
         {"non-printable"}},
        {"bytes after the name's end, a reserved source type",
         spd(std::string("AB\0CD", 5), "X", 0x0E),
         {{"vendor", "AB"}, {"source_type", "reserved (14)"}},
         {"non-zero-padding", "reserved-value"}},
    };
    // Rows run through the same check as the other infoframe kinds.
    for (const Case &c : cases) check(c);
}

// The channel allocation rows check that the CA code maps to the listed speaker names.
TEST(InfoframeDecode, Audio) {
    // Pads the first bytes to a 10-byte payload, then copies up to 5 tail bytes into indices 5 to
    // 9, so tail starts at PB6.
    const auto audio = [](Bytes five, Bytes tail = {}) {
        five.resize(10, 0x00);
        // The min caps the copy at the 5 remaining slots, so a longer tail cannot write past the
        // payload.
        std::copy_n(tail.begin(), std::min<std::size_t>(tail.size(), 5), five.begin() + 5);
        return frame(0x84, 0x01, five);
    };
    // audio({}) gives an all-zero payload, which the second row expects to read as "refer to
    // stream header" with CA 0 naming FL FR.
    const std::vector<Case> cases = {
        {"8-channel LPCM, 48 kHz, 24 bit",
         kAudio8ch,
         {{"coding_type", "LPCM"},
          {"channel_count", "8"},
          {"sampling_frequency", "48 kHz"},
          {"sample_size", "24 bit"},
          {"coding_extension", "refer to coding type (CT)"},
          {"channel_allocation", "FL FR LFE1 FC LS RS BL BR"},
          {"level_shift", "0 dB"},
          {"lfe_playback_level", "unknown"},
          {"downmix_inhibit", "permitted"}},
         {}},
        {"bitstream audio: everything from the stream header",
         audio({}),
         {{"coding_type", "refer to stream header"},
          {"channel_count", "refer to stream header"},
          {"sampling_frequency", "refer to stream header"},
          {"sample_size", "refer to stream header"},
          {"channel_allocation", "FL FR"}},
         {}},
        {"5.1 with level shift, LFE +10 dB, down-mix prohibited",
         audio({0x15, 0x0C, 0x00, 0x0B, 0xD2}),
         {{"channel_count", "6"},
          {"channel_allocation", "FL FR LFE1 FC LS RS"},
          {"level_shift", "10 dB"},
          {"lfe_playback_level", "+10 dB"},
          {"downmix_inhibit", "prohibited"}},
         {}},
        {"CA 0x04", audio({0x11, 0x00, 0x00, 0x04}), {{"channel_allocation", "FL FR BC"}}, {}},
        {"CA 0x2C",
         audio({0x17, 0x00, 0x00, 0x2C}),
         {{"channel_allocation", "FL FR FC LS RS TpFC TpC"}},
         {}},
        {"CA 0x31",
         audio({0x17, 0x00, 0x00, 0x31}),
         {{"channel_allocation", "FL FR LFE1 FC LS RS FLw FRw"}},
         {}},
        {"CA 0x17",
         audio({0x17, 0x00, 0x00, 0x17}),
         {{"channel_allocation", "FL FR LFE1 FC FLc FRc"}},
         {}},
        {"coding extension: MPEG-H 3D Audio",
         audio({0xF0, 0x00, 0x0B}),
         {{"coding_type", "refer to coding extension (CXT)"},
          {"coding_extension", "MPEG-H 3D Audio"}},
         {}},
        {"speaker mask",
         audio({0x17, 0x00, 0x00, 0xFE}, {0x3F, 0x00, 0x01}),
         {{"channel_allocation", "given by the speaker mask (PB6..PB8)"},
          {"speaker_data", "3f:00:01:00:00"}},
         {}},
        {"reserved bits and values",
         audio({0x18, 0xE0, 0xE9, 0x40, 0x07}, {0x01}),
         {{"channel_allocation", "reserved (64)"},
          {"coding_extension", "reserved (9)"},
          {"lfe_playback_level", "reserved (3)"}},
         {"reserved-bits", "reserved-bits", "reserved-bits", "reserved-bits", "reserved-bits",
          "reserved-value", "reserved-value", "reserved-value"}},
    };
    // Each row decodes independently through check.
    for (const Case &c : cases) check(c);
}

// The three OUI bytes in the payload choose which layout is read, and unknown OUIs fall back to
// raw bytes.
TEST(InfoframeDecode, VendorSpecific) {
    // Version defaults to 1. The version-0 row passes 0 to show the OUI still decides the
    // decoding.
    const auto vsi = [](Bytes payload, std::uint8_t version = 1) {
        return frame(0x81, version, payload);
    };
    // OUI bytes are sent low byte first: payload 03 0C 00 is shown as "00-0C-03".
    const std::vector<Case> cases = {
        {"HDMI VSI with HDMI VIC 1",
         kVsiVic1,
         {{"oui", "00-0C-03 (HDMI Licensing)"},
          {"hdmi_video_format", "extended resolution (HDMI VIC)"},
          {"hdmi_vic", "3840x2160p30 (HDMI VIC 1)"}},
         {}},
        {"HDMI VIC 4",
         vsi({0x03, 0x0C, 0x00, 0x20, 0x04}),
         {{"hdmi_vic", "4096x2160p24 (SMPTE) (HDMI VIC 4)"}},
         {}},
        {"HDMI VSI, 3D top-and-bottom",
         vsi({0x03, 0x0C, 0x00, 0x40, 0x60}),
         {{"hdmi_video_format", "3D format"},
          {"structure_3d", "top-and-bottom"},
          {"metadata_present_3d", "not present"}},
         {},
         {"ext_data_3d"}},
        {"HDMI VSI, side-by-side (half), quincunx, with parallax metadata",
         vsi({0x03, 0x0C, 0x00, 0x40, 0x88, 0x50, 0x08, 1, 2, 3, 4, 5, 6, 7, 8}),
         {{"structure_3d", "side-by-side (half)"},
          {"ext_data_3d", "quincunx matrix: odd left, even right"},
          {"metadata_present_3d", "present"},
          {"metadata_type_3d", "parallax information (ISO/IEC 23002-3)"},
          {"metadata_length_3d", "8"},
          {"metadata_3d", "01:02:03:04:05:06:07:08"}},
         {}},
        {"HDMI VSI version 0 is still read by its OUI",
         vsi({0x03, 0x0C, 0x00, 0x20, 0x01}, 0),
         {{"hdmi_vic", "3840x2160p30 (HDMI VIC 1)"}},
         {"unknown-version"}},
        {"HDMI VSI: reserved format, reserved bits",
         vsi({0x03, 0x0C, 0x00, 0x61}),
         {{"hdmi_video_format", "reserved (3)"}},
         {"reserved-bits", "reserved-value"}},
        {"HDMI VSI with HDMI VIC but length 4",
         vsi({0x03, 0x0C, 0x00, 0x20}),
         {{"hdmi_video_format", "extended resolution (HDMI VIC)"}},
         {"too-short"},
         {"hdmi_vic"}},
        {"HDMI Forum VSI with ALLM",
         kForumAllm,
         {{"oui", "C4-5D-D8 (HDMI Forum)"},
          {"version", "1"},
          {"ccbpc", "no indication"},
          {"allm", "on"},
          {"valid_3d", "not present"}},
         {},
         {"structure_3d"}},
        {"HDMI Forum VSI: 10-bit content, every 3D part",
         vsi({0xD8, 0x5D, 0xC4, 0x01, 0x31, 0x8E, 0x00, 0x19, 0x22, 0xAB, 0xCD, 0x02, 0x11, 0x22}),
         {{"ccbpc", "10 bits"},
          {"allm", "off"},
          {"valid_3d", "present"},
          {"structure_3d", "side-by-side (half)"},
          {"ext_data_3d", "horizontal sub-sampling: odd left, odd right"},
          {"additional_info_present_3d", "present"},
          {"dual_view_3d", "yes"},
          {"view_dependency_3d", "independent left view"},
          {"preferred_2d_view", "right view"},
          {"disparity_version", "1"},
          {"disparity_length", "2"},
          {"disparity_data", "ab:cd"},
          {"metadata_type_3d", "parallax information (ISO/IEC 23002-3)"},
          {"metadata_3d", "11:22"}},
         {}},
        {"Dolby Vision: named, bytes only",
         vsi({0x46, 0xD0, 0x00, 0x03, 0x00, 0x00}),
         {{"oui", "00-D0-46 (Dolby Vision)"}, {"payload", "03:00:00"}},
         {}},
        {"HDR10+: named, bytes only",
         vsi({0x8B, 0x84, 0x90, 0x41}),
         {{"oui", "90-84-8B (HDR10+)"}, {"payload", "41"}},
         {}},
        {"an unknown OUI: bytes only",
         vsi({0x56, 0x34, 0x12, 0x01, 0x02}),
         {{"oui", "12-34-56"}, {"payload", "01:02"}},
         {"unknown-oui"}},
        {"too short for an OUI", vsi({0x03, 0x0C}), {{"payload", "03:0c"}}, {"too-short"}},
    };
    // Each row decodes independently through check.
    for (const Case &c : cases) check(c);
}

// These rows compare the state and the full typed findings (severity, code and two numbers) rather
// than field texts.
TEST(InfoframeDecode, MalformedInput) {
    // Starts from the AVI example and replaces only the stored checksum, so the expected right
    // checksum is 0x56 and the stored one 0x57.
    Bytes wrongChecksum = kAvi420;
    wrongChecksum[3] = 0x57;
    // Zero-fills kHdr10's 30 bytes out to 31. The length byte still bounds the payload, so the
    // case expects no findings.
    Bytes record = kHdr10;
    record.resize(31, 0x00);  // a status record holds 31 bytes from the type on
    // 20 bytes are 4 header bytes plus 16 payload bytes, against 26 named.
    Bytes pastEnd = kHdr10;
    pastEnd.resize(20);  // the length byte names 26 payload bytes, 16 are there
    // One byte short of the 30 bytes that 4 + 26 needs, so the finding carries 26 and 25.
    Bytes oneShort = kHdr10;
    oneShort.pop_back();

    // Findings are compared whole with operator==, so each expected finding spells out severity,
    // code, an empty part and two numbers.
    struct Malformed {
        std::string name;
        Bytes bytes;
        InfoframeState state;
        std::vector<InfoframeFinding> findings;
    };
    // Shorthand for the most common severity in the table.
    const auto e = FindingSeverity::Error;
    // An all-zero 31-byte record reads as not received with only an Info finding, unlike an empty
    // input, which is an Error.
    const std::vector<Malformed> cases = {
        {"no bytes", {}, InfoframeState::Empty, {{e, FindingCode::Empty, {}, 0, 0}}},
        {"an all-zero record",
         Bytes(31, 0x00),
         InfoframeState::NotReceived,
         {{FindingSeverity::Info, FindingCode::NotReceived, {}, 0, 0}}},
        {"three bytes",
         {0x87, 0x01, 0x1A},
         InfoframeState::Present,
         {{e, FindingCode::HeaderTruncated, {}, 3, 0}}},
        {"a wrong checksum",
         wrongChecksum,
         InfoframeState::Present,
         {{e, FindingCode::ChecksumWrong, {}, 0x57, 0x56}}},
        {"a record with padding after the payload is fine", record, InfoframeState::Present, {}},
        {"length past the end",
         pastEnd,
         InfoframeState::Present,
         {{e, FindingCode::LengthPastEnd, {}, 26, 16}}},
        {"length one past the end",
         oneShort,
         InfoframeState::Present,
         {{e, FindingCode::LengthPastEnd, {}, 26, 25}}},
        {"an unknown type",
         frame(0x8A, 0x01, {0x01, 0x02}),
         InfoframeState::Present,
         {{FindingSeverity::Info, FindingCode::UnknownType, {}, 0x8A, 0}}},
        {"an unknown version",
         frame(0x84, 0x02, Bytes(10, 0x00)),
         InfoframeState::Present,
         {{e, FindingCode::UnknownVersion, {}, 2, 0}}},
        {"an unknown OUI",
         frame(0x81, 0x01, {0x01, 0x02, 0x03}),
         InfoframeState::Present,
         {{FindingSeverity::Info, FindingCode::UnknownOui, {}, 0x030201, 0}}},
    };
    // Checks the state before the findings so a wrong state is reported even when the findings
    // also differ.
    for (const Malformed &c : cases) {
        SCOPED_TRACE(c.name);
        const InfoframeDecode d = decodeInfoframe(c.bytes);
        EXPECT_EQ(d.state, c.state);
        EXPECT_EQ(d.findings, c.findings);
    }

    // Past the end: the checksum cannot be judged, the bytes held are kept, and the
    // fields whose bytes are missing are absent.
    const InfoframeDecode d = decodeInfoframe(pastEnd);
    // Four header bytes are present, so a header must exist. ASSERT guards the dereferences below.
    ASSERT_TRUE(d.header);
    EXPECT_EQ(d.header->length, 26);
    // payloadPresent counts the payload bytes actually held, 20 - 4 = 16, while length keeps the
    // byte's value of 26.
    EXPECT_EQ(d.header->payloadPresent, 16u);
    EXPECT_FALSE(d.header->checksumOk);
    // The right checksum cannot be computed without all 26 payload bytes, so it stays empty.
    EXPECT_FALSE(d.header->rightChecksum);
    // The decode keeps the truncated input unchanged and does not pad it to the stated length.
    EXPECT_EQ(d.bytes, pastEnd);
    const auto *h = std::get_if<HdrFields>(&d.payload);
    ASSERT_NE(h, nullptr);
    // 16 payload bytes cover EOTF and descriptor (2) plus three primaries (12), ending at byte 14,
    // so the third primary is present.
    EXPECT_TRUE(h->primaries[2]);
    // White would need payload bytes 14 to 17, but only 16 are held, so it and every later field
    // stay empty.
    EXPECT_FALSE(h->white);
    EXPECT_FALSE(h->maxFall);

    // A wrong checksum keeps the right one beside it.
    const InfoframeDecode w = decodeInfoframe(wrongChecksum);
    // With the full payload present, both checksums are known and kept side by side.
    EXPECT_EQ(w.header->storedChecksum, 0x57);
    EXPECT_EQ(w.header->rightChecksum, 0x56);
    EXPECT_EQ(w.header->checksumOk, false);
    // The record's padding is not part of the infoframe.
    EXPECT_EQ(decodeInfoframe(record).bytes, kHdr10);
}

// Every prefix of every example: the decode holds the prefix's bytes and nothing else,
// and any field it gives has the value the whole frame gives (no byte is made up).
TEST(InfoframeDecode, PrefixesNeverInventBytes) {
    // Covers every infoframe kind decoded here. The last entry is a 25-byte SPD payload of equal
    // bytes built with frame().
    const std::vector<Bytes> frames = {kHdr10,     kAvi420,   kVsiVic1,
                                       kForumAllm, kAudio8ch, frame(0x83, 0x01, Bytes(25, 0x41))};
    for (const Bytes &whole : frames) {
        // The whole frame's fields are the reference that every prefix is compared against.
        const auto full = infoframeFields(decodeInfoframe(whole));
        // n runs from 0 through the full size inclusive, so both the empty input and the whole
        // frame are checked.
        for (std::size_t n = 0; n <= whole.size(); ++n) {
            // The trace shows the prefix as hex, which identifies the failing frame and cut point.
            SCOPED_TRACE(infoframeHex(std::span(whole).first(n)));
            // The cast gives the iterator offset a signed type.
            const Bytes prefix(whole.begin(), whole.begin() + static_cast<long>(n));
            const InfoframeDecode d = decodeInfoframe(prefix);
            // A prefix's decode holds exactly its n bytes: nothing is padded or dropped.
            EXPECT_EQ(d.bytes.size(), n);
            // A header exists exactly when all four header bytes are there.
            EXPECT_EQ(d.header.has_value(), n >= 4);
            // Every field a prefix gives must be matched by key and standard name against the
            // whole frame's fields.
            for (const InfoframeField &f : infoframeFields(d)) {
                // Both key and standardName must match, since primaries are named by index until
                // the colours can be told apart.
                const auto same = std::find_if(full.begin(), full.end(), [&](const auto &g) {
                    return g.standardName == f.standardName && g.key == f.key;
                });
                // No match means a field the whole frame never gives, which is allowed only for
                // the two forms below.
                if (same == full.end()) {
                    // Too few bytes to name the primaries' colours or to hold an OUI: the
                    // primaries by their index, or the payload held, as bytes.
                    if (f.key == "payload") {
                        // rfind with position 0 tests starts-with: the partial payload text must
                        // begin the whole frame's payload hex from byte 4.
                        EXPECT_EQ(infoframeHex(std::span(whole).subspan(4)).rfind(f.text, 0), 0u);
                    } else {
                        // Any other unmatched field must be a primary named by index, keys
                        // starting with "primary_".
                        EXPECT_EQ(f.key.rfind("primary_", 0), 0u) << f.key;
                    }
                    continue;
                }
                // A name cut short is the start of the whole name; every other value is equal.
                const auto *text = std::get_if<std::string>(&f.value);
                // Inside this block whole is the full frame's string value, not the loop's frame
                // bytes.
                const auto *whole = std::get_if<std::string>(&same->value);
                // A vendor or product cut short by the prefix must be the start of the full name.
                if (text && whole && (f.key == "vendor" || f.key == "product")) {
                    EXPECT_EQ(whole->rfind(*text, 0), 0u) << f.key;
                } else {
                    // Numbers, codes and every other string must equal the whole frame's value
                    // exactly, so a partial frame never gives a made-up value.
                    EXPECT_EQ(f.value, same->value) << f.key;
                }
            }
        }
    }
}

}  // namespace
}  // namespace brimel
