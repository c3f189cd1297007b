// edid edit, diff, export and import: EDIDs changed and compared by what they declare, and
// the model's JSON form, on the EDID model the window's editor uses.
#include <algorithm>
#include <sstream>

#include "cli/Commands.h"
#include "cli/EdidSources.h"
#include "edid/EdidDecode.h"
#include "edid/EdidJson.h"
#include "edid/EdidModel.h"
#include "edid/EdidOperations.h"
#include "edid/EdidSummary.h"
#include "edid/EdidWords.h"

namespace brimel::cli {

namespace {

// The largest JSON document `edid import` reads: a full export is about 20 kB.
constexpr std::size_t kEdidJsonReadMax = 1 << 20;

// A source read before anything is sent: files now, the rest when the work runs.
struct PreparedSource {
    // origin is the parsed source. file is set only for the File kind and keeps the byte count
    // given and the text flag, which sourceBytes needs.
    EdidOrigin origin;
    std::optional<EdidInput> file;
};

// Parses the source and loads a file right away, without the presentation check. A missing or
// unreadable file therefore stops the command before the device is touched.
PreparedSource prepareSource(Context &ctx, const std::string &what, const std::string &text) {
    PreparedSource p{parseEdidSource(what, text), std::nullopt};
    if (p.origin.kind == EdidOrigin::Kind::File)
        p.file = loadEdidInput(ctx, p.origin.file, false, false);
    return p;
}

// The bytes a source reads from the source's image: 128 or 256.
std::vector<std::uint8_t> sourceBytes(Context &ctx, const PreparedSource &p) {
    // A file that gave exactly 128 bytes stays at 128, whatever the rest of its image holds. Every
    // other source is cut to edidPresentedBytes. Device, display and built-in sources are read
    // only at this point.
    if (p.file && p.file->given == 128) return {p.file->image.begin(), p.file->image.begin() + 128};
    const EdidImage image = p.file ? p.file->image : sourceImage(ctx, p.origin);
    const auto presented = edidPresentedBytes(image);
    return {presented.begin(), presented.end()};
}

EdidModel modelOf(const std::string &name, std::span<const std::uint8_t> bytes) {
    EdidParse parse = parseEdid(bytes);
    // Errors carry the source's name, for example "builtin:5: " followed by the parser's error.
    if (!parse.model) throw Failure{kExitBadInput, "not-an-edid", name + ": " + parse.error};
    return std::move(*parse.model);
}

EdidImage imageOf(const std::vector<std::uint8_t> &bytes) {
    // Starts from a zero-filled image and copies at most the image's size. A shorter input is
    // padded with zeros, for example 128 bytes leave the rest zero. A longer input is cut.
    EdidImage image{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), image.size()), image.begin());
    return image;
}

// The bytes as a file holds them: binary (as many as the EDID has) or the window's hex text.
std::string fileBytes(const std::vector<std::uint8_t> &bytes, const std::string &format) {
    // Hex text is always made from the full padded image. Binary keeps exactly the bytes given,
    // for example 128 bytes stay 128.
    if (format == "hex") return EdidBytesToText(imageOf(bytes));
    return {bytes.begin(), bytes.end()};
}

// bin or hex for -o: hex only when it goes to a terminal and no format is asked for.
std::string outputFormat(Context &ctx, const std::string &file, const std::string &format) {
    // An explicit --format wins. Otherwise the rule matches edid read: hex only for standard
    // output on a terminal.
    if (!format.empty()) return format;
    return (file.empty() || file == "-") && ctx.env.console.outTty ? "hex" : "bin";
}

void refuseBinaryOnTerminal(Context &ctx, const std::string &file, const std::string &format) {
    // This is the same refusal edid read makes. With --json it is skipped.
    if ((file.empty() || file == "-") && format == "bin" && ctx.env.console.outTty && !ctx.json())
        throw Failure{kExitUsage, "usage",
                      "binary EDID bytes are not written to a terminal: redirect standard "
                      "output, give -o FILE, or use --format hex"};
}

