// brimelctl and the infoframes by meaning: the decoded status, an infoframe decoded
// offline, custom HDR and AVI infoframes composed from values with their exact frames,
// refusals before anything is sent, and watch telling changes in decoded terms.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "emulator/SignalScenario.h"
#include "tests/cli/BothWays.h"
#include "tests/cli/CliRig.h"

namespace brimel::cli::test {
namespace {

// The HDR10 example: BT.2020, D65, 1000 / 0.005 cd/m², MaxCLL 1000, MaxFALL 400, as the
// standard lays it out (primaries red, green, blue; 16-bit values low byte first).
const Bytes kHdr10 = frame({0x87, 0x01, 0x1A, 0x91, 0x02, 0x00, 0x48, 0x8A, 0x08, 0x39,
                            0x34, 0x21, 0xAA, 0x9B, 0x96, 0x19, 0xFC, 0x08, 0x13, 0x3D,
                            0x42, 0x40, 0xE8, 0x03, 0x32, 0x00, 0xE8, 0x03, 0x90, 0x01});

Bytes dataFrame(std::uint8_t command, const Bytes &infoframe) {
    Bytes f(infoframe.size() + 3);
    f[0] = 0x10;
    f[1] = static_cast<std::uint8_t>(infoframe.size());
    f[2] = command;
    std::copy(infoframe.begin(), infoframe.end(), f.begin() + 3);
    return f;
}

// Run directly and through an owner, with the same frames, outputs and exit codes.
BRIMEL_BOTH_WAYS(BrimelctlSignalWays);

TEST_P(BrimelctlSignalWays, ComposedInfoframesGoOutExactly) {
    struct Case {
        std::vector<std::string> args;
        std::vector<Bytes> frames;
    };
    const Case cases[] = {
        {{"infoframe", "hdr", "--eotf", "pq", "--primaries", "bt2020", "--white", "d65",
          "--max-luminance", "1000", "--min-luminance", "0.005", "--maxcll", "1000", "--maxfall",
          "400"},
         {dataFrame(0xE5, kHdr10), frame({0x10, 0x1E, 0xB3, 0x20})}},
        // YCbCr 4:2:0, BT.2020, limited range, 3840x2160p60.
        {{"infoframe", "avi", "--colour-format", "ycbcr420", "--colorimetry", "bt2020",
          "--ycc-range", "limited", "--vic", "97"},
         {dataFrame(0xE6, frame({0x82, 0x02, 0x0D, 0x86, 0x60, 0xC8, 0x60, 0x61, 0x00, 0x00, 0x00,
                                 0x00, 0x00, 0x00, 0x00, 0x00, 0x00})),
          frame({0x10, 0x11, 0xB3, 0x80})}},
    };
    for (const auto &c : cases) {
        CliRig rig;
        const Outcome o = rig.run(c.args);
        EXPECT_EQ(o.exit, 0) << o.err;
        EXPECT_EQ(hexFrames(rig.takeFrames()), hexFrames(c.frames));
    }
    // Starting from what the source sends: the demo's HDR10 metadata (P3, sent green,
    // blue, red) with MaxCLL 4000, composed red, green, blue with its checksum. Nothing
    // is sent with --dry-run beyond the status readout.
    CliRig rig;
    const Outcome dry =
        rig.run({"--json", "infoframe", "hdr", "--from-source", "--maxcll", "4000", "--dry-run"});
    EXPECT_EQ(dry.exit, 0) << dry.err;
    const auto j = nlohmann::json::parse(dry.out);
    EXPECT_EQ(j["infoframe"],
              "87:01:1a:b0:02:00:d0:84:80:3e:c2:33:c4:86:4c:1d:b8:0b:13:3d:42:40:e8:03:32:00:"
              "a0:0f:90:01");
    EXPECT_EQ(j["decoded"]["fields"]["max_cll"]["value"], 4000.0);
    EXPECT_EQ(j["decoded"]["checksum"]["ok"], true);
    for (const Bytes &f : rig.takeFrames()) EXPECT_NE(f[2], 0xE5) << "nothing sent";
}

TEST_P(BrimelctlSignalWays, BadComposerValuesAreRefusedBeforeAnythingIsSent) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"infoframe", "hdr", "--maxcll", "70000"},
         "brimelctl: --maxcll: 70000 is out of range; give 0..65535 cd/m² (0 = unknown).\n"},
        {{"infoframe", "hdr", "--eotf", "pqq"},
         "brimelctl: --eotf: 'pqq' is not one of sdr, hdr-gamma, pq, hlg; did you mean 'pq'?\n"},
        {{"infoframe", "hdr", "87:01:1a:00", "--eotf", "pq"},
         "brimelctl: give the infoframe either as TEXT or by its values, not both\n"},
        {{"infoframe", "hdr"},
         "brimelctl: give the infoframe as TEXT or by its values (--eotf, --primaries, ...; "
         "'brimelctl help infoframe hdr' lists them)\n"},
        {{"infoframe", "avi", "--vic", "300"}, ""},
        {{"infoframe", "hdr", "--eotf", "pq", "--autofill-crc"},
         "brimelctl: --autofill-crc goes with TEXT; a composed infoframe always carries its right "
         "checksum\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.back());
        CliRig rig;
        const Outcome o = rig.run(c.args);
        EXPECT_EQ(o.exit, 2);
        if (!c.err.empty()) {
            EXPECT_EQ(o.err, c.err);
        }
        EXPECT_EQ(rig.usb().openCount, 0);
    }
}

