// The EDID edits: every operation with the exact bytes it changes and no new edid-decode
// failure; refusals, bad arguments and the meaning diff.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "edid/EdidDecode.h"
#include "edid/EdidModel.h"
#include "edid/EdidOperations.h"
#include "edid/EdidWords.h"
#include "tests/unit/EdidTestData.h"

namespace brimel {
namespace {

using testdata::Bytes;

// "table:N" (a built-in table) or a test EDID's file name.
Bytes sourceBytes(const std::string &source) {
    if (source.rfind("table:", 0) == 0) return testdata::tableBytes(std::stoi(source.substr(6)));
    return testdata::testEdid(source);
}

EdidModel modelOf(const std::string &source) {
    const EdidParse parse = parseEdid(sourceBytes(source));
    return parse.model.value_or(EdidModel{});
}

// Bytes `old` at `at` (an offset into the image before the edit) become `replacement`; the two
// may differ in length within the extension, whose padding then shrinks or grows.
struct Splice {
    std::size_t at;
    Bytes old;
    Bytes replacement;
};

// The image an edit should give: the splices applied, the extension kept at 128 bytes (the
// bytes it gains come off the zero padding before the checksum, the bytes it loses are added
// there as zeros), both checksums recomputed.
Bytes expectedImage(const Bytes &before, std::vector<Splice> splices) {
    std::sort(splices.begin(), splices.end(),
              [](const Splice &a, const Splice &b) { return a.at > b.at; });
    Bytes out = before;
    for (const Splice &s : splices) {
        const Bytes found(out.begin() + static_cast<long>(s.at),
                          out.begin() + static_cast<long>(s.at + s.old.size()));
        EXPECT_EQ(found, s.old) << "the expectation's old bytes at " << s.at;
        out.erase(out.begin() + static_cast<long>(s.at),
                  out.begin() + static_cast<long>(s.at + s.old.size()));
        out.insert(out.begin() + static_cast<long>(s.at), s.replacement.begin(),
                   s.replacement.end());
    }
    while (out.size() > before.size()) {
        EXPECT_EQ(out[out.size() - 2], 0) << "padding taken by the edit";
        out.erase(out.end() - 2);
    }
    while (out.size() < before.size()) out.insert(out.end() - 1, 0);
    testdata::fixChecksums(out);
    return out;
}

std::string hexBytes(const Bytes &b) {
    std::string out;
    char buffer[4];
    for (std::uint8_t x : b) {
        std::snprintf(buffer, sizeof buffer, "%02X ", x);
        out += buffer;
    }
    return out;
}

struct Row {
    std::string source;
    std::string operation;
    std::vector<Splice> splices;
    std::string message;
};

const Bytes kNameBrimel = {0x42, 0x52, 0x49, 0x4D, 0x45, 0x4C, 0x0A,
                           0x20, 0x20, 0x20, 0x20, 0x20, 0x20};
const Bytes kDtd1080p60 = {0x02, 0x3A, 0x80, 0x18, 0x71, 0x38, 0x2D, 0x40, 0x58,
                           0x2C, 0x45, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1E};
const Bytes kDtd2160p60 = {0x08, 0xE8, 0x00, 0x30, 0xF2, 0x70, 0x5A, 0x80, 0xB0,
                           0x58, 0x8A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1E};
const Bytes kAvrAudio = {0x35, 0x0F, 0x7F, 0x07, 0x15, 0x07, 0x50, 0x3D, 0x06, 0xC0, 0x57,
                         0x07, 0x01, 0x5F, 0x7E, 0x03, 0x67, 0x54, 0x01, 0x4D, 0x02, 0x00};

// Layouts used below (offsets in the image):
//  table 2:  descriptors at 54 (3840x2160p60), 72, 90 (range limits), 108 (name); extension
//            offset byte 130 = 0x51; video 132-155, audio 156, speakers 178, HDMI 182 (caps 188,
//            clock 189), HDMI Forum 190 (rate 195, byte 7 at 197), colorimetry 198, HDR 202,
//            4:2:0 map 206 (bits at 208).
//  table 3:  as table 2 with LPCM 2.0 audio at 156 and speakers at 160 (offset 0x3F).
//  table 16: video 132, audio 152, speakers 174, HDMI 178, video capability 186 (offset 0x3D).
//  table 20: descriptor 54 (1920x1080p60); offset 0x33; video 132-140, audio 141, speakers
//            163, HDMI 167, colorimetry 175-178.
//  tv-4k-hdr: descriptors 54 (3840x2160p60, image 1210x680 mm), 72, 90 (range limits, clock
//            at 99), 108; offset 0x4B; video 132-149, audio 150, speakers 160, HDMI 164
//            (clock 171), HDMI Forum 177 (rate 182), colorimetry 185, HDR 189, video
//            capability 196, 4:2:0 map 199 (bits at 201-202).
//  tv-1080p-hdmi: offset 0x23; video 132 (VIC 16 native at 133), HDMI 152 (clock 159).
//  avr-audio: offset 0x38; audio 147-168 (MAT at 163), speakers 169.
//  vendor-blocks: offset 0x42; Dolby Vision 154-165, HDR10+ 166-171.
const std::vector<Row> kRows = {
    {"table:2",
     "name=LIVINGROOM",
     {{113,
       kNameBrimel,
       {0x4C, 0x49, 0x56, 0x49, 0x4E, 0x47, 0x52, 0x4F, 0x4F, 0x4D, 0x0A, 0x20, 0x20}}},
     "display name \"BRIMEL\" \u2192 \"LIVINGROOM\""},
    {"monitor-dvi-128.hex",
     "serial=SN-0042",
     {{113,
       {0x41, 0x31, 0x42, 0x32, 0x43, 0x33, 0x0A, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},
       {0x53, 0x4E, 0x2D, 0x30, 0x30, 0x34, 0x32, 0x0A, 0x20, 0x20, 0x20, 0x20, 0x20}}},
     "serial string \"A1B2C3\" \u2192 \"SN-0042\""},
    {"table:2",
     "product=0x1234",
     {{10, {0x01, 0x00}, {0x34, 0x12}}},
     "product code 0x0001 \u2192 0x1234"},
    {"table:2",
     "serial-number=305419896",
     {{12, {0x00, 0x00, 0x00, 0x00}, {0x78, 0x56, 0x34, 0x12}}},
     "serial number 305419896 added"},
    {"table:2",
     "preferred=16",
     {{54, kDtd2160p60, kDtd1080p60}},
     "preferred timing 3840x2160 60.00 Hz, 594.00 MHz \u2192 1920x1080 60.00 Hz, 148.50 MHz"},
    // DMT 1920x1080@60 on the monitor: the timing changes, the image size (474 x 296 mm) stays.
    {"monitor-dvi-128.hex",
     "preferred=1920x1080@60",
     {{54,
       {0x21, 0x39, 0x90, 0x30, 0x62, 0x1A, 0x27, 0x40, 0x68, 0xB0, 0x36, 0x00, 0xDA, 0x28, 0x11,
        0x00, 0x00, 0x1C},
       {0x02, 0x3A, 0x80, 0x18, 0x71, 0x38, 0x2D, 0x40, 0x58, 0x2C, 0x45, 0x00, 0xDA, 0x28, 0x11,
        0x00, 0x00, 0x1E}}},
     "preferred timing 1680x1050 59.95 Hz, 146.25 MHz \u2192 1920x1080 60.00 Hz, 148.50 MHz"},
    // Explicit values: 1920x1200 reduced blanking, +h -v.
    {"table:2",
     "preferred=154000,1920,48,32,80,1200,3,6,26,+h-v",
     {{54,
       kDtd2160p60,
       {0x28, 0x3C, 0x80, 0xA0, 0x70, 0xB0, 0x23, 0x40, 0x30, 0x20, 0x36, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x1A}}},
     "preferred timing 3840x2160 60.00 Hz, 594.00 MHz \u2192 1920x1200 59.95 Hz, 154.00 MHz"},
    {"table:20",
     "add-vic=3840x2160p60",
     {{130, {0x33}, {0x34}}, {132, {0x48}, {0x49}}, {141, {}, {0x61}}},
     "VIC 97 3840x2160p60 added"},
    {"table:20",
     "remove-vic=5",
     {{130, {0x33}, {0x32}}, {132, {0x48}, {0x47}}, {136, {0x05}, {}}},
     "VIC 5 1920x1080i60 removed"},
    // VIC 96 is the fourth format and the map's bit 3: the map keeps only bit 0 (VIC 97).
    {"table:2",
     "remove-vic=96",
     {{130, {0x51}, {0x50}}, {132, {0x57}, {0x56}}, {136, {0x60}, {}}, {208, {0x09}, {0x01}}},
     "VIC 96 3840x2160p50 removed; 4:2:0 also: VIC 96 3840x2160p50 removed"},
    {"tv-1080p-hdmi.hex",
     "native-vic=31",
     {{133, {0x90, 0x1F}, {0x10, 0x9F}}},
     "native: VIC 16 1920x1080p60 removed; native: VIC 31 1920x1080p50 added"},
    {"table:2", "y420=16:also", {{208, {0x09}, {0x0B}}}, "4:2:0 also: VIC 16 1920x1080p60 added"},
    // VIC 97 leaves the video data block (the map's bit for VIC 96 moves from 3 to 2) for a new
    // 4:2:0 video data block right after it.
    {"table:2",
     "y420=97:only",
     {{130, {0x51}, {0x53}},
      {132, {0x57, 0x61}, {0x56}},
      {156, {}, {0xE2, 0x0E, 0x61}},
      {208, {0x09}, {0x04}}},
     "4:2:0 only: VIC 97 3840x2160p60 added; 4:2:0 also: VIC 97 3840x2160p60 removed"},
    {"tv-4k-hdr.hex",
     "y420=102:off",
     {{202, {0x30}, {0x20}}},
     "4:2:0 also: VIC 102 4096x2160p60 removed"},
    {"tv-1080p-hdmi.hex",
     "max-tmds=300",
     {{159, {0x21}, {0x3C}}},
     "max TMDS rate 165 \u2192 300 MHz"},
    // Above 340 MHz: the HDMI VSDB says 340, a new HDMI Forum block follows it with 600 and SCDC.
    {"tv-1080p-hdmi.hex",
     "max-tmds=600",
     {{130, {0x23}, {0x2B}},
      {159, {0x21}, {0x44}},
      {160, {}, {0x67, 0xD8, 0x5D, 0xC4, 0x01, 0x78, 0x80, 0x00}}},
     "max TMDS rate 165 \u2192 600 MHz; HDMI Forum: SCDC added"},
    // Capping the 4K TV at 300 MHz: VICs 97, 96, 102 and 101 (594 MHz, marked 4:2:0 by the
    // map) become 4:2:0-only (297 MHz); the map is left without a bit and goes; the preferred
    // timing becomes 3840x2160p30 (VIC 95) with its image size; the range limits' clock and
    // the HDMI Forum rate follow.
    {"tv-4k-hdr.hex",
     "max-tmds=300",
     {{54, {0x08, 0xE8}, {0x04, 0x74}},
      {99, {0x3C}, {0x1E}},
      {130, {0x4B}, {0x49}},
      {132, {0x51, 0x61, 0x60}, {0x4D}},
      {145, {0x66, 0x65}, {}},
      {150, {}, {0xE5, 0x0E, 0x61, 0x60, 0x66, 0x65}},
      {171, {0x44}, {0x3C}},
      {182, {0x78}, {0x00}},
      {199, {0xE3, 0x0F, 0x03, 0x30}, {}}},
     "preferred timing 3840x2160 60.00 Hz, 594.00 MHz \u2192 3840x2160 30.00 Hz, 297.00 MHz; "
     "4:2:0 only: VIC 97 3840x2160p60 added; 4:2:0 only: VIC 96 3840x2160p50 added; "
     "4:2:0 only: VIC 102 4096x2160p60 added; 4:2:0 only: VIC 101 4096x2160p50 added; "
     "4:2:0 also: VIC 97 3840x2160p60 removed; 4:2:0 also: VIC 96 3840x2160p50 removed; "
     "4:2:0 also: VIC 102 4096x2160p60 removed; 4:2:0 also: VIC 101 4096x2160p50 removed; "
     "max TMDS rate 600 \u2192 300 MHz"},
    {"table:2", "deep-color=30,36,48,y444", {{188, {0xB8}, {0xF8}}}, "deep colour: 48-bit added"},
    {"table:2",
     "deep-color-420=none",
     {{197, {0x03}, {0x00}}},
     "deep colour: 4:2:0 30-bit removed; deep colour: 4:2:0 36-bit removed"},
    {"table:2",
     "hdr=-hlg,-hdr-gamma",
     {{204, {0x0F}, {0x05}}},
     "HDR: HDR gamma removed; HDR: HLG removed"},
    {"table:2",
     "hdr=none",
     {{130, {0x51}, {0x4D}}, {202, {0xE3, 0x06, 0x0F, 0x01}, {}}},
     "HDR: SDR removed; HDR: HDR gamma removed; HDR: PQ removed; HDR: HLG removed"},
    {"table:16",
     "hdr=sdr,pq",
     {{130, {0x3D}, {0x41}}, {189, {}, {0xE3, 0x06, 0x05, 0x01}}},
     "HDR: SDR added; HDR: PQ added"},
    // 1000 cd/m² is code 138 (993.5), 400 is code 96, 0.05 (of 993.5) is code 18.
    {"table:2",
     "hdr-luminance=1000,400,0.05",
     {{130, {0x51}, {0x54}}, {202, {0xE3}, {0xE6}}, {206, {}, {0x8A, 0x60, 0x12}}},
     "HDR desired max luminance 993.5 cd/m\u00B2 added; HDR desired frame-average luminance "
     "400.0 cd/m\u00B2 added; HDR desired min luminance 0.0495 cd/m\u00B2 added"},
    {"table:2",
     "colorimetry=+dci-p3,-xvycc601",
     {{200, {0xE3, 0x00}, {0xE2, 0x80}}},
     "colorimetry: xvYCC601 removed; colorimetry: DCI-P3 added"},
    // A new video capability block: QY, QS, and IT and CE formats over- and underscanned.
    {"table:20",
     "quantization=selectable",
     {{130, {0x33}, {0x36}}, {179, {}, {0xE2, 0x00, 0xCF}}},
     "quantization: RGB range selectable added; quantization: YCbCr range selectable added"},
    {"avr-audio.hex",
     "audio=lpcm-2.0",
     {{130, {0x38}, {0x26}}, {147, kAvrAudio, {0x23, 0x09, 0x7F, 0x07}}, {170, {0x4F}, {0x01}}},
     "audio: LPCM 8 ch 32\u2013192 kHz 16/20/24-bit removed; audio: AC-3 6 ch removed; "
     "audio: DTS 6 ch removed; audio: E-AC-3 8 ch removed; audio: DTS-HD 8 ch removed; "
     "audio: MAT 8 ch removed; audio: DSD 6 ch removed; audio: LPCM 2 ch 32\u2013192 kHz "
     "16/20/24-bit added; speakers: LFE1 removed; speakers: FC removed; speakers: BL/BR "
     "removed; speakers: RLC/RRC removed"},
    // DTS-HD 7.1 on the stereo table: the speakers follow to the 7.1 layout.
    {"table:3",
     "add-audio=dts-hd",
     {{130, {0x3F}, {0x42}},
      {156, {0x23}, {0x26}},
      {160, {}, {0x5F, 0x7E, 0x00}},
      {161, {0x01}, {0x4F}}},
     "audio: DTS-HD 8 ch added; speakers: LFE1 added; speakers: FC added; speakers: BL/BR "
     "added; speakers: RLC/RRC added"},
    {"avr-audio.hex",
     "remove-audio=mat",
     {{130, {0x38}, {0x35}}, {147, {0x35}, {0x32}}, {163, {0x67, 0x54, 0x01}, {}}},
     "audio: MAT 8 ch removed"},
    {"vendor-blocks.hex",
     "remove-block=dolby-vision",
     {{130, {0x42}, {0x36}},
      {154, {0xEB, 0x01, 0x46, 0xD0, 0x00, 0x44, 0x4F, 0x89, 0x56, 0xA2, 0x53, 0x74}, {}}},
     "block: Dolby Vision removed"},
    {"vendor-blocks.hex",
     "remove-block=hdr10plus",
     {{130, {0x42}, {0x3C}}, {166, {0xE5, 0x01, 0x8B, 0x84, 0x90, 0x01}, {}}},
     "block: HDR10+ removed"},
};

TEST(EdidEdits, EveryOperationChangesExactlyItsBytes) {
    for (const Row &row : kRows) {
        SCOPED_TRACE(row.source + " " + row.operation);
        const Bytes before = sourceBytes(row.source);
        ASSERT_FALSE(before.empty());
        EdidModel model = modelOf(row.source);
        const EdidModel source = model;
        const EdidEditParse parse = parseEdidEdit(row.operation);
        ASSERT_TRUE(parse.edit) << parse.error;
        const EditOutcome outcome = parse.edit->apply(model, EdidEditContext{&source});
        EXPECT_TRUE(outcome.done);
        EXPECT_EQ(outcome.message, row.message);
        const Bytes after = serialiseEdid(model).bytes;
        const Bytes expected = expectedImage(before, row.splices);
        EXPECT_EQ(after, expected)
            << "\n  got:      " << hexBytes(after) << "\n  expected: " << hexBytes(expected);
        // The edit parses back as the same model: nothing in it depends on kept values.
        const EdidParse again = parseEdid(after);
        ASSERT_TRUE(again.model);
        EXPECT_TRUE(again.findings.empty());
        EXPECT_EQ(serialiseEdid(*again.model).bytes, after);
    }
}

TEST(EdidEdits, TheTableUsesEveryOperation) {
    std::set<std::string> used;
    for (const Row &row : kRows) used.insert(row.operation.substr(0, row.operation.find('=')));
    for (const EdidOperation &op : edidOperations()) {
        EXPECT_TRUE(used.count(std::string(op.name))) << op.name << " has no row";
    }
}

// The failures edid-decode reports (block and finding, without the details that list values).
std::set<std::string> failures(const Bytes &bytes) {
    const EdidDecodeResult result = runEdidDecode(bytes);
    std::set<std::string> out;
    if (!result.conformity) return out;
    for (const EdidFinding &f : result.conformity->failures) out.insert(f.block + ": " + f.text);
    return out;
}

TEST(EdidEdits, NoOperationOfTheTableBringsANewEdidDecodeFailure) {
    if (runEdidDecode(testdata::tableBytes(2)).status == EdidDecodeStatus::NotInstalled) {
        GTEST_SKIP() << kEdidDecodeInstallHint;
    }
    std::map<std::string, std::set<std::string>> before;
    for (const Row &row : kRows) {
        SCOPED_TRACE(row.source + " " + row.operation);
        if (!before.count(row.source)) before[row.source] = failures(sourceBytes(row.source));
        EdidModel model = modelOf(row.source);
        const EdidModel source = model;
        ASSERT_TRUE(parseEdidEdit(row.operation).edit->apply(model, {&source}).done);
        for (const std::string &f : failures(serialiseEdid(model).bytes)) {
            EXPECT_TRUE(before[row.source].count(f)) << "new failure: " << f;
        }
    }
}

TEST(EdidEdits, RefusalsSayWhatIsWrongAndLeaveTheModelAlone) {
    struct Case {
        std::string source;
        std::string operation;
        std::string message;
    };
    const Case cases[] = {
        {"table:2", "serial=ABC123",
         "no descriptor is free for the serial string: the four descriptors of the base block "
         "are all in use"},
        {"table:2", "add-vic=16", "VIC 16 1920x1080p60 is listed already"},
        {"table:2", "add-vic=96", "VIC 96 3840x2160p50 is listed already"},
        {"monitor-dvi-128.hex", "add-vic=16", "the EDID has no CTA-861 extension"},
        {"table:2", "remove-vic=118", "VIC 118 is not listed"},
        {"table:2", "native-vic=63", "VIC 63 1920x1080p120 is not listed"},
        {"monitor-dvi-128.hex", "max-tmds=300", "the EDID has no CTA-861 extension"},
        {"table:2", "deep-color=y444",
         "y444 (deep colour in YCbCr 4:4:4) needs 30, 36 or 48 as well"},
        {"table:20", "deep-color-420=30",
         "the EDID has no HDMI Forum block (set a TMDS rate above 340 MHz first)"},
        {"table:16", "hdr=none", "the EDID has no HDR static metadata block"},
        {"table:16", "hdr-luminance=1000,400,0.05",
         "the EDID has no HDR static metadata block (set hdr= first)"},
        {"table:2", "add-audio=ac-3", "AC-3 is listed already (as AC-3 6 ch)"},
        {"table:2", "remove-audio=lpcm",
         "LPCM is the basic audio of every HDMI sink: use audio=none to remove all audio"},
        {"table:3", "remove-audio=dts", "DTS is not listed"},
        {"table:2", "remove-block=hdr10plus",
         "the EDID has no vendor-specific video data block of OUI 90-84-8B"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source + " " + c.operation);
        EdidModel model = modelOf(c.source);
        const EdidModel before = model;
        const EdidEditParse parse = parseEdidEdit(c.operation);
        ASSERT_TRUE(parse.edit) << parse.error;
        const EditOutcome outcome = parse.edit->apply(model, {});
        EXPECT_FALSE(outcome.done);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(model, before);
    }

    EdidModel model = modelOf("table:2");
    // A name that cannot fit is refused by the parser already, before any EDID is read.
    EXPECT_EQ(parseEdidEdit("name=ABCDEFGHIJKLMN").error,
              "name: display name \"ABCDEFGHIJKLMN\" has 14 characters; at most 13 fit");
    EXPECT_EQ(setDisplayName(model, "ABCDEFGHIJKLMN").message,
              "display name \"ABCDEFGHIJKLMN\" has 14 characters; at most 13 fit");
    EXPECT_EQ(setDisplayName(model, "AB\x07").message,
              "display name: character 3 (0x07) is not printable ASCII (0x20 to 0x7E)");
    EXPECT_EQ(setAudioPreset(model, AudioPreset::Source, {}).message,
              "there is no source EDID with a CTA-861 extension to take the audio from");
}

TEST(EdidEdits, AFullExtensionRefusesWhatDoesNotFitAndSaysHowMuchIsMissing) {
    EdidModel model = modelOf("table:2");
    ASSERT_EQ(extensionBytesLeft(model), 10);
    // Eight more VICs fill the video data block to 31 and leave 2 bytes.
    for (int vic : {60, 61, 62, 63, 64, 65, 66, 67}) ASSERT_TRUE(addVic(model, vic).done) << vic;
    EXPECT_EQ(extensionBytesLeft(model), 2);
    const EdidModel full = model;

    EditOutcome outcome = addVic(model, 68);
    EXPECT_FALSE(outcome.done);
    EXPECT_EQ(outcome.message, "the video data block holds 31 VICs already: no more fit");

    outcome = addAudioFormat(model, 13, 0);  // DST: 3 bytes
    EXPECT_FALSE(outcome.done);
    EXPECT_EQ(outcome.message, "the extension block is full: 1 byte missing");
    EXPECT_EQ(outcome.bytesMissing, 1);

    outcome = setHdrLuminance(model, HdrLuminance{138, 96, 18});  // 3 bytes
    EXPECT_EQ(outcome.message, "the extension block is full: 1 byte missing");

    outcome = setQuantizationSelectable(model, true);  // a new 3-byte block
    EXPECT_EQ(outcome.message, "the extension block is full: 1 byte missing");

    EXPECT_EQ(model, full);  // nothing refused changed anything

    // Moving VIC 16 to a new 4:2:0 video block: the video block gives a byte, the new block
    // takes three; moving VIC 31 then costs nothing; one more VIC does not fit.
    outcome = setY420(model, 16, Y420Support::Only);
    EXPECT_TRUE(outcome.done) << outcome.message;
    EXPECT_EQ(extensionBytesLeft(model), 0);
    EXPECT_TRUE(setY420(model, 31, Y420Support::Only).done);
    EXPECT_EQ(extensionBytesLeft(model), 0);
    outcome = addVic(model, 68);
    EXPECT_FALSE(outcome.done);
    EXPECT_EQ(outcome.message, "the extension block is full: 1 byte missing");
    // A change that keeps every length still fits.
    EXPECT_TRUE(setDeepColor420(model, kHfDc48_420).done);
}

TEST(EdidEdits, AudioBlockOver31BytesIsRefused) {
    EdidModel model = modelOf("table:2");            // seven descriptors: 21 bytes, 10 bytes left
    ASSERT_TRUE(addAudioFormat(model, 13, 0).done);  // DST
    ASSERT_TRUE(addAudioFormat(model, 14, 0).done);  // WMA Pro
    ASSERT_TRUE(addAudioFormat(model, 3, 0).done);   // MPEG-1: 30 bytes, 1 byte left
    const EditOutcome outcome = addAudioFormat(model, 4, 0);
    EXPECT_FALSE(outcome.done);
    EXPECT_EQ(outcome.message, "the audio data block holds 10 descriptors already: no more fit");
}

TEST(EdidEdits, AudioPresetsKeepTheSpeakersInStep) {
    struct Case {
        AudioPreset preset;
        Bytes audio;     // the audio block after the edit
        Bytes speakers;  // the speaker block after the edit; empty: none
        bool basicAudio;
    };
    const Case cases[] = {
        {AudioPreset::Lpcm20, {0x23, 0x09, 0x7F, 0x07}, {0x83, 0x01, 0x00, 0x00}, true},
        {AudioPreset::Lpcm51, {0x23, 0x0D, 0x7F, 0x07}, {0x83, 0x0F, 0x00, 0x00}, true},
        {AudioPreset::Lpcm71, {0x23, 0x0F, 0x7F, 0x07}, {0x83, 0x4F, 0x00, 0x00}, true},
        {AudioPreset::None, {}, {}, false},
    };
    for (const Case &c : cases) {
        EdidModel model = modelOf("avr-audio.hex");
        ASSERT_TRUE(setAudioPreset(model, c.preset, {}).done);
        Bytes audio, speakers;
        for (const DataBlock &b : model.cta->dataBlocks) {
            if (std::holds_alternative<AudioBlock>(b)) audio = dataBlockBytes(b);
            if (std::holds_alternative<SpeakerBlock>(b)) speakers = dataBlockBytes(b);
        }
        EXPECT_EQ(audio, c.audio);
        EXPECT_EQ(speakers, c.speakers);
        EXPECT_EQ(model.cta->basicAudio, c.basicAudio);
    }

    // "source" brings back the display's audio after a preset, byte for byte.
    const EdidModel display = modelOf("avr-audio.hex");
    EdidModel model = display;
    ASSERT_TRUE(setAudioPreset(model, AudioPreset::None, {}).done);
    const EditOutcome back = setAudioPreset(model, AudioPreset::Source, {&display});
    EXPECT_TRUE(back.done);
    EXPECT_EQ(serialiseEdid(model).bytes, testdata::testEdid("avr-audio.hex"));
}

TEST(EdidEdits, ParsersRefuseBadArgumentsSayingHowToWriteThem) {
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"name", "name: give it as name=TEXT"},
        {"add-vic=300",
         "add-vic: \"300\" is not a VIC: give a VIC (1 to 127, 193 to 219) or a name such as "
         "3840x2160p60 or 1920x1080i60"},
        {"remove-vic=3840x2160p59",
         "remove-vic: \"3840x2160p59\" is not a VIC: give a VIC (1 to 127, 193 to 219) or a "
         "name such as 3840x2160p60 or 1920x1080i60"},
        {"native-vic=97",
         "native-vic: \"97\" cannot be marked native: give a VIC from 1 to 64 (or its name), or "
         "none"},
        {"max-tmds=601", "max-tmds: \"601\" is not a TMDS rate: give 25 to 600 MHz in steps of 5"},
        {"max-tmds=302", "max-tmds: \"302\" is not a TMDS rate: give 25 to 600 MHz in steps of 5"},
        {"max-tmds=3e2", "max-tmds: \"3e2\" is not a TMDS rate: give 25 to 600 MHz in steps of 5"},
        {"product=65536",
         "product: \"65536\" is not a product code: give 0 to 65535 (0x0000 to 0xFFFF)"},
        {"product=-1", "product: \"-1\" is not a product code: give 0 to 65535 (0x0000 to 0xFFFF)"},
        {"serial-number=0x",
         "serial-number: \"0x\" is not a serial number: give 0 to 4294967295 (or 0x hex)"},
        {"hdr=pq,hdr10",
         "hdr: \"hdr10\" is not one of sdr, hdr-gamma, pq, hlg (or none, to remove the HDR "
         "block)"},
        {"hdr=pq,+hlg",
         "hdr: give either the whole list (sdr, hdr-gamma, pq, hlg) or changes each with + or -, "
         "not both (or none, to remove the HDR block)"},
        {"deep-color=30,40", "deep-color: \"40\" is not one of 30, 36, 48, y444"},
        {"colorimetry=bt2020",
         "colorimetry: \"bt2020\" is not one of xvycc601, xvycc709, sycc601, opycc601, oprgb, "
         "bt2020cycc, bt2020ycc, bt2020rgb, defaultrgb, srgb, ictcp, dci-p3"},
        {"y420=97", "y420: \"97\": give VIC:also, VIC:only or VIC:off (VIC a number or a name)"},
        {"y420=97:maybe",
         "y420: \"maybe\" is not also, only or off: give VIC:also, VIC:only or VIC:off (VIC a "
         "number or a name)"},
        {"audio=stereo",
         "audio: \"stereo\" is not a preset: give lpcm-2.0, lpcm-5.1, lpcm-7.1, source (the "
         "source EDID's audio) or none"},
        {"add-audio=lpcm",
         "add-audio: \"lpcm\" is not a codec to add: give ac-3, mpeg-1, mp3, mpeg-2, aac-lc, dts, "
         "atrac, dsd, e-ac-3, dts-hd, mat, dst, wma-pro, optionally with :CHANNELS (1 to 8)"},
        {"add-audio=dts-hd:9", "add-audio: \"9\" is not a channel count: give 1 to 8"},
        {"remove-block=hdr",
         "remove-block: \"hdr\" is not a block to remove: give dolby-vision or hdr10plus"},
        {"quantization=limited", "quantization: \"limited\": give selectable or fixed"},
        {"preferred=1,2,3",
         "preferred: a timing is CLOCK_KHZ,HACTIVE,HFRONT,HSYNC,HBACK,VACTIVE,VFRONT,VSYNC,VBACK,"
         "POLARITY[,i] with POLARITY one of +h+v, +h-v, -h+v, -h-v"},
        {"preferred=148500,1920,88,44,148,1080,4,5,36,+v+h",
         "preferred: \"+v+h\" is not a polarity: give +h+v, +h-v, -h+v or -h-v"},
        {"preferred=4096x2160p60",
         "preferred: \"4096x2160p60\" does not fit a detailed timing descriptor (pixel clock in "
         "10 kHz steps up to 655.35 MHz, porches and sizes within their fields)"},
        {"hdr-luminance=1000,400",
         "hdr-luminance: \"1000,400\": give MAX,AVERAGE,MIN in cd/m\u00B2 (MAX and AVERAGE 50 to "
         "12525, MIN at most MAX/100), or none"},
    };
    for (const Case &c : cases) {
        const EdidEditParse parse = parseEdidEdit(c.text);
        EXPECT_FALSE(parse.edit) << c.text;
        EXPECT_EQ(parse.error, c.error) << c.text;
    }
    const EdidEditParse unknown = parseEdidEdit("brightness=3");
    EXPECT_EQ(unknown.error.substr(0, 60),
              "\"brightness\" is not an operation: the operations are name, s");
}