// Shared by edit and import, so both describe -o, --format and --upload the same way.
const OptionSpec kOutputOption{"--output", "-o", ValueSpec{"FILE", ValueKind::OutputFile, {}},
                               "Write the EDID to this file ('-': standard output)"};
const OptionSpec kFormatOption{"--format", "",
                               ValueSpec{"FORMAT", ValueKind::Words, {"bin", "hex"}},
                               "bin or hex (default: hex on a terminal, else bin)"};
const OptionSpec kUploadOption{"--upload", "", std::nullopt,
                               "Upload the EDID as table 1 and select it, as edid upload does"};

// --- edid edit ---------------------------------------------------------------------------

struct EditRequest {
    PreparedSource source;
    // The edits in command-line order; editCommand applies them in this order.
    std::vector<EdidEdit> edits;
    std::string file;    // -o
    std::string format;  // bin or hex, for -o
    // At most one destination is set by prepare. --upload and -o are never both set, while dryRun
    // may accompany either.
    bool upload = false;
    bool dryRun = false;
    bool force = false;
};

// edid-decode's verdict on the EDID before and after, and the failures the edits added;
// nothing when edid-decode could not judge (not installed, did not run).
struct EditCheck {
    // These are set only when both edid-decode runs gave a verdict, and `problem` is then empty.
    std::optional<EdidConformity> before, after;
    std::vector<EdidFinding> added;
    std::string problem;
};

EditCheck checkEdits(Context &ctx, std::span<const std::uint8_t> before,
                     std::span<const std::uint8_t> after) {
    EdidDecodeOptions options;
    options.program = ctx.env.edidDecodeProgram;
    EditCheck check;
    ctx.verbose("running " + options.program + " --check on the EDID before and after");
    const EdidDecodeResult a = runEdidDecode(before, options);
    check.problem = edidDecodeProblem(a, options);
    if (!check.problem.empty()) return check;
    const EdidDecodeResult b = runEdidDecode(after, options);
    check.problem = edidDecodeProblem(b, options);
    if (!check.problem.empty()) return check;
    check.before = a.conformity;
    check.after = b.conformity;
    check.added = newEdidFailures(*a.conformity, *b.conformity);
    return check;
}

std::string failureCount(std::size_t n) {
    // Picks the singular form for one: 1 gives "1 failure", while 0 and 2 give "0 failures" and "2
    // failures".
    return std::to_string(n) + (n == 1 ? " failure" : " failures");
}

