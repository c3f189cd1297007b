// Composing custom HDR and AVI infoframes: exact bytes, refusals with their messages,
// round trips through the decoder over the value ranges, values taken from decodes, and
// the text fields every front end uses.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "infoframes/InfoframeCompose.h"
#include "infoframes/InfoframeDecode.h"
#include "infoframes/InfoframeWords.h"

namespace brimel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// HDR10: PQ, BT.2020 primaries written red, green, blue, D65, 1000 / 0.005 cd/m²,
// MaxCLL 1000, MaxFALL 400.
const Bytes kHdr10 = {0x87, 0x01, 0x1A, 0x91, 0x02, 0x00, 0x48, 0x8A, 0x08, 0x39,
                      0x34, 0x21, 0xAA, 0x9B, 0x96, 0x19, 0xFC, 0x08, 0x13, 0x3D,
                      0x42, 0x40, 0xE8, 0x03, 0x32, 0x00, 0xE8, 0x03, 0x90, 0x01};
// AVI v2: YCbCr 4:2:0, active format same as picture, BT.2020, 16:9, limited, VIC 97.
const Bytes kAvi420 = {0x82, 0x02, 0x0D, 0x56, 0x70, 0xE8, 0x60, 0x61, 0x00,
                       0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// Builds an infoframe: type, version, payload length, then a checksum byte chosen so that all the
// bytes sum to 0 mod 256.
Bytes frame(std::uint8_t type, std::uint8_t version, const Bytes &payload) {
    // The length byte counts toward the checksum, as does every payload byte.
    unsigned sum = type + version + payload.size();
    for (auto b : payload) sum += b;
    Bytes out(4 + payload.size());
    out[0] = type;
    out[1] = version;
    out[2] = static_cast<std::uint8_t>(payload.size());
    // When the sum's low byte is 0, 0x100 truncates to 0 in the cast, which still makes the total
    // 0 mod 256.
    out[3] = static_cast<std::uint8_t>(0x100 - (sum & 0xFF));
    std::copy(payload.begin(), payload.end(), out.begin() + 4);
    return out;
}

// Applies the texts in order over default values. A refused text fails the current test but the
// remaining fields are still applied, and fields not named keep their defaults.
HdrValues hdrFromTexts(const std::vector<std::pair<std::string, std::string>> &texts) {
    HdrValues v;
    for (const auto &[key, text] : texts) {
        const auto error = setHdrField(v, key, text);
        EXPECT_FALSE(error) << key << ": " << (error ? error->message : "");
    }
    return v;
}

AviValues aviFromTexts(const std::vector<std::pair<std::string, std::string>> &texts) {
    AviValues v;
    for (const auto &[key, text] : texts) {
        const auto error = setAviField(v, key, text);
        EXPECT_FALSE(error) << key << ": " << (error ? error->message : "");
    }
    return v;
}

TEST(InfoframeCompose, ExactBytes) {
    HdrValues hdr;
    hdr.maxCll = 1000;
    hdr.maxFall = 400;
    EXPECT_EQ(composeHdr(hdr).bytes, kHdr10);
    // The command line's example, field by field.
    const HdrValues fromTexts = hdrFromTexts({{"eotf", "pq"},
                                              {"primaries", "bt2020"},
                                              {"white", "d65"},
                                              {"max-luminance", "1000"},
                                              {"min-luminance", "0.005"},
                                              {"maxcll", "1000"},
                                              {"maxfall", "400"}});
    const ComposedInfoframe composed = composeHdr(fromTexts);
    ASSERT_TRUE(composed.ok());
    EXPECT_EQ(composed.bytes, kHdr10);
    // kHdr10 is 30 bytes: the 4-byte header and 26 payload bytes.
    EXPECT_EQ(composed.bytes.size(), kComposedHdrSize);
    // infoframeHex writes lowercase pairs separated by colons.
    EXPECT_EQ(infoframeHex(composed.bytes),
              "87:01:1a:91:02:00:48:8a:08:39:34:21:aa:9b:96:19:fc:08:13:3d:42:40:e8:03:32:00:e8:"
              "03:90:01");

    const AviValues avi = aviFromTexts({{"colour-format", "ycbcr420"},
                                        {"colorimetry", "bt2020"},
                                        {"ycc-range", "limited"},
                                        {"picture-aspect", "16:9"},
                                        {"active-format", "same"},
                                        {"vic", "97"}});
    // kAvi420 is 17 bytes, the most a custom AVI infoframe carries (13 payload bytes).
    EXPECT_EQ(composeAvi(avi).bytes, kAvi420);

    // A VIC of 128 or more needs the 8 bits of version 3.
    AviValues v3 = avi;
    // The VIC is an 8-bit field from version 3 on. Composing VIC 199 therefore raises the version
    // byte from 2 to 3 while keeping the 17-byte size.
    v3.vic = 199;
    const Bytes v3Bytes = composeAvi(v3).bytes;
    ASSERT_EQ(v3Bytes.size(), kComposedAviSize);
    EXPECT_EQ(v3Bytes[1], 3);
    // Byte 7 is payload byte 4, which holds the VIC.
    EXPECT_EQ(v3Bytes[7], 199);
    // The decoder finds nothing to report in the version 3 frame.
    EXPECT_EQ(decodeInfoframe(v3Bytes).findings, std::vector<InfoframeFinding>{});
}

TEST(InfoframeCompose, TextRefusals) {
    struct Case {
        InfoframeKind kind;
        std::string key;
        std::string text;
        std::string message;
    };
    const std::string luminance = "0..65535 cd/m² (0 = unknown)";
    const std::string primaries =
        "bt709, p3, bt2020, or red, green and blue x,y as six numbers 0..1 (rx,ry,gx,gy,bx,by)";
    const std::string vic = "0 (none), 1..127 or 193..219";
    const auto H = InfoframeKind::Hdr;
    const auto A = InfoframeKind::Avi;
    // A text that is not a plain decimal is "not a number", e.g. "-5", "1e3", "", "10." and "4OO"
    // with letter O. A number past the range is "out of range" and quoted without marks. Primaries
    // need exactly six numbers, so two or a trailing comma are "not accepted". An unknown key
    // lists every field of that kind.
    const std::vector<Case> cases = {
        {H, "eotf", "pqq", "eotf: 'pqq' is not accepted; give sdr, hdr-gamma, pq or hlg."},
        {H, "max-luminance", "70000",
         "max-luminance: 70000 is out of range; give " + luminance + "."},
        {H, "max-luminance", "-5", "max-luminance: '-5' is not a number; give " + luminance + "."},
        {H, "max-luminance", "1e3",
         "max-luminance: '1e3' is not a number; give " + luminance + "."},
        {H, "max-luminance", "", "max-luminance: '' is not a number; give " + luminance + "."},
        {H, "max-luminance", "10.",
         "max-luminance: '10.' is not a number; give " + luminance + "."},
        {H, "min-luminance", "6.5536",
         "min-luminance: 6.5536 is out of range; give 0..6.5535 cd/m² (steps of 0.0001)."},
        {H, "maxcll", "65536", "maxcll: 65536 is out of range; give " + luminance + "."},
        {H, "maxfall", "4OO", "maxfall: '4OO' is not a number; give " + luminance + "."},
        {H, "primaries", "0.7,0.3",
         "primaries: '0.7,0.3' is not accepted; give " + primaries + "."},
        {H, "primaries", "0.7,0.3,0.2,0.8,0.1,1.5",
         "primaries: 1.5 is out of range; give " + primaries + "."},
        {H, "primaries", "0.7,0.3,0.2,0.8,0.1,",
         "primaries: '0.7,0.3,0.2,0.8,0.1,' is not "
         "accepted; give " +
             primaries + "."},
        {H, "white", "1.2,0.3",
         "white: 1.2 is out of range; give d65, dci, or x,y as two numbers 0..1."},
        {H, "metadata-type", "type2", "metadata-type: 'type2' is not accepted; give type1."},
        {H, "colour-format", "rgb",
         "unknown field 'colour-format'; the fields are eotf, metadata-type, primaries, white, "
         "max-luminance, min-luminance, maxcll, maxfall."},
        {A, "colour-format", "ido",
         "colour-format: 'ido' is not accepted; give rgb, ycbcr422, ycbcr444 or ycbcr420."},
        {A, "vic", "150", "vic: 150 is out of range; give " + vic + "."},
        {A, "vic", "256", "vic: 256 is out of range; give " + vic + "."},
        {A, "vic", "9x", "vic: '9x' is not a whole number; give " + vic + "."},
        {A, "pixel-repetition", "10",
         "pixel-repetition: 10 is out of range; give 0..9 (0 = none, n = each pixel sent n + 1 "
         "times)."},
        {A, "bar-top", "65536", "bar-top: 65536 is out of range; give 0..65535 (line)."},
        {A, "ycc-range", "default", "ycc-range: 'default' is not accepted; give limited or full."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key + " " + c.text);
        if (c.kind == H) {
            HdrValues v;
            const HdrValues before = v;
            const auto error = setHdrField(v, c.key, c.text);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->message, c.message);
            // The error names the field it refuses. This is checked for HDR only.
            EXPECT_EQ(error->field, c.key);
            // A refused text must leave the values exactly as they were, not half-set.
            EXPECT_EQ(v, before);
        } else {
            AviValues v;
            const AviValues before = v;
            const auto error = setAviField(v, c.key, c.text);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->message, c.message);
            EXPECT_EQ(v, before);
        }
    }
}

