// The EDID model's JSON form: import of an export gives the same bytes, the golden file of the
// 4K TV, and strict import with the place of each fault.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "edid/EdidJson.h"
#include "edid/EdidModel.h"
#include "tests/unit/EdidTestData.h"

namespace brimel {
namespace {

using testdata::Bytes;
using Json = nlohmann::ordered_json;

// Runs the bytes through parse, JSON export, JSON import and serialisation; an image that fails to
// parse or import comes back empty, so the caller's comparison fails against the original bytes,
// and an import error is also reported here.
Bytes throughJson(const Bytes &bytes) {
    const EdidParse parse = parseEdid(bytes);
    if (!parse.model) return {};
    const EdidJsonImport back = edidFromJson(edidToJson(*parse.model));
    EXPECT_EQ(back.error, "");
    if (!back.model) return {};
    return serialiseEdid(*back.model).bytes;
}

// Images that keep odd things: wrong checksums, count 2, offset 0 and past the block, a block
// running past the offset, padding that is not zero, reserved bits in descriptors and blocks,
// an extension of another kind, and block 1 not announced.
std::vector<Bytes> oddImages() {
    std::vector<Bytes> images;
    // Wraps testdata::tableBytes so the images below start from a built-in table by its item
    // number.
    const auto table = [](int item) { return testdata::tableBytes(item); };
    // Rebuilds table 20's extension from its byte 4 (image byte 132) with `content`, sets the
    // detailed timings' offset at extension byte 2 (image byte 130), then corrects both checksums.
    const auto withContent = [&](const Bytes &content, int offset) {
        Bytes b = table(20);
        // Clears the old data blocks and timings first, so any bytes after `content` are zero
        // padding.
        std::fill(b.begin() + 132, b.end(), 0);
        std::copy(content.begin(), content.end(), b.begin() + 132);
        b[130] = static_cast<std::uint8_t>(offset);
        testdata::fixChecksums(b);
        return b;
    };
    // Wrong checksums and an extension count of 2 share one image; no fixChecksums call follows,
    // so the flipped checksum bytes 127 and 255 stay wrong.
    Bytes b = table(2);
    b[127] ^= 0x5A;
    b[255] ^= 0xA5;
    b[126] = 2;
    images.push_back(b);
    images.push_back(withContent({0x43, 0x90, 0x04, 0x03}, 0));
    // Offset 200 lies past the 128-byte block; the extra 0x5F stays as a byte after the video
    // block.
    images.push_back(withContent({0x43, 0x90, 0x04, 0x03, 0x5F}, 200));
    // The block header 0x23 at byte 8 asks for 3 more bytes, but offset 10 leaves only 2 before
    // the timings.
    images.push_back(withContent({0x43, 0x90, 0x04, 0x03, 0x23, 0x09, 0x07, 0x07}, 10));
    // The offset of 8 ends the data blocks after the video block, so 00 11 00 22 is padding that
    // is not zero.
    images.push_back(withContent({0x43, 0x90, 0x04, 0x03, 0x00, 0x11, 0x00, 0x22}, 8));
    // This image is index 5, which the next test reads back.
    b = table(2);
    b[108 + 2] = 0x07;   // reserved byte of the name descriptor
    b[90 + 2] = 0x01;    // and of the range limits
    b[188] |= 0x06;      // reserved bits of the HDMI VSDB's flags
    b[204] |= 0x30;      // reserved EOTF bits
    b[156 + 1] |= 0x80;  // reserved bit of the first audio descriptor
    b[181] |= 0xF0;      // speakers without a name
    b[200] = 0xFF;       // every colorimetry bit
    testdata::fixChecksums(b);
    images.push_back(b);
    b = table(2);
    b[128] = 0x70;  // DisplayID
    testdata::fixChecksums(b);
    images.push_back(b);
    b = table(2);
    b[126] = 0;
    testdata::fixChecksums(b);
    images.push_back(b);
    // Cutting to 128 bytes keeps the base block and its checksum unchanged, but byte 126 still
    // announces one extension.
    b = table(20);
    b.resize(128);
    images.push_back(b);  // 128 bytes announcing an extension
    return images;
}

TEST(EdidJson, ImportOfAnExportGivesTheSameBytes) {
    for (int item = kFirstBuiltinEdidItem; item <= kLastBuiltinEdidItem; ++item) {
        EXPECT_EQ(throughJson(testdata::tableBytes(item)), testdata::tableBytes(item)) << item;
    }
    for (const std::string &file : testdata::kTestEdids) {
        EXPECT_EQ(throughJson(testdata::testEdid(file)), testdata::testEdid(file)) << file;
    }
    // Counts the images in oddImages' order, so a failure names the index of the image that
    // differs.
    int n = 0;
    for (const Bytes &odd : oddImages()) {
        EXPECT_EQ(throughJson(odd), odd) << "odd image " << n++;
    }
}

TEST(EdidJson, PartsTheTypedFormCannotCarryGoAsBytes) {
    const Bytes odd = oddImages()[5];  // reserved bits
    // value() makes the test fail at once if the reserved-bits image no longer parses.
    const Json j = Json::parse(edidToJson(parseEdid(odd).model.value()));
    const Json &d = j["base"]["descriptors"];
    // The range limits descriptor at bytes 90 to 107 carries the 0x01 set in its reserved byte 2,
    // so it is exported as its 18 raw bytes.
    EXPECT_EQ(d[2], (Json{{"type", "descriptor"},
                          {"bytes", "00 00 01 FD 00 0F 90 1E 55 1E 00 0A 20 20 20 20 20 20"}}));
    // The name descriptor, with 0x07 in its reserved byte, also falls back to the untyped form.
    EXPECT_EQ(d[3]["type"], "descriptor");
    const Json &blocks = j["cta"]["data_blocks"];
    // Setting bit 7 of the first audio descriptor's second byte gives 8F, which has no typed
    // field, so only its bytes remain.
    EXPECT_EQ(blocks[1]["descriptors"][0], (Json{{"bytes", "8F 7F 07"}}));
    EXPECT_EQ(blocks[1]["descriptors"][1]["format"], "AC-3");  // the others stay typed
    // Setting 0xF0 on the speaker byte sets bits that name no speaker, so the whole block stays
    // raw.
    EXPECT_EQ(blocks[2], (Json{{"type", "raw"}, {"bytes", "83 5F 00 F0"}}));
    EXPECT_EQ(blocks[3], (Json{{"type", "raw"}, {"bytes", "67 03 0C 00 10 00 BE 3C"}}));
    // Byte 200 set to 0xFF turns on all 8 bits of the colorimetry block's first byte, and each
    // gets a name.
    EXPECT_EQ(blocks[5]["colorimetry"].size(), 8u);  // all of the first byte's names
    // 0x30 ORed onto the EOTF byte gives 0x3F; the reserved bits keep the HDR static block raw.
    EXPECT_EQ(blocks[6], (Json{{"type", "raw"}, {"bytes", "E3 06 3F 01"}}));
    // A block cut short by the offset: its bytes up to the offset as they are; the bytes at
    // the offset read as a timing (07 07: 179.90 MHz), where the offset says timings start.
    const Json cut = Json::parse(edidToJson(parseEdid(oddImages()[3]).model.value()));
    // This is image index 3: of the block header 23 at byte 8, only 23 09 sit before offset 10.
    EXPECT_EQ(cut["cta"]["data_blocks"][1], (Json{{"type", "raw"}, {"bytes", "23 09"}}));
    // The offset is written only when it cannot be computed; here it equals the end of the kept
    // blocks.
    EXPECT_FALSE(cut["cta"].contains("dtd_offset"));  // 10 is where the blocks end
    EXPECT_EQ(cut["cta"]["dtds"][0]["pixel_clock_khz"], 17990);
}

std::string goldenPath() {
    // BRIMEL_SOURCE_DIR has to be defined at compile time; the golden file is read from the source
    // tree, not from the build directory.
    return std::string(BRIMEL_SOURCE_DIR) + "/tests/data/edid/tv-4k-hdr.json";
}

TEST(EdidJson, TheFourKTvAsItsGoldenFile) {
    const EdidModel model = parseEdid(testdata::testEdid("tv-4k-hdr.hex")).model.value();
    // The appended newline is part of the golden file's text, so the comparison needs it too.
    const std::string text = edidToJson(model) + "\n";
    // With the variable set, the golden file is rewritten before it is read back, so this run's
    // comparison passes.
    if (std::getenv("BRIMEL_UPDATE_GOLDEN")) {
        std::ofstream(goldenPath()) << text;
    }
    // A missing golden file reads as empty text, and the comparison then fails with the rewrite
    // hint.
    std::ifstream in(goldenPath());
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(text, golden.str()) << "rewrite with BRIMEL_UPDATE_GOLDEN=1 after a change";
    // The golden file itself imports to the test EDID.
    const EdidJsonImport back = edidFromJson(golden.str());
    ASSERT_TRUE(back.model) << back.error;
    EXPECT_EQ(serialiseEdid(*back.model).bytes, testdata::testEdid("tv-4k-hdr.hex"));
}

TEST(EdidJson, AnEditedDocumentImportsWithItsLayoutComputed) {
    Json j = Json::parse(edidToJson(parseEdid(testdata::tableBytes(20)).model.value()));
    // Descriptor 3 is the monitor name; its text begins at byte 113 (108 + 5).
    j["base"]["descriptors"][3]["text"] = "LIVINGROOM";
    // Adding a ninth VIC makes the video block one byte longer, so every later block and the
    // timing offset move by one.
    j["cta"]["data_blocks"][0]["vics"].push_back(97);
    const EdidJsonImport back = edidFromJson(j.dump());
    ASSERT_TRUE(back.model) << back.error;
    const Bytes bytes = serialiseEdid(*back.model).bytes;
    ASSERT_EQ(bytes.size(), 256u);
    // Ten characters fill bytes 113 to 122 and byte 123 holds the newline that ends a name shorter
    // than 13.
    EXPECT_EQ(std::string(bytes.begin() + 113, bytes.begin() + 124), "LIVINGROOM\n");
    EXPECT_EQ(bytes[130], 0x34);  // one more byte of data blocks
    // 0x49 is tag 2 (video) in the top three bits and a length of 9 in the low five.
    EXPECT_EQ(bytes[132], 0x49);
    // The VICs follow the header at 132 and take bytes 133 to 141, so the added 97 is last.
    EXPECT_EQ(bytes[141], 97);
    // Copies the bytes into an EdidImage because edidChecksumsOk takes that type.
    EdidImage image{};
    std::copy(bytes.begin(), bytes.end(), image.begin());
    EXPECT_TRUE(edidChecksumsOk(image));
}

TEST(EdidJson, ImportIsStrictAndSaysWhere) {
    const Json table2 = Json::parse(edidToJson(parseEdid(testdata::tableBytes(2)).model.value()));
    struct Case {
        std::string what;
        std::function<void(Json &)> change;
        std::string error;
    };
    // Each case changes one thing in the table 2 document and gives the exact error text, whose
    // path names the faulty key, with array indexes counted from 0.
    const std::vector<Case> cases = {
        {"a VIC out of range", [](Json &j) { j["cta"]["data_blocks"][0]["vics"][2] = 300; },
         "cta.data_blocks[0].vics[2]: 300 is not a VIC"},
        {"a native VIC above 64",
         [](Json &j) {
             // The native flag of a short video descriptor sits in bit 7, which CTA-861 lets only
             // VICs 1 to 64 use.
             j["cta"]["data_blocks"][0]["vics"][0] = Json{{"vic", 97}, {"native", true}};
         },
         "cta.data_blocks[0].vics[0].vic: 97 is not a whole number from 1 to 64"},
        {"an unknown key", [](Json &j) { j["base"]["colour"] = 1; },
         "base: unknown key \"colour\""},
        {"a number out of range", [](Json &j) { j["base"]["product_code"] = 70000; },
         "base.product_code: 70000 is not a whole number from 0 to 65535"},
        {"a negative number", [](Json &j) { j["base"]["week"] = -1; },
         "base.week: -1 is not a whole number from 0 to 255"},
        {"a string for a number", [](Json &j) { j["base"]["product_code"] = "1"; },
         "base.product_code: expected a whole number from 0 to 65535"},
        {"a fraction for a number", [](Json &j) { j["base"]["gamma"] = 2.2; },
         "base.gamma: expected a whole number from 0 to 255"},
        {"another format", [](Json &j) { j["format"] = "edid"; },
         "format: \"edid\" is not \"brimel-edid\""},
        {"another version", [](Json &j) { j["version"] = 2; },
         "version: version 2 is not known (this program reads version 1)"},
        {"no base", [](Json &j) { j.erase("base"); }, "document: \"base\" is missing"},
        {"three descriptors", [](Json &j) { j["base"]["descriptors"].erase(3); },
         "base.descriptors: expected 4 descriptors"},
        {"a name too long", [](Json &j) { j["base"]["descriptors"][3]["text"] = "ABCDEFGHIJKLMN"; },
         "base.descriptors[3].text: \"ABCDEFGHIJKLMN\" is not 1 to 13 printable ASCII characters"},
        {"a timing without a clock",
         [](Json &j) { j["base"]["descriptors"][0]["pixel_clock_khz"] = 0; },
         "base.descriptors[0].pixel_clock_khz: 0 is not a whole number from 10 to 655350"},
        {"a clock between steps",
         [](Json &j) { j["base"]["descriptors"][0]["pixel_clock_khz"] = 594005; },
         "base.descriptors[0].pixel_clock_khz: 594005 is not a multiple of 10"},
        {"bad hexadecimal", [](Json &j) { j["base"]["chromaticity"] = "ZZ"; },
         "base.chromaticity: \"ZZ\" is not hexadecimal bytes (pairs of 0-9, A-F)"},
        {"short hexadecimal", [](Json &j) { j["base"]["chromaticity"] = "01 02"; },
         "base.chromaticity: 2 bytes given, 10 expected"},
        {"an unknown block type", [](Json &j) { j["cta"]["data_blocks"][1]["type"] = "sound"; },
         "cta.data_blocks[1].type: \"sound\" is not one of video, y420_video, y420_map, audio, "
         "speakers, hdmi, hdmi_forum, colorimetry, hdr_static, video_capability, vendor, "
         "vendor_video, other, raw"},
        {"a rate that is not one",
         [](Json &j) { j["cta"]["data_blocks"][1]["descriptors"][0]["rates_khz"][0] = 50; },
         "cta.data_blocks[1].descriptors[0].rates_khz[0]: 50 is not one of 32, 44.1, 48, 88.2, "
         "96, 176.4, 192"},
        {"a bit rate for LPCM",
         [](Json &j) { j["cta"]["data_blocks"][1]["descriptors"][0]["max_kbps"] = 640; },
         "cta.data_blocks[1].descriptors[0]: \"max_kbps\" is for AC-3 to ATRAC only, and they "
         "need it"},
        {"an unknown flag", [](Json &j) { j["cta"]["data_blocks"][3]["flags"][0] = "DC_64bit"; },
         "cta.data_blocks[3].flags[0]: \"DC_64bit\" is not one of DVI_Dual, DC_Y444, DC_30bit, "
         "DC_36bit, DC_48bit, Supports_AI"},
        {"a flag twice", [](Json &j) { j["cta"]["data_blocks"][3]["flags"][0] = "DC_36bit"; },
         "cta.data_blocks[3].flags[1]: \"DC_36bit\" is listed twice"},
        {"a later byte without an earlier one",
         [](Json &j) {
             // "extra" holds bytes that come after max_tmds_mhz in the block, so it cannot be
             // given without that field.
             j["cta"]["data_blocks"][3].erase("max_tmds_mhz");
             j["cta"]["data_blocks"][3]["extra"] = "00";
         },
         "cta.data_blocks[3]: \"extra\" needs \"max_tmds_mhz\" too"},
        {"a clock between steps", [](Json &j) { j["cta"]["data_blocks"][3]["max_tmds_mhz"] = 302; },
         "cta.data_blocks[3].max_tmds_mhz: 302 is not a multiple of 5"},
        {"a block over 31 bytes",
         [](Json &j) {
             // Nine more VICs bring the block to 32 bytes with its header; the message counts data
             // blocks from 1, not from 0.
             for (int i = 0; i < 9; ++i) j["cta"]["data_blocks"][0]["vics"].push_back(1);
         },
         "cta: data block 1 would hold 32 bytes, a data block holds at most 31"},
        {"more than the extension holds (10 bytes are left)",
         [](Json &j) {
             // A tag 6 block takes a 1-byte header plus 10 payload bytes, 11 bytes, where 10 are
             // left, so 1 byte is missing.
             j["cta"]["data_blocks"].push_back(
                 Json{{"type", "other"}, {"tag", 6}, {"payload", "00 01 02 03 04 05 06 07 08 09"}});
         },
         "cta: the extension block is full: 1 byte missing"},
        {"two extensions", [](Json &j) { j["unannounced_block"] = std::string(128 * 2, '0'); },
         "document: give at most one of \"cta\", \"extension\", \"unannounced_block\""},
    };
    for (const Case &c : cases) {
        // Each case starts from a fresh copy, so one case's change cannot reach the next.
        Json j = table2;
        c.change(j);
        const EdidJsonImport back = edidFromJson(j.dump());
        EXPECT_FALSE(back.model) << c.what;
        EXPECT_EQ(back.error, c.error) << c.what;
    }
    // Cut-off JSON fails before any field is checked; only the prefix of the message is compared.
    EXPECT_EQ(edidFromJson("{\"format\": ").error.substr(0, 9), "not JSON:");
}

}  // namespace
}  // namespace brimel
