// edid: read the device's or the display's EDID, upload one, pick a built-in table,
// switch the EDID mode.
#include <iomanip>
#include <ostream>
#include <sstream>

#include "cli/Commands.h"
#include "cli/Context.h"
#include "cli/EdidSources.h"
#include "cli/Values.h"
#include "edid/BuiltinEdids.h"
#include "edid/EdidDecode.h"
#include "edid/EdidFile.h"
#include "edid/EdidInput.h"
#include "edid/EdidSummary.h"
#include "edid/EdidText.h"
#include "session/Workflows.h"
#include "settings/RegisterMap.h"

namespace brimel::cli {

namespace {

Json opt(const std::optional<int> &v) {
    return v ? Json(*v) : Json();
}
Json opt(const std::optional<std::string> &v) {
    return v ? Json(*v) : Json();
}

Json summaryJson(const EdidSummary &s) {
    Json blocks = Json::array();
    for (const EdidBlockSummary &b : s.blocks)
        blocks.push_back({{"index", b.index}, {"tag", b.tag}, {"checksum_ok", b.checksumOk}});
    Json j{{"header_valid", s.headerValid},
           {"blocks", blocks},
           {"version", s.version && s.revision
                           ? Json(std::to_string(*s.version) + "." + std::to_string(*s.revision))
                           : Json()},
           {"manufacturer", opt(s.manufacturer)},
           {"product_code", opt(s.productCode)},
           {"name", opt(s.monitorName)}};
    if (s.preferredTiming) {
        const EdidDetailedTiming &t = *s.preferredTiming;
        j["preferred_timing"] = {{"width", t.width},
                                 {"height", t.height},
                                 {"interlaced", t.interlaced},
                                 {"refresh_hz", t.refreshHz},
                                 {"pixel_clock_khz", t.pixelClockKhz}};
    } else {
        j["preferred_timing"] = nullptr;
    }
    if (!s.cta) {
        j["cta"] = nullptr;
        return j;
    }
    const CtaSummary &c = *s.cta;
    Json dataBlocks = Json::array();
    for (const CtaDataBlock &b : c.dataBlocks) dataBlocks.push_back(b.name);
    const auto formats = [](const std::vector<VideoFormat> &list) {
        Json out = Json::array();
        for (const VideoFormat &f : list) {
            Json v{{"vic", f.vic}, {"native", f.native}, {"y420_only", f.y420Only}};
            if (f.timing) {
                v["width"] = f.timing->width;
                v["height"] = f.timing->height;
                v["interlaced"] = f.timing->interlaced;
                v["refresh_hz"] = f.timing->refreshHz;
            }
            out.push_back(v);
        }
        return out;
    };
    Json audio = Json::array();
    for (const AudioFormat &a : c.audio)
        audio.push_back({{"format", a.name},
                         {"channels", a.channels},
                         {"sample_rates_hz", a.sampleRatesHz},
                         {"sample_sizes_bits", a.sampleSizesBits}});
    Json hdr = nullptr;
    if (c.hdr) {
        Json eotfs = Json::array();
        if (c.hdr->sdrGamma) eotfs.push_back("traditional gamma SDR");
        if (c.hdr->hdrGamma) eotfs.push_back("traditional gamma HDR");
        if (c.hdr->smpteSt2084) eotfs.push_back("SMPTE ST 2084");
        if (c.hdr->hlg) eotfs.push_back("HLG");
        hdr = {{"eotfs", eotfs}, {"metadata_types", c.hdr->metadataTypes}};
    }
    j["cta"] = {
        {"revision", c.revision},
        {"data_blocks", dataBlocks},
        {"highest_formats", formats(c.highestFormats)},
        {"video_formats", formats(c.videoFormats)},
        {"max_tmds_rate_mhz", opt(c.maxTmdsRateMhz)},
        {"max_tmds_rate_from",
         c.maxTmdsRateSource
             ? Json(*c.maxTmdsRateSource == TmdsRateSource::HfVsdb ? "HF-VSDB" : "HDMI VSDB")
             : Json()},
        {"hdr", hdr},
        {"audio", audio},
        {"speakers", c.speakers},
        {"colorimetry", c.colorimetryNames}};
    return j;
}

Json findingsJson(const std::vector<EdidFinding> &findings) {
    Json out = Json::array();
    for (const EdidFinding &f : findings)
        out.push_back({{"block", f.block}, {"text", f.text}, {"details", f.details}});
    return out;
}

// The source of decode and check: --from, or a file given alone.
EdidOrigin decodeSource(const Args &a) {
    const auto from = a.value("--from");
    if (from && !a.positionals().empty())
        throw Failure{kExitUsage, "usage", "give the EDID either with --from or as FILE, not both"};
    if (from) {
        const EdidOrigin src = parseEdidSource("--from", *from);
        // Read before anything is sent, so a bad file never opens the device.
        return src;
    }
    if (a.positionals().empty())
        throw Failure{kExitUsage, "usage",
                      "give an EDID: --from device|display|builtin:N|FILE, or FILE"};
    return {EdidOrigin::Kind::File, 0, a.positionals().front()};
}

// The summary from the bytes, the findings and the full text from edid-decode. `check`
// only tells the findings and ends with 1 when there is a failure.
Output decode(Context &ctx, const EdidImage &image, bool check) {
    const EdidSummary summary = summarizeEdid(edidPresentedBytes(image));
    EdidDecodeOptions options;
    options.program = ctx.env.edidDecodeProgram;
    ctx.verbose("running " + options.program + " --check");
    const EdidDecodeResult result = runEdidDecode(edidPresentedBytes(image), options);
    const std::string problem = edidDecodeProblem(result, options);
    const auto &conformity = result.conformity;
    Output out;
    Json j{{"summary", summaryJson(summary)}};
    j["conformity"] = conformity ? Json{{"passed", conformity->passed},
                                        {"failures", findingsJson(conformity->failures)},
                                        {"warnings", findingsJson(conformity->warnings)},
                                        {"edid_decode", conformity->version}}
                                 : Json();
    if (!check) j["decode"] = result.output;
    out.json = j;
    std::ostringstream text;
    for (const std::string &line : edidSummaryLines(summary)) text << line << '\n';
    if (conformity) {
        text << "Conformity: " << (conformity->passed ? "passes" : "fails") << " ("
             << conformity->failures.size() << " failures, " << conformity->warnings.size()
             << " warnings)\n";
        if (check) {
            for (const auto &[kind, list] : {std::pair{"failure", &conformity->failures},
                                             std::pair{"warning", &conformity->warnings}})
                for (const EdidFinding &f : *list)
                    text << "  " << kind << ": " << f.block << ": " << f.text << '\n';
        }
    }
    if (!check && !result.output.empty()) text << '\n' << result.output;
    out.text = text.str();
    if (!problem.empty())
        failWith(ctx, out,
                 {kExitToolMissing,
                  result.status == EdidDecodeStatus::NotInstalled ? "not-installed"
                                                                  : "edid-decode-failed",
                  problem});
    if (check && !conformity->passed)
        failWith(ctx, out,
                 {kExitCheckFailed, "check-failed",
                  "edid-decode reports " + std::to_string(conformity->failures.size()) +
                      (conformity->failures.size() == 1 ? " failure" : " failures")});
    return out;
}

// Whether the EDID mode is custom, the mode in which the Brimel presents the selected table.
bool edidModeCustom(Context &ctx) {
    const SettingsBlock block = ctx.readSettings();
    // Reads the whole settings block from the device and finds the byte at the EdidMode register's
    // read-back index. The result is true only when that byte equals the Custom mode value, so any
    // other mode, including an unknown value, counts as not presented.
    const Setting &mode = *findRegister(reg::EdidMode);
    return block.entries[*mode.readBack] == static_cast<std::uint8_t>(EdidMode::Custom);
}

// Appended to a success message when edidModeCustom is false, so the user learns that the table
// just selected is stored but sources do not see it yet.
constexpr const char *kNotPresented =
    "The EDID mode is not custom: 'brimelctl edid mode custom' presents it.\n";

void uploadTo(Context &ctx, EdidUploadKind kind, const EdidImage &image, const std::string &what,
              const std::string &label) {
    Session &s = ctx.session();
    ctx.verbose(what + ": 32 frames, then the apply frame");
    const auto up = s.uploadEdid(kind, image, ctx.transferControl(label));
    ctx.endProgress();
    // Cancellation is tested before the generic error, so the user is told the device kept its old
    // EDID rather than seeing only the step name.
    if (!up && up.error() == SessionError::Cancelled)
        ctx.fail(up.error(), "the upload stopped before its last step; the device keeps its EDID");
    if (!up) ctx.fail(up.error(), what);
    if (up->failedFrames > 0)
        throw Failure{
            kExitIo, "io-error",
            std::to_string(up->failedFrames) + " of 32 EDID frames were not acknowledged"};
}

Output readEdidCommand(Context &ctx, bool display, const std::string &file, std::string format) {
    // The format default depends on the destination. Standard output on a terminal gets the hex
    // text; a file or a pipe gets raw bytes. The JSON always carries the bytes as hex and the
    // checksum state. Text output is set only when writing to standard output without --json,
    // because with --json the bytes are already in "edid".
    const EdidImage image = readFromBrimel(ctx, display);
    // An empty file name and '-' both mean standard output.
    const bool toStdout = file.empty() || file == "-";
    if (format.empty()) format = toStdout && ctx.env.console.outTty ? "hex" : "bin";
    const std::string bytes =
        format == "hex" ? EdidBytesToText(image) : std::string(image.begin(), image.end());
    Output out;
    out.json = {{"source", display ? "display" : "device"},
                {"checksums_ok", edidChecksumsOk(image)},
                {"edid", hexBytes(image)},
                {"file", toStdout ? Json() : Json(file)}};
    if (!toStdout) {
        writeOutput(ctx, file, bytes);
    } else if (!ctx.json()) {
        out.text = bytes;
    }
    return out;
}

Output builtinCommand(Context &ctx, int item) {
    // Item 0 means no N was given, and the command lists the tables instead of uploading one.
    if (item == 0) {
        Output out;
        Json list = Json::array();
        // The list runs from 1 through kLastBuiltinEdidItem. "builtin" is false for numbers below
        // kFirstBuiltinEdidItem. Each text line right-aligns the number in three columns, so table
        // 5 prints as "  5  " followed by its name.
        for (int n = 1; n <= kLastBuiltinEdidItem; ++n) {
            list.push_back(
                {{"number", n}, {"name", tableName(n)}, {"builtin", n >= kFirstBuiltinEdidItem}});
            std::ostringstream line;
            line << std::setw(3) << n << "  " << tableName(n) << '\n';
            out.text += line.str();
        }
        out.json = {{"tables", list}};
        return out;
    }
    // The workflow hands the upload result to the callback only if it reached the upload. So
    // `upload` stays empty when an earlier step failed. It is used to tell unacknowledged frames
    // apart from a failure at some other step.
    std::optional<Result<UploadReport>> upload;
    const auto failed = selectBuiltinTable(ctx.session(), item,
                                           ctx.workflowHooks("EDID table " + std::to_string(item)),
                                           [&](const Result<UploadReport> &r) { upload = r; });
    ctx.endProgress();
    // Failures are checked in a set order. Cancellation comes first. Next is an upload the session
    // accepted but with unacknowledged frames. Anything else is reported with the failed step's
    // own words.
    if (failed) {
        if (failed->error == SessionError::Cancelled)
            ctx.fail(failed->error,
                     "the upload stopped before its last step; the device keeps its EDID");
        if (upload && upload->ok() && upload->value().failedFrames > 0)
            throw Failure{kExitIo, "io-error",
                          std::to_string(upload->value().failedFrames) +
                              " of 32 EDID frames were not acknowledged"};
        ctx.fail(failed->error, Context::stepWords(failed->step));
    }
    // The mode is read after the selection succeeds, so "presented" reflects the device's current
    // EDID mode.
    const bool custom = edidModeCustom(ctx);
    Output out;
    out.json = {{"table", item}, {"name", tableName(item)}, {"presented", custom}};
    out.text = "EDID table " + std::to_string(item) + " (" + tableName(item) + ") selected.\n" +
               (custom ? "" : kNotPresented);
    return out;
}

}  // namespace

EdidImage tableImage(int item) {
    // Starts from an all-zero image and copies the built-in table to its front when builtinEdid
    // knows the number. An unknown number leaves every byte zero.
    EdidImage image{};
    if (const auto table = builtinEdid(item))
        std::copy(table->begin(), table->end(), image.begin());
    return image;
}

// The table's name without its number ("4k60-444 600MHz HDR BT.2020 All Sound").
std::string tableName(int item) {
    // Table texts are indexed from 0 for item 1, so item must be at least 1 and within the texts.
    // The name is whatever follows the first " - ", for example "3 - X" gives "X". A text without
    // that separator is returned whole.
    const std::string_view text = kEdidTableTexts[static_cast<std::size_t>(item - 1)];
    const auto dash = text.find(" - ");
    return std::string(dash == std::string_view::npos ? text : text.substr(dash + 3));
}

// An EDID file or standard input, read as the window loads a file and its text box holds
// the text, with the hexadecimal checked strictly; with `present`, also checked for what a
// source would be shown (unless `force`).
EdidInput loadEdidInput(Context &ctx, const std::string &file, bool present, bool force) {
    // The read is bounded by kEdidFileReadMax. The name from inputName is used in every message
    // below, so standard input is named consistently.
    const std::string content = readInput(ctx, file, kEdidFileReadMax);
    const std::string name = inputName(file);
    EdidInput in = readEdidInput(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t *>(content.data()), content.size()));
    // A file that cannot be parsed as binary or hex text is refused before any presentation check.
    if (!in.problem.empty()) throw Failure{kExitBadInput, "bad-file", name + ": " + in.problem};
    // The presentation check runs only for uploads (`present`), and --force skips it. When the
    // input was hex text, the message names the file's text rather than the file.
    if (present && !force) {
        const std::string problem =
            edidPresentationProblem(in.image, in.given, in.text ? name + "'s text" : name);
        if (!problem.empty())
            throw Failure{kExitBadInput, "not-an-edid",
                          name + ": " + problem + "; --force uploads it all the same"};
    }
    return in;
}