// Values set directly bypass the text parsing, so composing must refuse out-of-range and reserved
// codes by itself and produce no bytes.
TEST(InfoframeCompose, ValueRefusals) {
    struct HdrCase {
        std::string name;
        void (*change)(HdrValues &);
        std::string message;
    };
    const std::vector<HdrCase> hdrCases = {
        {"reserved EOTF", [](HdrValues &v) { v.eotf = 5; },
         "eotf: code 5 is reserved; give sdr, hdr-gamma, pq or hlg."},
        {"EOTF out of range", [](HdrValues &v) { v.eotf = 9; },
         "eotf: code 9 is out of range; give sdr, hdr-gamma, pq or hlg."},
        {"another descriptor", [](HdrValues &v) { v.descriptorId = 1; },
         "metadata-type: descriptor 1 is not defined; only type1 (static metadata type 1) can "
         "be composed."},
        {"a coordinate that is not a number", [](HdrValues &v) { v.primaries[1].y = NAN; },
         "primaries: green y nan is out of range; give bt709, p3, bt2020, or red, green and blue "
         "x,y as six numbers 0..1 (rx,ry,gx,gy,bx,by)."},
        {"white x above 1", [](HdrValues &v) { v.white.x = 1.00001; },
         "white: x 1.00001 is out of range; give d65, dci, or x,y as two numbers 0..1."},
        {"negative maximum", [](HdrValues &v) { v.maxLuminance = -1; },
         "max-luminance: -1 is out of range; give 0..65535 cd/m² (0 = unknown)."},
        {"minimum above 6.5535", [](HdrValues &v) { v.minLuminance = 7; },
         "min-luminance: 7 is out of range; give 0..6.5535 cd/m² (steps of 0.0001)."},
        {"MaxFALL above 65535", [](HdrValues &v) { v.maxFall = 65535.6; },
         "maxfall: 65535.6 is out of range; give 0..65535 cd/m² (0 = unknown)."},
    };
    for (const HdrCase &c : hdrCases) {
        SCOPED_TRACE(c.name);
        HdrValues v;
        c.change(v);
        const ComposedInfoframe r = composeHdr(v);
        ASSERT_FALSE(r.ok());
        EXPECT_TRUE(r.bytes.empty());
        EXPECT_EQ(r.error->message, c.message);
    }

    // Shared middle of the messages for content only version 4 can carry. The composer stops at 17
    // bytes, i.e. version 3 at most.
    const std::string v4 =
        " needs AVI version 4, which a custom AVI infoframe cannot carry (17 bytes at most); ";
    struct AviCase {
        std::string name;
        void (*change)(AviValues &);
        std::string message;
    };
    const std::vector<AviCase> aviCases = {
        {"IDO-defined colour format", [](AviValues &v) { v.colourFormat = 7; },
         "colour-format: IDO-defined (Y = 7)" + v4 + "give rgb, ycbcr422, ycbcr444 or ycbcr420."},
        {"reserved colour format", [](AviValues &v) { v.colourFormat = 5; },
         "colour-format: Y = 5 is reserved; give rgb, ycbcr422, ycbcr444 or ycbcr420."},
        {"additional colorimetry",
         [](AviValues &v) {
             v.colorimetry = 3;
             v.extendedColorimetry = 7;
         },
         "colorimetry: the additional colorimetry extension (EC = 7)" + v4 +
             "give one of none, bt601, bt709, xvycc601, xvycc709, sycc601, opycc601, oprgb, "
             "bt2020-cl or bt2020."},
        {"reserved picture aspect", [](AviValues &v) { v.pictureAspect = 3; },
         "picture-aspect: M = 3 is reserved; give none, 4:3 or 16:9."},
        {"reserved active format",
         [](AviValues &v) {
             v.activeFormatPresent = true;
             v.activeFormat = 5;
         },
         "active-format: R = 5 is reserved; give none, same, 4:3, 16:9, 14:9, box-16:9-top, "
         "box-14:9-top, box-wide, 4:3-sp-14:9, 16:9-sp-14:9 or 16:9-sp-4:3."},
        {"reserved VIC", [](AviValues &v) { v.vic = 150; },
         "vic: 150 is not a defined video code; give 0 (none), 1..127 or 193..219."},
        {"reserved YCC range", [](AviValues &v) { v.yccRange = 2; },
         "ycc-range: YQ = 2 is reserved; give limited or full."},
        {"reserved pixel repetition", [](AviValues &v) { v.pixelRepetition = 12; },
         "pixel-repetition: PR = 12 is reserved; give 0..9 (0 = none, n = each pixel sent n + 1 "
         "times)."},
        {"pixel repetition out of range", [](AviValues &v) { v.pixelRepetition = 16; },
         "pixel-repetition: PR = 16 is out of range; give 0..9 (0 = none, n = each pixel sent "
         "n + 1 times)."},
    };
    for (const AviCase &c : aviCases) {
        SCOPED_TRACE(c.name);
        AviValues v;
        c.change(v);
        const ComposedInfoframe r = composeAvi(v);
        ASSERT_FALSE(r.ok());
        EXPECT_TRUE(r.bytes.empty());
        EXPECT_EQ(r.error->message, c.message);
    }
    // Without A0 the R code is not checked (sources send 0 there), and EC 7 without C = 3
    // is not read.
    AviValues loose;
    // The R code is read only when activeFormatPresent is set, and EC only when colorimetry is 3.
    // So these values compose even though they would be refused under those conditions.
    loose.activeFormat = 0;
    loose.extendedColorimetry = 7;
    EXPECT_TRUE(composeAvi(loose).ok());
}