Output editCommand(Context &ctx, const EditRequest &r) {
    // The source bytes become a model, and the edits change a copy of it. The result is then
    // serialised, compared in meaning and checked, and finally shown, written or uploaded.
    const std::string sourceName = edidSourceName(r.source.origin);
    const std::vector<std::uint8_t> original = sourceBytes(ctx, r.source);
    const EdidModel source = modelOf(sourceName, original);
    EdidModel model = source;

    Output out;
    Json edits = Json::array();
    std::ostringstream text;
    text << "Edited the EDID from " << sourceName << ":\n";
    for (const EdidEdit &edit : r.edits) {
        // Each edit gets the untouched source model along with the current one. The first refused
        // edit stops the command, and the output keeps the edits that succeeded before it.
        const EditOutcome outcome = edit.apply(model, {&source});
        if (!outcome.done) {
            out.json = {{"source", sourceName}, {"edits", edits}};
            out.text = text.str();
            failWith(ctx, out,
                     {kExitEditRefused, "edit-refused",
                      "--" + edit.text + ": " + outcome.message + "; nothing was written"});
        }
        edits.push_back({{"operation", edit.text}, {"changes", outcome.changes}});
        text << "  --" << edit.text << '\n';
        // An edit that succeeds without changing anything is still listed, with "no change".
        if (outcome.changes.empty()) text << "      no change\n";
        for (const std::string &line : outcome.changes) text << "      " << line << '\n';
    }
    const EdidBytes result = serialiseEdid(model);
    if (!result.ok())  // every edit checks that it fits; this is the last guard
        throw Failure{kExitEditRefused, "edit-refused", result.problem + "; nothing was written"};

    // The meaning diff compares against the unedited source, so it covers the combined effect of
    // every edit.
    const std::vector<std::string> meaning = edidMeaningDiff(source, model);
    const std::optional<int> left = extensionBytesLeft(model);
    const EditCheck check = checkEdits(ctx, original, result.bytes);

    Json checkJson = nullptr;
    // Without a verdict the JSON "check" stays null and the text says why it was not checked.
    if (check.after) {
        Json added = Json::array();
        for (const EdidFinding &f : check.added)
            added.push_back({{"block", f.block}, {"text", f.text}});
        checkJson = {{"failures_before", check.before->failures.size()},
                     {"failures_after", check.after->failures.size()},
                     {"new_failures", added}};
        text << "edid-decode: " << failureCount(check.after->failures.size())
             << " (before: " << check.before->failures.size() << ")";
        text << (check.added.empty() ? ", no new failure\n"
                                     : ", " + std::to_string(check.added.size()) + " new:\n");
        for (const EdidFinding &f : check.added) text << "  " << f.block << ": " << f.text << '\n';
    } else {
        text << "Not checked: " << check.problem << '\n';
    }
    if (left) text << "Extension: " << *left << " bytes left\n";
    out.json = {{"source", sourceName},
                {"edits", edits},
                {"changes", meaning},
                {"check", checkJson},
                {"bytes_left", left ? Json(*left) : Json()},
                {"edid", hexBytes(result.bytes)},
                {"dry_run", r.dryRun},
                {"file", r.file.empty() || r.dryRun ? Json() : Json(r.file)},
                {"uploaded", false}};
    // New failures block the write, the upload and even a dry run unless --force is given. The
    // message's wording follows the request. With --upload and no dry run it reads "nothing was
    // uploaded (--force uploads it all the same)".
    if (!check.added.empty() && !r.force) {
        out.text = text.str();
        failWith(ctx, out,
                 {kExitCheckFailed, "new-failures",
                  "the edits add " + failureCount(check.added.size()) +
                      " that edid-decode did not report before; " +
                      (r.dryRun ? "it would not be " : "nothing was ") +
                      (r.upload ? "uploaded" : "written") + " (--force " +
                      (r.upload ? "uploads" : "writes") + " it all the same)"});
    }
    // A dry run returns after the check and before anything is written or sent.
    if (r.dryRun) {
        out.text = text.str() + "Dry run: nothing was written or sent.\n";
        return out;
    }
    if (!r.file.empty()) {
        // On standard output the bytes are the whole output; with --json its "edid" has them.
        if (r.file == "-") {
            if (!ctx.json()) writeOutput(ctx, r.file, fileBytes(result.bytes, r.format));
            return Output{out.json, ""};
        }
        writeOutput(ctx, r.file, fileBytes(result.bytes, r.format));
        text << "Written to " << r.file << " (" << result.bytes.size() << " bytes"
             << (r.format == "hex" ? ", hex text" : "") << ").\n";
        out.text = text.str();
        return out;
    }
    // This is the upload path. The presentation check uses the result's real length rather than
    // the padded image. The upload itself is the same as edid upload without --fix-checksums.
    const EdidImage image = imageOf(result.bytes);
    if (!r.force) {
        const std::string problem =
            edidPresentationProblem(image, result.bytes.size(), "the edited EDID");
        if (!problem.empty())
            throw Failure{kExitBadInput, "not-an-edid",
                          problem + "; --force uploads it all the same"};
    }
    const Output up = uploadEdidCommand(ctx, image, false);
    out.json["uploaded"] = true;
    // Copied from the upload's JSON, and false if it is absent.
    out.json["presented"] = up.json.value("presented", false);
    out.text = text.str() + up.text;
    return out;
}

