// Names of coded infoframe values, from CTA-861-G/H and HDMI 1.4b/2.1.
#include "infoframes/InfoframeNames.h"

#include <array>
#include <cstdio>

#include "status/VideoFormatName.h"

namespace brimel {

namespace {

// Codes at or past N give an empty view, as the table's own empty entries do, so every name
// function below returns empty both for listed reserved codes and for codes beyond its table:
// rgbRangeName(3) is empty from the table and rgbRangeName(9) is empty from this bound.
template <std::size_t N>
std::string_view pick(const std::array<std::string_view, N> &names, unsigned code) {
    return code < N ? names[code] : std::string_view{};
}

// Speakers as CTA-861-G names them (it renamed CEA-861-D's RL/RR to LS/RS, RC to BC,
// RLC/RRC to BL/BR, FLH/FRH to TpFL/TpFR, TC to TpC and FCH to TpFC).
enum Spk : std::uint8_t {
    // None is 0 and marks a channel with no speaker; each enumerator's value is its index into
    // kSpeakerNames, so the enum and that array must list the speakers in the same order.
    None,
    LFE1,
    FC,
    LS,
    RS,
    BC,
    BL,
    BR,
    FLc,
    FRc,
    TpFC,
    TpC,
    TpFL,
    TpFR,
    FLw,
    FRw
};
// The empty first entry belongs to None, which speakerAllocationText skips, so it never reaches
// the text.
constexpr std::array<std::string_view, 16> kSpeakerNames{
    "",    "LFE1", "FC",   "LS",  "RS",   "BC",   "BL",  "BR",
    "FLc", "FRc",  "TpFC", "TpC", "TpFL", "TpFR", "FLw", "FRw"};

// Channels 3 to 8 of the allocations 0x00 to 0x31 (channels 1 and 2 are always FL, FR).
// Bit 0 of the code puts LFE1 on channel 3.
using Slots = std::array<Spk, 6>;
// s[0] to s[5] are channels 3 to 8; every slot is written on both paths, and the caller must keep
// ca at most 0x31, because above that (ca - 0x20) / 2 passes the last of kUpper's nine rows;
// speakerAllocationText checks this before calling.
Slots allocationSlots(std::uint8_t ca) {
    Slots s{};
    // Bit 0 means LFE1 in both ranges, so each pair of codes, such as 0x2E and 0x2F, differs only
    // by the LFE channel.
    s[0] = (ca & 0x01) ? LFE1 : None;
    if (ca < 0x20) {
        // Below 0x20, bit 1 alone decides FC on channel 4, for example 0x0B (bits 1 and 0 set)
        // gives LFE1 and FC.
        s[1] = (ca & 0x02) ? FC : None;
        // Channels 5 to 8 by bits 4..2 of the code.
        constexpr std::array<std::array<Spk, 4>, 8> kRear{{
            {None, None, None, None},
            {BC, None, None, None},
            {LS, RS, None, None},
            {LS, RS, BC, None},
            {LS, RS, BL, BR},
            {None, None, FLc, FRc},
            {BC, None, FLc, FRc},
            {LS, RS, FLc, FRc},
        }};
        // Bits 4..2 choose one of the eight rows; for 0x13 they are 100, row 4, giving LS RS BL
        // BR, so with bits 1 and 0 the whole allocation reads FL FR LFE1 FC LS RS BL BR.
        const auto &rear = kRear[(ca >> 2) & 0x07];
        for (std::size_t i = 0; i < 4; ++i) s[2 + i] = rear[i];
        return s;
    }
    // 0x20..0x31: channels 5 and 6 are LS and RS; FC and channels 7, 8 come in pairs of codes.
    constexpr std::array<std::array<Spk, 3>, 9> kUpper{{
        {FC, TpFC, None},    // 0x20
        {FC, None, TpC},     // 0x22
        {None, TpFL, TpFR},  // 0x24
        {None, FLw, FRw},    // 0x26
        {FC, BC, TpC},       // 0x28
        {FC, BC, TpFC},      // 0x2A
        {FC, TpFC, TpC},     // 0x2C
        {FC, TpFL, TpFR},    // 0x2E
        {FC, FLw, FRw},      // 0x30
    }};
    // Dividing by two folds each pair of codes onto one row: 0x2F gives (0x2F - 0x20) / 2 = 7, the
    // FC TpFL TpFR row, and its bit 0 adds LFE1, so the text is FL FR LFE1 FC LS RS TpFL TpFR.
    const auto &u = kUpper[(ca - 0x20) / 2];
    // The row's first entry is channel 4 (FC or nothing), its other two go to channels 7 and 8,
    // around the fixed LS and RS of channels 5 and 6.
    s[1] = u[0];
    s[2] = LS;
    s[3] = RS;
    s[4] = u[1];
    s[5] = u[2];
    return s;
}

}  // namespace

// Indexed by the 3-bit Y field; codes 4 to 6 are reserved and give empty, while 7 has a name of
// its own.
std::string_view colourFormatName(std::uint8_t y) {
    static constexpr std::array<std::string_view, 8> k{
        "RGB", "YCbCr 4:2:2", "YCbCr 4:4:4", "YCbCr 4:2:0", "", "", "", "IDO-defined"};
    return pick(k, y);
}

// All four values of the 2-bit B field are named.
std::string_view barInfoName(std::uint8_t b) {
    static constexpr std::array<std::string_view, 4> k{"no bar data", "left and right bars",
                                                       "top and bottom bars",
                                                       "top, bottom, left and right bars"};
    return pick(k, b);
}

// Code 3 of the S field is reserved and gives empty.
std::string_view scanInfoName(std::uint8_t s) {
    static constexpr std::array<std::string_view, 4> k{"no data", "overscanned (television)",
                                                       "underscanned (computer)", ""};
    return pick(k, s);
}

// Code 3 names no colorimetry itself: the value then lies in the EC field, which
// extendedColorimetryName describes.
std::string_view colorimetryName(std::uint8_t c) {
    static constexpr std::array<std::string_view, 4> k{"no data", "SMPTE 170M (BT.601)", "BT.709",
                                                       "extended (see EC)"};
    return pick(k, c);
}

// Every 3-bit EC value is named; code 7 again defers, this time to the ACE field and
// additionalColorimetryName.
std::string_view extendedColorimetryName(std::uint8_t ec) {
    static constexpr std::array<std::string_view, 8> k{
        "xvYCC601",
        "xvYCC709",
        "sYCC601",
        "opYCC601",
        "opRGB",
        "BT.2020 YcCbcCrc (constant luminance)",
        "BT.2020 RGB or YCbCr",
        "additional colorimetry extension (see ACE)"};
    return pick(k, ec);
}

// The short forms match the long names for codes 0 to 6, but code 7 has none and gives empty, so a
// caller cannot tell it from an unknown code by this function alone.
std::string_view extendedColorimetryShort(std::uint8_t ec) {
    static constexpr std::array<std::string_view, 8> k{
        "xvYCC601", "xvYCC709", "sYCC601", "opYCC601", "opRGB", "BT.2020 YcCbcCrc", "BT.2020", ""};
    return pick(k, ec);
}

// Only ACE codes 0 to 2 are named; any higher code gives empty through pick.
std::string_view additionalColorimetryName(std::uint8_t ace) {
    static constexpr std::array<std::string_view, 3> k{
        "P3-D65 RGB (SMPTE ST 2113)", "P3-DCI RGB (SMPTE ST 2113)", "ICtCp (BT.2100)"};
    return pick(k, ace);
}

std::string_view pictureAspectName(std::uint8_t m) {
    static constexpr std::array<std::string_view, 4> k{"no data", "4:3", "16:9", ""};
    return pick(k, m);
}

// Codes 0, 1, 5 to 7 and 12 are reserved and give empty.
std::string_view activeFormatName(std::uint8_t r) {
    // The active format description codes of the AVI infoframe's R field.
    static constexpr std::array<std::string_view, 16> k{"",
                                                        "",
                                                        "box 16:9 (top)",
                                                        "box 14:9 (top)",
                                                        "box wider than 16:9 (centre)",
                                                        "",
                                                        "",
                                                        "",
                                                        "same as picture",
                                                        "4:3 (centre)",
                                                        "16:9 (centre)",
                                                        "14:9 (centre)",
                                                        "",
                                                        "4:3 (with shoot and protect 14:9 centre)",
                                                        "16:9 (with shoot and protect 14:9 centre)",
                                                        "16:9 (with shoot and protect 4:3 centre)"};
    return pick(k, r);
}

// Quantisation range for RGB: code 3 is reserved and gives empty.
std::string_view rgbRangeName(std::uint8_t q) {
    static constexpr std::array<std::string_view, 4> k{"default", "limited", "full", ""};
    return pick(k, q);
}

// Quantisation range for YCbCr: only codes 0 and 1 are named.
std::string_view yccRangeName(std::uint8_t yq) {
    static constexpr std::array<std::string_view, 4> k{"limited", "full", "", ""};
    return pick(k, yq);
}

std::string_view scalingName(std::uint8_t sc) {
    static constexpr std::array<std::string_view, 4> k{"none known", "horizontal", "vertical",
                                                       "horizontal and vertical"};
    return pick(k, sc);
}

std::string_view contentTypeName(std::uint8_t cn) {
    static constexpr std::array<std::string_view, 4> k{"graphics", "photo", "cinema", "game"};
    return pick(k, cn);
}

// Codes below kVideoFormatCount come from the project's format table; the two CTA-861 tables below
// answer only for the codes that table does not cover.
std::string_view videoCodeName(std::uint8_t vic) {
    if (vic < kVideoFormatCount) return videoFormatDisplayName(vic);
    // CTA-861-G/H: the 48 Hz and high-rate 4K forms, 5K, 8K and 10K. As in the project's
    // table, a 64:27 form reads as its 16:9 counterpart.
    static constexpr std::array<std::string_view, 20> k108{
        "1280x720p48",   "1280x720p48",   "1680x720p48",   "1920x1080p48", "1920x1080p48",
        "2560x1080p48",  "3840x2160p48",  "4096x2160p48",  "3840x2160p48", "3840x2160p100",
        "3840x2160p120", "3840x2160p100", "3840x2160p120", "5120x2160p24", "5120x2160p25",
        "5120x2160p30",  "5120x2160p48",  "5120x2160p50",  "5120x2160p60", "5120x2160p100"};
    static constexpr std::array<std::string_view, 27> k193{
        "5120x2160p120", "7680x4320p24",  "7680x4320p25",  "7680x4320p30",   "7680x4320p48",
        "7680x4320p50",  "7680x4320p60",  "7680x4320p100", "7680x4320p120",  "7680x4320p24",
        "7680x4320p25",  "7680x4320p30",  "7680x4320p48",  "7680x4320p50",   "7680x4320p60",
        "7680x4320p100", "7680x4320p120", "10240x4320p24", "10240x4320p25",  "10240x4320p30",
        "10240x4320p48", "10240x4320p50", "10240x4320p60", "10240x4320p100", "10240x4320p120",
        "4096x2160p100", "4096x2160p120"};
    // The bounds keep the index inside each table: 108 to 127 is 20 entries and 193 to 219 is 27,
    // so vic 117 reads k108[9], "3840x2160p100", and vic 199 reads k193[6], "7680x4320p60"; codes
    // between and after the two ranges give empty.
    if (vic >= 108 && vic <= 127) return k108[vic - 108];
    if (vic >= 193 && vic <= 219) return k193[vic - 193];
    return {};
}

// The four defined EOTF codes; 4 and up give empty.
std::string_view eotfName(std::uint8_t eotf) {
    static constexpr std::array<std::string_view, 4> k{"traditional gamma, SDR luminance range",
                                                       "traditional gamma, HDR luminance range",
                                                       "SMPTE ST 2084 (PQ)", "HLG (BT.2100)"};
    return pick(k, eotf);
}

// Same codes as eotfName in shorter words, for places with little room.
std::string_view eotfShort(std::uint8_t eotf) {
    static constexpr std::array<std::string_view, 4> k{"SDR", "HDR gamma", "PQ", "HLG"};
    return pick(k, eotf);
}

// Source codes 0 to 13 are named; 14 and up give empty.
std::string_view sourceInfoName(std::uint8_t code) {
    static constexpr std::array<std::string_view, 14> k{
        "unknown", "digital STB", "DVD player", "D-VHS",      "HDD videorecorder", "DVC",
        "DSC",     "Video CD",    "game",       "PC general", "Blu-ray Disc",      "Super Audio CD",
        "HD DVD",  "PMP"};
    return pick(k, code);
}

// All sixteen 4-bit CT values are named; 15 points to the CXT field read by
// audioCodingExtensionName.
std::string_view audioCodingName(std::uint8_t ct) {
    static constexpr std::array<std::string_view, 16> k{"refer to stream header",
                                                        "LPCM",
                                                        "AC-3",
                                                        "MPEG-1",
                                                        "MP3",
                                                        "MPEG-2 multichannel",
                                                        "AAC LC",
                                                        "DTS",
                                                        "ATRAC",
                                                        "One Bit Audio (DSD)",
                                                        "Enhanced AC-3",
                                                        "DTS-HD",
                                                        "MAT (MLP)",
                                                        "DST",
                                                        "WMA Pro",
                                                        "refer to coding extension (CXT)"};
    return pick(k, ct);
}

// CXT 9 is reserved and gives empty, as does every code from 14 on; codes 1 to 3 keep a name of
// their own.
std::string_view audioCodingExtensionName(std::uint8_t cxt) {
    static constexpr std::array<std::string_view, 14> k{"refer to coding type (CT)",
                                                        "not in use (1)",
                                                        "not in use (2)",
                                                        "not in use (3)",
                                                        "MPEG-4 HE AAC",
                                                        "MPEG-4 HE AAC v2",
                                                        "MPEG-4 AAC LC",
                                                        "DRA",
                                                        "MPEG-4 HE AAC + MPEG Surround",
                                                        "",
                                                        "MPEG-4 AAC LC + MPEG Surround",
                                                        "MPEG-H 3D Audio",
                                                        "AC-4",
                                                        "LPCM 3D Audio"};
    return pick(k, cxt);
}

// Every 3-bit SF value is named, so only codes above 7 give empty.
std::string_view sampleFrequencyName(std::uint8_t sf) {
    static constexpr std::array<std::string_view, 8> k{"refer to stream header",
                                                       "32 kHz",
                                                       "44.1 kHz",
                                                       "48 kHz",
                                                       "88.2 kHz",
                                                       "96 kHz",
                                                       "176.4 kHz",
                                                       "192 kHz"};
    return pick(k, sf);
}

// Every 2-bit SS value is named.
std::string_view sampleSizeName(std::uint8_t ss) {
    static constexpr std::array<std::string_view, 4> k{"refer to stream header", "16 bit", "20 bit",
                                                       "24 bit"};
    return pick(k, ss);
}

// Code 3 of the LFE playback level is reserved and gives empty.
std::string_view lfePlaybackLevelName(std::uint8_t level) {
    static constexpr std::array<std::string_view, 4> k{"unknown", "0 dB", "+10 dB", ""};
    return pick(k, level);
}

// The bound here is what keeps allocationSlots inside kUpper; channels 1 and 2 are always FL and
// FR, so 0x00 yields "FL FR" and 0x01 "FL FR LFE1".
std::string speakerAllocationText(std::uint8_t ca) {
    if (ca > 0x31) return {};
    std::string text = "FL FR";
    for (Spk s : allocationSlots(ca)) {
        // Skipping None leaves no double spaces where a channel has no speaker, so the text lists
        // only the speakers present.
        if (s == None) continue;
        text += ' ';
        text += kSpeakerNames[s];
    }
    return text;
}

bool speakerAllocationHasLfe(std::uint8_t ca) {
    // The same 0x31 bound as speakerAllocationText, so a code above it with bit 0 set still
    // reports no LFE, matching its empty speaker text.
    return ca <= 0x31 && (ca & 0x01) != 0;
}

// HDMI_Video_Format codes 0 to 2; 3 and up give empty.
std::string_view hdmiVideoFormatName(std::uint8_t format) {
    static constexpr std::array<std::string_view, 3> k{
        "no additional format", "extended resolution (HDMI VIC)", "3D format"};
    return pick(k, format);
}

// HDMI_VIC 0 and codes above 4 give empty.
std::string_view hdmiVicName(std::uint8_t hdmiVic) {
    static constexpr std::array<std::string_view, 5> k{"", "3840x2160p30", "3840x2160p25",
                                                       "3840x2160p24", "4096x2160p24 (SMPTE)"};
    return pick(k, hdmiVic);
}

// Structure 7 and codes above 8 give empty.
std::string_view stereoStructureName(std::uint8_t structure) {
    static constexpr std::array<std::string_view, 9> k{
        "frame packing",      "field alternative",
        "line alternative",   "side-by-side (full)",
        "L + depth",          "L + depth + graphics + graphics-depth",
        "top-and-bottom",     "",
        "side-by-side (half)"};
    return pick(k, structure);
}

// All eight values of the 3-bit extended data are named.
std::string_view stereoExtDataName(std::uint8_t extData) {
    static constexpr std::array<std::string_view, 8> k{
        "horizontal sub-sampling: odd left, odd right",
        "horizontal sub-sampling: odd left, even right",
        "horizontal sub-sampling: even left, odd right",
        "horizontal sub-sampling: even left, even right",
        "quincunx matrix: odd left, odd right",
        "quincunx matrix: odd left, even right",
        "quincunx matrix: even left, odd right",
        "quincunx matrix: even left, even right"};
    return pick(k, extData);
}

// Only metadata type 0 is named.
std::string_view stereoMetadataTypeName(std::uint8_t type) {
    static constexpr std::array<std::string_view, 1> k{"parallax information (ISO/IEC 23002-3)"};
    return pick(k, type);
}

// All four 2-bit view dependency codes are named.
std::string_view viewDependencyName(std::uint8_t code) {
    static constexpr std::array<std::string_view, 4> k{"no indication", "independent right view",
                                                       "independent left view",
                                                       "independent right and left views"};
    return pick(k, code);
}

// All four 2-bit preferred 2D view codes are named.
std::string_view preferred2dViewName(std::uint8_t code) {
    static constexpr std::array<std::string_view, 4> k{"no indication", "right view", "left view",
                                                       "either view"};
    return pick(k, code);
}

std::string_view ouiName(std::uint32_t oui) {
    // The case values repeat the kOui constants of InfoframeNames.h as literals, so a change to
    // one must be made to the other.
    switch (oui) {
        case 0x000C03:
            return "HDMI Licensing";
        case 0xC45DD8:
            return "HDMI Forum";
        case 0x00D046:
            return "Dolby Vision";
        case 0x90848B:
            return "HDR10+";
        default:
            return {};
    }
}

std::string ouiText(std::uint32_t oui) {
    // Sixteen bytes hold "XX-XX-XX" and its terminating zero (nine bytes), and the masks keep each
    // part within two hex digits.
    char buf[16];
    // The text puts the most significant byte first, the reverse of the byte order the payload
    // carries: 0x000C03 prints as "00-0C-03".
    std::snprintf(buf, sizeof buf, "%02X-%02X-%02X", (oui >> 16) & 0xFFu, (oui >> 8) & 0xFFu,
                  oui & 0xFFu);
    return buf;
}

std::string_view infoframeTypeName(std::uint8_t type) {
    // Only types 0x81 to 0x87 are named; any other type gives empty.
    switch (type) {
        case 0x81:
            return "Vendor-specific";
        case 0x82:
            return "AVI";
        case 0x83:
            return "Source Product Description";
        case 0x84:
            return "Audio";
        case 0x85:
            return "MPEG Source";
        case 0x86:
            return "NTSC VBI";
        case 0x87:
            return "Dynamic Range and Mastering";
        default:
            return {};
    }
}

}  // namespace brimel