TEST(EdidEdits, NothingToChangeIsDoneAndSaysSo) {
    // Table 2 says 600 MHz already (HDMI VSDB 300 MHz, HDMI Forum 600 MHz); table 20 says
    // 225 MHz and lists nothing above it.
    for (const auto &[source, operation] :
         {std::pair{"table:2", "max-tmds=600"}, std::pair{"table:20", "max-tmds=225"},
          std::pair{"table:2", "name=BRIMEL"}, std::pair{"table:2", "hdr=+pq"}}) {
        EdidModel model = modelOf(source);
        const Bytes before = serialiseEdid(model).bytes;
        const EditOutcome outcome = parseEdidEdit(operation).edit->apply(model, {});
        EXPECT_TRUE(outcome.done) << operation;
        EXPECT_EQ(outcome.message, "no change") << operation;
        EXPECT_EQ(serialiseEdid(model).bytes, before) << operation;
    }
    // Above 340 MHz with a rate there already, only the HDMI Forum rate moves (595 MHz still
    // carries the 594 MHz formats).
    EdidModel model = modelOf("table:2");
    EXPECT_EQ(setMaxTmdsRate(model, 595).message, "max TMDS rate 600 \u2192 595 MHz");
    const Bytes after = serialiseEdid(model).bytes;
    EXPECT_EQ(after[189], 0x3C);  // HDMI VSDB: 300 MHz, as it was
    EXPECT_EQ(after[195], 119);   // HDMI Forum: 595 MHz
}

