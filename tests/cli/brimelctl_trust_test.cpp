// brimelctl sends only what the user meant and says what went wrong: strict infoframe
// texts, EDIDs a source can be shown, one exit code per outcome, one meaning per option,
// plain help and messages, traces, the default device from the environment, the demo's
// private state file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "cli/DeviceBus.h"
#include "edid/BuiltinEdids.h"
#include "edid/EdidText.h"
#include "emulator/SignalScenario.h"
#include "session/Session.h"
#include "tests/cli/BothWays.h"
#include "tests/cli/CliRig.h"

namespace brimel::cli::test {
namespace {

namespace fs = std::filesystem;

// The frame a `get` sends to read the settings block: the trace test shows "reading the settings"
// followed by 11 3E E1. The BRIMELCTL_DEVICE test compares against it to tell which emulated
// device a run addressed.
const Bytes kBlockRead = frame({0x11, 0x3E, 0xE1});

// Value-initialises the image, so any bytes past the table's own length stay zero. The result of
// builtinEdid is dereferenced without a check, so `item` must name a table that exists.
EdidImage tableImage(int item) {
    EdidImage image{};
    const auto t = *builtinEdid(item);
    std::copy(t.begin(), t.end(), image.begin());
    return image;
}

// Copies the bytes one for one into a std::string, zeros included, since the range constructor
// does not stop at a NUL. Scratch::write can then store binary EDID files.
std::string binary(std::span<const std::uint8_t> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Adds a space after every argument, the last one included: {"set", "htpc=on"} gives "set htpc=on
// ". The result only labels a SCOPED_TRACE, so the trailing blank does no harm.
std::string joined(const std::vector<std::string> &args) {
    std::string s;
    for (const std::string &a : args) s += a + " ";
    return s;
}

// One refused command line and the whole standard error it must print, newline included.
struct Refusal {
    std::vector<std::string> args;
    std::string err;
};

// Each command line ends with `exit` and exactly its message, having opened nothing.
void expectRefused(std::initializer_list<Refusal> cases, int exit) {
    // Each case gets a fresh CliRig, so openCount and the output streams reflect that one run and
    // nothing earlier.
    for (const Refusal &c : cases) {
        SCOPED_TRACE(joined(c.args));
        CliRig rig;
        const Outcome o = rig.run(c.args);
        EXPECT_EQ(o.exit, exit);
        EXPECT_EQ(o.err, c.err);
        EXPECT_TRUE(o.out.empty());
        // An openCount of zero shows the refusal came from checking the arguments, before any USB
        // device was opened.
        EXPECT_EQ(rig.usb().openCount, 0);
    }
}

// Run directly and through an owner, with the same frames, outputs and exit codes.
BRIMEL_BOTH_WAYS(BrimelctlTrustWays);

// Every infoframe text that is not exactly pairs of hex digits joined by single colons is
// refused with exit 2, naming the group and where it is; nothing is sent.
TEST_P(BrimelctlTrustWays, InfoframeTextsAreTakenExactlyOrRefused) {
    // This hint ends every group error for an HDR text, while aviForm ends the AVI ones. The
    // byte-count errors below carry no hint.
    const std::string hdrForm =
        "; give bytes as two hexadecimal digits joined by ':' (87:01:1a:...)\n";
    const std::string aviForm =
        "; give bytes as two hexadecimal digits joined by ':' (82:02:0d:...)\n";
    // Character positions count from 1 and point at the group's first character. In "87:1:1a"
    // group 2 starts at character 4. In "82:02:0d:" the empty group 4 is at character 10, one past
    // the text's nine characters.
    expectRefused(
        {
            {{"infoframe", "hdr", "87:1:1a"},
             "brimelctl: TEXT: group 2 (at character 4) '1' is not two hexadecimal digits" +
                 hdrForm},
            {{"infoframe", "avi", "8202:0d"},
             "brimelctl: TEXT: group 1 (at character 1) '8202' is not two hexadecimal digits" +
                 aviForm},
            {{"infoframe", "avi", "82::02:0d"},
             "brimelctl: TEXT: group 2 (at character 4) is empty (two colons in a row)" + aviForm},
            {{"infoframe", "avi", "82:02:0d:"},
             "brimelctl: TEXT: group 4 (at character 10) is empty (the text ends with ':')" +
                 aviForm},
            {{"infoframe", "avi", ":82:02"},
             "brimelctl: TEXT: group 1 (at character 1) is empty (the text starts with ':')" +
                 aviForm},
            {{"infoframe", "avi", "82:02 :0d"},
             "brimelctl: TEXT: group 2 (at character 4) '02 ' is not two hexadecimal digits" +
                 aviForm},
            {{"infoframe", "hdr", "87:0g"},
             "brimelctl: TEXT: group 2 (at character 4) '0g' is not two hexadecimal digits" +
                 hdrForm},
            {{"infoframe", "hdr", "87"},
             "brimelctl: TEXT: an HDR infoframe text holds 2 to 31 bytes; this one holds 1\n"},
            {{"infoframe", "avi",
              [] {
                  // Three bytes plus fifteen ":00" give 18 bytes, one more than the AVI limit of
                  // 17 that the expected message names.
                  std::string s = "82:02:0d";
                  for (int i = 0; i < 15; ++i) s += ":00";
                  return s;
              }()},
             "brimelctl: TEXT: an AVI infoframe text holds 2 to 17 bytes; this one holds 18\n"},
            {{"infoframe", "hdr", "87:01:1a", "--autofill-crc"},
             "brimelctl: --autofill-crc needs at least 4 bytes (type, version, length, checksum); "
             "the text holds 3\n"},
        },
        2);
    // Upper-case digits are two hex digits too; the frame carries exactly the bytes typed.
    CliRig rig;
    // Upper-case 0D is taken as 0x0D. The first frame carries the five typed bytes unchanged after
    // its three-byte header, and exactly one further frame follows.
    const Outcome o = rig.run({"infoframe", "avi", "82:02:0D:00:1F"});
    EXPECT_EQ(o.exit, 0) << o.err;
    EXPECT_EQ(rig.takeFrames(),
              (std::vector<Bytes>{frame({0x10, 0x05, 0xE6, 0x82, 0x02, 0x0D, 0x00, 0x1F}),
                                  frame({0x10, 0x05, 0xB3, 0x80})}));
    // A profile's infoframe text follows the same rule.
    Scratch scratch;
    // Called with no --device, so it uses the same rig. A text read from a profile file fails with
    // exit 9, not the command line's 2. Its message is prefixed by the file path and the JSON key,
    // and it quotes the value.
    const Outcome load =
        rig.run({"settings", "load",
                 scratch.write("p.json", R"({"format":"brimel-profile","version":1,)"
                                         R"("infoframes":{"hdr":"87:1:1a"}})")});
    EXPECT_EQ(load.exit, 9);
    EXPECT_EQ(load.err, "brimelctl: " + scratch.path("p.json") +
                            ": infoframes.hdr: \"87:1:1a\": group 2 (at character 4) '1' is not "
                            "two hexadecimal digits" +
                            hdrForm);
    // takeFrames after the refused load shows the bad profile sent nothing.
    EXPECT_TRUE(rig.takeFrames().empty());
}

// What a source could not be shown as it is is refused with exit 9 before anything is
// sent, from every source of an EDID; --force takes it.
TEST_P(BrimelctlTrustWays, OnlyEdidsASourceCanBeShownAreUploaded) {
    Scratch scratch;
    // Table 9 with its second 128-byte block zeroed. Its base block still counts one extension,
    // which is what the "second block is all zeros" case needs.
    EdidImage oneExtension = tableImage(9);
    std::fill(oneExtension.begin() + 128, oneExtension.end(), 0);
    EdidImage twoExtensions = tableImage(9);
    // Byte 126 of the base block is the EDID extension count. Checksums are repaired after
    // changing it, so the count is the image's only fault.
    twoExtensions[126] = 2;
    repairEdidChecksums(twoExtensions);
    EdidImage baseOnly = tableImage(9);
    baseOnly[126] = 0;
    repairEdidChecksums(baseOnly);
    // 256 zero bytes lack the fixed 8-byte EDID header, the first check the upload makes.
    const std::string zeros = scratch.write("zeros.bin", std::string(256, '\0'));
    // All of these exit 9 with nothing opened. Cut to 128 bytes, the one-extension image is too
    // short for what it announces. Cut to 200 bytes, the base-only image matches neither allowed
    // size. In "00 FF GG FF" the G is column 7: two digits, a space, two digits, a space.
    expectRefused(
        {
            {{"edid", "upload", zeros},
             "brimelctl: " + zeros +
                 ": not an EDID: the header 00 FF FF FF FF FF FF 00 is missing; --force uploads it "
                 "all the same\n"},
            {{"edid", "upload",
              scratch.write("short.bin", binary(std::span(oneExtension).first(128)))},
             "brimelctl: " + scratch.path("short.bin") +
                 ": the base block announces 1 extension block but " + scratch.path("short.bin") +
                 " holds only 128 bytes; --force uploads it all the same\n"},
            {{"edid", "upload", scratch.write("empty-ext.bin", binary(oneExtension))},
             "brimelctl: " + scratch.path("empty-ext.bin") +
                 ": the base block announces 1 extension block but the second block is all zeros; "
                 "--force uploads it all the same\n"},
            {{"edid", "upload", scratch.write("two.bin", binary(twoExtensions))},
             "brimelctl: " + scratch.path("two.bin") +
                 ": the base block announces 2 extension blocks; the Brimel presents a base block "
                 "and "
                 "at most one extension; --force uploads it all the same\n"},
            {{"edid", "upload", scratch.write("odd.bin", binary(std::span(baseOnly).first(200)))},
             "brimelctl: " + scratch.path("odd.bin") + ": " + scratch.path("odd.bin") +
                 " holds 200 bytes; an EDID is 128 bytes (a base block) or 256 (with one extension "
                 "block); --force uploads it all the same\n"},
            // Repairing checksums does not make a text an EDID.
            {{"edid", "upload", "--fix-checksums", scratch.write("two-values.txt", "00 FF\n")},
             "brimelctl: " + scratch.path("two-values.txt") + ": " +
                 scratch.path("two-values.txt") +
                 "'s text holds 2 bytes; an EDID is 128 bytes (a base block) or 256 (with one "
                 "extension block); --force uploads it all the same\n"},
            {{"edid", "upload", "--fix-checksums", scratch.write("gg.txt", "00 FF GG FF\n")},
             "brimelctl: " + scratch.path("gg.txt") +
                 ": Hex Format Error: line 1, column 7: 'GG' is not two hexadecimal digits\n"},
        },
        9);
    {
        // A 128-byte file counts as a full image whose second block is zeros, so the expected
        // image zeroes bytes 128 to 255.
        SCOPED_TRACE("a 128-byte EDID without an extension goes with a zero second block");
        CliRig rig;
        const Outcome o = rig.run(
            {"edid", "upload", scratch.write("base.bin", binary(std::span(baseOnly).first(128)))});
        EXPECT_EQ(o.exit, 0) << o.err;
        EdidImage sent = baseOnly;
        std::fill(sent.begin() + 128, sent.end(), 0);
        const auto frames = rig.takeFrames();
        // Only the first 32 frames are checked: the upload's data frames as uploadFrames builds
        // them with code 0xB6. Any frames after them are left unchecked here.
        ASSERT_GE(frames.size(), 32u);
        EXPECT_EQ(std::vector<Bytes>(frames.begin(), frames.begin() + 32),
                  uploadFrames(0xB6, sent));
    }
    {
        SCOPED_TRACE("--force uploads what it is given");
        CliRig rig;
        // --force skips the header check, so the all-zero file goes out byte for byte and matches
        // an EdidImage{}.
        const Outcome o = rig.run({"edid", "upload", "--force", zeros});
        EXPECT_EQ(o.exit, 0) << o.err;
        const auto frames = rig.takeFrames();
        ASSERT_GE(frames.size(), 32u);
        EXPECT_EQ(std::vector<Bytes>(frames.begin(), frames.begin() + 32),
                  uploadFrames(0xB6, EdidImage{}));
    }
    {
        SCOPED_TRACE("a profile's EDID is checked the same way");
        CliRig rig;
        // The edid value is 512 '0' characters. Its failure uses the profile wording "(--force
        // takes it all the same)" instead of the upload command's "--force uploads it all the
        // same".
        const std::string profile =
            scratch.write("p.json", R"({"format":"brimel-profile","version":1,"edid":")" +
                                        std::string(512, '0') + R"("})");
        const Outcome o = rig.run({"settings", "load", profile});
        EXPECT_EQ(o.exit, 9);
        EXPECT_EQ(o.err, "brimelctl: " + profile +
                             ": edid: not an EDID: the header 00 FF FF FF FF FF FF 00 is missing "
                             "(--force takes it all the same)\n");
        // The profile check runs before the device is opened, as the file checks do.
        EXPECT_EQ(rig.usb().openCount, 0);
        // With --force the same profile passes the check, and --dry-run keeps the load from
        // sending, so only exit 0 is asserted.
        EXPECT_EQ(rig.run({"settings", "load", "--dry-run", "--force", profile}).exit, 0);
    }
}

// A name given twice and device codes in place of value names are refused.
TEST_P(BrimelctlTrustWays, SettingsAreTakenByNameOnce) {
    // A setting given twice is refused even when both values are the same (htpc=on twice). Raw
    // numbers and "true" are refused even where they might match a device code, and the message
    // lists the accepted names. A close misspelling gets a suggestion.
    expectRefused(
        {
            {{"set", "csc-out=ycbcr420", "htpc=on", "csc-out=rgb-full"},
             "brimelctl: csc-out is given twice (ycbcr420, then rgb-full); give it once\n"},
            {{"set", "htpc=on", "htpc=on"},
             "brimelctl: htpc is given twice (on, then on); give it once\n"},
            {{"set", "active-input=0"},
             "brimelctl: '0' is not a value of active-input (values: a, b)\n"},
            {{"set", "logo-led=1"},
             "brimelctl: '1' is not a value of logo-led (values: off, on)\n"},
            {{"set", "logo-led=true"},
             "brimelctl: 'true' is not a value of logo-led (values: off, on)\n"},
            {{"set", "csc-ot=rgb-full"},
             "brimelctl: no setting 'csc-ot'; did you mean 'csc-out'? ('brimelctl settings "
             "describe' "
             "lists them)\n"},
        },
        2);
}

// Each way a run ends has its own exit code, also in JSON.
TEST_P(BrimelctlTrustWays, EveryOutcomeHasItsOwnExitCode) {
    // Each block uses its own rig, so the exit codes 13, 14, 12 and 3 come from one outcome each.
    Scratch scratch;
    {
        SCOPED_TRACE("the user answers no: 13, nothing sent");
        CliRig rig;
        // With inTty set the command asks before restarting. The prompt goes to standard error
        // with no newline, so the refusal text follows it on the same line. "n\n" is the typed
        // answer.
        rig.inTty = true;
        const Outcome o = rig.run({"reset", "device"}, "n\n");
        EXPECT_EQ(o.exit, 13);
        EXPECT_EQ(o.err,
                  "restart the Brimel? [y/N] brimelctl: declined: the Brimel was not restarted\n");
        EXPECT_TRUE(rig.takeFrames().empty());
        // The same rig answers "y" to the factory reset, and exactly one frame is sent.
        const Outcome yes = rig.run({"reset", "factory", "--edid"}, "y\n");
        EXPECT_EQ(yes.exit, 0) << yes.err;
        EXPECT_EQ(rig.takeFrames(), std::vector<Bytes>{frame({0x10, 0x04, 0xE0, 0x19, 0x01})});
    }
    {
        SCOPED_TRACE("the output file cannot be written: 14, with the reason");
        CliRig rig;
        // The folder does not exist, so writing fails. The message ends with the system's text for
        // that error.
        const std::string file = scratch.path("no-such-folder/tv.bin");
        const Outcome o = rig.run({"--json", "edid", "read", "-o", file});
        EXPECT_EQ(o.exit, 14);
        EXPECT_EQ(o.err, "brimelctl: cannot write " + file + ": No such file or directory\n");
        // With --json the error also appears in standard output as an object whose code is
        // "cannot-write".
        EXPECT_EQ(nlohmann::json::parse(o.out)["error"]["code"], "cannot-write");
        // settings save to the same unwritable path shares exit 14.
        const Outcome save = rig.run({"settings", "save", file});
        EXPECT_EQ(save.exit, 14);
    }
    {
        SCOPED_TRACE("doctor finds a problem: 12; a missing edid-decode is only a note");
        CliRig rig;
        Scratch system;
        // An empty scratch folder as the system root has no USB folder and no udev rule, so doctor
        // must report a failure.
        rig.systemRoot = system.dir.string();  // no /dev/bus/usb, no udev rule
        // A program name that is not installed. Its absence shows up as a "note" line, which on
        // its own would not set exit 12.
        rig.edidDecodeProgram = "brimel-no-such-decoder";
        const Outcome o = rig.run({"doctor"});
        EXPECT_EQ(o.exit, 12);
        EXPECT_NE(o.out.find("  FAIL  usb folder: " + system.dir.string() +
                             "/dev/bus/usb is missing: this system shows no USB devices to "
                             "programs (a container or a sandbox?)\n"),
                  std::string::npos)
            << o.out;
        // When the USB folder itself is missing, doctor does not suggest checking the cable.
        EXPECT_EQ(o.out.find("check the cable"), std::string::npos);
        EXPECT_NE(o.out.find("  note  edid-decode: not installed: edid decode and edid check need "
                             "it\n        fix: sudo apt install edid-decode\n"),
                  std::string::npos)
            << o.out;
        EXPECT_EQ(o.err, "brimelctl: doctor found a problem (see the fixes)\n");
    }
    {
        SCOPED_TRACE("list without a Brimel: 3, and the error object beside the empty list");
        // A rig with zero emulated devices. The JSON still prints an empty device list and an
        // error object that carries the exit code.
        CliRig rig(0);
        const Outcome o = rig.run({"--json", "list"});
        EXPECT_EQ(o.exit, 3);
        // The output must match the stored golden file list-none.json.
        EXPECT_EQ(o.out, golden("list-none.json", o.out));
        const auto j = nlohmann::json::parse(o.out);
        EXPECT_EQ(j["devices"].size(), 0u);
        EXPECT_EQ(j["error"]["exit"], 3);
    }
}

// One meaning per option name: --from chooses an EDID's source, --device a Brimel; '-'
// is standard output for -o.
TEST_P(BrimelctlTrustWays, OneMeaningPerOption) {
    {
        SCOPED_TRACE("--from builtin:N reads nothing from the device");
        CliRig rig;
        // Table numbers run from 2 to 25, so 99 is refused with exit 2 before any device is read.
        const Outcome o = rig.run({"edid", "decode", "--from", "builtin:99"});
        EXPECT_EQ(o.exit, 2);
        EXPECT_EQ(o.err,
                  "brimelctl: --from: '99' is out of range; give a built-in table number from 2 to "
                  "25\n");
    }
    {
        SCOPED_TRACE("--device chooses the Brimel for edid decode too");
        // Two emulated devices at ports 1-1 and 1-2, with frames kept per device. --device 1-2
        // must put all 16 frames on the second device and none on the first.
        CliRig rig(2);
        const Outcome o = rig.run({"edid", "decode", "--from", "device", "--device", "1-2"});
        // Only the option's acceptance is checked here, so any exit other than the usage error 2
        // passes.
        EXPECT_NE(o.exit, 2) << o.err;
        EXPECT_TRUE(rig.takeFrames(0).empty());
        EXPECT_EQ(rig.takeFrames(1).size(), 16u);
    }
    {
        SCOPED_TRACE("-o - writes to standard output, no file named '-'");
        Scratch scratch;
        CliRig rig;
        // The working directory is moved into the scratch folder, so a file wrongly named '-'
        // would show up there. It is restored straight after the run, before the checks.
        const auto cwd = fs::current_path();
        fs::current_path(scratch.dir);
        const Outcome o = rig.run({"edid", "read", "-o", "-", "--format", "hex"});
        fs::current_path(cwd);
        EXPECT_EQ(o.exit, 0) << o.err;
        EXPECT_FALSE(fs::exists(scratch.dir / "-"));
        // A fresh rig's device presents the same default EDID, so its hex text is what standard
        // output must hold.
        EXPECT_EQ(o.out, EdidBytesToText(CliRig().device().presentedEdid()));
    }
    {
        SCOPED_TRACE("builtin while the mode is not custom says so; JSON has presented");
        CliRig rig;
        const Outcome o = rig.run({"--json", "edid", "builtin", "20"});
        EXPECT_EQ(o.exit, 0) << o.err;
        // In the device's starting mode the selected table is not presented, and JSON reports that
        // as presented false.
        EXPECT_EQ(nlohmann::json::parse(o.out)["presented"], false);
        rig.device().settings[2] = 3;  // custom
        const Outcome custom = rig.run({"edid", "builtin", "20"});
        // Once the mode is custom, the text output is only the selection line, with no note about
        // presentation.
        EXPECT_EQ(custom.out, "EDID table 20 (1080p-444 148MHz All Sound) selected.\n");
    }
}

// The matrix takes what the device's 16-bit fields hold, on every path, in one JSON shape.
TEST_P(BrimelctlTrustWays, MatrixRangeIsTheDevicesOnEveryPath) {
    Scratch scratch;
    CliRig rig;
    // The twelve values are read as rows of offset then three coefficients for R, G and B. So 3.5
    // lands in coefficients[0][0], 255 is the G offset, and -4 is coefficients[1][1]. 3.99987 ×
    // 8192 = 32766.93, which is kept as 32766.
    const Outcome set = rig.run({"--json", "matrix", "set", "0", "3.5", "0", "0", "255", "0", "-4",
                                 "0", "0", "0", "0", "3.99987"});
    EXPECT_EQ(set.exit, 0) << set.err;
    const auto j = nlohmann::json::parse(set.out);
    EXPECT_EQ(j["matrix"]["coefficients"][0][0], 3.5);
    EXPECT_EQ(j["matrix"]["coefficients"][1][1], -4.0);
    EXPECT_EQ(j["matrix"]["offsets"][1], 255);
    // The last value is kept as the device holds it: 32766/8192, cut toward zero.
    EXPECT_EQ(j["matrix"]["coefficients"][2][2], 32766.0 / 8192.0);
    // matrix get reads the device back and must give the very object that set reported.
    const auto m = nlohmann::json::parse(rig.run({"--json", "matrix", "get"}).out)["matrix"];
    EXPECT_EQ(m, j["matrix"]);

    const std::string profile = scratch.write(
        "m.json", R"({"format":"brimel-profile","version":1,"matrix":{"offsets":[0,0,0],)"
                  R"("coefficients":[[3.5,0,0],[0,1,0],[0,0,-4]]}})");
    // 3.5 and -4 are inside the range, so a profile carrying them loads with exit 0.
    EXPECT_EQ(rig.run({"settings", "load", profile}).exit, 0);
    // 4 is just above the largest value, 32767/8192 ≈ 3.99988. The profile is refused with exit 9,
    // and the message gives the element's JSON path.
    const std::string tooBig = scratch.write(
        "big.json", R"({"format":"brimel-profile","version":1,"matrix":{"offsets":[0,0,0],)"
                    R"("coefficients":[[4,0,0],[0,1,0],[0,0,1]]}})");
    const Outcome big = rig.run({"settings", "load", tooBig});
    EXPECT_EQ(big.exit, 9);
    EXPECT_EQ(big.err, "brimelctl: " + tooBig +
                           ": matrix.coefficients[0][0]: 4 is out of range; coefficients go from "
                           "-4 to 3.99988\n");
}

// Mistakes on the command line get a suggestion and the way to the right help; help
// texts carry no parser type tokens.
TEST_P(BrimelctlTrustWays, MistypedCommandsAndPlainHelp) {
    // Misspelt commands, subcommands and option values get the nearest name. Errors of command
    // structure add the matching help command, but bad option values and repeated options do not.
    // `help stauts` fails like `stauts` itself.
    expectRefused(
        {
            {{"stauts"},
             "brimelctl: unknown command 'stauts'; did you mean 'status'?\nRun 'brimelctl help' "
             "for "
             "the commands.\n"},
            {{"edid", "uplaod", "x"},
             "brimelctl: 'brimelctl edid' has no command 'uplaod'; did you mean 'upload'?\nRun "
             "'brimelctl help edid' for its commands and options.\n"},
            {{"edid"},
             "brimelctl: 'brimelctl edid' needs a command: read, upload, builtin, decode, check, "
             "mode, edit, diff, export, import\n"
             "Run 'brimelctl help edid' for its commands and options.\n"},
            {{"status", "--infoframe"},
             "brimelctl: unknown option '--infoframe' for 'brimelctl status'; did you mean "
             "'--infoframes'?\nRun 'brimelctl help status' for its commands and options.\n"},
            {{"watch", "--count"},
             "brimelctl: option --count needs a value (N)\nRun 'brimelctl help watch' for its "
             "commands and options.\n"},
            {{"edid", "read", "--format", "hx"},
             "brimelctl: --format: 'hx' is not one of bin, hex; did you mean 'hex'?\n"},
            {{"get", "htpc", "--verbose", "--verbose"},
             "brimelctl: option --verbose is given twice\n"},
            {{"help", "stauts"},
             "brimelctl: unknown command 'stauts'; did you mean 'status'?\nRun 'brimelctl help' "
             "for "
             "the commands.\n"},
            {{"list", "extra"},
             "brimelctl: unexpected argument 'extra' for 'brimelctl list'\nRun 'brimelctl help "
             "list' "
             "for its commands and options.\n"},
            {{"--wait", "-1", "get"},
             "brimelctl: --wait: '-1' is out of range; give seconds from 0 to 3600\n"},
            {{"--device", "usb1", "get"},
             "brimelctl: --device: 'usb1' is not a USB port path such as 1-2.3 ('brimelctl list' "
             "shows the ports of the attached Brimels)\n"},
        },
        2);
    // `help COMMAND` is the command's help; every help is free of parser tokens and the
    // exit-code table stands only in the top-level help.
    CliRig rig;
    // `help edid upload` and `edid upload --help` must print identical text.
    const Outcome help = rig.run({"help", "edid", "upload"});
    EXPECT_EQ(help.exit, 0);
    EXPECT_EQ(help.out, rig.run({"edid", "upload", "--help"}).out);
    EXPECT_NE(help.out.find("Usage: brimelctl edid upload [OPTIONS] FILE\n"), std::string::npos);
    // --completion-data lists every command's path, so the loop checks the help of each command.
    // The top-level one is included, since its path is empty.
    const auto tree = nlohmann::json::parse(rig.run({"--completion-data"}).out);
    for (const auto &command : tree["commands"]) {
        std::vector<std::string> args;
        for (const auto &p : command["path"]) args.push_back(p);
        args.push_back("--help");
        const std::string text = rig.run(args).out;
        SCOPED_TRACE(text);
        // Tokens a command-line parser library would print for types and ranges must not appear in
        // any help text.
        for (const char *token :
             {"FLOAT", "INT", "TEXT:", "REQUIRED", "x 12", "NONNEGATIVE", "[0 - ", "(12x)"})
            EXPECT_EQ(text.find(token), std::string::npos) << token;
        // The exit-status table appears only where the path is empty, that is in the top-level
        // help.
        EXPECT_EQ(text.find("Exit status:") != std::string::npos, command["path"].empty());
        std::istringstream lines(text);
        for (std::string l; std::getline(lines, l);)
            if (!l.empty()) {
                // No line of help may end with a space. Empty lines are skipped, because back() on
                // them is undefined.
                EXPECT_NE(l.back(), ' ') << l;
            }
    }
}

// --trace shows every request and reply with its time, --verbose the steps, both on
// standard error; standard output is the same as without them.
TEST_P(BrimelctlTrustWays, TraceAndVerboseGoToStandardError) {
    CliRig plain;
    const Outcome without = plain.run({"set", "htpc=on"});
    CliRig rig;
    // A fixed 3 ms reply latency gives the trace a known time to print.
    rig.usb().latencyMs = 3;
    const Outcome o = rig.run({"--trace", "--verbose", "set", "htpc=on"});
    EXPECT_EQ(o.exit, 0) << o.err;
    EXPECT_EQ(o.out, without.out);
    std::istringstream lines(o.err);
    std::vector<std::string> got;
    // Each line is cut to 60 characters. The settings reply trace is exactly 60 characters long,
    // 19 for "trace: 11 3E E1 -> " plus 41 for fourteen reply bytes, so the cut drops its timing.
    // The shorter write trace keeps "(3 ms)".
    for (std::string l; std::getline(lines, l);) got.push_back(l.substr(0, 60));
    // Through an owner the steps and the trace are the same; the call tells that it went
    // there instead of opening, and nothing closes the Brimel the owner keeps.
    const bool owned = rig.way() == Way::ThroughOwner;
    // Through an owner one extra line, naming who holds the device, follows the opening line and
    // shifts every later line by one.
    const std::size_t shift = owned ? 1 : 0;
    // Both ways give eight lines. Directly the last is "closing"; through the owner there is no
    // closing line, and the last is the trace of the final settings read.
    ASSERT_EQ(got.size(), 8u) << o.err;
    EXPECT_EQ(got[0], "brimelctl: opening the Brimel at USB port 1-1");
    if (owned) {
        // Takes the second line up to " (pid", so the owner's process id does not enter the
        // comparison.
        EXPECT_EQ(o.err.substr(o.err.find('\n') + 1, o.err.find(" (pid") - o.err.find('\n') - 1),
                  "brimelctl: the Brimel at USB port 1-1 is held by brimel-owner-test");
    }
    EXPECT_EQ(got[1 + shift], "brimelctl: reading the settings");
    EXPECT_EQ(got[2 + shift], "trace: 11 3E E1 -> E1 00 02 01 01 03 00 00 01 00 00 01 01 00");
    EXPECT_EQ(got[3 + shift], "brimelctl: writing htpc=on (register 0x39 = 0x01)");
    EXPECT_EQ(got[4 + shift], "trace: 10 04 E0 39 01 -> E0 00 (3 ms)");
    EXPECT_EQ(got[5 + shift], "brimelctl: reading the settings");
    if (!owned) {
        EXPECT_EQ(got[7], "brimelctl: closing the Brimel");
    }
    EXPECT_NE(o.err.find("(3 ms)\n"), std::string::npos);

    // A frame without a reply shows so.
    CliRig silent;
    // The noReply fault makes the device answer nothing. The run ends with exit 7, and the trace
    // shows the 4000 ms it waited.
    silent.device().faults.noReply = true;
    const Outcome none = silent.run({"--trace", "get", "htpc"});
    EXPECT_EQ(none.exit, 7);
    EXPECT_NE(none.err.find("trace: 11 3E E1 -> (nothing) (4000 ms, no-reply)\n"),
              std::string::npos)
        << none.err;
}

// BRIMELCTL_DEVICE chooses the Brimel when --device does not.
TEST_P(BrimelctlTrustWays, DefaultDeviceFromTheEnvironment) {
    CliRig rig(2);
    // With no --device, the variable alone picks port 1-2. The second device gets the settings
    // read and the first gets nothing.
    rig.variables["BRIMELCTL_DEVICE"] = "1-2";
    EXPECT_EQ(rig.run({"get", "htpc"}).exit, 0);
    EXPECT_TRUE(rig.takeFrames(0).empty());
    EXPECT_EQ(rig.takeFrames(1), std::vector<Bytes>{kBlockRead});
    // --device overrides the variable: port 1-1 is used even though BRIMELCTL_DEVICE still says
    // 1-2.
    EXPECT_EQ(rig.run({"--device", "1-1", "get", "htpc"}).exit, 0);
    EXPECT_EQ(rig.takeFrames(0), std::vector<Bytes>{kBlockRead});
    rig.variables["BRIMELCTL_DEVICE"] = "one";
    const Outcome bad = rig.run({"get"});
    // A malformed variable is a usage error like a bad --device. The message names the variable
    // instead of the option.
    EXPECT_EQ(bad.exit, 2);
    EXPECT_EQ(bad.err,
              "brimelctl: BRIMELCTL_DEVICE: 'one' is not a USB port path such as 1-2.3 "
              "('brimelctl list' shows the ports of the attached Brimels)\n");
}

// Text output has no blank at a line's end and "none" for an empty value; watch's JSON
// lines carry the time and the device.
TEST_P(BrimelctlTrustWays, OutputShapes) {
    CliRig rig;
    SignalScenario s = demoScenario();
    // An empty display name must print as "none", not as a blank field.
    s.displayName = "";
    rig.device().setScenario(s);
    const Outcome status = rig.run({"status"});
    EXPECT_NE(status.out.find("\nDisplay:            none\n"), std::string::npos) << status.out;
    std::istringstream lines(status.out);
    for (std::string l; std::getline(lines, l);)
        if (!l.empty()) {
            EXPECT_NE(l.back(), ' ') << l;
        }

    // --count 1 ends watch after one line, so the whole output parses as a single JSON object. Its
    // time comes from the rig's fixed wall clock.
    const Outcome watch = rig.run({"--json", "watch", "--count", "1"});
    EXPECT_EQ(watch.exit, 0) << watch.err;
    const auto j = nlohmann::json::parse(watch.out);
    EXPECT_EQ(j["time"], "2026-12-12T20:00:00Z");
    EXPECT_EQ(j["device"]["port"], "1-1");
    EXPECT_EQ(j["signal"], true);
}

// Without XDG_RUNTIME_DIR the demo's state is never opened through a link or from a file
// another user made.
TEST_P(BrimelctlTrustWays, DemoStateFileIsPrivate) {
    Scratch scratch;
    // Builds the Environment by hand instead of through CliRig, so the demo bus is made over the
    // given state path. No XDG_RUNTIME_DIR is set in this environment.
    const auto runDemo = [](const std::string &state) {
        std::ostringstream out, err;
        std::istringstream in;
        Environment env{{out, err, in, false, false, false},
                        [&](bool) { return makeDemoBus(state, 0); },
                        nullptr,
                        {},
                        "edid-decode"};
        Outcome o;
        o.exit = run({"--demo", "get", "htpc"}, env);
        o.out = out.str();
        o.err = err.str();
        return o;
    };
    // The link points at an existing file. Its content must stay "keep me", which shows the demo
    // neither wrote through the link nor replaced it.
    const std::string target = scratch.write("victim", "keep me");
    const std::string link = scratch.path("demo.json");
    fs::create_symlink(target, link);
    const Outcome linked = runDemo(link);
    EXPECT_EQ(linked.exit, 7);
    EXPECT_EQ(linked.err, "brimelctl: the demo's state file " + link +
                              " cannot be opened: it is a symbolic link\n");
    std::ifstream kept(target);
    std::string content((std::istreambuf_iterator<char>(kept)), {});
    EXPECT_EQ(content, "keep me");

    // Only root can chown a file to another uid, so other users skip this case.
    if (::getuid() == 0) {  // only root can give a file to another user
        const std::string foreign = scratch.write("foreign.json", "{}");
        ASSERT_EQ(::chown(foreign.c_str(), 4321, 4321), 0);
        const Outcome o = runDemo(foreign);
        EXPECT_EQ(o.exit, 7);
        EXPECT_EQ(o.err, "brimelctl: the demo's state file " + foreign +
                             " is not a file of yours; delete it or set BRIMELCTL_DEMO_STATE\n");
    }
    // A folder anyone may write to and that lacks the sticky bit is refused as the state file's
    // folder, even though the file itself does not exist yet.
    const fs::path open = scratch.dir / "open";
    fs::create_directories(open);
    fs::permissions(open, fs::perms::all);  // 0777 without the sticky bit
    const Outcome shared = runDemo((open / "demo.json").string());
    EXPECT_EQ(shared.exit, 7);
    EXPECT_EQ(shared.err, "brimelctl: the demo's state folder " + open.string() +
                              " is not a private folder of yours; remove it or set "
                              "BRIMELCTL_DEMO_STATE\n");
    // A new file in the private scratch folder is accepted, and the demo run succeeds.
    EXPECT_EQ(runDemo(scratch.path("fresh.json")).exit, 0);
}

}  // namespace
}  // namespace brimel::cli::test