TEST_P(BrimelctlSignalWays, GoldenDecodes) {
    struct Case {
        const char *golden;
        std::vector<std::string> args;
        std::string input;
    };
    const Case cases[] = {
        {"infoframe-decode-hdr10.json",
         {"--json", "infoframe", "decode",
          "87:01:1a:91:02:00:48:8a:08:39:34:21:aa:9b:96:19:fc:08:13:3d:42:40:e8:03:32:00:e8:03:"
          "90:01"},
         ""},
        // A wrong checksum and a length past the bytes given, from standard input.
        {"infoframe-decode-bad.json", {"--json", "infoframe", "decode", "-"}, "82:02:0d:00:10\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.golden);
        CliRig rig;
        const Outcome o = rig.run(c.args, c.input);
        EXPECT_EQ(o.exit, 0) << o.err;
        EXPECT_EQ(o.out, golden(c.golden, o.out));
    }
    // In words: the demo's HDR infoframe as a block of fields.
    CliRig rig;
    const Outcome text = rig.run({"infoframe", "decode",
                                  "87:01:1a:91:02:00:48:8a:08:39:34:21:aa:9b:"
                                  "96:19:fc:08:13:3d:42:40:e8:03:32:00:e8:"
                                  "03:90:01"});
    EXPECT_NE(text.out.find("HDR: Dynamic Range and Mastering infoframe v1\n  Transfer function "
                            "(EOTF): SMPTE ST 2084 (PQ)\n"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("  Maximum content light level (MaxCLL): 1000 cd/m²\n"),
              std::string::npos);
}

TEST_P(BrimelctlSignalWays, WatchTellsChangesInDecodedTerms) {
    CliRig rig;
    int blockReads = 0;
    // Before the second poll the source's MaxCLL goes from 1000 to 4000 and its range
    // becomes full.
    rig.device().faults.applies = [&](std::span<const std::uint8_t> f) {
        if (f.size() == 3 && f[2] == 0xE1 && ++blockReads == 2) {
            SignalScenario s = demoScenario();
            s.hdr->maxCll = 4000;
            s.input.range = QuantRange::Full;
            rig.device().setScenario(s);
        }
        return false;
    };
    const Outcome o = rig.run({"watch", "--interval", "1", "--count", "2"});
    EXPECT_EQ(o.exit, 0) << o.err;
    std::istringstream lines(o.out);
    std::vector<std::string> got;
    for (std::string l; std::getline(lines, l);) got.push_back(l.substr(l.find("  ") + 2));
    ASSERT_GE(got.size(), 3u) << o.out;
    EXPECT_EQ(got[0].rfind("3840x2160p60 ", 0), 0u);
    EXPECT_NE(std::find(got.begin(), got.end(), "HDR: MaxCLL 1000 → 4000 cd/m²"), got.end())
        << o.out;
    EXPECT_NE(std::find(got.begin(), got.end(), "AVI: range limited → full"), got.end()) << o.out;
}

}  // namespace
}  // namespace brimel::cli::test