EdidImage loadEdid(Context &ctx, const std::string &file, bool present, bool force) {
    // Keeps only the image and drops the byte count given and the text flag. Callers that need
    // those use loadEdidInput.
    return loadEdidInput(ctx, file, present, force).image;
}

EdidOrigin parseEdidSource(const std::string &what, const std::string &text) {
    // The words "device" and "display" are matched exactly and before any file name. Only text
    // other than these words and the "builtin:" prefix is taken as a file.
    if (text == "device") return {EdidOrigin::Kind::Device, 0, {}};
    if (text == "display") return {EdidOrigin::Kind::Display, 0, {}};
    // The number after "builtin:" is parsed by wholeValue between kFirstBuiltinEdidItem and
    // kLastBuiltinEdidItem. For example, "builtin:0" is refused with `what` naming the option.
    if (text.rfind("builtin:", 0) == 0)
        return {EdidOrigin::Kind::Builtin,
                static_cast<int>(wholeValue(what, text.substr(8), kFirstBuiltinEdidItem,
                                            kLastBuiltinEdidItem, "a built-in table number")),
                {}};
    if (text.empty())
        throw Failure{kExitUsage, "invalid-value",
                      what + ": give device, display, builtin:N or a file ('-': standard input)"};
    // Any other non-empty text is a file name, including '-' for standard input.
    return {EdidOrigin::Kind::File, 0, text};
}