// Composes, decodes, and takes the values back.
HdrValues hdrRoundTrip(const HdrValues &v) {
    // Failures are recorded but the decoded values are still returned, so the caller's equality
    // check shows what came back.
    const ComposedInfoframe c = composeHdr(v);
    EXPECT_TRUE(c.ok()) << (c.error ? c.error->message : "");
    const StartValues<HdrValues> back = hdrValuesFrom(decodeInfoframe(c.bytes));
    EXPECT_TRUE(back.ok()) << (back.error ? back.error->message : "");
    return back.values;
}

AviValues aviRoundTrip(const AviValues &v) {
    const ComposedInfoframe c = composeAvi(v);
    EXPECT_TRUE(c.ok()) << (c.error ? c.error->message : "");
    const InfoframeDecode d = decodeInfoframe(c.bytes);
    // AVI round trips additionally require the decoder to report no findings. The hex is printed
    // to show the offending frame.
    EXPECT_EQ(d.findings, std::vector<InfoframeFinding>{}) << infoframeHex(c.bytes);
    const StartValues<AviValues> back = aviValuesFrom(d);
    EXPECT_TRUE(back.ok()) << (back.error ? back.error->message : "");
    return back.values;
}

// Every wire code of each quantity comes back exactly: the values the decoder gives are
// the values composed. Coordinates keep red the reddest and green above blue, as the
// values mean red, green and blue.
TEST(InfoframeCompose, HdrRoundTripOverWireCodes) {
    // Codes 0, 7, 14 and so on up to 65534 cover the 16-bit fields widely while keeping about
    // 9,400 iterations.
    for (unsigned code = 0; code <= 65535; code += 7) {
        HdrValues v;
        // code % 4 gives only the four defined EOTFs, 0 to 3.
        v.eotf = static_cast<std::uint8_t>(code % 4);
        // k runs from 0 to 50000, so white x = k / 50000 takes chromaticity steps of 0.00002 and
        // white x + y = 1.
        const unsigned k = code % 50001;
        v.primaries = {{{0.8, 0.3}, {0.3, 0.7}, {0.15, 0.06}}};
        // A red or blue y that keeps the roles.
        v.primaries[code % 3 == 0 ? 0 : 2].y = ((code / 7) % 2501) / 50000.0;
        v.white = {k / 50000.0, (50000 - k) / 50000.0};
        v.maxLuminance = code;
        // code / 10000 stays in the 0.0001-step range, at most 6.5534.
        v.minLuminance = code / 10000.0;
        v.maxCll = 65535 - code;
        // Unsigned division by 2 makes MaxFALL a whole number, e.g. code 7 gives 3.
        v.maxFall = code / 2;
        // Exact equality requires every decoded value to reproduce the composed double bit for
        // bit.
        ASSERT_EQ(hdrRoundTrip(v), v) << code;
    }
}

