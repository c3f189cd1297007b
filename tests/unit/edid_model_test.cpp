// The EDID model: bytes -> model -> bytes gives the same bytes (tables, test EDIDs, odd images),
// what parses, the findings, the layout after a change, the timing tables against edid-decode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
// GCC 12 with the sanitizers warns of an uninitialised std::function inside std::regex's
// own code (a false positive of its inliner); the warning would fail the -Werror build.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>
#include <string>
#include <vector>

#include "edid/BuiltinEdids.h"
#include "edid/DetailedTiming.h"
#include "edid/EdidModel.h"
#include "edid/EdidText.h"
#include "edid/VideoTimings.h"
#include "tests/unit/EdidTestData.h"

namespace brimel {
namespace {

using testdata::Bytes;
using testdata::fixChecksums;
using testdata::tableBytes;

}  // namespace

void PrintTo(const EdidParseFinding &f, std::ostream *os) {
    *os << "{block " << f.block << ", \"" << f.text << "\"}";
}

namespace {

// Table 20 with its extension's bytes 4 on replaced by `content` (zeros after it) and byte 2
// set to `offset`; checksums right.
Bytes withExtension(const Bytes &content, int offset, int revision = 3) {
    Bytes b = tableBytes(20);
    std::fill(b.begin() + 132, b.end(), 0);
    std::copy(content.begin(), content.end(), b.begin() + 132);
    b[129] = static_cast<std::uint8_t>(revision);
    b[130] = static_cast<std::uint8_t>(offset);
    fixChecksums(b);
    return b;
}

TEST(EdidModelRoundTrip, EveryBuiltinTable) {
    for (int item = kFirstBuiltinEdidItem; item <= kLastBuiltinEdidItem; ++item) {
        const Bytes bytes = tableBytes(item);
        const EdidParse parse = parseEdid(bytes);
        ASSERT_TRUE(parse.model) << item << ": " << parse.error;
        EXPECT_TRUE(parse.findings.empty()) << item << ": " << parse.findings.front().text;
        ASSERT_TRUE(parse.model->cta) << item;
        // Every block of the tables is one the model understands: none kept as other bytes.
        for (const DataBlock &block : parse.model->cta->dataBlocks) {
            EXPECT_FALSE(std::holds_alternative<OtherBlock>(block)) << item;
            EXPECT_FALSE(std::holds_alternative<OpaqueBlock>(block)) << item;
        }
        EXPECT_EQ(serialiseEdid(*parse.model).bytes, bytes) << item;
    }
}

TEST(EdidModelRoundTrip, EveryTestEdid) {
    // What each test EDID must be read as: its size and the kinds of its data blocks.
    struct Case {
        std::string file;
        std::size_t size;
        std::vector<std::size_t> blockKinds;  // DataBlock::index() of each block
    };
    const auto kind = [](auto block) { return DataBlock(block).index(); };
    const std::size_t video = kind(VideoBlock{}), audio = kind(AudioBlock{}),
                      speakers = kind(SpeakerBlock{}), hdmi = kind(HdmiVsdbBlock{}),
                      forum = kind(HdmiForumBlock{}), colour = kind(ColorimetryBlock{}),
                      hdr = kind(HdrStaticBlock{}), vcdb = kind(VideoCapabilityBlock{}),
                      map = kind(Y420MapBlock{}), vendor = kind(VendorBlock{}),
                      other = kind(OtherBlock{});
    const Case cases[] = {
        {"tv-4k-hdr.hex", 256, {video, audio, speakers, hdmi, forum, colour, hdr, vcdb, map}},
        {"tv-1080p-hdmi.hex", 256, {video, audio, speakers, hdmi, vcdb}},
        {"monitor-dvi-128.hex", 128, {}},
        {"avr-audio.hex", 256, {video, audio, speakers, hdmi, vcdb}},
        {"vendor-blocks.hex",
         256,
         {video, audio, speakers, hdmi, vendor, vendor, vendor, other, other, hdr, vcdb}},
    };
    for (const Case &c : cases) {
        const Bytes bytes = testdata::testEdid(c.file);
        ASSERT_EQ(bytes.size(), c.size) << c.file;
        const EdidParse parse = parseEdid(bytes);
        ASSERT_TRUE(parse.model) << c.file << ": " << parse.error;
        EXPECT_TRUE(parse.findings.empty()) << c.file;
        std::vector<std::size_t> kinds;
        if (parse.model->cta) {
            for (const DataBlock &b : parse.model->cta->dataBlocks) kinds.push_back(b.index());
        }
        EXPECT_EQ(kinds, c.blockKinds) << c.file;
        EXPECT_EQ(parse.model->size(), c.size) << c.file;
        EXPECT_EQ(serialiseEdid(*parse.model).bytes, bytes) << c.file;
    }
}

TEST(EdidModelRoundTrip, OddImagesComeBackAsTheyWere) {
    struct Case {
        const char *what;
        Bytes bytes;
        std::vector<EdidParseFinding> findings;
    };
    Bytes wrongChecksums = tableBytes(2);
    ++wrongChecksums[127];
    --wrongChecksums[255];
    Bytes countTwo = tableBytes(2);
    countTwo[126] = 2;
    fixChecksums(countTwo);
    Bytes unannounced = tableBytes(2);
    unannounced[126] = 0;
    fixChecksums(unannounced);
    Bytes base128 = tableBytes(20);
    base128.resize(128);
    Bytes announcing128 = base128;  // a 128-byte image that announces an extension it lacks
    Bytes withoutExtension = base128;
    withoutExtension[126] = 0;
    fixChecksums(withoutExtension);
    Bytes displayId = tableBytes(2);
    displayId[128] = 0x70;
    fixChecksums(displayId);
    Bytes reservedBits = tableBytes(2);
    reservedBits[54 + 2] = 0x00;   // the first descriptor is a timing: byte 2 is its width
    reservedBits[108 + 2] = 0x07;  // reserved byte 2 of the name descriptor
    reservedBits[108 + 4] = 0x01;  // reserved byte 4
    fixChecksums(reservedBits);

    const Bytes video = {0x43, 0x90, 0x04, 0x03};
    const Case cases[] = {
        {"wrong checksums",
         wrongChecksums,
         {{0, "checksum 0x8B, should be 0x8A"}, {1, "checksum 0x1E, should be 0x1F"}}},
        {"extension count 2",
         countTwo,
         {{0, "byte 126 announces 2 extension blocks, the image holds 1"}}},
        {"256 bytes announcing no extension",
         unannounced,
         {{1,
           "the base block announces no extension: block 1 is kept as bytes and not "
           "presented to a source"}}},
        {"128 bytes, no extension", withoutExtension, {}},
        {"128 bytes announcing one",
         announcing128,
         {{0, "byte 126 announces 1 extension blocks, the image holds 0"}}},
        {"DisplayID extension",
         displayId,
         {{1, "extension tag 0x70 is not CTA-861: kept as bytes"}}},
        {"reserved descriptor bytes", reservedBits, {}},
        {"offset 0", withExtension(video, 0), {}},
        {"offset 4 with blocks after it", withExtension(video, 4), {}},
        {"offset 2",
         withExtension(video, 2),
         {{1,
           "the detailed timings' offset 2 points into the header: bytes 4 to 126 kept as they "
           "are"}}},
        {"offset past the block",
         withExtension(video, 200),
         {{1,
           "the detailed timings' offset 200 is past the block: data blocks read up to byte "
           "126"}}},
        {"block running past the offset",
         withExtension({0x43, 0x90, 0x04, 0x03, 0x23, 0x09, 0x07, 0x07}, 10),
         {{1,
           "the data block at byte 8 needs 4 bytes, only 2 are left before the detailed "
           "timings: kept as bytes"}}},
        {"revision 1 with bytes before the timings", withExtension(video, 8, 1), {}},
        {"padding that is not zero",
         withExtension({0x43, 0x90, 0x04, 0x03, 0x00, 0x00, 0x55, 0xAA}, 8),
         {}},
        {"unknown tags and an extended tag without its code",
         withExtension({0x02, 0x11, 0x22, 0xA1, 0x33, 0x01, 0xFF, 0xE0, 0xE3, 0x40, 0x01, 0x02},
                       16),
         {}},
    };
    for (const Case &c : cases) {
        const EdidParse parse = parseEdid(c.bytes);
        ASSERT_TRUE(parse.model) << c.what << ": " << parse.error;
        EXPECT_EQ(parse.findings, c.findings) << c.what;
        EXPECT_EQ(serialiseEdid(*parse.model).bytes, c.bytes) << c.what;
    }
}

TEST(EdidModelParse, WhatDoesNotParse) {
    Bytes noHeader = tableBytes(2);
    noHeader[0] = 0x01;
    const Bytes table = tableBytes(2);
    struct Case {
        Bytes bytes;
        std::string error;
    };
    const Case cases[] = {
        {{}, "an EDID image holds 128 or 256 bytes, not 0"},
        {Bytes(table.begin(), table.begin() + 200),
         "an EDID image holds 128 or 256 bytes, not 200"},
        {Bytes(384, 0), "an EDID image holds 128 or 256 bytes, not 384"},
        {noHeader, "the header 00 FF FF FF FF FF FF 00 is missing"},
    };
    for (const Case &c : cases) {
        const EdidParse parse = parseEdid(c.bytes);
        EXPECT_FALSE(parse.model);
        EXPECT_EQ(parse.error, c.error);
    }
}

TEST(EdidModelLayout, AChangeRecomputesWhatWasKept) {
    // Wrong checksums, count 2 and offset 0 are kept until the model changes; then every one
    // of them is computed.
    Bytes b = withExtension({0x43, 0x90, 0x04, 0x03}, 0);
    b[126] = 2;
    b[127] ^= 0x55;
    b[255] ^= 0x55;
    EdidParse parse = parseEdid(b);
    ASSERT_TRUE(parse.model && parse.model->cta);
    EXPECT_EQ(serialiseEdid(*parse.model).bytes, b);
    recomputeLayout(*parse.model);
    const Bytes after = serialiseEdid(*parse.model).bytes;
    ASSERT_EQ(after.size(), 256u);
    EXPECT_EQ(after[126], 1);
    EXPECT_EQ(after[130], 4);  // offset 0 kept nothing: the padding starts at byte 4
    EXPECT_TRUE(edidChecksumsOk([&] {
        EdidImage image{};
        std::copy(after.begin(), after.end(), image.begin());
        return image;
    }()));
}

TEST(EdidModelLayout, ContentThatDoesNotFitIsNeverWritten) {
    EdidParse parse = parseEdid(tableBytes(2));
    ASSERT_TRUE(parse.model && parse.model->cta);
    EdidModel model = *parse.model;
    const int left = *extensionBytesLeft(model);
    // A video block of 31 codes fits 32 bytes; add as many as make the content one byte long.
    std::vector<DataBlock> extra;
    int need = left + 1;
    while (need > 0) {
        const int size = std::min(need, 32);
        extra.push_back(VideoBlock{Bytes(static_cast<std::size_t>(std::max(size - 1, 0)), 0x10)});
        need -= std::max(size, 1);
    }
    auto &blocks = model.cta->dataBlocks;
    blocks.insert(blocks.end(), extra.begin(), extra.end());
    const EdidBytes out = serialiseEdid(model);
    EXPECT_FALSE(out.ok());
    EXPECT_TRUE(out.bytes.empty());
    EXPECT_EQ(out.bytesMissing, 1);
    EXPECT_EQ(out.problem, "the extension block is full: 1 byte missing");

    EdidModel big = *parse.model;
    big.cta->dataBlocks.front() = VideoBlock{Bytes(32, 0x10)};
    EXPECT_EQ(serialiseEdid(big).problem,
              "data block 1 would hold 32 bytes, a data block holds at most 31");
}

// What edid-decode prints for one timing (`--vic N` or `--dmt 0xNN`), in the form below, or
// empty when it cannot be run:
//   3840x2160 594.000000 MHz H 176 88 296 P V 8 10 72 P
// Borders (640x480@60 in DMT) are folded into the porches, as the table gives that timing.
std::string edidDecodeTiming(const std::string &option) {
    const std::unique_ptr<FILE, int (*)(FILE *)> pipe(
        popen(("edid-decode " + option + " 2>/dev/null").c_str(), "r"), pclose);
    if (!pipe) return {};
    std::string out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
    static const std::regex head(R"((\d+)x(\d+)(i?) .* ([\d.]+) MHz)");
    static const std::regex axis(
        R"(([HV])front\s+(\d+) [HV]sync\s+(\d+) [HV]back\s+(\d+) [HV]pol (\w)(?: [HV]border (\d+))?)");
    std::smatch m;
    if (!std::regex_search(out, m, head)) return {};
    std::string text = m[1].str() + "x" + m[2].str() + m[3].str() + " " + m[4].str() + " MHz";
    for (auto it = std::sregex_iterator(out.begin(), out.end(), axis); it != std::sregex_iterator();
         ++it) {
        const std::smatch &a = *it;
        if (text.find(" " + a[1].str() + " ") != std::string::npos) continue;  // second field
        const int border = a[6].matched ? std::stoi(a[6].str()) : 0;
        text += " " + a[1].str() + " " + std::to_string(std::stoi(a[2].str()) + border) + " " +
                a[3].str() + " " + std::to_string(std::stoi(a[4].str()) + border) + " " +
                a[5].str();
    }
    return text;
}

std::string timingText(const VideoTiming &t) {
    char clock[32];
    std::snprintf(clock, sizeof clock, "%.6f", t.pixelClockKhz / 1000.0);
    return std::to_string(t.hActive) + "x" + std::to_string(t.frameLines()) +
           (t.interlaced ? "i" : "") + " " + clock + " MHz H " + std::to_string(t.hFrontPorch) +
           " " + std::to_string(t.hSyncWidth) + " " + std::to_string(t.hBackPorch) + " " +
           (t.hSyncPositive ? "P" : "N") + " V " + std::to_string(t.vFrontPorch) + " " +
           std::to_string(t.vSyncWidth) + " " + std::to_string(t.vBackPorch) + " " +
           (t.vSyncPositive ? "P" : "N");
}

TEST(VideoTimingTables, AgreeWithEdidDecode) {
    if (edidDecodeTiming("--vic 1").empty()) GTEST_SKIP() << "edid-decode is not installed";
    for (int vic = 1; vic <= 219; ++vic) {
        const auto t = ctaVicTiming(vic);
        if (!t) continue;
        EXPECT_EQ(timingText(*t), edidDecodeTiming("--vic " + std::to_string(vic)))
            << "VIC " << vic;
    }
    for (const DmtMode &m : dmtModes()) {
        char id[8];
        std::snprintf(id, sizeof id, "0x%02x", m.id);
        EXPECT_EQ(timingText(m.timing), edidDecodeTiming(std::string("--dmt ") + id)) << m.name;
    }
}

TEST(VideoTimingTables, NamesAndRates) {
    // The nominal rate of every VIC is its frame (field) rate to within 0.2 % (59.94 Hz for a
    // 60 Hz format with a 1000/1001 clock, 50.08 Hz for 288p with 312 lines).
    for (int vic = 1; vic <= 219; ++vic) {
        const auto t = ctaVicTiming(vic);
        if (!t) continue;
        const double lines = t->vActive + t->vBlank() + (t->interlaced ? 0.5 : 0.0);
        const double rate = 1000.0 * t->pixelClockKhz / (t->hTotal() * lines);
        EXPECT_NEAR(rate, t->refreshHz, t->refreshHz * 0.002) << "VIC " << vic;
    }
    struct Case {
        std::string name;
        std::optional<int> vic;
    };
    const Case cases[] = {{"3840x2160p60", 97},
                          {"1920X1080I60", 5},
                          {"640x480p60", 1},
                          {"720x480p60", 2},
                          {"1920x1080p48", 111},
                          {"7680x4320p120", 201},
                          {"3840x2160p59", std::nullopt},
                          {"", std::nullopt}};
    for (const Case &c : cases) EXPECT_EQ(vicByName(c.name), c.vic) << c.name;
    EXPECT_EQ(vicName(97), "3840x2160p60");
    EXPECT_EQ(vicName(0), "");
    ASSERT_TRUE(dmtByName("1920x1200@60rb"));
    EXPECT_EQ(dmtByName("1920x1200@60rb")->id, 0x44);
    EXPECT_FALSE(dmtByName("1920x1080p60"));
    // A detailed timing holds 12-bit sizes and a 16-bit clock: 4096 wide does not fit, nor
    // does 1188 MHz.
    EXPECT_FALSE(detailedTimingFor(*ctaVicTiming(102), 0, 0));
    EXPECT_FALSE(detailedTimingFor(*ctaVicTiming(118), 0, 0));
    const auto dtd = detailedTimingFor(*ctaVicTiming(5), 1600, 900);
    ASSERT_TRUE(dtd);
    EXPECT_EQ(detailedTimingBytes(*dtd),
              (DescriptorBytes{0x01, 0x1D, 0x80, 0x18, 0x71, 0x1C, 0x16, 0x20, 0x58, 0x2C, 0x25,
                               0x00, 0x40, 0x84, 0x63, 0x00, 0x00, 0x9E}));
}

}  // namespace
}  // namespace brimel
