// The EDID summary: every built-in table against what tools/edidgen/items.toml puts in it,
// and hand-made images for the edges (no extension, wrong checksums, HDMI blocks, cut data
// block collections, odd lengths, unusual descriptors).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "edid/BuiltinEdids.h"
#include "edid/EdidSummary.h"
#include "edid/EdidText.h"

namespace brimel {
namespace {

using Lines = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

// Returns a zero-filled image with the built-in table for `item` copied over its start. If
// builtinEdid yields no table, the image stays all zeros and the summary tests fail on its
// content.
EdidImage tableImage(int item) {
    EdidImage image{};
    const auto table = builtinEdid(item);
    if (table) std::copy(table->begin(), table->end(), image.begin());
    return image;
}

// --- The built-in tables ------------------------------------------------------------------

// Written from items.toml: the preferred timings, VIC lists A to F with their 4:2:0 blocks,
// the HDMI and HDMI Forum blocks, HDR EOTF bits, colorimetry bytes and audio sets.
const char *const k2160p60 = "Preferred timing: 3840x2160 60.00 Hz, 594.00 MHz";
const char *const k2160p30 = "Preferred timing: 3840x2160 30.00 Hz, 297.00 MHz";
const char *const k1080p60 = "Preferred timing: 1920x1080 60.00 Hz, 148.50 MHz";
const char *const k1080p24 = "Preferred timing: 1920x1080 24.00 Hz, 74.25 MHz";
// Interlaced formats carry an "i" after the height. 74.25 MHz is the clock both 1080p24 and
// 1080i60 use.
const char *const k1080i60 = "Preferred timing: 1920x1080i 60.00 Hz, 74.25 MHz";

// Each video vector is inserted whole after the data block line, so its lines must follow the
// summary's own order. That order is the VIC count, then the 4:2:0 line when there is one, then
// the highest formats. Sets A and B use "4:2:0 also", meaning the formats are listed both ways.
const Lines kVideoAMap09 = {"Video formats: 23 VICs", "4:2:0 also: VIC 97, 96",
                            "Highest formats: 4096x2160 60 Hz, 3840x2160 60 Hz"};
const Lines kVideoBMap01 = {"Video formats: 20 VICs", "4:2:0 also: VIC 96",
                            "Highest formats: 4096x2160 30 Hz, 3840x2160 50 Hz"};
// Set C with its 4:2:0 Video block lists formats that take 4:2:0 only. The highest formats then
// carry "(4:2:0 only)", because those formats exist only through that block.
const Lines kVideoC420 = {
    "Video formats: 19 VICs", "4:2:0 only: VIC 96, 97, 101, 102",
    "Highest formats: 4096x2160 60 Hz (4:2:0 only), 3840x2160 60 Hz (4:2:0 only)"};
const Lines kVideoC = {"Video formats: 19 VICs",
                       "Highest formats: 4096x2160 30 Hz, 3840x2160 30 Hz"};
// Sets D to F name a native VIC and have no 4:2:0 line, since their tables carry no 4:2:0 block.
const Lines kVideoD = {"Video formats: 8 VICs, native VIC 16", "Highest formats: 1920x1080 60 Hz"};
const Lines kVideoE = {"Video formats: 7 VICs, native VIC 32", "Highest formats: 1920x1080 30 Hz"};
const Lines kVideoF = {"Video formats: 5 VICs, native VIC 5", "Highest formats: 1920x1080i 60 Hz"};

// Only the HF-VSDB form names both sources. The Fields test checks maxTmdsRateSource the same way:
// HfVsdb exactly when hfMhz is set.
const char *const kTmds600 = "Max TMDS rate: 600 MHz (HF-VSDB), HDMI VSDB 300 MHz";
const char *const kTmds300 = "Max TMDS rate: 300 MHz (HDMI VSDB)";
const char *const kTmds225 = "Max TMDS rate: 225 MHz (HDMI VSDB)";
const char *const kTmds75 = "Max TMDS rate: 75 MHz (HDMI VSDB)";

// Deep colour texts run from the HF block's 4:2:0 depths down to none. Which one a row uses
// follows the HDMI and HF blocks of that table.
const char *const kDeepHf = "Deep colour: 30/36-bit (also YCbCr 4:4:4), 4:2:0 30/36-bit";
const char *const kDeepY444 = "Deep colour: 30/36-bit (also YCbCr 4:4:4)";
const char *const kDeepRgb = "Deep colour: 30/36-bit";
const char *const kDeepNone = "Deep colour: none";

const char *const kHdrAll =
    "HDR: traditional gamma SDR, traditional gamma HDR, SMPTE ST 2084, HLG; static metadata type 1";
const char *const kHdrNoHlg =
    "HDR: traditional gamma SDR, traditional gamma HDR, SMPTE ST 2084; static metadata type 1";
const char *const kHdrNone = "HDR: none";

const char *const kBt2020 = "Colorimetry: xvYCC601, xvYCC709, BT2020cYCC, BT2020YCC, BT2020RGB";
const char *const kXvycc = "Colorimetry: xvYCC601, xvYCC709";
const char *const kNoColorimetry = "Colorimetry: no data block";

// One row per built-in item. Every text is a whole expected summary line, with two exceptions:
// moreBlocks is appended to the fixed data block line, and video contributes several lines.
struct Table {
    int item;
    const char *preferred;
    const char *moreBlocks;  // data blocks after the video, audio, speaker and HDMI blocks
    const Lines *video;
    const char *tmds;
    const char *deepColour;
    const char *hdr;
    const char *colorimetry;
    // Chooses between the seven-format audio line with seven speaker groups and the stereo LPCM
    // line with FL/FR only.
    bool allSound;
    // hdmiMhz is the HDMI VSDB clock. hfMhz is set only for tables with an HF block, and its
    // presence decides both the hf checks and the expected rate source.
    int hdmiMhz;
    std::optional<int> hfMhz;
};

// Items 2 to 25. Neighbouring items often differ only in allSound, e.g. 2 and 3.
// INSTANTIATE_TEST_SUITE_P runs both parameterised tests over every row.
const Table kTables[] = {
    {2, k2160p60,
     ", Vendor-Specific (HDMI Forum), Colorimetry, HDR Static Metadata, YCbCr 4:2:0 Capability Map",
     &kVideoAMap09, kTmds600, kDeepHf, kHdrAll, kBt2020, true, 300, 600},
    {3, k2160p60,
     ", Vendor-Specific (HDMI Forum), Colorimetry, HDR Static Metadata, YCbCr 4:2:0 Capability Map",
     &kVideoAMap09, kTmds600, kDeepHf, kHdrAll, kBt2020, false, 300, 600},
    {4, k2160p60, ", Vendor-Specific (HDMI Forum), Colorimetry, YCbCr 4:2:0 Capability Map",
     &kVideoAMap09, kTmds600, kDeepHf, kHdrNone, kXvycc, true, 300, 600},
    {5, k2160p60, ", Vendor-Specific (HDMI Forum), Colorimetry, YCbCr 4:2:0 Capability Map",
     &kVideoAMap09, kTmds600, kDeepHf, kHdrNone, kXvycc, false, 300, 600},
    {6, k2160p30,
     ", Vendor-Specific (HDMI Forum), Colorimetry, HDR Static Metadata, YCbCr 4:2:0 Capability Map",
     &kVideoBMap01, kTmds600, kDeepHf, kHdrNoHlg, kBt2020, true, 300, 600},
    {7, k2160p30,
     ", Vendor-Specific (HDMI Forum), Colorimetry, HDR Static Metadata, YCbCr 4:2:0 Capability Map",
     &kVideoBMap01, kTmds600, kDeepHf, kHdrNoHlg, kBt2020, false, 300, 600},
    {8, k2160p30,
     ", Vendor-Specific (HDMI Forum), Video Capability, Colorimetry, HDR Static Metadata, YCbCr "
     "4:2:0 Video",
     &kVideoC420, kTmds600, kDeepHf, kHdrAll, kBt2020, true, 300, 600},
    {9, k2160p30,
     ", Vendor-Specific (HDMI Forum), Video Capability, Colorimetry, HDR Static Metadata, YCbCr "
     "4:2:0 Video",
     &kVideoC420, kTmds600, kDeepHf, kHdrAll, kBt2020, false, 300, 600},
    {10, k2160p30,
     ", Vendor-Specific (HDMI Forum), Video Capability, Colorimetry, YCbCr 4:2:0 Video",
     &kVideoC420, kTmds600, kDeepHf, kHdrNone, kBt2020, true, 300, 600},
    {11, k2160p30,
     ", Vendor-Specific (HDMI Forum), Video Capability, Colorimetry, YCbCr 4:2:0 Video",
     &kVideoC420, kTmds600, kDeepHf, kHdrNone, kBt2020, false, 300, 600},
    {12, k2160p30, ", Video Capability, Colorimetry, YCbCr 4:2:0 Video", &kVideoC420, kTmds300,
     kDeepY444, kHdrNone, kXvycc, true, 300, std::nullopt},
    {13, k2160p30, ", Video Capability, Colorimetry, YCbCr 4:2:0 Video", &kVideoC420, kTmds300,
     kDeepY444, kHdrNone, kXvycc, false, 300, std::nullopt},
    {14, k2160p30, ", Video Capability, Colorimetry", &kVideoC, kTmds300, kDeepY444, kHdrNone,
     kXvycc, true, 300, std::nullopt},
    {15, k2160p30, ", Video Capability, Colorimetry", &kVideoC, kTmds300, kDeepY444, kHdrNone,
     kXvycc, false, 300, std::nullopt},
    {16, k2160p30, ", Video Capability", &kVideoC, kTmds300, kDeepRgb, kHdrNone, kNoColorimetry,
     true, 300, std::nullopt},
    {17, k2160p30, ", Video Capability", &kVideoC, kTmds300, kDeepRgb, kHdrNone, kNoColorimetry,
     false, 300, std::nullopt},
    {18, k2160p30, ", Video Capability, Colorimetry", &kVideoC, kTmds300, kDeepRgb, kHdrNone,
     kXvycc, true, 300, std::nullopt},
    {19, k2160p30, ", Video Capability, Colorimetry", &kVideoC, kTmds300, kDeepRgb, kHdrNone,
     kXvycc, false, 300, std::nullopt},
    {20, k1080p60, ", Colorimetry", &kVideoD, kTmds225, kDeepY444, kHdrNone, kXvycc, true, 225,
     std::nullopt},
    {21, k1080p60, ", Colorimetry, HDR Static Metadata", &kVideoD, kTmds225, kDeepY444, kHdrAll,
     kXvycc, false, 225, std::nullopt},
    {22, k1080p24, ", Colorimetry", &kVideoE, kTmds225, kDeepY444, kHdrNone, kXvycc, true, 225,
     std::nullopt},
    {23, k1080p24, ", Colorimetry", &kVideoE, kTmds75, kDeepNone, kHdrNone, kXvycc, false, 75,
     std::nullopt},
    {24, k1080i60, "", &kVideoF, kTmds75, kDeepNone, kHdrNone, kNoColorimetry, true, 75,
     std::nullopt},
    {25, k1080i60, "", &kVideoF, kTmds75, kDeepNone, kHdrNone, kNoColorimetry, false, 75,
     std::nullopt},
};

// Found by gtest through argument-dependent lookup, so a failing row prints as "item N" rather
// than as the struct's raw bytes.
void PrintTo(const Table &t, std::ostream *os) {
    *os << "item " << t.item;
}

const char *const kAllSound =
    "Audio: LPCM 8 ch 32\u2013192 kHz 16/20/24-bit, AC-3 6 ch, DTS 6 ch, DSD 6 ch, E-AC-3 8 ch, "
    "DTS-HD 8 ch, MAT 8 ch";
const char *const kStereo = "Audio: LPCM 2 ch 32\u2013192 kHz 16/20/24-bit";

// Builds the full expected summary for one row. There are seven fixed lines, then the video lines,
// then TMDS, deep colour, HDR and colorimetry, then audio and speakers. The Lines test compares
// whole vectors, so this order must match edidSummaryLines exactly.
Lines expectedLines(const Table &t) {
    Lines lines = {
        "EDID 1.3, 1 extension block",
        "Checksums: right",
        "Manufacturer: BML, product 0x0001",
        "Name: BRIMEL",
        t.preferred,
        "CTA-861 extension: revision 3",
        std::string("Data blocks: Video, Audio, Speaker Allocation, Vendor-Specific (HDMI)") +
            t.moreBlocks};
    // The video lines go straight after the data block line.
    lines.insert(lines.end(), t.video->begin(), t.video->end());
    lines.insert(lines.end(), {t.tmds, t.deepColour, t.hdr, t.colorimetry});
    lines.emplace_back(t.allSound ? kAllSound : kStereo);
    // The speaker text is tied to allSound in the same way as the speakerAllocation values 0x5F
    // and 0x01 in the Fields test.
    lines.emplace_back(t.allSound ? "Speakers: FL/FR, LFE1, FC, BL/BR, BC, RLC/RRC"
                                  : "Speakers: FL/FR");
    return lines;
}

class BuiltinTableSummary : public testing::TestWithParam<Table> {};

// Checks the text layer and the parser together through the complete line list.
TEST_P(BuiltinTableSummary, Lines) {
    const EdidImage image = tableImage(GetParam().item);
    EXPECT_EQ(edidSummaryLines(summarizeEdid(image)), expectedLines(GetParam()));
}

// Checks the parsed fields directly, so a wrong value can be told apart from a wrong rendering of
// it.
TEST_P(BuiltinTableSummary, Fields) {
    const Table &t = GetParam();
    const EdidSummary s = summarizeEdid(tableImage(t.item));
    EXPECT_TRUE(s.headerValid);
    // 256 bytes is the base block plus one extension. blocks[1] is that extension, and 0x02 is the
    // CTA-861 extension tag.
    EXPECT_EQ(s.size, 256u);
    ASSERT_EQ(s.blocks.size(), 2u);
    EXPECT_EQ(s.blocks[1].tag, 0x02);
    EXPECT_EQ(s.manufacturer, "BML");
    EXPECT_EQ(s.productCode, 1);
    EXPECT_EQ(s.monitorName, "BRIMEL");
    ASSERT_TRUE(s.cta.has_value());
    // The CTA extension is the second block, index 1.
    EXPECT_EQ(s.cta->blockIndex, 1);
    EXPECT_FALSE(s.cta->dataBlocksCut);
    ASSERT_TRUE(s.cta->hdmi.has_value());
    EXPECT_EQ(s.cta->hdmi->physicalAddress, "1.0.0.0");
    EXPECT_EQ(s.cta->hdmi->maxTmdsClockMhz, t.hdmiMhz);
    EXPECT_EQ(s.cta->hf.has_value(), t.hfMhz.has_value());
    if (s.cta->hf) {
        EXPECT_EQ(s.cta->hf->version, 1);
        EXPECT_TRUE(s.cta->hf->scdcPresent);
        EXPECT_EQ(s.cta->hf->maxTmdsCharacterRateMhz, t.hfMhz);
    }
    // The effective rate takes the HF block's value when there is one and the HDMI VSDB clock
    // otherwise, e.g. 600 for item 2 and 225 for item 20.
    EXPECT_EQ(s.cta->maxTmdsRateMhz, t.hfMhz ? *t.hfMhz : t.hdmiMhz);
    EXPECT_EQ(s.cta->maxTmdsRateSource,
              t.hfMhz ? TmdsRateSource::HfVsdb : TmdsRateSource::HdmiVsdb);
    EXPECT_EQ(s.cta->speakerAllocation, t.allSound ? 0x5F : 0x01);
    ASSERT_FALSE(s.cta->audio.empty());
    EXPECT_EQ(s.cta->audio[0].name, "LPCM");
    EXPECT_EQ(s.cta->audio[0].channels, t.allSound ? 8 : 2);
    // Both sound sets list the same seven LPCM rates. They match the "32–192 kHz" text in both
    // audio lines.
    EXPECT_EQ(s.cta->audio[0].sampleRatesHz,
              (std::vector<int>{32000, 44100, 48000, 88200, 96000, 176400, 192000}));
    EXPECT_EQ(s.cta->audio[0].sampleSizesBits, (std::vector<int>{16, 20, 24}));
}

// Generates test names such as Item2. Item numbers are unique and alphanumeric, as gtest requires
// of parameter names.
INSTANTIATE_TEST_SUITE_P(AllItems, BuiltinTableSummary, testing::ValuesIn(kTables),
                         [](const testing::TestParamInfo<Table> &info) {
                             return "Item" + std::to_string(info.param.item);
                         });

// Relies on item 2's audio order matching kAllSound: LPCM, AC-3, DTS, DSD, E-AC-3, DTS-HD, MAT.
// The indexes below pick descriptors by that order.
TEST(BuiltinTableSummary, AllSoundDescriptorsInDetail) {
    const EdidSummary s = summarizeEdid(tableImage(2));
    ASSERT_TRUE(s.cta.has_value());
    ASSERT_EQ(s.cta->audio.size(), 7u);
    const AudioFormat &ac3 = s.cta->audio[1];
    EXPECT_EQ(ac3.code, 2);
    EXPECT_EQ(ac3.sampleRatesHz, (std::vector<int>{32000, 44100, 48000}));
    // AC-3 is one of the descriptors that carries a maximum bit rate, here 640 kb/s.
    EXPECT_EQ(ac3.maxBitRateKbps, 640);
    EXPECT_EQ(s.cta->audio[2].maxBitRateKbps, 1536);  // DTS
    EXPECT_EQ(s.cta->audio[3].code, 9);               // DSD
    // A DSD descriptor carries no bit rate, so the optional stays empty rather than holding 0.
    EXPECT_FALSE(s.cta->audio[3].maxBitRateKbps.has_value());
    EXPECT_EQ(s.cta->audio[6].sampleRatesHz, (std::vector<int>{48000, 96000, 192000}));  // MAT
    ASSERT_TRUE(s.preferredTiming.has_value());
    // 594000 kHz is the "594.00 MHz" of k2160p60.
    EXPECT_EQ(s.preferredTiming->pixelClockKhz, 594000);
    EXPECT_FALSE(s.preferredTiming->interlaced);
}

// --- Hand-made images ----------------------------------------------------------------------

// Table 20's base block, announcing one extension, and a CTA-861 revision 3 extension whose
// data block collection is `blocks`; the detailed timings would start at `offset` (by default
// right after the blocks). Checksums right.
EdidImage ctaImage(const Bytes &blocks, std::optional<int> offset = std::nullopt) {
    // Table 20 provides a 1080p60 base block that already announces one extension, with
    // manufacturer BML and name BRIMEL. Only the extension is rebuilt.
    EdidImage image = tableImage(20);
    // Clears the whole extension, so nothing from table 20's data blocks or timings survives past
    // the supplied blocks.
    std::fill(image.begin() + 128, image.end(), 0);
    // Tag 0x02 and revision 3 for the extension header. The third byte is the offset, set below.
    const std::uint8_t header[] = {0x02, 0x03, 0x00, 0x70};
    std::copy(std::begin(header), std::end(header), image.begin() + 128);
    // The blocks start at the extension's byte 4 (image byte 132). The largest collection used
    // here is 97 bytes, ending well before the checksum at 255.
    std::copy(blocks.begin(), blocks.end(), image.begin() + 132);
    // By default the detailed timings start right after the blocks. For example, kVideo16And4
    // alone gives 4 + 3 = 7. A test passing its own offset can put that start before or inside the
    // blocks.
    image[130] = static_cast<std::uint8_t>(offset.value_or(4 + static_cast<int>(blocks.size())));
    // Recomputes both block checksums after the edits, so the summary reports the blocks
    // themselves and not a checksum fault.
    repairEdidChecksums(image);
    return image;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The lines from "CTA-861 extension" on.
Lines ctaLines(std::span<const std::uint8_t> bytes) {
    // Keeps only the lines from the CTA section on, so the cases below compare without the base
    // block lines.
    const Lines all = edidSummaryLines(summarizeEdid(bytes));
    const auto start = std::find_if(all.begin(), all.end(), [](const std::string &l) {
        // rfind with position 0 is a prefix test. When no line matches, start is end and the
        // result is empty.
        return l.rfind("CTA-861 extension", 0) == 0;
    });
    return Lines(start, all.end());
}

bool hasLine(const Lines &lines, const std::string &line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The video block used in every hand-made image. Its three bytes give a default timing offset of
// 7.
const Bytes kVideo16And4 = {0x42, 0x90, 0x04};  // VIC 16 native, VIC 4
// The first byte grows by one for each byte in afterAddress, so the block's length always covers
// them. Empty gives 0x65 and a 6-byte block; two bytes give 0x67 and 8 bytes in all.
Bytes hdmiBlock(Bytes afterAddress) {           // OUI 00-0C-03, address 1.0.0.0
    return concat(
        {{static_cast<std::uint8_t>(0x65 + afterAddress.size()), 0x03, 0x0C, 0x00, 0x10, 0x00},
         afterAddress});
}
// The rate byte is the HF-VSDB's maximum TMDS character rate in 5 MHz steps: 0x78 = 120 gives 600
// MHz. 0 means no rate is given, and the summary then falls back to the HDMI VSDB.
Bytes hfBlock(std::uint8_t rate) {  // OUI C4-5D-D8, version 1, SCDC
    return {0x67, 0xD8, 0x5D, 0xC4, 0x01, rate, 0x80, 0x00};
}

// Setting the extension count (byte 126) to 0 and passing only the first 128 bytes gives a base
// block that stands alone. The summary then reports "CTA-861 extension: none".
TEST(EdidSummary, BaseBlockWithoutExtension) {
    EdidImage image = tableImage(20);
    image[126] = 0;
    repairEdidChecksums(image);
    const auto base = std::span<const std::uint8_t>(image).first(128);
    EXPECT_EQ(edidSummaryLines(summarizeEdid(base)),
              (Lines{"EDID 1.3, 0 extension blocks", "Checksums: right",
                     "Manufacturer: BML, product 0x0001", "Name: BRIMEL", k1080p60,
                     "CTA-861 extension: none"}));
    // edidPresentedBytes trims to the announced block count: 128 bytes when the count is 0, and
    // 256 bytes for the unchanged table.
    EXPECT_EQ(edidPresentedBytes(image).size(), 128u);
    EXPECT_EQ(edidPresentedBytes(tableImage(20)).size(), 256u);
}

TEST(EdidSummary, WrongChecksumsNamedWithTheRightValue) {
    struct Case {
        // Each listed byte is raised by one in the table 2 image.
        std::vector<std::size_t> changed;  // bytes incremented
        std::string line;
    };
    // Table 2 carries 0x8A and 0x1F.
    const Case cases[] = {
        {{127}, "Checksums: block 0 wrong (0x8B, should be 0x8A)"},
        {{20}, "Checksums: block 0 wrong (0x8A, should be 0x89)"},
        {{255}, "Checksums: block 1 wrong (0x20, should be 0x1F)"},
        {{127, 255},
         "Checksums: block 0 wrong (0x8B, should be 0x8A); block 1 wrong (0x20, should be 0x1F)"},
    };
    for (const Case &c : cases) {
        EdidImage image = tableImage(2);
        // Incrementing a 0xFF byte wraps to 0x00. The expected checksums still follow, because the
        // sum changes by one modulo 256 either way.
        for (std::size_t i : c.changed) ++image[i];
        const Lines lines = edidSummaryLines(summarizeEdid(image));
        ASSERT_GE(lines.size(), 2u);
        // The checksum report is the summary's second line. Both blocks' faults share it, joined
        // by "; ".
        EXPECT_EQ(lines[1], c.line);
    }
}

TEST(EdidSummary, MaxTmdsRateFromEitherHdmiBlock) {
    struct Case {
        const char *what;
        Bytes blocks;
        Lines expected;  // the TMDS and deep colour lines
    };
    // The first afterAddress byte is the deep colour flags and the second the clock, in 5 MHz
    // steps: 0x44 = 68 gives 340 MHz. Without the clock byte the HF rate alone is used. With the
    // address only, no rate is given. Without any HDMI block, a single "HDMI:" line replaces both
    // TMDS and deep colour lines.
    const Case cases[] = {
        {"HDMI block only",
         concat({kVideo16And4, hdmiBlock({0x70, 0x44})}),
         {"Max TMDS rate: 340 MHz (HDMI VSDB)", "Deep colour: 30/36/48-bit"}},
        {"HF block without a rate",
         concat({kVideo16And4, hdmiBlock({0x78, 0x44}), hfBlock(0)}),
         {"Max TMDS rate: 340 MHz (HDMI VSDB)", "Deep colour: 30/36/48-bit (also YCbCr 4:4:4)"}},
        {"HDMI block without the clock byte",
         concat({kVideo16And4, hdmiBlock({0x00}), hfBlock(0x78)}),
         {"Max TMDS rate: 600 MHz (HF-VSDB)", "Deep colour: none"}},
        {"HDMI block with address only",
         concat({kVideo16And4, hdmiBlock({})}),
         {"Max TMDS rate: not given", "Deep colour: none"}},
        {"no HDMI block", kVideo16And4, {"HDMI: no vendor-specific data block"}},
    };
    for (const Case &c : cases) {
        const Lines lines = ctaLines(ctaImage(c.blocks));
        // Matching either prefix lets the no-HDMI case find its lone line. The slice below then
        // takes as many lines as the case expects.
        const auto at = std::find_if(lines.begin(), lines.end(), [](const std::string &l) {
            return l.rfind("Max TMDS", 0) == 0 || l.rfind("HDMI:", 0) == 0;
        });
        ASSERT_NE(at, lines.end()) << c.what;
        EXPECT_EQ(Lines(at, at + static_cast<long>(c.expected.size())), c.expected) << c.what;
    }
    // The same first case, checked on the parsed fields. There is no HF block, so the source is
    // the HDMI VSDB, and the 0x70 flags give 48-bit without 4:4:4.
    const EdidSummary s = summarizeEdid(ctaImage(concat({kVideo16And4, hdmiBlock({0x70, 0x44})})));
    ASSERT_TRUE(s.cta && s.cta->hdmi);
    EXPECT_FALSE(s.cta->hf.has_value());
    EXPECT_EQ(s.cta->maxTmdsRateSource, TmdsRateSource::HdmiVsdb);
    EXPECT_TRUE(s.cta->hdmi->deepColor48);
    EXPECT_FALSE(s.cta->hdmi->deepColorY444);
}

// The HDMI block's video section: its HDMI_VIC list sits after whichever latency pairs
// byte 8 announces, and is read only as far as the block holds it.
TEST(EdidSummary, HdmiVicsAfterTheLatencyFields) {
    // Each case prefixes the deep colour and clock bytes to the video section, so the HDMI_VIC
    // list's position depends only on the latency flags and pairs.
    struct Case {
        const char *what;
        Bytes afterAddress;  // from byte 6 (deep colour flags) on
        std::vector<int> vics;
    };
    // The "no video section announced" case repeats the first case's bytes with the third byte
    // cleared: the same list is then ignored. A list announced longer than the block yields only
    // the VICs present. A missing lengths byte or a cut latency pair yields none.
    const Case cases[] = {
        {"no latency", {0x00, 0x44, 0x20, 0x00, 0x40, 0x01, 0x03}, {1, 3}},
        {"progressive latency", {0x00, 0x44, 0xA0, 0x10, 0x10, 0x00, 0x20, 0x04}, {4}},
        {"both latency pairs", {0x00, 0x44, 0xE0, 1, 2, 3, 4, 0x00, 0x20, 0x02}, {2}},
        {"list longer than the block", {0x00, 0x44, 0x20, 0x00, 0x60, 0x01}, {1}},
        {"lengths byte missing", {0x00, 0x44, 0x20, 0x00}, {}},
        {"latency pair cut short", {0x00, 0x44, 0xA0, 0x10}, {}},
        {"no video section announced", {0x00, 0x44, 0x00, 0x00, 0x40, 0x01, 0x03}, {}},
    };
    for (const Case &c : cases) {
        const EdidSummary s =
            summarizeEdid(ctaImage(concat({kVideo16And4, hdmiBlock(c.afterAddress)})));
        // The HDMI block must still be reported when its tail is short; only the VIC list shrinks.
        ASSERT_TRUE(s.cta && s.cta->hdmi) << c.what;
        EXPECT_EQ(s.cta->hdmi->hdmiVics, c.vics) << c.what;
    }
}

TEST(EdidSummary, DataBlockCollectionCutShort) {
    struct Case {
        const char *what;
        Bytes blocks;
        int offset;
        Lines expected;  // the first three lines from "CTA-861 extension" on
    };
    const Bytes audio = {0x23, 0x09, 0x7F, 0x07};  // LPCM 2 ch
    // Traced offsets: the video block occupies bytes 4 to 6. With offset 8, the audio block (bytes
    // 7 to 10) runs past it and is dropped. Offsets 5 and 2 fall inside the video block and the
    // header. Offset 0 means no blocks at all, so no "cut short" line appears and the third line
    // is the empty video count.
    const Case cases[] = {
        {"second block runs past the offset",
         concat({kVideo16And4, audio}),
         8,
         {"CTA-861 extension: revision 3", "Data blocks: Video",
          "Data blocks cut short: the detailed timings start at byte 8"}},
        {"first block runs past the offset",
         concat({kVideo16And4}),
         5,
         {"CTA-861 extension: revision 3", "Data blocks: none",
          "Data blocks cut short: the detailed timings start at byte 5"}},
        {"offset inside the header",
         concat({kVideo16And4}),
         2,
         {"CTA-861 extension: revision 3", "Data blocks: none",
          "Data blocks cut short: the detailed timings start at byte 2"}},
        {"offset 0: no blocks",
         concat({kVideo16And4}),
         0,
         {"CTA-861 extension: revision 3", "Data blocks: none", "Video formats: 0 VICs"}},
    };
    for (const Case &c : cases) {
        const Lines lines = ctaLines(ctaImage(c.blocks, c.offset));
        ASSERT_GE(lines.size(), 3u) << c.what;
        // Only the first three CTA lines matter here; later lines depend on what little was
        // parsed.
        EXPECT_EQ(Lines(lines.begin(), lines.begin() + 3), c.expected) << c.what;
    }
}

TEST(EdidSummary, BlockLengthsNeverReadPastTheExtension) {
    // Offset 127 (last byte before the checksum) and blocks of length 31 to the end: the
    // last one would need bytes 128 and on.
    Bytes blocks;
    while (blocks.size() + 32 <= 123) blocks.insert(blocks.end(), 32, 0x5F);  // tag 2, length 31
    blocks.push_back(0x5F);  // starts at byte 4 + 96 = 100, would end at 131
    const EdidImage image = ctaImage(blocks, 127);
    // Copying into a vector gives the summary input that ends exactly at the extension's last
    // byte. A read past the block lengths would leave the buffer rather than land in spare image
    // bytes.
    std::vector<std::uint8_t> exact(image.begin(), image.end());  // exactly 256 bytes
    const EdidSummary s = summarizeEdid(exact);
    ASSERT_TRUE(s.cta.has_value());
    EXPECT_TRUE(s.cta->dataBlocksCut);
    // The three complete blocks are kept and the fourth, which would need bytes 128 to 131, is
    // dropped and flagged.
    EXPECT_EQ(s.cta->dataBlocks.size(), 3u);
    // Each of the 31 bytes of each video block is one VIC, so three blocks give 93 formats.
    EXPECT_EQ(s.cta->videoFormats.size(), 3u * 31u);
}

TEST(EdidSummary, OddLengthsReportWhatTheyHold) {
    const EdidImage table = tableImage(2);
    struct Case {
        std::size_t size;
        Lines expected;
    };
    // The cases stop at successive parts of table 2. With 0 or 7 bytes the 8-byte header is
    // missing. With 20 bytes the manufacturer and product are present but no descriptors. With 100
    // bytes the first detailed timing is present but the name descriptor at 108 is not. With 200
    // bytes the base block is whole but the extension is not.
    const Case cases[] = {
        {0,
         {"Size: 0 bytes", "Not an EDID image: the header 00 FF FF FF FF FF FF 00 is missing",
          "Checksums: no complete block"}},
        {7,
         {"Size: 7 bytes, not whole 128-byte blocks",
          "Not an EDID image: the header 00 FF FF FF FF FF FF 00 is missing",
          "Checksums: no complete block"}},
        {20,
         {"Size: 20 bytes, not whole 128-byte blocks", "EDID 1.3", "Checksums: no complete block",
          "Manufacturer: BML, product 0x0001", "Name: none", "Preferred timing: none",
          "CTA-861 extension: none"}},
        {100,
         {"Size: 100 bytes, not whole 128-byte blocks", "EDID 1.3", "Checksums: no complete block",
          "Manufacturer: BML, product 0x0001", "Name: none", k2160p60, "CTA-861 extension: none"}},
        {200,
         {"Size: 200 bytes, not whole 128-byte blocks", "EDID 1.3, 1 extension block",
          "Checksums: right", "Manufacturer: BML, product 0x0001", "Name: BRIMEL", k2160p60,
          "CTA-861 extension: none"}},
    };
    for (const Case &c : cases) {
        // Each case takes the first `size` bytes of table 2's image.
        const std::vector<std::uint8_t> bytes(table.begin(),
                                              table.begin() + static_cast<long>(c.size));
        EXPECT_EQ(edidSummaryLines(summarizeEdid(bytes)), c.expected) << c.size << " bytes";
    }

    // Three blocks: the third is a copy of the extension; the first CTA-861 block is used.
    std::vector<std::uint8_t> three(table.begin(), table.end());
    // Appends a second copy of the extension, making 384 bytes in three blocks.
    three.insert(three.end(), table.begin() + 128, table.end());
    const EdidSummary s = summarizeEdid(three);
    EXPECT_EQ(s.blocks.size(), 3u);
    ASSERT_TRUE(s.cta.has_value());
    // With two CTA-861 blocks, the first (block 1) is the one summarised.
    EXPECT_EQ(s.cta->blockIndex, 1);
    const Lines lines = edidSummaryLines(s);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Size: 384 bytes");
}

TEST(EdidSummary, NameDescriptorWithoutLineFeed) {
    EdidImage image = tableImage(2);
    // Table 2's name descriptor is at byte 108: 13 characters, one of them a control code.
    const char name[] = "ABCDEFGHIJKL\x01";
    // Overwrites the descriptor's 13 text bytes from byte 113 (the descriptor at 108 plus its
    // 5-byte header). No line feed remains to end the name, so all 13 characters are read. The
    // \x01 control code comes out as "?".
    std::copy(name, name + 13, image.begin() + 113);
    const EdidSummary s = summarizeEdid(image);
    EXPECT_EQ(s.monitorName, "ABCDEFGHIJKL?");
}

TEST(EdidSummary, VideoDescriptorsNativeReservedAndHighest) {
    // VIC 16 native (0x90), VIC 1 native (0x81), VIC 193 (not native), reserved 0xFF and 0x80,
    // VIC 5 (1080i); then an empty 4:2:0 capability map: every listed format takes 4:2:0.
    const Bytes blocks = {0x46, 0x90, 0x81, 0xC1, 0xFF, 0x80, 0x05, 0xE1, 0x0F};
    // The 0x46 header gives a video block of six descriptors. The trailing two bytes are the empty
    // capability map the comment above names, which makes y420Also true for every format.
    const EdidSummary s = summarizeEdid(ctaImage(blocks));
    ASSERT_TRUE(s.cta.has_value());
    struct Seen {
        int vic;
        bool native;
        bool known;
        bool y420Also;
        bool operator==(const Seen &) const = default;
    };
    std::vector<Seen> seen;
    for (const VideoFormat &f : s.cta->videoFormats) {
        // `known` records whether vicTiming has an entry for the VIC. Reserved codes 255 and 128
        // stay listed but have no timing.
        seen.push_back({f.vic, f.native, f.timing.has_value(), f.y420Also});
    }
    EXPECT_EQ(seen, (std::vector<Seen>{{16, true, true, true},
                                       {1, true, true, true},
                                       {193, false, true, true},
                                       {255, false, false, true},
                                       {128, false, false, true},
                                       {5, false, true, true}}));
    const Lines lines = ctaLines(ctaImage(blocks));
    // Natives are listed in the order they appear in the block, so "16, 1" and not sorted.
    EXPECT_TRUE(hasLine(lines, "Video formats: 6 VICs, native VIC 16, 1")) << lines.size();
    EXPECT_TRUE(hasLine(lines, "4:2:0 also: VIC 16, 1, 193, 255, 128, 5"));
    // VIC 193 (5120x2160 120 Hz in the VIC table test) outranks every other listed format, even
    // though it is not native.
    EXPECT_TRUE(hasLine(lines, "Highest formats: 5120x2160 120 Hz"));
}

TEST(EdidSummary, AudioDescriptorsOfEveryKind) {
    const Bytes blocks = {
        0x2C,                    // audio data block, 12 bytes
        0x09, 0x06, 0x01,        // LPCM 2 ch, 44.1 and 48 kHz, 16 bit
        0x15, 0x07, 0x50,        // AC-3 6 ch, 32-48 kHz, 640 kb/s
        0x7F, 0x04, 0x60,        // extension type 12 (AC-4), 8 ch, 48 kHz
        0x00, 0x01, 0x00,        // format code 0, 1 ch, 32 kHz
        0x83, 0x4F, 0x0F, 0x00,  // speakers: FL/FR, LFE1, FC, BL/BR, RLC/RRC; TpFL/TpFR to LS/RS
    };
    const Lines lines = ctaLines(ctaImage(blocks));
    // A format code with no name is written as "audio format code 0". The extension type takes its
    // own name (AC-4) instead of the code 15 it is stored under.
    EXPECT_TRUE(hasLine(lines,
                        "Audio: LPCM 2 ch 44.1/48 kHz 16-bit, AC-3 6 ch, AC-4 8 ch, "
                        "audio format code 0 1 ch"));
    EXPECT_TRUE(hasLine(lines,
                        "Speakers: FL/FR, LFE1, FC, BL/BR, RLC/RRC, TpFL/TpFR, TpC, "
                        "TpFC, LS/RS"));
    const EdidSummary s = summarizeEdid(ctaImage(blocks));
    ASSERT_TRUE(s.cta.has_value());
    ASSERT_EQ(s.cta->audio.size(), 4u);
    EXPECT_EQ(s.cta->audio[1].maxBitRateKbps, 640);
    // Code 15 marks an extended descriptor; the actual format is in extendedCode.
    EXPECT_EQ(s.cta->audio[2].code, 15);
    EXPECT_EQ(s.cta->audio[2].extendedCode, 12);
    // The allocation value takes the payload bytes with the first as the low byte: 0x4F and 0x0F
    // give 0x0F4F, and the third byte, 0, adds nothing.
    EXPECT_EQ(s.cta->speakerAllocation, 0x0F4F);
}

TEST(EdidSummary, VicTimingTable) {
    struct Case {
        int vic;
        std::optional<VicTiming> timing;
    };
    // The cases sit on the boundaries of the two defined ranges, 1 to 127 and 193 to 219. 0, 128,
    // 192 and 220 have no timing. These are the same ranges the AVI composer accepts for the VIC.
    const Case cases[] = {
        {0, std::nullopt},
        {1, VicTiming{640, 480, false, 60}},
        {5, VicTiming{1920, 1080, true, 60}},
        {39, VicTiming{1920, 1080, true, 50}},
        {97, VicTiming{3840, 2160, false, 60}},
        {127, VicTiming{5120, 2160, false, 100}},
        {128, std::nullopt},
        {192, std::nullopt},
        {193, VicTiming{5120, 2160, false, 120}},
        {219, VicTiming{4096, 2160, false, 120}},
        {220, std::nullopt},
    };
    for (const Case &c : cases) {
        const auto t = vicTiming(c.vic);
        ASSERT_EQ(t.has_value(), c.timing.has_value()) << c.vic;
        if (!t) continue;
        EXPECT_EQ(t->width, c.timing->width) << c.vic;
        EXPECT_EQ(t->height, c.timing->height) << c.vic;
        EXPECT_EQ(t->interlaced, c.timing->interlaced) << c.vic;
        EXPECT_EQ(t->refreshHz, c.timing->refreshHz) << c.vic;
    }
}

}  // namespace
}  // namespace brimel