// Real values come back within half a unit: the rounding is to the nearest code.
TEST(InfoframeCompose, HdrRoundTripRoundsToNearest) {
    // About 73,000 steps of 0.0000137, a step that falls between the codes of every quantity.
    for (double x = 0.0; x <= 1.0; x += 0.0000137) {
        HdrValues v;
        v.white = {x, 1.0 - x};
        v.minLuminance = x * 6.5535;
        v.maxLuminance = x * 65535;
        v.maxCll = x * 1000;
        const HdrValues back = hdrRoundTrip(v);
        // Half a step of each quantity: 0.00001 for coordinates (step 0.00002), 0.00005 for the
        // minimum (step 0.0001), and 0.5 for whole cd/m². The 1e-12 term allows for floating
        // rounding.
        ASSERT_LE(std::fabs(back.white.x - x), 0.00001 + 1e-12) << x;
        ASSERT_LE(std::fabs(back.white.y - (1.0 - x)), 0.00001 + 1e-12) << x;
        ASSERT_LE(std::fabs(back.minLuminance - v.minLuminance), 0.00005 + 1e-12) << x;
        ASSERT_LE(std::fabs(back.maxLuminance - v.maxLuminance), 0.5) << x;
        ASSERT_LE(std::fabs(back.maxCll - v.maxCll), 0.5) << x;
    }
    // Halves go away from zero.
    HdrValues half;
    // 0.00005 is exactly half of the 0.0001 step, so rounding away from zero gives 0.0001.
    // Likewise 999.5 gives 1000.
    half.minLuminance = 0.00005;
    half.maxLuminance = 999.5;
    const HdrValues back = hdrRoundTrip(half);
    EXPECT_EQ(back.minLuminance, 0.0001);
    EXPECT_EQ(back.maxLuminance, 1000.0);
    // The range's ends.
    HdrValues ends;
    // Coordinates at 0 and 1 and luminances at their maxima. Green (0, 0.5) is still above blue
    // (0, 0).
    ends.primaries = {{{1.0, 1.0}, {0.0, 0.5}, {0.0, 0.0}}};
    ends.white = {0.0, 1.0};
    ends.maxLuminance = 65535;
    ends.minLuminance = 6.5535;
    ends.maxCll = 65535;
    ends.maxFall = 65535;
    EXPECT_EQ(hdrRoundTrip(ends), ends);
}