// The operations' options, one per entry of the operation table, in its order; each may be
// given more than once and the edits apply in the order given.
std::vector<OptionSpec> operationOptions() {
    std::vector<OptionSpec> options;
    for (const EdidOperation &op : edidOperations()) {
        const std::string syntax(op.syntax);
        ValueSpec value{syntax, ValueKind::Text, {}};
        // A syntax of lower-case words only ("selectable|fixed") is a choice to complete.
        if (std::none_of(syntax.begin(), syntax.end(),
                         [](char c) { return c >= 'A' && c <= 'Z'; }) &&
            syntax.find('|') != std::string::npos) {
            value.kind = ValueKind::Words;
            std::istringstream words(syntax);
            for (std::string w; std::getline(words, w, '|');) value.words.push_back(w);
        }
        options.push_back({"--" + std::string(op.name), "", value, std::string(op.help), true});
    }
    return options;
}

CommandSpec editSpec() {
    CommandSpec edit;
    edit.name = "edit";
    edit.summary =
        "Change what an EDID declares (HDR, formats, TMDS rate, audio, name...) and "
        "write or upload the result";
    edit.description =
        "Change what an EDID declares, by named edits applied in the order given, and write "
        "the result to a file (-o), upload it (--upload) or only show what changes "
        "(--dry-run). Each edit prints what a source will now see differently; the result is "
        "checked with edid-decode, and an edit that adds a failure edid-decode did not report "
        "before is refused unless --force. An edit that does not fit (the extension's 128 "
        "bytes, a data block's 31) is refused with the bytes missing; nothing is ever cut.";
    edit.options = {
        {"--from", "", kEdidSourceValue, std::string(kEdidSourceHelp) + "; the default is device"},
        kOutputOption,
        kFormatOption,
        kUploadOption,
        {"--dry-run", "", std::nullopt, "Show what changes; write and send nothing"},
        {"--force", "", std::nullopt,
         "Write or upload even when edid-decode reports new failures"}};
    for (OptionSpec &op : operationOptions()) edit.options.push_back(std::move(op));
    edit.footer =
        "Examples:\n"
        "  brimelctl edid edit --from display --hdr none --upload\n"
        "  brimelctl edid edit --from builtin:5 --max-tmds 300 --audio lpcm-2.0 -o receiver.bin\n"
        "  brimelctl edid edit --from tv.bin --name LIVINGROOM --add-vic 3840x2160p60 --dry-run\n";
    edit.prepare = [](const Args &a, Context &ctx) -> Work {
        EditRequest r;
        // The options are walked in the order given, and only names whose text after "--" is an
        // operation become edits. --from, --force and the others are skipped. Each edit is parsed
        // as "name=value", for example --max-tmds 300 becomes "max-tmds=300".
        for (const auto &[name, value] : a.given()) {
            if (name.size() < 3 || !findEdidOperation(std::string_view(name).substr(2))) continue;
            EdidEditParse parse = parseEdidEdit(name.substr(2) + "=" + value);
            if (!parse.edit) throw Failure{kExitUsage, "invalid-value", "--" + parse.error};
            r.edits.push_back(std::move(*parse.edit));
        }
        if (r.edits.empty())
            throw Failure{kExitUsage, "usage",
                          "give at least one edit, for example --hdr none or --max-tmds 300; "
                          "'brimelctl help edid edit' lists them"};
        r.file = a.value("--output").value_or("");
        r.upload = a.has("--upload");
        r.dryRun = a.has("--dry-run");
        r.force = a.has("--force");
        // -o and --upload exclude each other, and one of -o, --upload or --dry-run is required.
        // --dry-run may accompany either destination.
        if (!r.file.empty() && r.upload)
            throw Failure{kExitUsage, "usage", "give -o FILE or --upload, not both"};
        if (r.file.empty() && !r.upload && !r.dryRun)
            throw Failure{kExitUsage, "usage",
                          "say where the result goes: -o FILE writes it, --upload uploads it, "
                          "--dry-run only shows what changes"};
        if (a.has("--format") && r.file.empty())
            throw Failure{kExitUsage, "usage", "--format applies to -o FILE"};
        r.format = outputFormat(ctx, r.file, a.value("--format").value_or(""));
        // A dry run writes nothing, so it skips the binary-to-terminal refusal.
        if (!r.dryRun && !r.file.empty()) refuseBinaryOnTerminal(ctx, r.file, r.format);
        // The source is prepared last, so argument errors are reported before a file is read. It
        // defaults to device.
        r.source = prepareSource(ctx, "--from", a.value("--from").value_or("device"));
        return [&ctx, r] { return editCommand(ctx, r); };
    };
    return edit;
}

