// get, set and settings (describe, save, load): the device's settings by name.
#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "cli/Commands.h"
#include "cli/Context.h"
#include "cli/Profile.h"
#include "device/Commands.h"
#include "edid/BuiltinEdids.h"
#include "infoframes/InfoframeText.h"
#include "session/Workflows.h"
#include "settings/RegisterMap.h"

namespace brimel::cli {

namespace {

// The settings `get` shows and a profile keeps: those the device reports back.
bool reported(const Setting &s) {
    // Only settings that are not actions and have a readBack count as reported. get checks its
    // names against exactly this set, so a setting that exists but is never read back is refused
    // there as if unknown.
    return s.kind != SettingKind::Action && s.readBack.has_value();
}

// Joins the setting's named values with ", " for error messages and skips values whose name is
// empty. For example, values named a and b give "a, b".
std::string valueNames(const Setting &s) {
    std::string names;
    for (const SettingValue &v : s.values)
        if (!v.name.empty()) names += (names.empty() ? "" : ", ") + std::string(v.name);
    return names;
}

// "value" is the name, or null when the table has no value for the code or that value is unnamed.
// "code" always carries the raw number, so JSON readers can still tell unknown codes apart.
Json valueJson(const Setting &s, std::uint8_t code) {
    const SettingValue *v = s.valueOf(code);
    return {{"value", v && !v->name.empty() ? Json(std::string(v->name)) : Json()}, {"code", code}};
}

// A code without a named value shows as its number, so code 7 gives "7 (unknown)".
std::string valueText(const Setting &s, std::uint8_t code) {
    const SettingValue *v = s.valueOf(code);
    if (v && !v->name.empty()) return std::string(v->name);
    return std::to_string(code) + " (unknown)";
}

// NAME=VALUE, checked against the settings table. Values are taken by name only: a
// device code such as 0 for input B would be a second, easily mistaken spelling.
std::pair<const Setting *, std::uint8_t> parsePair(const std::string &pair) {
    // Splits at the first '=', so everything after it is the value. "a=b=c" looks for the value
    // "b=c" of setting "a".
    const auto eq = pair.find('=');
    if (eq == std::string::npos)
        throw Failure{
            kExitUsage, "usage",
            "'" + printable(pair) + "': NAME=VALUE expected (for example csc-out=rgb-full)"};
    const std::string name = pair.substr(0, eq);
    const std::string value = pair.substr(eq + 1);
    const Setting *s = findSetting(name);
    // The suggestion comes only from settings of kind Setting, the ones set can write, so a
    // read-only or action name is never offered.
    if (s == nullptr) {
        std::vector<std::string> names;
        for (const Setting &setting : settingsTable())
            if (setting.kind == SettingKind::Setting) names.emplace_back(setting.name);
        const auto near = closestName(name, names);
        throw Failure{kExitUsage, "invalid-value",
                      "no setting '" + printable(name) + "'" +
                          (near ? "; did you mean '" + *near + "'?" : std::string()) +
                          " ('brimelctl settings describe' lists them)"};
    }
    // findSetting also finds actions and read-only settings. Each gets its own refusal, pointing
    // at how that one does change.
    if (s->kind == SettingKind::Action)
        throw Failure{kExitUsage, "invalid-value", name + " is an action: use 'brimelctl reset'"};
    if (s->kind == SettingKind::ReadOnly)
        throw Failure{kExitUsage, "invalid-value", name + " is set by the device's slide switch"};
    // The value is matched by name alone. On a miss, the error lists every named value of the
    // setting.
    if (const SettingValue *v = s->valueNamed(value)) return {s, v->code};
    throw Failure{kExitUsage, "invalid-value",
                  "'" + printable(value) + "' is not a value of " + name +
                      " (values: " + valueNames(*s) + ")"};
}

using Change = SettingChange;

// The code the settings block holds for `s`, as settingValue decodes it from the block.
std::uint8_t current(const SettingsBlock &block, const Setting &s) {
    return settingValue(block, s);
}

// Writes the changes as the window does (a built-in EDID table is uploaded before its
// number selects it); a failure ends the run with the step's words.
void write(Context &ctx, const std::vector<Change> &changes) {
    WorkflowHooks hooks = ctx.workflowHooks("EDID table");
    const auto failed = writeSettingChanges(ctx.session(), changes, hooks);
    // Progress is ended before either failure path, so it is closed whether the writes succeeded
    // or not.
    ctx.endProgress();
    if (!failed) return;
    // A cancel exits as interrupted, with some changes possibly already on the device. Any other
    // error goes to ctx.fail, with the words of the step that failed.
    if (failed->error == SessionError::Cancelled)
        throw Failure{kExitInterrupted, "interrupted",
                      "interrupted: not every setting was written"};
    ctx.fail(failed->error, ctx.stepWords(failed->step));
}

// The settings the device did not take, read back after the writes.
std::vector<Change> notTaken(Context &ctx, const std::vector<Change> &changes) {
    // Reads the settings block again and compares each change's target with what the device now
    // holds. Only what comes back here counts as refused.
    return settingsNotTaken(ctx.readSettings(), changes);
}

// `others`: what else the device did not keep, in words.
[[noreturn]] void failNotTaken(const std::vector<Change> &refused,
                               const std::vector<std::string> &others = {}) {
    // Each refused setting becomes one text line and one JSON entry (wanted against held). Each
    // item of `others` adds a line and an entry holding only a name.
    std::string text;
    Json list = Json::array();
    for (const Change &c : refused) {
        text += "\n  " + std::string(c.setting->name) + ": wanted " + valueText(*c.setting, c.to) +
                ", the device holds " + valueText(*c.setting, c.from);
        list.push_back({{"name", c.setting->name},
                        {"wanted", valueJson(*c.setting, c.to)},
                        {"device", valueJson(*c.setting, c.from)}});
    }
    for (const std::string &o : others) {
        text += "\n  " + o;
        list.push_back({{"name", o}});
    }
    throw Failure{kExitNotTaken, "not-taken", "the Brimel did not take every value:" + text,
                  Json{{"settings", list}}};
}

// The text the device shows for a custom infoframe once `text` was sent: its register
// reply holds 31 (HDR) or 17 (AVI) bytes after the echo and the status byte, zero past what
// was sent, and shows as many as the infoframe's length byte names.
std::string storedForm(InfoframeKind kind, const std::string &text) {
    // Builds the register reply the device would send for this text: zero-filled to the kind's
    // read length, the command in byte 0, and the bytes from offset 2 on, cut at the reply's size
    // minus 2. storedInfoframeText then renders it exactly as it renders a real read.
    const std::vector<std::uint8_t> bytes = parseStrictInfoframeText(text, kind).bytes;
    Record reply(kind == InfoframeKind::Hdr ? readlen::CustomHdr : readlen::CustomAvi, 0);
    reply[0] = cmd::Register;
    std::copy_n(bytes.begin(), std::min(bytes.size(), reply.size() - 2), reply.begin() + 2);
    return storedInfoframeText(reply);
}

// What the device holds, as a profile.
Profile deviceProfile(Context &ctx, bool withEdid) {
    Session &s = ctx.session();
    const SettingsBlock block = ctx.readSettings();
    Profile p;
    // Only writable settings that are read back go in, in table order. Slide-switch values are
    // therefore never saved or loaded.
    for (const Setting &setting : settingsTable())
        if (setting.kind == SettingKind::Setting && setting.readBack)
            p.settings.emplace_back(&setting, current(block, setting));
    // Each read runs through ctx.step with its own words, so a failed read ends the run naming
    // that step.
    p.matrix = decodeMatrix(ctx.step("reading the colour matrix", [&] { return s.readMatrix(); }));
    p.hdrInfoframe = storedInfoframeText(ctx.step("reading the stored HDR infoframe", [&] {
        return s.readStoredInfoframe(InfoframeKind::Hdr);
    }));
    p.aviInfoframe = storedInfoframeText(ctx.step("reading the stored AVI infoframe", [&] {
        return s.readStoredInfoframe(InfoframeKind::Avi);
    }));
    // The EDID is read only on request, and the progress its transfer reports is ended right
    // after.
    if (withEdid) {
        p.edid = ctx.step("reading the EDID", [&] {
            return s.readEdid(EdidSource::Device, ctx.transferControl("EDID"));
        });
        ctx.endProgress();
    }
    return p;
}

// Built from the settings table alone, with no device access. Actions are skipped, and unnamed
// values are left out of both text and JSON.
Output describe() {
    Json list = Json::array();
    std::string text;
    for (const Setting &s : settingsTable()) {
        if (s.kind == SettingKind::Action) continue;
        Json values = Json::array();
        text += std::string(s.name) + (s.kind == SettingKind::ReadOnly ? " (read-only)" : "") +
                "\n    " + std::string(s.description) + "\n";
        for (const SettingValue &v : s.values) {
            if (v.name.empty()) continue;
            values.push_back({{"name", v.name},
                              {"code", v.code},
                              {"label", v.label.empty() ? Json() : Json(std::string(v.label))}});
            std::string line = "    " + std::string(v.name);
            // Pads the name to 16 columns before its label. A 10-character name gets 6 spaces; a
            // name of 16 or more characters gets one.
            if (!v.label.empty())
                line += std::string(v.name.size() < 16 ? 16 - v.name.size() : 1, ' ') +
                        std::string(v.label);
            text += line + "\n";
        }
        // "writable" is true only for kind Setting. Read-only settings are listed but marked
        // false.
        list.push_back({{"name", s.name},
                        {"description", s.description},
                        {"writable", s.kind == SettingKind::Setting},
                        {"values", values}});
    }
    return {Json{{"settings", list}}, text};
}

// One settings-block read serves every shown setting. The text is one NAME=value line per setting;
// the JSON is an object keyed by name.
Output getSettings(Context &ctx, const std::vector<const Setting *> &shown) {
    const SettingsBlock block = ctx.readSettings();
    Output out;
    Json settings = Json::object();
    for (const Setting *s : shown) {
        settings[std::string(s->name)] = valueJson(*s, current(block, *s));
        out.text += std::string(s->name) + '=' + valueText(*s, current(block, *s)) + '\n';
    }
    out.json = {{"settings", settings}};
    return out;
}

Output setSettings(Context &ctx,
                   const std::vector<std::pair<const Setting *, std::uint8_t>> &wanted) {
    const SettingsBlock block = ctx.readSettings();
    // planSettingChanges compares the wanted codes with the block just read. Only settings that
    // differ become changes, each with its from and to code.
    const std::vector<Change> changes = planSettingChanges(block, wanted);
    write(ctx, changes);
    // With nothing to change, nothing is written and the read-back is skipped.
    const std::vector<Change> refused =
        changes.empty() ? std::vector<Change>{} : notTaken(ctx, changes);
    if (!refused.empty()) failNotTaken(refused);
    Output out;
    Json changed = Json::array();
    for (const Change &c : changes)
        changed.push_back({{"name", c.setting->name},
                           {"from", valueJson(*c.setting, c.from)},
                           {"to", valueJson(*c.setting, c.to)}});
    out.json = {{"changed", changed}};
    // Reports every requested setting in the order given. It is marked "(unchanged)" when no
    // change named it, otherwise with the value it had before.
    for (const auto &[s, code] : wanted) {
        const auto it = std::find_if(changes.begin(), changes.end(),
                                     [s = s](const Change &c) { return c.setting == s; });
        out.text +=
            std::string(s->name) + '=' + valueText(*s, code) +
            (it == changes.end() ? " (unchanged)" : " (was " + valueText(*s, it->from) + ")") +
            '\n';
    }
    return out;
}

Output saveProfile(Context &ctx, const std::string &file, bool withEdid) {
    const std::string text = writeProfile(deviceProfile(ctx, withEdid));
    // The JSON member is parsed back from the written text, so it matches byte for byte what a
    // file would hold.
    if (file == "-") {
        // With --json the profile is a member of the one object printed.
        return {Json{{"profile", Json::parse(text)}}, text};
    }
    writeOutput(ctx, file, text);
    return {Json{{"saved", file}}, ""};
}

Output loadProfile(Context &ctx, const Profile &want, bool dryRun) {
    // The device is read (without EDID) before planning, so the plan compares against what it
    // holds now.
    const Profile have = deviceProfile(ctx, false);
    Session &s = ctx.session();

    const SettingsBlock block = ctx.readSettings();
    const std::vector<Change> changes = planSettingChanges(block, want.settings);
    const MatrixBlock wantMatrix = want.matrix ? encodeMatrix(*want.matrix) : MatrixBlock{};
    // Matrices compare in encoded form, so values that encode to the same block do not count as a
    // change.
    const bool matrixChanges = want.matrix && encodeMatrix(*have.matrix) != wantMatrix;
    // Infoframes compare as the device will show them, so a text without its trailing
    // zeros does not count as a change on every load.
    const std::optional<std::string> wantHdr =
        want.hdrInfoframe ? std::optional(storedForm(InfoframeKind::Hdr, *want.hdrInfoframe))
                          : std::nullopt;
    const std::optional<std::string> wantAvi =
        want.aviInfoframe ? std::optional(storedForm(InfoframeKind::Avi, *want.aviInfoframe))
                          : std::nullopt;
    const bool hdrChanges = wantHdr && *wantHdr != *have.hdrInfoframe;
    const bool aviChanges = wantAvi && *wantAvi != *have.aviInfoframe;
    // The EDID image matters for table 1, the one the user uploads.
    const auto tableSetting = findRegister(reg::EdidTable);
    std::uint8_t table = current(block, *tableSetting);
    for (const auto &[setting, code] : want.settings)
        if (setting == tableSetting) table = code;
    const bool edidUpload = want.edid && table == 1;

    Json planned = Json::array();
    std::vector<std::string> lines;
    for (const Change &c : changes) {
        planned.push_back({{"name", c.setting->name},
                           {"from", valueJson(*c.setting, c.from)},
                           {"to", valueJson(*c.setting, c.to)}});
        lines.push_back(std::string(c.setting->name) + ": " + valueText(*c.setting, c.from) +
                        " -> " + valueText(*c.setting, c.to));
    }
    // Non-setting items join the plan with only a name in JSON and a line of words in the text.
    const auto other = [&](const char *name, std::string line) {
        planned.push_back({{"name", name}});
        lines.push_back(std::move(line));
    };
    if (matrixChanges) other("matrix-values", "colour matrix values");
    if (hdrChanges) other("hdr-infoframe", "custom HDR infoframe: " + *want.hdrInfoframe);
    if (aviChanges) other("avi-infoframe", "custom AVI infoframe: " + *want.aviInfoframe);
    if (edidUpload) other("edid", "EDID table 1 (uploaded)");

    if (!dryRun) {
        // The upload comes before the settings, so writing the table number afterwards selects the
        // new image. The matrix and infoframes follow; checkInterrupted before each stops with
        // words saying what was left unwritten.
        if (edidUpload) {
            ctx.step("uploading the EDID", [&] {
                return s.uploadEdid(EdidUploadKind::User, *want.edid, ctx.transferControl("EDID"));
            });
            ctx.endProgress();
        }
        write(ctx, changes);
        if (matrixChanges) {
            ctx.checkInterrupted("the matrix was not written");
            ctx.step("writing the colour matrix", [&] { return s.writeMatrix(wantMatrix); });
        }
        for (const auto &[kind, wanted, changed] :
             {std::tuple{InfoframeKind::Hdr, want.hdrInfoframe, hdrChanges},
              std::tuple{InfoframeKind::Avi, want.aviInfoframe, aviChanges}}) {
            if (!changed) continue;
            ctx.checkInterrupted("not every infoframe was sent");
            const InfoframeKind k = kind;  // clang 14 cannot capture a structured binding
            // Sends the bytes parsed from the profile's own text. The stored form is used only for
            // comparing.
            const auto bytes = parseStrictInfoframeText(*wanted, k).bytes;
            ctx.step("sending the custom infoframe", [&] { return s.sendInfoframe(k, bytes); });
        }
        // Everything read back.
        const std::vector<Change> refused = notTaken(ctx, changes);
        const Profile after = deviceProfile(ctx, false);
        std::vector<std::string> others;
        if (want.matrix && encodeMatrix(*after.matrix) != wantMatrix)
            others.push_back("colour matrix: the device holds other values");
        if (wantHdr && *after.hdrInfoframe != *wantHdr)
            others.push_back("custom HDR infoframe: the device holds " + *after.hdrInfoframe);
        if (wantAvi && *after.aviInfoframe != *wantAvi)
            others.push_back("custom AVI infoframe: the device holds " + *after.aviInfoframe);
        if (!refused.empty() || !others.empty()) failNotTaken(refused, others);
    }
    Output out;
    out.json = {{"dry_run", dryRun}, {"changes", planned}};
    // An empty plan gives this one line. Otherwise each planned item is prefixed "would change" on
    // a dry run and "changed" after writing.
    if (lines.empty()) out.text = "The device already holds the profile.\n";
    for (const std::string &l : lines)
        out.text += (dryRun ? "would change " : "changed ") + l + '\n';
    return out;
}

}  // namespace

std::vector<CommandSpec> settingsCommands() {
    CommandSpec get;
    get.name = "get";
    get.summary = "The device's settings by name (one settings-block read)";
    // Any number of names; none means every reported setting.
    get.positionals = {{{"NAME", ValueKind::Setting, {}}, "Only these settings", 0, kAnyCount}};
    get.prepare = [](const Args &a, Context &ctx) -> Work {
        std::vector<const Setting *> shown;
        for (const std::string &n : a.positionals()) {
            const Setting *s = findSetting(n);
            // Names are checked in prepare, before the device is touched. Suggestions come only
            // from reported settings, the ones get can show.
            if (s == nullptr || !reported(*s)) {
                std::vector<std::string> names;
                for (const Setting &setting : settingsTable())
                    if (reported(setting)) names.emplace_back(setting.name);
                const auto near = closestName(n, names);
                throw Failure{kExitUsage, "invalid-value",
                              "no setting '" + printable(n) + "'" +
                                  (near ? "; did you mean '" + *near + "'?" : std::string()) +
                                  " ('brimelctl settings describe' lists them)"};
            }
            shown.push_back(s);
        }
        // Without names, every reported setting is shown in table order.
        if (shown.empty())
            for (const Setting &s : settingsTable())
                if (reported(s)) shown.push_back(&s);
        return [&ctx, shown] { return getSettings(ctx, shown); };
    };

    CommandSpec set;
    set.name = "set";
    set.summary =
        "Change settings by name: every NAME=VALUE is checked before anything is sent, only what "
        "differs is written, and the device is read back";
    set.positionals = {{{"NAME=VALUE", ValueKind::Assignment, {}},
                        "Settings and their new values, by name ('brimelctl settings describe' "
                        "lists them); each setting at most once",
                        1,
                        kAnyCount}};
    set.prepare = [](const Args &a, Context &ctx) -> Work {
        std::vector<std::pair<const Setting *, std::uint8_t>> wanted;
        for (const std::string &p : a.positionals()) {
            const auto pair = parsePair(p);
            // A setting named twice is refused even when both values are the same. The error shows
            // both values.
            for (const auto &[s, code] : wanted)
                if (s == pair.first)
                    throw Failure{kExitUsage, "usage",
                                  std::string(s->name) + " is given twice (" + valueText(*s, code) +
                                      ", then " + valueText(*pair.first, pair.second) +
                                      "); give it once"};
            wanted.push_back(pair);
        }
        // The work copies the checked pairs and keeps a reference to ctx, so nothing is parsed
        // again when it runs.
        return [&ctx, wanted] { return setSettings(ctx, wanted); };
    };

    CommandSpec settings;
    settings.name = "settings";
    settings.summary = "Describe every setting, or save and load profiles";

    CommandSpec describeCommand;
    describeCommand.name = "describe";
    describeCommand.summary = "Every setting with its values";
    describeCommand.prepare = [](const Args &, Context &) -> Work {
        return [] { return describe(); };
    };

    CommandSpec save;
    save.name = "save";
    save.summary =
        "Write a profile of the device: every setting, the colour matrix, the stored custom "
        "infoframes (and with --with-edid the EDID it presents)";
    save.positionals = {
        {{"FILE", ValueKind::OutputFile, {}}, "The profile file ('-': standard output)"}};
    // --with-edid adds the device's EDID, read through a transfer with progress.
    save.options = {{"--with-edid", "", std::nullopt, "Also the EDID the device presents"}};
    save.prepare = [](const Args &a, Context &ctx) -> Work {
        const std::string file = a.positionals().at(0);
        const bool withEdid = a.has("--with-edid");
        return [&ctx, file, withEdid] { return saveProfile(ctx, file, withEdid); };
    };

    CommandSpec load;
    load.name = "load";
    load.summary =
        "Make the device hold a profile: the whole file is checked first, only what differs is "
        "written (a preset switch before its mode), then everything is read back";
    load.positionals = {{{"FILE", ValueKind::File, {}}, "The profile file ('-': standard input)"}};
    load.options = {{"--dry-run", "", std::nullopt, "Only tell what would change"},
                    {"--force", "", std::nullopt,
                     "Take the profile's EDID even when it is not one a source could be shown "
                     "(no header, an announced extension missing)"}};
    load.prepare = [](const Args &a, Context &ctx) -> Work {
        const std::string file = a.positionals().at(0);
        // The file is read up to kProfileMaxBytes and checked as a whole in prepare. A bad file
        // therefore exits with kExitBadInput before any device access, naming the input and
        // readProfile's error.
        const std::string text = readInput(ctx, file, kProfileMaxBytes);
        const ProfileRead read = readProfile(text, a.has("--force"));
        if (!read.profile)
            throw Failure{kExitBadInput, "bad-file", inputName(file) + ": " + read.error};
        const Profile want = *read.profile;
        const bool dryRun = a.has("--dry-run");
        return [&ctx, want, dryRun] { return loadProfile(ctx, want, dryRun); };
    };
    // describe, save and load are subcommands of settings, while get and set stand at the top
    // level.
    settings.commands = {describeCommand, save, load};
    return {get, set, settings};
}

}  // namespace brimel::cli