TEST(EdidEdits, AnEditRecomputesWhatWasKeptAsRead) {
    Bytes bytes = testdata::tableBytes(2);
    bytes[127] ^= 0xFF;  // a wrong checksum kept on the way in...
    EdidModel model = parseEdid(bytes).model.value();
    EXPECT_EQ(serialiseEdid(model).bytes, bytes);
    ASSERT_TRUE(setProductCode(model, 2).done);  // ...and made right by an edit
    const Bytes after = serialiseEdid(model).bytes;
    EdidImage image{};
    std::copy(after.begin(), after.end(), image.begin());
    EXPECT_TRUE(edidChecksumsOk(image));
    EXPECT_EQ(after[10], 2);
}

TEST(EdidMeaningDiff, BetweenTablesAndAfterEdits) {
    EXPECT_TRUE(edidMeaningDiff(modelOf("table:2"), modelOf("table:2")).empty());
    // Table 4 is table 2 without HDR and with the xvYCC colorimetry only.
    EXPECT_EQ(edidMeaningDiff(modelOf("table:2"), modelOf("table:4")),
              (std::vector<std::string>{
                  "HDR: SDR removed", "HDR: HDR gamma removed", "HDR: PQ removed",
                  "HDR: HLG removed", "colorimetry: BT2020cYCC removed",
                  "colorimetry: BT2020YCC removed", "colorimetry: BT2020RGB removed"}));
    // Table 12 against table 8: another second timing in the extension, no HDMI Forum block,
    // 300 MHz, no HDR and less colorimetry.
    EXPECT_EQ(edidMeaningDiff(modelOf("table:8"), modelOf("table:12")),
              (std::vector<std::string>{
                  "detailed timing: 1366x768 59.79 Hz, 85.50 MHz removed",
                  "detailed timing: 1280x720 60.00 Hz, 74.25 MHz added",
                  "max TMDS rate 600 \u2192 300 MHz", "deep colour: 4:2:0 30-bit removed",
                  "deep colour: 4:2:0 36-bit removed", "HDMI Forum: SCDC removed",
                  "HDR: SDR removed", "HDR: HDR gamma removed", "HDR: PQ removed",
                  "HDR: HLG removed", "colorimetry: BT2020cYCC removed",
                  "colorimetry: BT2020YCC removed", "colorimetry: BT2020RGB removed"}));

    // A sequence of edits, and the difference from the start.
    const EdidModel start = modelOf("tv-4k-hdr.hex");
    EdidModel model = start;
    ASSERT_TRUE(setDisplayName(model, "LIVINGROOM").done);
    ASSERT_TRUE(setHdrEotfs(model, kEotfSdr | kEotfHlg).done);
    ASSERT_TRUE(removeAudioFormat(model, 10).done);
    EXPECT_EQ(edidMeaningDiff(start, model),
              (std::vector<std::string>{"display name \"TEST 4K TV\" \u2192 \"LIVINGROOM\"",
                                        "HDR: PQ removed", "audio: E-AC-3 6 ch removed"}));
}

}  // namespace
}  // namespace brimel