TEST(InfoframeCompose, AviRoundTripOverValueRanges) {
    // Each field over its whole accepted range, the others as composed by default.
    const std::vector<std::pair<std::string, std::vector<std::string>>> sweeps = {
        {"colour-format", {"rgb", "ycbcr422", "ycbcr444", "ycbcr420"}},
        {"colorimetry",
         {"none", "bt601", "bt709", "xvycc601", "xvycc709", "sycc601", "opycc601", "oprgb",
          "bt2020-cl", "bt2020"}},
        {"active-format",
         {"none", "same", "4:3", "16:9", "14:9", "box-16:9-top", "box-14:9-top", "box-wide",
          "4:3-sp-14:9", "16:9-sp-14:9", "16:9-sp-4:3"}},
        {"content-type", {"none", "graphics", "photo", "cinema", "game"}},
    };
    for (const auto &[key, texts] : sweeps) {
        for (const auto &text : texts) {
            SCOPED_TRACE(key + " " + text);
            // Each sweep sets one field by text and leaves the others at their defaults.
            const AviValues v = aviFromTexts({{key, text}});
            EXPECT_EQ(aviRoundTrip(v), v);
        }
    }
    // Every 8-bit VIC: composing succeeds exactly for 0 to 127 and 193 to 219, the ranges the
    // refusal messages name.
    for (unsigned vic = 0; vic <= 255; ++vic) {
        AviValues v;
        v.vic = static_cast<std::uint8_t>(vic);
        const ComposedInfoframe c = composeAvi(v);
        const bool defined = vic <= 127 || (vic >= 193 && vic <= 219);
        ASSERT_EQ(c.ok(), defined) << vic;
        if (defined) {
            ASSERT_EQ(aviRoundTrip(v), v) << vic;
        }
    }
    // Random values from every field's accepted codes (a fixed seed, so every run is the same).
    std::mt19937 rng(20240531);
    // rng() % n gives codes 0 to n-1. Each call below draws only codes the composer accepts.
    const auto pick = [&](unsigned n) { return static_cast<std::uint8_t>(rng() % n); };
    // The R codes accepted when an active format is present. The reserved ones, such as 5 from
    // ValueRefusals, are left out.
    constexpr std::array<std::uint8_t, 10> kDefinedR{2, 3, 4, 8, 9, 10, 11, 13, 14, 15};
    for (int i = 0; i < 20000; ++i) {
        AviValues v;
        v.colourFormat = pick(4);
        v.activeFormatPresent = pick(2) != 0;
        v.barInfo = pick(4);
        v.scanInfo = pick(3);
        v.colorimetry = pick(4);
        // EC 7 is drawn only when colorimetry is not 3, because C = 3 with EC 7 would be refused
        // as version 4 content.
        v.extendedColorimetry = v.colorimetry == 3 ? pick(7) : pick(8);
        v.pictureAspect = pick(3);
        // Without the present flag any of the 16 R codes may be drawn, since the composer does not
        // check them then.
        v.activeFormat = v.activeFormatPresent ? kDefinedR[pick(10)] : pick(16);
        v.itContent = pick(2) != 0;
        v.rgbRange = pick(3);
        v.scaling = pick(4);
        do {
            // pick(220) gives 0 to 219, and the loop redraws any VIC in the undefined gap from 128
            // to 192.
            v.vic = pick(220);
        } while (v.vic >= 128 && v.vic <= 192);
        v.yccRange = pick(2);
        v.contentType = pick(4);
        v.pixelRepetition = pick(10);
        // The bar values use the full 16-bit range.
        v.barTop = static_cast<std::uint16_t>(rng());
        v.barBottom = static_cast<std::uint16_t>(rng());
        v.barLeft = static_cast<std::uint16_t>(rng());
        v.barRight = static_cast<std::uint16_t>(rng());
        ASSERT_EQ(aviRoundTrip(v), v) << infoframeHex(composeAvi(v).bytes);
    }
}