std::string edidSourceName(const EdidOrigin &src) {
    // Gives the name used in messages and JSON, the reverse of parseEdidSource. Files are named
    // through inputName, as when they were read.
    switch (src.kind) {
        case EdidOrigin::Kind::Device:
            return "device";
        case EdidOrigin::Kind::Display:
            return "display";
        case EdidOrigin::Kind::Builtin:
            return "builtin:" + std::to_string(src.table);
        case EdidOrigin::Kind::File:
            break;
    }
    return inputName(src.file);
}

EdidImage readFromBrimel(Context &ctx, bool display) {
    // The read runs as one named step, with its transfer progress labelled "EDID". The progress is
    // ended once the step returns the image.
    Session &s = ctx.session();
    const EdidImage image =
        ctx.step(display ? "reading the display's EDID" : "reading the EDID", [&] {
            return s.readEdid(display ? EdidSource::Display : EdidSource::Device,
                              ctx.transferControl("EDID"));
        });
    ctx.endProgress();
    return image;
}

EdidImage sourceImage(Context &ctx, const EdidOrigin &src) {
    // Built-in tables and files are produced without the device. Files are read here with no
    // presentation check. Only device and display sources reach readFromBrimel.
    switch (src.kind) {
        case EdidOrigin::Kind::Builtin:
            return tableImage(src.table);
        case EdidOrigin::Kind::File:
            return loadEdid(ctx, src.file, false, false);
        case EdidOrigin::Kind::Device:
        case EdidOrigin::Kind::Display:
            break;
    }
    return readFromBrimel(ctx, src.kind == EdidOrigin::Kind::Display);
}