// --- edid diff ---------------------------------------------------------------------------

CommandSpec diffSpec() {
    CommandSpec diff;
    diff.name = "diff";
    diff.summary = "What a source sees differently between two EDIDs (in meaning, not bytes)";
    diff.positionals = {
        {{"A", ValueKind::EdidSource, {}}, "The first EDID: device, display, builtin:N or a file"},
        {{"B", ValueKind::EdidSource, {}}, "The second EDID, the same way"}};
    diff.prepare = [](const Args &a, Context &ctx) -> Work {
        const std::vector<std::string> &p = a.positionals();
        // Standard input can be read only once, so '-' may name only one of the two sources.
        if (p.at(0) == "-" && p.at(1) == "-")
            throw Failure{kExitUsage, "usage", "standard input can give only one of the two EDIDs"};
        const PreparedSource first = prepareSource(ctx, "A", p.at(0));
        const PreparedSource second = prepareSource(ctx, "B", p.at(1));
        return [&ctx, first, second] {
            const std::string nameA = edidSourceName(first.origin);
            const std::string nameB = edidSourceName(second.origin);
            const std::vector<std::uint8_t> bytesA = sourceBytes(ctx, first);
            const std::vector<std::uint8_t> bytesB = sourceBytes(ctx, second);
            const std::vector<std::string> lines =
                edidMeaningDiff(modelOf(nameA, bytesA), modelOf(nameB, bytesB));
            std::size_t differ = 0;
            // Positions past the shorter EDID count as differing. For example, 256 bytes against
            // 128 identical leading bytes gives 128.
            for (std::size_t i = 0; i < std::max(bytesA.size(), bytesB.size()); ++i)
                differ += i >= bytesA.size() || i >= bytesB.size() || bytesA[i] != bytesB[i];
            Output out;
            out.json = {{"a", nameA}, {"b", nameB}, {"changes", lines}, {"bytes_differ", differ}};
            std::ostringstream text;
            // Two EDIDs can differ in bytes yet declare the same; the byte count then tells them
            // apart from identical copies.
            if (lines.empty()) {
                text << nameA << " and " << nameB << " declare the same to a source";
                text << (differ == 0 ? " (the same bytes).\n"
                                     : " (" + std::to_string(differ) + " bytes differ).\n");
            } else {
                text << "From " << nameA << " to " << nameB << ":\n";
                for (const std::string &line : lines) text << "  " << line << '\n';
            }
            out.text = text.str();
            return out;
        };
    };
    return diff;
}

// --- edid export, edid import --------------------------------------------------------------

CommandSpec exportSpec() {
    CommandSpec ex;
    ex.name = "export";
    ex.summary = "An EDID as the documented JSON form (brimel-edid, version 1), every byte kept";
    ex.description =
        "Write an EDID as the documented JSON form (format brimel-edid, version 1): each part "
        "typed where importing that form gives back its bytes, else as its bytes, so "
        "'edid import' of an export gives the same bytes. The document is JSON with or "
        "without --json.";
    ex.options = {
        {"--from", "", kEdidSourceValue, std::string(kEdidSourceHelp) + "; the default is device"},
        {"--output", "-o", ValueSpec{"FILE", ValueKind::OutputFile, {}},
         "Write the document to this file ('-': standard output, the default)"}};
    ex.prepare = [](const Args &a, Context &ctx) -> Work {
        const PreparedSource source =
            prepareSource(ctx, "--from", a.value("--from").value_or("device"));
        // The document goes to standard output unless -o names a file.
        const std::string file = a.value("--output").value_or("-");
        return [&ctx, source, file] {
            const std::string name = edidSourceName(source.origin);
            // The source is parsed into the model before it is serialised. A source that does not
            // parse fails with its name, and no document is written.
            const std::string document = edidToJson(modelOf(name, sourceBytes(ctx, source))) + "\n";
            if (file == "-") return Output{Json(), document, true};
            writeOutput(ctx, file, document);
            return Output{Json{{"source", name}, {"file", file}, {"format", "brimel-edid"}},
                          "The EDID from " + name + " exported to " + file + ".\n"};
        };
    };
    return ex;
}

