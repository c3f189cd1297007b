// brimelctl's EDID edits by meaning: the exact bytes an edit uploads, refusals before anything
// is read or sent, edits that do not fit or add edid-decode failures, the meaning diff, and
// the JSON form's round trip over every built-in table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "edid/BuiltinEdids.h"
#include "edid/EdidModel.h"
#include "edid/EdidOperations.h"
#include "tests/cli/CliRig.h"

namespace brimel::cli::test {
namespace {

// Runs the test through the shell: `command -v` exits 0 only when edid-decode is found on the
// PATH, and its output is thrown away. Any other status, including a failure to start the shell,
// counts as not installed.
bool edidDecodeInstalled() {
    return std::system("command -v edid-decode > /dev/null 2>&1") == 0;
}

// Copies built-in table `item` into a vector that the model and uploadFrames accept. The result of
// builtinEdid is dereferenced unchecked, so `item` must name an existing built-in table.
std::vector<std::uint8_t> table(int item) {
    const auto t = *builtinEdid(item);
    return {t.begin(), t.end()};
}

// `ops` applied to `bytes` by the model alone, as the expected result.
std::vector<std::uint8_t> edited(const std::vector<std::uint8_t> &bytes,
                                 std::initializer_list<const char *> ops) {
    // Works out the expected bytes independently of brimelctl: parse, apply each edit in the order
    // given, then serialise. An untouched copy of the parsed model is kept as `source` and passed
    // to every apply as its context, so later edits still see the original table rather than the
    // partly edited one.
    EdidModel model = *parseEdid(bytes).model;
    const EdidModel source = model;
    for (const char *op : ops) {
        const EdidEditParse parse = parseEdidEdit(op);
        EXPECT_TRUE(parse.edit) << op;
        EXPECT_TRUE(parse.edit->apply(model, {&source}).done) << op;
    }
    return serialiseEdid(model).bytes;
}

// Reads the whole file as binary into a string. A file that cannot be opened gives an empty
// string, so the comparison that follows fails instead of throwing.
std::string fileContent(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Checks that the CLI uploads exactly the bytes the model produces for the same edits, so any
// change to the edit path beyond those two edits shows up as a frame difference.
TEST(BrimelctlEdidEdit, UploadSendsTheEditedBytesAndNothingElseChanges) {
    CliRig rig;
    const Outcome o = rig.run(
        {"edid", "edit", "--from", "builtin:2", "--hdr", "none", "--max-tmds", "300", "--upload"});
    ASSERT_EQ(o.exit, 0) << o.err;
    const std::vector<std::uint8_t> expected = edited(table(2), {"hdr=none", "max-tmds=300"});
    // 256 bytes is two 128-byte blocks, the size that uploadFrames splits into its default 32 data
    // frames.
    ASSERT_EQ(expected.size(), 256u);
    const std::vector<Bytes> frames = rig.takeFrames();
    // The 32 upload frames of exactly the edited image, then its selection; a built-in table
    // is not read from the device.
    const std::vector<Bytes> upload = uploadFrames(0xB6, expected);
    ASSERT_GE(frames.size(), upload.size());
    // Only the first upload.size() frames are compared here; the frames after the upload are
    // checked on their own below.
    EXPECT_EQ(hexFrames({frames.begin(), frames.begin() + upload.size()}), hexFrames(upload));
    EXPECT_EQ(hexFrames({frames[upload.size()], frames[upload.size() + 1]}),
              hexFrames({frame({0x10, 0x08, 0xB1}), frame({0x10, 0x04, 0xE0, 0x0E, 0x01})}));
    EXPECT_NE(o.out.find("      max TMDS rate 600 → 300 MHz\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("EDID uploaded as table 1.\n"), std::string::npos) << o.out;
}

// The second run reads the first run's binary output as its source, so one test covers writing
// binary, reading it back, writing hex, and diffing a binary file against a hex file.
TEST(BrimelctlEdidEdit, ResultGoesToAFileInEitherFormat) {
    Scratch scratch;
    const std::vector<std::uint8_t> expected = edited(table(5), {"name=LIVINGROOM"});
    CliRig rig;
    Outcome o = rig.run({"edid", "edit", "--from", "builtin:5", "--name", "LIVINGROOM", "-o",
                         scratch.path("out.bin")});
    ASSERT_EQ(o.exit, 0) << o.err;
    EXPECT_EQ(fileContent(scratch.path("out.bin")), std::string(expected.begin(), expected.end()));
    o = rig.run({"edid", "edit", "--from", scratch.path("out.bin"), "--name", "DEN", "--format",
                 "hex", "-o", scratch.path("out.txt")});
    ASSERT_EQ(o.exit, 0) << o.err;
    // The window's 16 x 16 text, which edid upload reads back.
    const std::string text = fileContent(scratch.path("out.txt"));
    // 16 lines of 16 bytes each make up the 256-byte image.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 16);
    o = rig.run({"edid", "diff", scratch.path("out.bin"), scratch.path("out.txt")});
    // The diff lists only the display name, which shows the second edit changed nothing else in
    // the bytes that came from out.bin.
    EXPECT_EQ(o.out, "From " + scratch.path("out.bin") + " to " + scratch.path("out.txt") +
                         ":\n  display name \"LIVINGROOM\" → \"DEN\"\n");
    EXPECT_TRUE(rig.takeFrames().empty()) << "files and tables need no device";
}

// Golden outputs: a dry run (with edid-decode's verdict when it is installed), a diff in
// meaning, and the JSON form of a table.
TEST(BrimelctlEdidEdit, GoldenOutputs) {
    // One golden case: `needsEdidDecode` marks outputs that contain edid-decode's verdict, so they
    // can only be checked when the program is present.
    struct Case {
        const char *golden;
        std::vector<std::string> args;
        bool needsEdidDecode;
    };
    const Case cases[] = {
        {"edid-edit-dry-run.txt",
         {"edid", "edit", "--from", "builtin:2", "--max-tmds", "300", "--audio", "lpcm-2.0",
          "--hdr", "-hlg", "--dry-run"},
         true},
        {"edid-edit-dry-run.json",
         {"--json", "edid", "edit", "--from", "builtin:21", "--remove-vic", "16", "--add-vic",
          "1920x1080p50", "--colorimetry", "+dci-p3", "--dry-run"},
         true},
        {"edid-diff.txt", {"edid", "diff", "builtin:2", "builtin:13"}, false},
        {"edid-export-8.json", {"edid", "export", "--from", "builtin:8"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.golden);
        // Only cases that depend on edid-decode are skipped when it is missing; the diff and
        // export goldens still run.
        if (c.needsEdidDecode && !edidDecodeInstalled()) continue;
        CliRig rig;
        const Outcome o = rig.run(c.args);
        EXPECT_EQ(o.exit, 0) << o.err;
        // golden() returns the stored file's content, or rewrites it from `actual` when
        // BRIMEL_UPDATE_GOLDEN=1, so the comparison then passes by construction.
        EXPECT_EQ(o.out, golden(c.golden, o.out));
        EXPECT_TRUE(rig.takeFrames().empty());
    }
}

// Every refusal of the command line comes before the EDID is read: no frame at all, with the
// default source (the device).
TEST(BrimelctlEdidEdit, BadEditsAreRefusedBeforeAnythingIsSent) {
    // `err` ending in a newline is the whole standard error; without one it is only the prefix,
    // and the rest is the edit's own wording.
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"--add-vic", "300", "--dry-run"},
         "brimelctl: --add-vic: \"300\" is not a VIC: give a VIC (1 to 127, 193 to 219) or a "
         "name such as 3840x2160p60 or 1920x1080i60\n"},
        // The operation's own words follow its name.
        {{"--hdr", "pq,dolby", "--upload"}, "brimelctl: --hdr: "},
        {{"--max-tmds", "700", "--upload"}, "brimelctl: --max-tmds: "},
        {{"--name", "A NAME TOO LONG", "--upload"}, "brimelctl: --name: "},
        {{"--audio", "lpcm-9.1", "--upload"}, "brimelctl: --audio: "},
        {{"--upload"},
         "brimelctl: give at least one edit, for example --hdr none or --max-tmds 300; "
         "'brimelctl help edid edit' lists them\n"},
        {{"--hdr", "none"},
         "brimelctl: say where the result goes: -o FILE writes it, --upload uploads it, "
         "--dry-run only shows what changes\n"},
        {{"--hdr", "none", "--upload", "-o", "x.bin"},
         "brimelctl: give -o FILE or --upload, not both\n"},
    };
    // Each case gets "edid edit" in front and no --from, so the source is the device; an empty
    // frame list therefore also shows the EDID was never read.
    for (const Case &c : cases) {
        std::vector<std::string> args{"edid", "edit"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(args.back());
        CliRig rig;
        const Outcome o = rig.run(args);
        EXPECT_EQ(o.exit, 2);
        // rfind(c.err, 0) can only match at position 0, which makes it a prefix test: 0 means
        // o.err begins with c.err.
        if (c.err.back() == '\n')
            EXPECT_EQ(o.err, c.err);
        else
            EXPECT_EQ(o.err.rfind(c.err, 0), 0u) << o.err;
        EXPECT_TRUE(o.out.empty());
        EXPECT_TRUE(rig.takeFrames().empty());
    }
}

// Ten VICs are queued. The table runs out of space at 70, the ninth, so 71 is never tried, and
// exit 15 reports that the edit did not fit.
TEST(BrimelctlEdidEdit, AnEditThatDoesNotFitWritesNothing) {
    Scratch scratch;
    std::vector<std::string> args{"edid", "edit", "--from", "builtin:8"};
    for (const char *vic : {"60", "61", "62", "65", "66", "67", "68", "69", "70", "71"})
        args.insert(args.end(), {"--add-vic", vic});
    args.insert(args.end(), {"-o", scratch.path("full.bin")});
    CliRig rig;
    const Outcome o = rig.run(args);
    EXPECT_EQ(o.exit, 15);
    EXPECT_EQ(o.err,
              "brimelctl: --add-vic=70: the extension block is full: 1 byte missing; nothing was "
              "written\n");
    // What was done before the refusal is shown, and the file is not made.
    EXPECT_NE(o.out.find("  --add-vic=69\n      VIC 69 1280x720p60 added\n"), std::string::npos);
    // The output file is never created, not even as an empty or partial file.
    EXPECT_FALSE(std::filesystem::exists(scratch.path("full.bin")));
    EXPECT_TRUE(rig.takeFrames().empty());
}

// The same edit is run twice: without --force it stops with exit 10 before any frame goes out, and
// with --force it uploads the model's bytes.
TEST(BrimelctlEdidEdit, NewEdidDecodeFailuresNeedForce) {
    if (!edidDecodeInstalled()) GTEST_SKIP() << "edid-decode is not installed";
    const std::vector<std::string> edit{"edid",        "edit",         "--from",  "builtin:20",
                                        "--preferred", "3840x2160p30", "--upload"};
    CliRig rig;
    Outcome o = rig.run(edit);
    EXPECT_EQ(o.exit, 10);
    EXPECT_EQ(o.err,
              "brimelctl: the edits add 1 failure that edid-decode did not report before; "
              "nothing was uploaded (--force uploads it all the same)\n");
    EXPECT_NE(o.out.find("1 new:\n  EDID: CTA-861: Native progressive timings are a mix of "
                         "several resolutions.\n"),
              std::string::npos)
        << o.out;
    EXPECT_TRUE(rig.takeFrames().empty());

    std::vector<std::string> forced = edit;
    forced.push_back("--force");
    o = rig.run(forced);
    EXPECT_EQ(o.exit, 0) << o.err;
    // The forced upload must match the model's own result for the same edit, so --force changes
    // only the decision to upload and not the bytes.
    const std::vector<Bytes> upload =
        uploadFrames(0xB6, edited(table(20), {"preferred=3840x2160p30"}));
    const std::vector<Bytes> frames = rig.takeFrames();
    ASSERT_GE(frames.size(), upload.size());
    EXPECT_EQ(hexFrames({frames.begin(), frames.begin() + upload.size()}), hexFrames(upload));
}

// Import of an export gives the same bytes, for every built-in table.
TEST(BrimelctlEdidEdit, ExportThenImportGivesTheSameBytes) {
    // One rig serves every table, so each export and import is a separate run on the same emulated
    // bus; takeFrames at the end covers every one of those runs.
    Scratch scratch;
    CliRig rig;
    for (int item = kFirstBuiltinEdidItem; item <= kLastBuiltinEdidItem; ++item) {
        SCOPED_TRACE(item);
        const Outcome exported =
            rig.run({"--json", "edid", "export", "--from", "builtin:" + std::to_string(item)});
        ASSERT_EQ(exported.exit, 0) << exported.err;
        EXPECT_EQ(nlohmann::json::parse(exported.out)["format"], "brimel-edid");
        // The export's JSON text is fed as standard input ("-"), and "-o -" writes the imported
        // raw bytes to standard output, so they can be compared with the table directly.
        const Outcome imported = rig.run({"edid", "import", "-", "-o", "-"}, exported.out);
        ASSERT_EQ(imported.exit, 0) << imported.err;
        const std::vector<std::uint8_t> t = table(item);
        EXPECT_EQ(imported.out, std::string(t.begin(), t.end()));
    }
    // A well-formed document with an unknown version is a file error (exit 9), reported with the
    // prefix "standard input: ".
    const Outcome bad = rig.run({"edid", "import", "-"}, R"({"format":"brimel-edid","version":2})");
    EXPECT_EQ(bad.exit, 9);
    EXPECT_EQ(bad.err.rfind("brimelctl: standard input: ", 0), 0u) << bad.err;
    // Broken JSON is placed in the user's terms, without the parser library's own text.
    const Outcome broken = rig.run({"edid", "import", "-"}, "{\n  \"format\": oops");
    EXPECT_EQ(broken.exit, 9);
    EXPECT_EQ(broken.err,
              "brimelctl: standard input: not JSON: a syntax error at line 2, column 13\n");
    EXPECT_TRUE(rig.takeFrames().empty());
}

}  // namespace
}  // namespace brimel::cli::test