Output uploadEdidCommand(Context &ctx, EdidImage image, bool fix) {
    // Wrong checksums are repaired before sending, and "checksums_repaired" is true only when a
    // repair was needed. The order matters: the upload goes first, then table 1 is selected, then
    // the mode is read. Selecting table 1 before the upload would select whatever the device held
    // before.
    const bool repaired = !edidChecksumsOk(image);
    if (repaired) repairEdidChecksums(image);
    uploadTo(ctx, EdidUploadKind::User, image, "uploading the EDID", "Uploading EDID");
    Session &s = ctx.session();
    ctx.step("selecting table 1", [&] { return s.selectEdidTable(1); });
    const bool custom = edidModeCustom(ctx);
    (void)fix;
    Output out;
    out.json = {
        {"uploaded", true}, {"table", 1}, {"checksums_repaired", repaired}, {"presented", custom}};
    out.text = std::string("EDID uploaded as table 1") + (repaired ? " (checksums repaired)" : "") +
               ".\n" + (custom ? "" : kNotPresented);
    return out;
}

std::vector<CommandSpec> edidCommands() {
    // Builds the edid command group. Each subcommand's prepare checks arguments and reads local
    // files before returning its Work. Only that Work talks to the device, so usage and file
    // errors never open it.
    CommandSpec edid;
    edid.name = "edid";
    edid.summary = "The EDID the Brimel presents to sources";

    CommandSpec read;
    read.name = "read";
    read.summary =
        "Read the EDID the Brimel presents (or the display's): the 16 x 16 hex text on a "
        "terminal, raw bytes into a file or a pipe";
    read.options = {
        {"--from", "", ValueSpec{"SOURCE", ValueKind::Words, {"device", "display"}},
         "device (the EDID the Brimel presents; the default) or display (the connected "
         "display's)"},
        {"--output", "-o", ValueSpec{"FILE", ValueKind::OutputFile, {}},
         "Write it to this file ('-': standard output)"},
        {"--format", "", ValueSpec{"FORMAT", ValueKind::Words, {"bin", "hex"}},
         "bin or hex (default: hex on a terminal, else bin)"},
        {"--display", "", std::nullopt, "The same as --from display", false, true},
    };
    read.prepare = [](const Args &a, Context &ctx) -> Work {
        // --display is the same as --from display, so combining it with --from device is refused.
        if (a.has("--display") && a.value("--from") == "device")
            throw Failure{kExitUsage, "usage", "--display and --from device contradict each other"};
        const bool display = a.has("--display") || a.value("--from") == "display";
        const std::string file = a.value("--output").value_or("");
        const std::string format = a.value("--format").value_or("");
        // The binary-to-terminal refusal happens in prepare, before the device is read. --json is
        // exempt because the bytes then go into the JSON "edid" field.
        if ((file.empty() || file == "-") && format == "bin" && ctx.env.console.outTty &&
            !ctx.json())
            throw Failure{kExitUsage, "usage",
                          "binary EDID bytes are not written to a terminal: redirect standard "
                          "output, give -o FILE, or use --format hex"};
        // ctx is captured by reference, so the Work must run while that Context is still alive.
        return
            [&ctx, display, file, format] { return readEdidCommand(ctx, display, file, format); };
    };

    CommandSpec upload;
    upload.name = "upload";
    upload.summary =
        "Upload an EDID (binary or hex text, read as the window loads files) as table 1 and "
        "select it";
    upload.description =
        "Upload an EDID (binary or hex text, read as the window loads files) as table 1 and "
        "select it. It must be an EDID a source can be shown: 128 or 256 bytes with the EDID "
        "header, and an extension block where the base block announces one (--force uploads "
        "it all the same); wrong checksums are refused unless --fix-checksums.";
    upload.positionals = {{{"FILE", ValueKind::File, {}}, "The EDID file ('-': standard input)"}};
    upload.options = {
        {"--fix-checksums", "", std::nullopt, "Repair wrong checksums instead of refusing"},
        {"--force", "", std::nullopt,
         "Upload what is not an EDID a source can be shown (no header, a missing or empty "
         "extension block)"}};
    upload.prepare = [](const Args &a, Context &ctx) -> Work {
        const bool fix = a.has("--fix-checksums");
        // present=true runs the presentation check here, before the device is opened. Checksums
        // are checked separately just below.
        const EdidImage image = loadEdid(ctx, a.positionals().at(0), true, a.has("--force"));
        if (!edidChecksumsOk(image) && !fix)
            throw Failure{kExitBadInput, "bad-checksum",
                          "the EDID's checksums are wrong; --fix-checksums repairs them"};
        return [&ctx, image, fix] { return uploadEdidCommand(ctx, image, fix); };
    };

    CommandSpec builtin;
    builtin.name = "builtin";
    builtin.summary = "List the 24 built-in EDID tables, or upload table N and select it";
    // The completion words are the numbers 1 through kLastBuiltinEdidItem, built once when the
    // spec is made.
    builtin.positionals = {{{"N", ValueKind::Words,
                             [] {
                                 std::vector<std::string> numbers;
                                 for (int n = 1; n <= kLastBuiltinEdidItem; ++n)
                                     numbers.push_back(std::to_string(n));
                                 return numbers;
                             }()},
                            "The table number: 2 to 25 are built in, 1 selects the uploaded EDID",
                            0,
                            1}};
    builtin.prepare = [](const Args &a, Context &ctx) -> Work {
        // With no N, item is 0 and the command lists the tables. Otherwise wholeValue keeps N
        // between 1 and kLastBuiltinEdidItem.
        const int item = a.positionals().empty()
                             ? 0
                             : static_cast<int>(wholeValue("N", a.positionals()[0], 1,
                                                           kLastBuiltinEdidItem, "a table number"));
        return [&ctx, item] { return builtinCommand(ctx, item); };
    };

    std::vector<CommandSpec> decoders;
    // decode and check are built from one template and differ only in name, summary and the flag
    // passed to decode. decoders[0] is decode and decoders[1] is check.
    for (const bool check : {false, true}) {
        CommandSpec c;
        c.name = check ? "check" : "decode";
        c.summary = check ? "Check an EDID with edid-decode: exit 0 when it reports no failure, "
                            "10 when it reports one"
                          : "What an EDID means: a short summary and edid-decode's full decode";
        c.options = {{"--from", "", kEdidSourceValue, kEdidSourceHelp}};
        c.positionals = {{{"FILE", ValueKind::File, {}},
                          "An EDID file (binary or hex text; '-': standard input), the same as "
                          "--from FILE",
                          0,
                          1}};
        c.prepare = [check](const Args &a, Context &ctx) -> Work {
            const EdidOrigin src = decodeSource(a);
            // A file is read (and refused) before anything is sent.
            std::optional<EdidImage> file;
            // Only a file is loaded in prepare, without the presentation check, so a decode of any
            // readable 128- or 256-byte content proceeds. Device, display and built-in sources are
            // read when the Work runs, through sourceImage.
            if (src.kind == EdidOrigin::Kind::File) file = loadEdid(ctx, src.file, false, false);
            return [&ctx, src, file, check] {
                return decode(ctx, file ? *file : sourceImage(ctx, src), check);
            };
        };
        decoders.push_back(std::move(c));
    }

    CommandSpec mode;
    mode.name = "mode";
    mode.summary =
        "The EDID mode: sink (the display's EDID), fixed (the device's default) or custom (the "
        "selected table)";
    mode.positionals = {
        {{"MODE", ValueKind::Words, {"sink", "fixed", "custom"}}, "sink, fixed or custom"}};
    mode.prepare = [](const Args &a, Context &ctx) -> Work {
        const std::string name = a.positionals().at(0);
        // The MODE word is limited to sink, fixed or custom by its spec. Any word other than sink
        // or fixed maps to Custom.
        const EdidMode m = name == "sink"    ? EdidMode::Sink
                           : name == "fixed" ? EdidMode::Fixed
                                             : EdidMode::Custom;
        // The word given is echoed back unchanged in both the JSON and the text.
        return [&ctx, m, name] {
            Session &s = ctx.session();
            ctx.step("writing the EDID mode", [&] { return s.setEdidMode(m); });
            return Output{Json{{"mode", name}}, "EDID mode " + name + ".\n"};
        };
    };
    edid.commands = {read, upload, builtin, decoders[0], decoders[1], mode};
    // The model-based commands (edit, diff, export, import) follow the six above, in that order.
    for (CommandSpec &c : edidModelCommands()) edid.commands.push_back(std::move(c));
    return {edid};
}

}  // namespace brimel::cli
