// infoframe, matrix and reset: the custom infoframes, the 3x3 colour matrix, and the
// device and factory resets.
#include <cmath>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "cli/Commands.h"
#include "cli/Context.h"
#include "cli/InfoframeOutput.h"
#include "cli/Values.h"
#include "infoframes/InfoframeCompose.h"
#include "infoframes/InfoframeText.h"
#include "infoframes/InfoframeWords.h"
#include "settings/MatrixCoding.h"
#include "settings/RegisterMap.h"

namespace brimel::cli {

namespace {

// Builds the infoframe, matrix and reset commands of the command line. Each command's prepare step
// checks its arguments first and throws a usage Failure before the device is touched; it then
// returns a Work closure that reaches the device through ctx.session(), with each transaction
// wrapped in ctx.step. Matrix writes are read back and compared in their encoded form, and
// switching the matrix on or off is checked against the settings readback. An infoframe is sent
// from strict hex text, composed from values, or composed at run time from what the source sends
// now. Both resets need --yes whenever standard input is not a terminal.
constexpr const char *kRowNames[] = {"R", "G", "B"};

// The matrix in the one JSON shape it has everywhere (profiles too): offsets R, G, B and
// coefficient rows R, G, B of Y, Cb, Cr.
Json matrixJson(const MatrixValues &m) {
    return {{"offsets", m.offsets}, {"coefficients", m.coefficients}};
}

// Returns the same content twice: as JSON, and as a text table with one line per output channel.
// The offset is printed with width 8 and each coefficient with width 10 through numberText, so an
// R offset of 16 shows as "  R      16" followed by the Y, Cb and Cr columns.
Output matrixOutput(const MatrixValues &m, bool enabled) {
    std::ostringstream s;
    s << "Matrix " << (enabled ? "on" : "off") << "; output = offset + matrix x (Y, Cb, Cr):\n"
      << "     offset         Y        Cb        Cr\n";
    for (std::size_t r = 0; r < 3; ++r) {
        s << "  " << kRowNames[r] << std::setw(8) << m.offsets[r];
        for (double c : m.coefficients[r]) s << std::setw(10) << numberText(c);
        s << '\n';
    }
    return {Json{{"enabled", enabled}, {"matrix", matrixJson(m)}}, s.str()};
}

// Reads the settings and looks up the MatrixEnable register's read-back index in them. Only an
// entry of exactly 1 counts as on; any other value reports the matrix as off.
bool matrixEnabled(Context &ctx) {
    return ctx.readSettings().entries[*findRegister(reg::MatrixEnable)->readBack] == 1;
}

// Encodes the values, writes them, reads the block back and shows the values decoded from that
// block. What is shown is therefore what the device holds, after each coefficient has been cut to
// a step of 1/8192, and not the numbers that were typed.
Output writeMatrix(Context &ctx, const MatrixValues &m) {
    Session &s = ctx.session();
    ctx.step("writing the colour matrix", [&] { return s.writeMatrix(encodeMatrix(m)); });
    // What the device holds now, as it codes it.
    const MatrixBlock block =
        ctx.step("reading the colour matrix back", [&] { return s.readMatrix(); });
    // The comparison is made between encoded blocks, not doubles. A typed 0.1 and the value the
    // device returns are both cut to the same multiple of 1/8192, so they compare equal whenever
    // the device took the write, and any real difference exits as not-taken.
    if (block != encodeMatrix(m))
        throw Failure{kExitNotTaken, "not-taken",
                      "the Brimel holds other matrix values than those written"};
    return matrixOutput(decodeMatrix(block), matrixEnabled(ctx));
}

// A composer's refusal, naming its option ("--maxcll: 70000 is out of range; ...").
std::string composeMessage(const ComposeError &e) {
    // rfind(prefix, 0) == 0 tests whether the message already starts with "field: ". For field
    // "maxcll", the message "maxcll: 70000 is out of range" becomes "--maxcll: 70000 is out of
    // range", and "out of range" becomes "--maxcll: out of range", so the prefix never appears
    // twice.
    const std::string prefix = e.field + ": ";
    return "--" + (e.message.rfind(prefix, 0) == 0 ? e.message : prefix + e.message);
}

// The infoframe the source sends now, changed by the composer's `fields`.
std::vector<std::uint8_t> composeFromSource(
    Context &ctx, InfoframeKind kind,
    const std::vector<std::pair<std::string, std::string>> &fields) {
    // Runs only inside Work, because it needs a live status read. When no signal is shown there is
    // nothing to start from, and it exits as not-taken rather than as a usage error.
    const bool hdr = kind == InfoframeKind::Hdr;
    Session &s = ctx.session();
    const StatusReadout readout =
        ctx.step("reading what the source sends", [&] { return s.readStatus(); });
    if (!readout.shown)
        throw Failure{kExitNotTaken, "no-signal",
                      "no signal is shown: there is no infoframe from the source to start from"};
    const Record &record = hdr ? readout.hdr : readout.avi;
    // The first two bytes of the status record are dropped before decoding. Taking min(2, size)
    // keeps the begin iterator inside the record, so a record of 0 or 1 bytes gives an empty
    // vector instead of running past its end.
    const std::vector<std::uint8_t> received(
        record.begin() + std::min<std::size_t>(2, record.size()), record.end());
    const InfoframeDecode d = decodeInfoframe(received);
    ComposedInfoframe c;
    if (hdr) {
        StartValues<HdrValues> start = hdrValuesFrom(d);
        if (!start.ok())
            throw Failure{
                kExitNotTaken, "no-source-infoframe",
                "the source's HDR infoframe cannot be started from: " + start.error->message};
        // The results are discarded because prepare has already checked each field on the default
        // values. Compose still checks the combined values, and refuses, for example, a field that
        // is valid alone but clashes with what the source sent.
        for (const auto &[key, value] : fields) (void)setHdrField(start.values, key, value);
        c = composeHdr(start.values);
    } else {
        StartValues<AviValues> start = aviValuesFrom(d);
        if (!start.ok())
            throw Failure{
                kExitNotTaken, "no-source-infoframe",
                "the source's AVI infoframe cannot be started from: " + start.error->message};
        for (const auto &[key, value] : fields) (void)setAviField(start.values, key, value);
        c = composeAvi(start.values);
    }
    // A refusal is reported as a usage error even though part of the values came from the source,
    // because the values the user gave are what made the result invalid.
    if (!c.ok()) throw Failure{kExitUsage, "invalid-value", composeMessage(*c.error)};
    return c.bytes;
}

// Sends the bytes exactly as they are given; any checksum must already have been set by the
// caller.
Output sendInfoframe(Context &ctx, InfoframeKind kind, const std::vector<std::uint8_t> &bytes) {
    const bool hdr = kind == InfoframeKind::Hdr;
    Session &s = ctx.session();
    ctx.step(hdr ? "sending the HDR infoframe" : "sending the AVI infoframe",
             [&] { return s.sendInfoframe(kind, bytes); });
    const std::string sent = infoframeText(bytes);
    return {Json{{"sent", hdr ? "hdr" : "avi"}, {"infoframe", sent}},
            std::string(hdr ? "HDR" : "AVI") + " infoframe sent: " + sent + "\n"};
}

// Shared by both reset subcommands, and checked in their prepare steps against
// ctx.env.console.inTty.
const OptionSpec kYes{"--yes", "-y", std::nullopt,
                      "Do not ask (needed when standard input is not a terminal)"};

}  // namespace

std::vector<CommandSpec> actionCommands() {
    // --- infoframe ---
    CommandSpec infoframe;
    infoframe.name = "infoframe";
    infoframe.summary =
        "Send a custom HDR or AVI infoframe (typed as bytes or composed from values), show the "
        "stored ones, or decode one";
    // Builds two nearly identical subcommands, hdr and avi. Only hdr gets --autofill-crc, and each
    // kind gets its own option list from composeFields.
    for (const InfoframeKind kind : {InfoframeKind::Hdr, InfoframeKind::Avi}) {
        const bool hdr = kind == InfoframeKind::Hdr;
        CommandSpec send;
        send.name = hdr ? "hdr" : "avi";
        send.summary = hdr ? "Send a custom HDR infoframe: 2 to 31 bytes such as 87:01:1a:..., or "
                             "composed from values (--eotf pq --maxcll 1000 ...)"
                           : "Send a custom AVI infoframe: 2 to 17 bytes such as 82:02:0d:..., or "
                             "composed from values (--colour-format ycbcr420 ...)";
        send.description =
            send.summary +
            ". Composed values start from the infoframe's defaults, or with --from-source from "
            "what the source sends now; the result goes with its right checksum. Every value is "
            "checked before anything is sent.";
        // TEXT may be left out, because a composed infoframe has no text. prepare decides which of
        // the two forms was given and rejects having both or neither.
        send.positionals = {{{"TEXT", ValueKind::Text, {}},
                             "The bytes as two hexadecimal digits each, joined by single ':' "
                             "and nothing else",
                             0,
                             1}};
        if (hdr)
            send.options.push_back({"--autofill-crc", "", std::nullopt,
                                    "Fill in the infoframe checksum of TEXT (byte 3; needs at "
                                    "least 4 bytes)"});
        for (const ComposeField &f : composeFields(kind)) {
            OptionSpec o;
            o.name = "--" + std::string(f.key);
            // Fields that take only names are checked against them by the parser.
            const bool wordsOnly =
                !f.choices.empty() &&
                std::string_view(f.accepted).find("..") == std::string_view::npos &&
                std::string_view(f.accepted).find("numbers") == std::string_view::npos;
            std::string name(f.key);
            // Builds the metavar from the key, so "colour-format" becomes COLOUR_FORMAT.
            for (char &c : name) c = c == '-' ? '_' : static_cast<char>(std::toupper(c));
            o.value = ValueSpec{name, wordsOnly ? ValueKind::Words : ValueKind::Text,
                                std::vector<std::string>(f.choices.begin(), f.choices.end())};
            o.help = std::string(f.name) + ": " + std::string(f.accepted);
            send.options.push_back(o);
        }
        send.options.push_back({"--from-source", "", std::nullopt,
                                "Start from the infoframe the source sends now (read from the "
                                "Brimel) and change only the values given"});
        send.options.push_back({"--dry-run", "", std::nullopt,
                                "Only tell what would be sent: the bytes and their meaning"});
        send.prepare = [kind, hdr](const Args &a, Context &ctx) -> Work {
            // The composer's values as given, checked now on the defaults.
            std::vector<std::pair<std::string, std::string>> fields;
            HdrValues hdrValues;
            AviValues aviValues;
            // Strips the "--" from each given option and keeps only those that are compose fields.
            // Each value is applied to default values now, so a bad value fails before any device
            // contact; the same pairs are applied again later, to the source's values, when
            // --from-source is given.
            for (const auto &[option, value] : a.given()) {
                const std::string key = option.substr(2);
                bool isField = false;
                for (const ComposeField &f : composeFields(kind)) isField = isField || f.key == key;
                if (!isField) continue;
                const auto error =
                    hdr ? setHdrField(hdrValues, key, value) : setAviField(aviValues, key, value);
                if (error) throw Failure{kExitUsage, "invalid-value", composeMessage(*error)};
                fields.emplace_back(key, value);
            }
            const bool fromSource = a.has("--from-source");
            const bool dryRun = a.has("--dry-run");
            // --from-source on its own counts as composed. With no fields, the source's infoframe
            // is re-composed unchanged and then sent.
            const bool composed = !fields.empty() || fromSource;
            if (composed && !a.positionals().empty())
                throw Failure{kExitUsage, "usage",
                              "give the infoframe either as TEXT or by its values, not both"};
            std::vector<std::uint8_t> bytes;
            if (!composed) {
                if (a.positionals().empty())
                    throw Failure{kExitUsage, "usage",
                                  std::string("give the infoframe as TEXT or by its values (") +
                                      (hdr ? "--eotf, --primaries, ..." : "--colour-format, ...") +
                                      "; 'brimelctl help infoframe " + (hdr ? "hdr" : "avi") +
                                      "' lists them)"};
                const StrictInfoframeText text =
                    parseStrictInfoframeText(a.positionals().at(0), kind);
                if (!text.problem.empty())
                    throw Failure{kExitUsage, "invalid-value", "TEXT: " + text.problem};
                bytes = text.bytes;
                if (hdr && a.has("--autofill-crc")) {
                    // The checksum sits at index 3, after type, version and length. Text of 3
                    // bytes or fewer has no checksum byte to fill.
                    if (bytes.size() < 4)
                        throw Failure{kExitUsage, "invalid-value",
                                      "--autofill-crc needs at least 4 bytes (type, version, "
                                      "length, checksum); the text holds " +
                                          std::to_string(bytes.size())};
                    applyHdrChecksum(bytes);
                }
            } else {
                if (a.has("--autofill-crc"))
                    throw Failure{kExitUsage, "usage",
                                  "--autofill-crc goes with TEXT; a composed infoframe always "
                                  "carries its right checksum"};
                // With --from-source, bytes stays empty here. Composition waits until Work runs,
                // because it needs the status read from the device.
                if (!fromSource) {
                    const ComposedInfoframe c = hdr ? composeHdr(hdrValues) : composeAvi(aviValues);
                    if (!c.ok())
                        throw Failure{kExitUsage, "invalid-value", composeMessage(*c.error)};
                    bytes = c.bytes;
                }
            }
            // Everything is captured by value except ctx, which is held by reference. The Context
            // must therefore outlive the returned Work.
            return [&ctx, kind, hdr, bytes, fields, fromSource, dryRun] {
                std::vector<std::uint8_t> out = bytes;
                if (fromSource) out = composeFromSource(ctx, kind, fields);
                // With --from-source, a dry run still reads the source's infoframe from the
                // device; it only skips sending.
                if (dryRun) {
                    const InfoframeDecode d = decodeInfoframe(out);
                    return Output{Json{{"dry_run", true},
                                       {"infoframe", infoframeText(out)},
                                       {"decoded", infoframeJson(d)}},
                                  std::string(hdr ? "HDR" : "AVI") +
                                      " infoframe to send: " + infoframeText(out) + "\n" +
                                      infoframeBlock(hdr ? "HDR" : "AVI", d)};
                }
                return sendInfoframe(ctx, kind, out);
            };
        };
        infoframe.commands.push_back(std::move(send));
    }
    CommandSpec show;
    show.name = "show";
    show.summary = "The custom HDR and AVI infoframes stored in the device, and what they mean";
    show.prepare = [](const Args &, Context &ctx) -> Work {
        return [&ctx] {
            Session &s = ctx.session();
            Output out;
            Json j = Json::object();
            for (const InfoframeKind kind : {InfoframeKind::Hdr, InfoframeKind::Avi}) {
                const bool hdr = kind == InfoframeKind::Hdr;
                const Record reply = ctx.step(
                    hdr ? "reading the stored HDR infoframe" : "reading the stored AVI infoframe",
                    [&] { return s.readStoredInfoframe(kind); });
                const std::string text = storedInfoframeText(reply);
                // Drops the first two bytes of the reply, as is done for the status record. A
                // reply of two bytes or fewer decodes as an empty infoframe, while the text field
                // still comes from the whole reply.
                const std::vector<std::uint8_t> bytes =
                    reply.size() > 2 ? std::vector<std::uint8_t>(reply.begin() + 2, reply.end())
                                     : std::vector<std::uint8_t>{};
                const InfoframeDecode d = decodeInfoframe(bytes);
                Json entry = infoframeJson(d);
                entry["text"] = text;
                j[hdr ? "hdr" : "avi"] = entry;
                out.text += infoframeBlock(hdr ? "HDR" : "AVI", d);
            }
            out.json = j;
            return out;
        };
    };
    infoframe.commands.push_back(std::move(show));

    CommandSpec decode;
    decode.name = "decode";
    decode.summary =
        "What an infoframe means, offline: its fields in words, the findings and the bytes";
    decode.positionals = {{{"TEXT", ValueKind::Text, {}},
                           "The infoframe as two-digit hex groups joined by ':' (as the window "
                           "and 'status --infoframes' show them), or '-' for standard input"}};
    decode.prepare = [](const Args &a, Context &ctx) -> Work {
        std::string text = a.positionals().at(0);
        // "-" reads up to 4096 characters from standard input. Trailing newlines, carriage
        // returns, spaces and tabs are trimmed so that piped text passes the strict parser;
        // leading whitespace is kept, and the parser rejects it.
        if (text == "-") {
            text = readInput(ctx, "-", 4096);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r' ||
                                     text.back() == ' ' || text.back() == '\t'))
                text.pop_back();
        }
        // This parser is not tied to an infoframe kind. The kind shown comes from
        // infoframeKindLabel on the decoded bytes, so decode works on any type the decoder knows.
        const StrictInfoframeText parsed = parseStrictInfoframeBytes(text, 64);
        if (!parsed.problem.empty())
            throw Failure{kExitUsage, "invalid-value", "TEXT: " + parsed.problem};
        const std::vector<std::uint8_t> bytes = parsed.bytes;
        // Never opens a session, so decode runs without a device attached.
        return [bytes] {
            const InfoframeDecode d = decodeInfoframe(bytes);
            return Output{infoframeJson(d), infoframeBlock(infoframeKindLabel(d), d)};
        };
    };
    infoframe.commands.push_back(std::move(decode));

    // --- matrix ---
    CommandSpec matrix;
    matrix.name = "matrix";
    matrix.summary = "The 3x3 colour matrix with its offsets";
    CommandSpec get;
    get.name = "get";
    get.summary = "The matrix the device holds, and whether it is on";
    get.prepare = [](const Args &, Context &ctx) -> Work {
        return [&ctx] {
            Session &s = ctx.session();
            const MatrixBlock block =
                ctx.step("reading the colour matrix", [&] { return s.readMatrix(); });
            return matrixOutput(decodeMatrix(block), matrixEnabled(ctx));
        };
    };
    CommandSpec set;
    set.name = "set";
    set.summary =
        "Write 12 values, row by row R, G, B: the offset, then the Y, Cb and Cr coefficients";
    set.description =
        "Write 12 values, row by row R, G, B: the offset (a whole number from 0 to 255), then the "
        "Y, Cb and Cr coefficients (from -4 to 3.99988, as the device holds them; the window's "
        "boxes go from -3 to 3). A coefficient is kept in steps of 1/8192, cut toward zero as the "
        "window does; the values the device then holds are shown.";
    set.positionals = {{{"VALUE", ValueKind::Text, {}},
                        "12 numbers: R offset, R Y, R Cb, R Cr, G offset, ..., B Cr",
                        12,
                        12}};
    set.prepare = [](const Args &a, Context &ctx) -> Work {
        MatrixValues m;
        const auto &v = a.positionals();
        // The twelve positionals are read in groups of four per row: offset at r*4, then Y, Cb and
        // Cr. For G (r = 1), the offset is v[4] and Cb is v[6].
        for (std::size_t r = 0; r < 3; ++r) {
            const std::string row = kRowNames[r];
            // The offset is checked as a whole number from 0 to 255 and stored as a double,
            // because MatrixValues holds doubles for the offsets as well.
            m.offsets[r] = static_cast<double>(
                wholeValue(row + " offset", v[r * 4], 0, 255, "a whole number"));
            static const char *const inputs[] = {"Y", "Cb", "Cr"};
            for (std::size_t c = 0; c < 3; ++c)
                m.coefficients[r][c] =
                    numberValue(row + " " + inputs[c], v[r * 4 + 1 + c], kMatrixCoefficientMin,
                                kMatrixCoefficientMax, "a coefficient");
        }
        return [&ctx, m] { return writeMatrix(ctx, m); };
    };
    CommandSpec identity;
    identity.name = "identity";
    identity.summary = "Write the identity matrix (offsets 0)";
    identity.prepare = [](const Args &, Context &ctx) -> Work {
        return [&ctx] {
            MatrixValues m;
            // Sets only the diagonal; every other coefficient and offset keeps the values a new
            // MatrixValues has.
            for (std::size_t i = 0; i < 3; ++i) m.coefficients[i][i] = 1.0;
            return writeMatrix(ctx, m);
        };
    };
    CommandSpec bt709;
    bt709.name = "bt709";
    bt709.summary = "Write the BT.709 YCbCr to RGB matrix (the window's \"Reset to 709->RGB\")";
    bt709.prepare = [](const Args &, Context &ctx) -> Work {
        return [&ctx] { return writeMatrix(ctx, standardMatrix()); };
    };
    CommandSpec enable;
    enable.name = "enable";
    enable.summary = "Switch the matrix on or off";
    enable.positionals = {{{"STATE", ValueKind::Words, {"on", "off"}}, "on or off"}};
    enable.prepare = [](const Args &a, Context &ctx) -> Work {
        const std::string state = a.positionals().at(0);
        return [&ctx, state] {
            // The parser has already limited state to "on" or "off", so anything other than "on"
            // means off.
            const bool on = state == "on";
            Session &s = ctx.session();
            ctx.step("switching the matrix " + state, [&] { return s.enableMatrix(on); });
            // Verifies the switch by reading the settings again, not by trusting the reply to
            // enableMatrix.
            if (matrixEnabled(ctx) != on)
                throw Failure{kExitNotTaken, "not-taken",
                              "the Brimel did not switch the matrix " + state};
            return Output{Json{{"enabled", on}}, "Matrix " + state + ".\n"};
        };
    };
    matrix.commands = {get, set, identity, bt709, enable};

    // --- reset ---
    CommandSpec reset;
    reset.name = "reset";
    reset.summary = "Restart the device, or put it back to the factory's settings";
    CommandSpec device;
    device.name = "device";
    device.summary = "Restart the Brimel";
    device.options = {kYes};
    device.prepare = [](const Args &a, Context &ctx) -> Work {
        const bool yes = a.has("--yes");
        // Refuses in prepare, so a non-interactive run without --yes fails before any device
        // contact.
        if (!yes && !ctx.env.console.inTty)
            throw Failure{kExitUsage, "usage",
                          "standard input is not a terminal: add --yes to restart the Brimel"};
        return [&ctx, yes] {
            confirm(ctx, yes, "restart the Brimel", "the Brimel was not restarted");
            Session &s = ctx.session();
            ctx.step("resetting the device", [&] { return s.resetDevice(); });
            return Output{Json{{"reset", "device"}}, "The Brimel restarts.\n"};
        };
    };
    CommandSpec factory;
    factory.name = "factory";
    factory.summary = "Put the settings, the EDID or both back to the factory's";
    factory.options = {{"--settings", "", std::nullopt, "All settings"},
                       {"--edid", "", std::nullopt, "The EDID"},
                       kYes};
    factory.prepare = [](const Args &a, Context &ctx) -> Work {
        const bool settings = a.has("--settings");
        const bool edid = a.has("--edid");
        const bool yes = a.has("--yes");
        // At least one of --settings and --edid is required; giving both resets both in a single
        // request.
        if (!settings && !edid)
            throw Failure{kExitUsage, "usage", "choose the reset: --settings, --edid or both"};
        const std::string what = settings && edid ? "settings and EDID"
                                 : settings       ? "settings"
                                                  : "EDID";
        // The same wording serves both the usage error and the confirmation question, so the two
        // always name the same reset.
        const std::string question = "reset the Brimel's " + what + " to the factory's";
        if (!yes && !ctx.env.console.inTty)
            throw Failure{kExitUsage, "usage",
                          "standard input is not a terminal: add --yes to " + question};
        return [&ctx, settings, edid, yes, what, question] {
            confirm(ctx, yes, question, "nothing was reset");
            Session &s = ctx.session();
            ctx.step("the factory reset", [&] { return s.factoryReset(settings, edid); });
            return Output{Json{{"reset", "factory"}, {"settings", settings}, {"edid", edid}},
                          "Factory reset of the " + what + " sent.\n"};
        };
    };
    reset.commands = {device, factory};
    // The top-level commands are returned in the order infoframe, matrix, reset.
    return {infoframe, matrix, reset};
}

}  // namespace brimel::cli