CommandSpec importSpec() {
    CommandSpec im;
    im.name = "import";
    im.summary =
        "An EDID from its JSON form (edid export): to a file, to standard output or "
        "uploaded";
    im.positionals = {{{"FILE", ValueKind::File, {}}, "The JSON document ('-': standard input)"}};
    im.options = {kOutputOption,
                  kFormatOption,
                  kUploadOption,
                  {"--force", "", std::nullopt,
                   "Upload what is not an EDID a source can be shown, as edid upload --force"}};
    im.prepare = [](const Args &a, Context &ctx) -> Work {
        const std::string input = a.positionals().at(0);
        const std::string text = readInput(ctx, input, kEdidJsonReadMax);
        // A document longer than kEdidJsonReadMax is refused as a bad file, before any parsing.
        if (text.size() > kEdidJsonReadMax)
            throw Failure{kExitBadInput, "bad-file",
                          inputName(input) + ": longer than an EDID's JSON form can be"};
        const EdidJsonImport imported = edidFromJson(text);
        if (!imported.model)
            throw Failure{kExitBadInput, "bad-file", inputName(input) + ": " + imported.error};
        // The whole import, serialisation included, happens in prepare, so a bad document never
        // opens the device.
        const EdidBytes bytes = serialiseEdid(*imported.model);
        if (!bytes.ok())
            throw Failure{kExitBadInput, "bad-file", inputName(input) + ": " + bytes.problem};
        const bool upload = a.has("--upload");
        // Output defaults to standard output unless --upload is given. Any -o given together with
        // --upload is refused, even '-'.
        const std::string file = a.value("--output").value_or(upload ? "" : "-");
        if (upload && a.has("--output"))
            throw Failure{kExitUsage, "usage", "give -o FILE or --upload, not both"};
        const std::string format = outputFormat(ctx, file, a.value("--format").value_or(""));
        // The binary-to-terminal refusal applies only when not uploading.
        if (!upload) refuseBinaryOnTerminal(ctx, file, format);
        const EdidImage image = imageOf(bytes.bytes);
        // Uploads get the presentation check in prepare, using the serialised length, and --force
        // skips it.
        if (upload && !a.has("--force")) {
            const std::string problem =
                edidPresentationProblem(image, bytes.bytes.size(), inputName(input));
            if (!problem.empty())
                throw Failure{kExitBadInput, "not-an-edid",
                              problem + "; --force uploads it all the same"};
        }
        return [&ctx, upload, file, format, bytes, image] {
            if (upload) return uploadEdidCommand(ctx, image, false);
            Output out;
            out.json = {{"edid", hexBytes(bytes.bytes)},
                        {"bytes", bytes.bytes.size()},
                        {"file", file == "-" ? Json() : Json(file)}};
            // With a file, the bytes are written there. On standard output the text is the bytes,
            // unless --json holds them in "edid".
            if (file != "-") {
                writeOutput(ctx, file, fileBytes(bytes.bytes, format));
                out.text = "Imported " + std::to_string(bytes.bytes.size()) + " bytes into " +
                           file + ".\n";
            } else if (!ctx.json()) {
                out.text = fileBytes(bytes.bytes, format);
            }
            return out;
        };
    };
    return im;
}

}  // namespace

std::vector<CommandSpec> edidModelCommands() {
    // The commands come in this order: edit, diff, export, import. edidCommands appends them after
    // its own.
    return {editSpec(), diffSpec(), exportSpec(), importSpec()};
}

}  // namespace brimel::cli
