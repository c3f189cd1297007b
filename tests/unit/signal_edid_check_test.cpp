// The signal against the presented EDID: one table of signals and EDIDs (built-in tables
// and small hand-made extensions) with the exact sentences expected.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "edid/BuiltinEdids.h"
#include "edid/EdidSummary.h"
#include "infoframes/InfoframeCompose.h"
#include "status/SignalEdidCheck.h"

namespace brimel {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

// What the source sends, as the status record and its infoframes carry it.
struct Signal {
    // The field order is what the brace lists in the cases rely on. For example {97, 1, "bt2020",
    // 0, "pq"} sets vic, colour format, colorimetry, deep colour and eotf, and leaves `avi` and
    // `shown` true.
    int vic = 16;
    // The cases' sentences show the meaning of each value: 0 is RGB, 1 is YCbCr 4:2:2, 2 is YCbCr
    // 4:4:4 and 3 is YCbCr 4:2:0.
    std::uint8_t colourFormat = 0;     // Y
    const char *colorimetry = "none";  // a composer name: "bt709", "bt2020", ...
    std::uint8_t deepColour = 0;       // status code: 0 8-bit, 1 10-bit, 2 12-bit, 3 16-bit
    const char *eotf = nullptr;        // a composer name; no HDR infoframe without one
    // False leaves the status without an AVI infoframe, so the colour format and colorimetry are
    // then not sent at all.
    bool avi = true;
    // Copied to `SignalStatus::shown`. A status that is not shown is expected to produce no lines,
    // even against `baseOnly()`.
    bool shown = true;
};

// Builds the status the way a tick would. The VIC and deep colour go into the status record
// itself, while the colour format and colorimetry travel only in the composed AVI infoframe.
SignalStatus status(const Signal &sig) {
    SignalStatus s;
    s.shown = sig.shown;
    s.inputVic = static_cast<std::uint8_t>(sig.vic);
    s.inputDeepColour = sig.deepColour;
    if (sig.avi) {
        AviValues v;
        v.colourFormat = sig.colourFormat;
        v.vic = static_cast<std::uint8_t>(sig.vic);
        // Each colorimetry name the cases use must be accepted by the setter, which gives a false
        // result when it does.
        EXPECT_FALSE(setAviField(v, "colorimetry", sig.colorimetry));
        const ComposedInfoframe avi = composeAvi(v);
        EXPECT_TRUE(avi.ok());
        s.avi.bytes = avi.bytes;
        // Both the raw bytes and their decoding are stored, since the check reads the decoded
        // infoframe.
        s.avi.decode = decodeInfoframe(avi.bytes);
    }
    // A null eotf leaves the HDR infoframe empty, so no EOTF or metadata type can be reported.
    if (sig.eotf) {
        HdrValues v;
        EXPECT_FALSE(setHdrField(v, "eotf", sig.eotf));
        const ComposedInfoframe hdr = composeHdr(v);
        EXPECT_TRUE(hdr.ok());
        s.hdr.bytes = hdr.bytes;
        s.hdr.decode = decodeInfoframe(hdr.bytes);
    }
    return s;
}

// A zero-filled image, with the built-in table copied in only when one exists for `item`.
EdidImage tableImage(int item) {
    EdidImage image{};
    const auto table = builtinEdid(item);
    if (table) std::copy(table->begin(), table->end(), image.begin());
    return image;
}

EdidSummary table(int item) {
    return summarizeEdid(edidPresentedBytes(tableImage(item)));
}

// Table 20's base block with no extension announced.
EdidSummary baseOnly() {
    // Byte 126 is cleared so the base block announces no extension. The checksums are then
    // repaired so the changed block still sums right.
    EdidImage image = tableImage(20);
    image[126] = 0;
    repairEdidChecksums(image);
    return summarizeEdid(edidPresentedBytes(image));
}

// Table 20's base block and a CTA-861 revision 3 extension: `flags` is its byte 3 (0x30:
// YCbCr 4:4:4 and 4:2:2), `blocks` its data block collection.
EdidSummary extension(std::uint8_t flags, std::initializer_list<Bytes> blocks) {
    // Only table 20's base block is kept. Everything from byte 128 on is zeroed before the new
    // extension is written at 128.
    EdidImage image = tableImage(20);
    std::fill(image.begin() + 128, image.end(), 0);
    Bytes collection;
    for (const Bytes &b : blocks) collection.insert(collection.end(), b.begin(), b.end());
    // Byte 2 is set to 4 plus the collection size, so it points just past the data blocks.
    // Example: `video({16})` alone is 2 bytes, which gives 6.
    const std::uint8_t header[] = {0x02, 0x03, static_cast<std::uint8_t>(4 + collection.size()),
                                   flags};
    std::copy(std::begin(header), std::end(header), image.begin() + 128);
    std::copy(collection.begin(), collection.end(), image.begin() + 132);
    repairEdidChecksums(image);
    // The image is summarised directly here, not through `edidPresentedBytes` as in `table`.
    return summarizeEdid(image);
}

Bytes video(std::initializer_list<std::uint8_t> vics) {
    // The VIC count goes in the low bits of the first byte, so `video({16, 4})` gives 0x42, 16, 4.
    Bytes b{static_cast<std::uint8_t>(0x40 | vics.size())};
    b.insert(b.end(), vics);
    return b;
}
// HDMI block (OUI 00-0C-03, 1.0.0.0): deep colour byte, 300 MHz, then an HDMI_VIC list.
Bytes hdmi(std::uint8_t deepColour, std::initializer_list<std::uint8_t> hdmiVics = {}) {
    Bytes b{0x00, 0x03, 0x0C, 0x00, 0x10, 0x00, deepColour, 0x3C};
    if (hdmiVics.size() > 0) {
        // The HDMI_VIC count is shifted into the top three bits of this byte: one VIC gives 0x20.
        b.insert(b.end(), {0x20, 0x00, static_cast<std::uint8_t>(hdmiVics.size() << 5)});
        b.insert(b.end(), hdmiVics);
    }
    // The length is set after all bytes are added, and it counts every byte after the first.
    // `hdmi(0x78)` is 8 bytes, which gives 0x67; `hdmi(0, {1})` is 12 bytes, which gives 0x6B.
    b[0] = static_cast<std::uint8_t>(0x60 | (b.size() - 1));
    return b;
}
// HDMI Forum block with its 4:2:0 deep colour bits.
Bytes forum(std::uint8_t deepColour420) {
    return {0x67, 0xD8, 0x5D, 0xC4, 0x01, 0x78, 0x80, deepColour420};
}
Bytes colorimetryBlock(std::uint8_t flags) {
    return {0xE3, 0x05, flags, 0x00};
}
Bytes hdrBlock(std::uint8_t eotfs, std::uint8_t types) {
    return {0xE3, 0x06, eotfs, types};
}
Bytes y420Only(std::uint8_t vic) {
    return {0xE2, 0x0E, vic};
}

// Everything a 1080p60 RGB/YCbCr display with HDR could declare, for signals that should
// find nothing to report.
EdidSummary fullHd() {
    // Declares only VICs 16 and 4 with both YCbCr flags, so a signal at VIC 97 is still reported
    // as not listed against it.
    return extension(0x30, {video({16, 4}), hdmi(0x78), forum(0x07), colorimetryBlock(0xFF),
                            hdrBlock(0x0F, 0x01)});
}

// These are the same three sentences the signal details test expects for the demo against table
// 14.
const char *const kDemoVsFactory[] = {
    "The source sends VIC 97 (3840x2160p60), which the EDID does not list.",
    "The source sends BT.2020 YCbCr colorimetry, which the EDID does not declare (its "
    "colorimetry data block has no BT2020YCC).",
    "The source sends the EOTF PQ (SMPTE ST 2084), which the EDID does not declare (it has no "
    "HDR static metadata data block).",
};

// `what` names the case in the failure message, and `expected` lists the exact sentences in the
// order the check gives them.
struct Case {
    const char *what;
    Signal signal;
    EdidSummary edid;
    Lines expected;
};

TEST(SignalEdidCheck, WhatTheSourceSendsAndTheEdidDoesNotDeclare) {
    const Signal demo{97, 1, "bt2020", 0, "pq"};  // the demo: 4K60 4:2:2 BT.2020 PQ
    const Case cases[] = {
        {"the demo against the factory EDID (table 14)",
         demo,
         table(14),
         {kDemoVsFactory[0], kDemoVsFactory[1], kDemoVsFactory[2]}},
        {"the demo against table 2, which declares all of it", demo, table(2), {}},
        {"4:2:0 10-bit at a 4:2:0-only VIC (table 8)", {97, 3, "bt2020", 1, "pq"}, table(8), {}},
        {"4:2:0 at a VIC of the capability map (table 2)",
         {97, 3, "bt2020", 0, "hlg"},
         table(2),
         {}},
        {"RGB at a 4:2:0-only VIC",
         {97, 0, "none"},
         table(8),
         {"The source sends VIC 97 (3840x2160p60) in RGB, which the EDID lists for YCbCr 4:2:0 "
          "only."}},
        {"4:2:0 at a VIC outside the capability map",
         {16, 3, "bt709"},
         table(2),
         {"The source sends YCbCr 4:2:0 at VIC 16 (1920x1080p60), which the EDID does not "
          "declare (it lists VIC 16 neither as 4:2:0-only nor in a 4:2:0 capability map)."}},
        {"4:2:0 at a VIC not listed at all",
         {97, 3, "bt709"},
         fullHd(),
         {"The source sends VIC 97 (3840x2160p60), which the EDID does not list.",
          "The source sends YCbCr 4:2:0 at VIC 97 (3840x2160p60), which the EDID does not "
          "declare (it lists VIC 97 neither as 4:2:0-only nor in a 4:2:0 capability map)."}},
        {"a 4:2:0-only listing covers 4:2:0",
         {97, 3, "none"},
         extension(0x30, {video({16}), y420Only(97)}),
         {}},
        {"4K30 listed by HDMI_VIC 1 in the HDMI block",
         {95, 0},
         extension(0x30, {video({16}), hdmi(0, {1})}),
         {}},
        {"HDMI_VIC 1 lists 4K30 only, not 4K25",
         {94, 0},
         extension(0x30, {video({16}), hdmi(0, {1})}),
         {"The source sends VIC 94 (3840x2160p25), which the EDID does not list."}},
        {"YCbCr 4:4:4 without a CTA-861 extension",
         {16, 2},
         baseOnly(),
         {"The source sends VIC 16 (1920x1080p60), which the EDID does not list.",
          "The source sends YCbCr 4:4:4, which the EDID does not declare (it has no CTA-861 "
          "extension)."}},
        {"YCbCr 4:2:2 without its flag",
         {16, 1},
         extension(0x20, {video({16})}),
         {"The source sends YCbCr 4:2:2, which the EDID does not declare (the YCbCr 4:2:2 flag "
          "of its CTA-861 extension is not set)."}},
        {"YCbCr 4:4:4 without its flag",
         {16, 2},
         extension(0x10, {video({16})}),
         {"The source sends YCbCr 4:4:4, which the EDID does not declare (the YCbCr 4:4:4 flag "
          "of its CTA-861 extension is not set)."}},
        {"12-bit RGB with DC_36bit (table 14)", {16, 0, "none", 2}, table(14), {}},
        {"16-bit RGB without DC_48bit (table 14)",
         {16, 0, "none", 3},
         table(14),
         {"The source sends 16-bit RGB, which the EDID does not declare (its HDMI "
          "vendor-specific data block has no DC_48bit)."}},
        {"10-bit 4:4:4 with DC_30bit, without DC_Y444",
         {16, 2, "none", 1},
         extension(0x30, {video({16}), hdmi(0x10)}),
         {"The source sends 10-bit YCbCr 4:4:4, which the EDID does not declare (its HDMI "
          "vendor-specific data block has no DC_Y444)."}},
        {"10-bit 4:4:4 with neither flag",
         {16, 2, "none", 1},
         extension(0x30, {video({16}), hdmi(0x00)}),
         {"The source sends 10-bit YCbCr 4:4:4, which the EDID does not declare (its HDMI "
          "vendor-specific data block has no DC_30bit and DC_Y444)."}},
        {"10-bit RGB without an HDMI block",
         {16, 0, "none", 1},
         extension(0x30, {video({16})}),
         {"The source sends 10-bit RGB, which the EDID does not declare (it has no HDMI "
          "vendor-specific data block)."}},
        {"4:2:2 at 12 bits needs no deep colour flag",
         {16, 1, "none", 2},
         extension(0x30, {video({16})}),
         {}},
        {"16-bit 4:2:0 without DC_48bit_420 (table 2)",
         {97, 3, "none", 3},
         table(2),
         {"The source sends 16-bit YCbCr 4:2:0, which the EDID does not declare (its HDMI Forum "
          "vendor-specific data block has no DC_48bit_420)."}},
        {"10-bit 4:2:0 without an HDMI Forum block",
         {16, 3, "none", 1},
         extension(0x30, {video({16}), y420Only(16), hdmi(0x78)}),
         {"The source sends 10-bit YCbCr 4:2:0, which the EDID does not declare (it has no HDMI "
          "Forum vendor-specific data block)."}},
        {"BT.2020 RGB while the block declares BT.2020 YCbCr only",
         {16, 0, "bt2020"},
         extension(0x30, {video({16}), colorimetryBlock(0x60)}),
         {"The source sends BT.2020 RGB colorimetry, which the EDID does not declare (its "
          "colorimetry data block has no BT2020RGB)."}},
        {"BT.2020 cYCC and the other extended colorimetries by their own bits",
         {16, 2, "bt2020-cl"},
         extension(0x30, {video({16}), colorimetryBlock(0xDF)}),
         {"The source sends BT.2020 cYCC colorimetry, which the EDID does not declare (its "
          "colorimetry data block has no BT2020cYCC)."}},
        {"xvYCC709 without a colorimetry block",
         {16, 2, "xvycc709"},
         extension(0x30, {video({16})}),
         {"The source sends xvYCC709 colorimetry, which the EDID does not declare (it has no "
          "colorimetry data block)."}},
        {"BT.709 is not extended colorimetry",
         {16, 2, "bt709"},
         extension(0x30, {video({16})}),
         {}},
        {"HLG while the HDR block lists SDR and PQ only",
         {16, 0, "none", 0, "hlg"},
         extension(0x30, {video({16}), hdrBlock(0x05, 0x01)}),
         {"The source sends the EOTF HLG, which the EDID does not declare (its HDR static "
          "metadata data block does not list it)."}},
        {"traditional gamma HDR and no metadata type 1",
         {16, 0, "none", 0, "hdr-gamma"},
         extension(0x30, {video({16}), hdrBlock(0x01, 0x00)}),
         {"The source sends the EOTF traditional gamma (HDR luminance range), which the EDID "
          "does not declare (its HDR static metadata data block does not list it).",
          "The source sends static metadata type 1, which the EDID does not declare (its HDR "
          "static metadata data block does not list it)."}},
        {"HLG with the HDR block of table 21",
         {16, 0, "bt2020", 0, "hlg"},
         table(21),
         {"The source sends BT.2020 RGB colorimetry, which the EDID does not declare (its "
          "colorimetry data block has no BT2020RGB)."}},
        {"no AVI infoframe: RGB, nothing to declare",
         {16, 0, "none", 0, nullptr, false},
         table(14),
         {}},
        {"a status the window does not show",
         {97, 3, "bt2020", 3, "pq", true, false},
         baseOnly(),
         {}},
        {"everything a 1080p HDR display declares", {16, 2, "bt2020", 2, "pq"}, fullHd(), {}},
    };
    // Each case goes through `status()` and must match its sentences exactly, in number, wording
    // and order; an empty list means nothing is reported.
    for (const Case &c : cases) {
        EXPECT_EQ(signalEdidMismatches(status(c.signal), c.edid), c.expected) << c.what;
    }
}

// VIC 0 (a format without a code, such as a PC resolution) has no listing to check.
TEST(SignalEdidCheck, NoCodeNoListing) {
    // With VIC 0 nothing is reported for RGB or for 4:2:0, so neither the listing check nor the
    // 4:2:0 check applies without a code.
    EXPECT_EQ(signalEdidMismatches(status({0, 0}), table(14)), Lines{});
    EXPECT_EQ(signalEdidMismatches(status({0, 3}), table(14)), Lines{});
}

}  // namespace
}  // namespace brimel