TEST(InfoframeCompose, StartFromWhatTheSourceSends) {
    // The demo's metadata: P3 primaries sent green, blue, red, with D65.
    const Bytes p3Gbr = frame(
        0x87, 0x01, {0x02, 0x00, 0xC2, 0x33, 0xC4, 0x86, 0x4C, 0x1D, 0xB8, 0x0B, 0xD0, 0x84, 0x80,
                     0x3E, 0x13, 0x3D, 0x42, 0x40, 0xE8, 0x03, 0x32, 0x00, 0xE8, 0x03, 0x90, 0x01});
    const StartValues<HdrValues> start = hdrValuesFrom(decodeInfoframe(p3Gbr));
    ASSERT_TRUE(start.ok());
    // The decoded primaries are reordered into red, green, blue, even though the frame sends
    // green, blue, red.
    EXPECT_EQ(start.values.primaries, primariesOf(PrimarySet::P3));  // red, green, blue
    EXPECT_EQ(start.values.white, whiteOf(WhitePoint::D65));
    EXPECT_EQ(start.values.maxLuminance, 1000.0);
    EXPECT_EQ(start.values.minLuminance, 0.005);
    EXPECT_EQ(start.values.maxCll, 1000.0);
    EXPECT_EQ(start.values.maxFall, 400.0);
    EXPECT_EQ(hdrFieldText(start.values, "primaries"), "p3");
    // Composed again, the primaries go out red, green, blue; the meaning is the same.
    const Bytes again = composeHdr(start.values).bytes;
    // Bytes 6 to 9 are the first primary pair of the composed frame. They now equal the red pair,
    // which was the last pair in p3Gbr's payload.
    EXPECT_EQ(Bytes(again.begin() + 6, again.begin() + 10), (Bytes{0xD0, 0x84, 0x80, 0x3E}));
    const InfoframeDecode before = decodeInfoframe(p3Gbr);
    const InfoframeDecode after = decodeInfoframe(again);
    // infoframeChanges compares meanings, so reordering the primaries reports no change.
    EXPECT_EQ(infoframeChanges(before, after), std::vector<std::string>{});
    EXPECT_EQ(infoframeSummary(after), "PQ (HDR10) 1000 cd/m² MaxCLL 1000 MaxFALL 400");

    Bytes cut = kHdr10;
    // Keeping 20 bytes leaves 16 of the 26 payload bytes.
    cut.resize(20);
    Bytes reservedEotf = kHdr10;
    reservedEotf[4] = 0x05;
    // Raising the EOTF byte from 0x02 to 0x05 adds 3 to the sum, so the checksum is lowered by 3
    // to keep the frame valid.
    reservedEotf[3] -= 3;
    // Only three payload bytes, yet the refusal names the descriptor and not the short length.
    const Bytes otherDescriptor = frame(0x87, 0x01, {0x02, 0x01, 0x00});
    struct Refusal {
        std::string name;
        Bytes bytes;
        std::string message;
    };
    const std::vector<Refusal> hdrRefusals = {
        {"not HDR", kAvi420,
         "The infoframe is not a Dynamic Range and Mastering infoframe of version 1; start from "
         "one that is."},
        {"not received", Bytes(31, 0x00),
         "The infoframe is not a Dynamic Range and Mastering infoframe of version 1; start from "
         "one that is."},
        {"cut short", cut,
         "The Dynamic Range and Mastering infoframe holds 16 of its 26 payload bytes; start from "
         "a complete one."},
        {"reserved EOTF", reservedEotf,
         "eotf: code 5 is reserved; give sdr, hdr-gamma, pq or hlg."},
        {"another descriptor", otherDescriptor,
         "metadata-type: descriptor 1 is not defined; only type1 (static metadata type 1) can be "
         "composed."},
    };
    for (const Refusal &r : hdrRefusals) {
        SCOPED_TRACE(r.name);
        const StartValues<HdrValues> s = hdrValuesFrom(decodeInfoframe(r.bytes));
        ASSERT_FALSE(s.ok());
        EXPECT_EQ(s.error->message, r.message);
    }

    // AVI: a version 4 frame without version 4 content goes out as version 2; one with it
    // is refused.
    Bytes v4 = {0x70, 0xE8, 0x60, 0x61, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0x20};
    const StartValues<AviValues> fromV4 = aviValuesFrom(decodeInfoframe(frame(0x82, 0x04, v4)));
    ASSERT_TRUE(fromV4.ok());
    // With no version 4 content, the values compose back to exactly kAvi420, a version 2 frame.
    EXPECT_EQ(composeAvi(fromV4.values).bytes, kAvi420);
    Bytes ace = v4;
    ace[2] = 0x70;  // EC = 7: the additional colorimetry extension
    Bytes rid = v4;
    rid.push_back(0x41);  // FR 16 (with PB14's low bits 0), RID 1
    const std::vector<Refusal> aviRefusals = {
        {"not AVI", kHdr10,
         "The infoframe is not an AVI infoframe of version 2 to 4; start from one that is."},
        {"cut short", Bytes(kAvi420.begin(), kAvi420.begin() + 12),
         "The AVI infoframe holds 8 of its 13 payload bytes; start from a complete one."},
        {"additional colorimetry", frame(0x82, 0x04, ace),
         "colorimetry: the additional colorimetry extension (EC = 7) needs AVI version 4, which "
         "a custom AVI infoframe cannot carry (17 bytes at most); give one of none, bt601, "
         "bt709, xvycc601, xvycc709, sycc601, opycc601, oprgb, bt2020-cl or bt2020."},
        {"resolution and frame rate codes", frame(0x82, 0x04, rid),
         "vic: the resolution and frame rate codes (RID, FR) need AVI version 4, which a custom "
         "AVI infoframe cannot carry (17 bytes at most); give a VIC instead."},
    };
    for (const Refusal &r : aviRefusals) {
        SCOPED_TRACE(r.name);
        const StartValues<AviValues> s = aviValuesFrom(decodeInfoframe(r.bytes));
        ASSERT_FALSE(s.ok());
        EXPECT_EQ(s.error->message, r.message);
    }
}

TEST(InfoframeCompose, FieldTablesAndTexts) {
    std::vector<std::string> hdrKeys;
    // The key order is the order composeFields lists the fields in. The unknown field message in
    // TextRefusals lists the HDR keys in this same order.
    for (const ComposeField &f : composeFields(InfoframeKind::Hdr)) hdrKeys.emplace_back(f.key);
    EXPECT_EQ(hdrKeys,
              (std::vector<std::string>{"eotf", "metadata-type", "primaries", "white",
                                        "max-luminance", "min-luminance", "maxcll", "maxfall"}));
    std::vector<std::string> aviKeys;
    for (const ComposeField &f : composeFields(InfoframeKind::Avi)) aviKeys.emplace_back(f.key);
    EXPECT_EQ(aviKeys,
              (std::vector<std::string>{"colour-format", "colorimetry", "rgb-range", "ycc-range",
                                        "picture-aspect", "active-format", "content-type", "scan",
                                        "vic", "pixel-repetition", "scaling", "bar-info", "bar-top",
                                        "bar-bottom", "bar-left", "bar-right"}));

    // Every named choice is taken (in any case) and read back as itself.
    for (const ComposeField &f : composeFields(InfoframeKind::Hdr)) {
        for (std::string_view choice : f.choices) {
            HdrValues v;
            std::string upper(choice);
            // HDR choices are given in upper case to show they are matched regardless of case, yet
            // read back in their listed form.
            for (char &ch : upper) ch = static_cast<char>(std::toupper(ch));
            ASSERT_FALSE(setHdrField(v, f.key, upper)) << f.key << " " << choice;
            EXPECT_EQ(hdrFieldText(v, f.key), choice);
        }
    }
    for (const ComposeField &f : composeFields(InfoframeKind::Avi)) {
        for (std::string_view choice : f.choices) {
            AviValues v;
            // AVI choices are set exactly as listed and must read back unchanged.
            ASSERT_FALSE(setAviField(v, f.key, choice)) << f.key << " " << choice;
            EXPECT_EQ(aviFieldText(v, f.key), choice);
        }
    }
    // The default values as texts, and numbers and custom coordinates read back.
    const HdrValues defaults;
    EXPECT_EQ(hdrFieldText(defaults, "eotf"), "pq");
    EXPECT_EQ(hdrFieldText(defaults, "primaries"), "bt2020");
    EXPECT_EQ(hdrFieldText(defaults, "white"), "d65");
    EXPECT_EQ(hdrFieldText(defaults, "max-luminance"), "1000");
    EXPECT_EQ(hdrFieldText(defaults, "min-luminance"), "0.005");
    // MaxCLL defaults to 0, which the range texts give as unknown.
    EXPECT_EQ(hdrFieldText(defaults, "maxcll"), "0");
    // Each text must read back exactly as written. "0.0001" and "6.5535" check that the minimum
    // keeps four decimals, and "4000" checks that whole numbers carry no decimals.
    const std::vector<std::pair<std::string, std::string>> numbers = {
        {"primaries", "0.7,0.3,0.2,0.7,0.1,0.05"},
        {"white", "0.31,0.316"},
        {"max-luminance", "4000"},
        {"min-luminance", "0.0001"},
        {"min-luminance", "6.5535"},
        {"maxcll", "65535"},
        {"maxfall", "0"}};
    for (const auto &[key, text] : numbers) {
        HdrValues v;
        ASSERT_FALSE(setHdrField(v, key, text)) << key;
        EXPECT_EQ(hdrFieldText(v, key), text);
    }
    AviValues avi;
    ASSERT_FALSE(setAviField(avi, "vic", "219"));
    ASSERT_FALSE(setAviField(avi, "bar-right", "3839"));
    EXPECT_EQ(aviFieldText(avi, "vic"), "219");
    EXPECT_EQ(aviFieldText(avi, "bar-right"), "3839");
    // Named sets and white points within the text fields are the standards' coordinates.
    HdrValues named;
    ASSERT_FALSE(setHdrField(named, "primaries", "bt709"));
    ASSERT_FALSE(setHdrField(named, "white", "dci"));
    // Setting "bt709" stores the BT.709 primaries in red, green, blue order, and "dci" stores the
    // DCI white point.
    EXPECT_EQ(named.primaries, (PrimaryTriple{{{0.64, 0.33}, {0.3, 0.6}, {0.15, 0.06}}}));
    EXPECT_EQ(named.white, (Chromaticity{0.314, 0.351}));
}

}  // namespace
}  // namespace brimel
