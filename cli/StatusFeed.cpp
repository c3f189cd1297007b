// Readings of the status, their words and JSON, and the feed of watch and events.
#include "cli/StatusFeed.h"

#include <chrono>
#include <cstdio>

#include "cli/InfoframeOutput.h"
#include "settings/RegisterMap.h"
#include "status/StatusChanges.h"

namespace brimel::cli {

namespace {

// An absent value becomes JSON null.
Json optional(const std::optional<std::string> &v) {
    return v ? Json(*v) : Json();
}
// An empty string also becomes null, so a format without a name shows as null rather than "".
Json text(const std::string &v) {
    return v.empty() ? Json() : Json(v);
}

// Rows of "key: value" with the values in one column; an empty value reads "none".
std::string rowsText(const std::vector<std::pair<std::string, std::string>> &rows) {
    // The width is the longest key. Each key gets width + 1 − its length spaces after the colon:
    // with "Input" (5) and "Firmware" (8), "Input:" gets 4 spaces and "Firmware:" gets 1, so the
    // values line up.
    std::size_t width = 0;
    for (const auto &row : rows) width = std::max(width, row.first.size());
    std::string text;
    for (const auto &[key, value] : rows)
        text += key + ":" + std::string(width + 1 - key.size(), ' ') +
                (value.empty() ? std::string("none") : value) + '\n';
    return text;
}

// A value the device reported in a code that has no name.
std::string orUnknown(const std::optional<std::string> &v) {
    return v ? *v : std::string("unknown");
}

// One line for a change seen by watch.
std::string summary(const Reading &r) {
    // A format with no name shows as "?". HDR is added only when present and not "not active".
    if (!r.shown) return "no signal shown";
    const StatusFacts &f = r.facts;
    std::string s = (f.inputFormat.empty() ? "?" : f.inputFormat) + " " + f.inputColour + " -> " +
                    (f.outputFormat.empty() ? "?" : f.outputFormat) + " " + f.outputColour;
    if (f.hdrInput && *f.hdrInput != "not active") s += ", HDR " + *f.hdrInput;
    if (f.outputOverLimit) s += ", output over the HDMI 2.0 limit";
    if (!f.displayName.empty()) s += ", display " + f.displayName;
    return s;
}

}  // namespace

Reading readingOf(const FirmwareVersion &firmware, const SettingsBlock &settings,
                  const StatusReadout &readout) {
    Reading r;
    r.firmware = firmware;
    r.settings = settings;
    r.shown = readout.shown;
    // The matrix makes the output RGB, as the window's status frame shows it.
    const bool matrix = settings.entries[*findRegister(reg::MatrixEnable)->readBack] == 1;
    r.signal = parseSignalStatus(readout.records(), matrix);
    // Facts are decoded only when a signal is shown; otherwise they keep their defaults, and both
    // printers skip them.
    if (r.shown) r.facts = statusFacts(readout.records(), matrix);
    return r;
}

Json statusJson(const Reading &r, bool infoframes) {
    // The fields are widened to unsigned so they print as numbers. The minor is not padded: 1 and
    // 5 give "1.5", and 1 and 10 give "1.10".
    char version[16];
    std::snprintf(version, sizeof version, "%u.%u", unsigned{r.firmware.major},
                  unsigned{r.firmware.minor});
    Json j{{"firmware", version}, {"signal", r.shown}};
    // With no signal, input, output and display are still present as null, so readers see the same
    // keys.
    if (!r.shown) {
        j["input"] = nullptr;
        j["output"] = nullptr;
        j["display"] = nullptr;
        return j;
    }
    const StatusFacts &f = r.facts;
    j["input"] = {{"code", f.inputCode},
                  {"format", text(f.inputFormat)},
                  {"3d", optional(f.input3d)},
                  {"colour", text(f.inputColour)},
                  {"pixel_clock_khz", f.inputClockKhz},
                  {"hdcp", optional(f.hdcpIn)},
                  {"deep_colour", optional(f.deepColourIn)},
                  {"hdr", optional(f.hdrInput)},
                  {"source", optional(f.sourceName)}};
    j["output"] = {
        {"code", f.outputCode},
        {"format", text(f.outputFormat)},
        {"scaling", optional(f.scaling)},
        {"colour", text(f.outputColour)},
        {"pixel_clock_khz", f.output422At16BitUnsupported ? Json() : Json(f.outputClockKhz)},
        {"over_limit", f.outputOverLimit},
        {"hdcp", optional(f.hdcpOut)},
        {"deep_colour", optional(f.deepColourOut)},
        {"sink_limited", f.sinkLimited}};
    j["display"] = text(f.displayName);
    j["summary"] = signalSummary(r.signal);
    if (infoframes) {
        Json list = Json::object();
        for (const NamedInfoframe &n : namedInfoframes(r.signal))
            list[n.key] = infoframeJson(n.record->decode, n.record->accepted);
        j["infoframes"] = list;
    }
    return j;
}

std::string statusText(const Reading &r, bool infoframes) {
    std::vector<std::pair<std::string, std::string>> rows;
    rows.emplace_back("Firmware",
                      std::to_string(r.firmware.major) + "." + std::to_string(r.firmware.minor));
    if (!r.shown) {
        rows.emplace_back("Signal", "none shown (no source, or the device reports no status)");
        return rowsText(rows);
    }
    const StatusFacts &f = r.facts;
    std::string input =
        f.inputFormat.empty() ? "code " + std::to_string(f.inputCode) : f.inputFormat;
    if (f.input3d) input += " (3D " + *f.input3d + ")";
    std::string output =
        f.outputFormat.empty() ? "code " + std::to_string(f.outputCode) : f.outputFormat;
    if (f.scaling) output += " [" + *f.scaling + "]";
    std::string outClock = std::to_string(f.outputClockKhz) + " kHz";
    if (f.outputOverLimit) outClock += " [over HDMI2.0 limit]";
    // This is checked last, so it replaces the clock and any over-limit note.
    if (f.output422At16BitUnsupported) outClock = "N/A [422 16bit not supported]";
    rows.emplace_back("Input", input);
    rows.emplace_back("Output", output);
    rows.emplace_back("Input colour", f.inputColour);
    rows.emplace_back("Output colour", f.outputColour);
    rows.emplace_back("Input pixel clock", std::to_string(f.inputClockKhz) + " kHz");
    rows.emplace_back("Output pixel clock", outClock);
    rows.emplace_back("Input HDCP", orUnknown(f.hdcpIn));
    rows.emplace_back("Output HDCP", orUnknown(f.hdcpOut));
    rows.emplace_back("Input deep colour", orUnknown(f.deepColourIn));
    rows.emplace_back("Output deep colour", orUnknown(f.deepColourOut));
    rows.emplace_back("HDR input", f.hdrInput ? *f.hdrInput : std::string("not active"));
    rows.emplace_back("Sink EDID limited", f.sinkLimited ? "yes" : "no");
    rows.emplace_back("Source", f.sourceName ? *f.sourceName : std::string("no info received"));
    // An empty display name prints as "none" through rowsText.
    rows.emplace_back("Display", f.displayName);
    std::string text = rowsText(rows);
    if (infoframes) {
        text += "\nSignal: " + signalSummary(r.signal) + "\n";
        for (const NamedInfoframe &n : namedInfoframes(r.signal))
            text += "\n" + infoframeBlock(n.name, n.record->decode);
    }
    return text;
}

std::string clockTime(std::time_t when) {
    // The local time of day is formatted as HH:MM:SS, 8 characters, which fits the 16-byte buffer.
    std::tm local{};
    localtime_r(&when, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

// The time in UTC as ISO 8601, for JSON.
std::string isoTime(std::time_t when) {
    // The result is always 20 characters, such as "…T12:00:00Z", in UTC whatever the local zone.
    std::tm utc{};
    gmtime_r(&when, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

StatusFeed::StatusFeed(FeedKind kind, bool json, Json device,
                       std::function<std::time_t()> wallClock)
    : kind_(kind), json_(json), device_(std::move(device)), wallClock_(std::move(wallClock)) {}

namespace {

// The settings whose value changed between two blocks, as change events.
std::vector<StatusChange> settingsChanges(const SettingsBlock &before, const SettingsBlock &after) {
    // Action settings and settings without a read-back index are skipped. The others compare the
    // byte at their read-back index in the two blocks.
    std::vector<StatusChange> out;
    for (const Setting &s : settingsTable()) {
        if (s.kind == SettingKind::Action || !s.readBack) continue;
        const std::uint8_t was = before.entries[*s.readBack];
        const std::uint8_t now = after.entries[*s.readBack];
        if (was == now) continue;
        const auto name = [&](std::uint8_t code) {
            const SettingValue *v = s.valueOf(code);
            // A code with no value, or with an empty name, prints as its number; for example, code
            // 3 without a name reads "3".
            return v && !v->name.empty() ? std::string(v->name) : std::to_string(code);
        };
        out.push_back({"settings", std::string(s.name) + " " + name(was) + " → " + name(now)});
    }
    return out;
}

}  // namespace

std::string StatusFeed::next(const Reading &reading) {
    // One time is taken per poll, from the injected clock when set, so every line of a poll
    // carries the same time.
    const std::time_t when =
        wallClock_ ? wallClock_()
                   : std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    // Schema, time and device come first, and the object's keys are copied after them. dump(-1)
    // gives one compact line, and the replace handler substitutes invalid UTF-8 instead of
    // throwing.
    const auto line = [&](Json object) {
        Json out{{"schema", kJsonSchema}, {"time", isoTime(when)}, {"device", device_}};
        for (auto &[key, value] : object.items()) out[key] = std::move(value);
        return out.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    };
    std::vector<StatusChange> changes;
    // The first poll has no previous reading, so there are no changes: events prints nothing,
    // while watch still prints because lastJson_ is empty.
    if (last_) {
        // Only events reports settings changes; watch follows the signal alone.
        if (kind_ == FeedKind::Events) changes = settingsChanges(last_->settings, reading.settings);
        for (StatusChange &c : statusChanges(last_->signal, reading.signal))
            changes.push_back(std::move(c));
    }
    std::string out;
    if (kind_ == FeedKind::Events) {
        // The device's port goes into every text event line; it is empty if the device object has
        // no "port".
        const std::string port = device_.value("port", "");
        for (const StatusChange &c : changes)
            // The text says what changed in words of its own; the kind is for JSON readers.
            out += json_ ? line({{"event", c.kind}, {"text", c.text}})
                         : isoTime(when) + " " + port + " " + c.text + "\n";
    } else {
        // watch prints when the status JSON, without infoframes, differs from the last one
        // printed, or when the signal changes list is not empty. In text mode a differing JSON
        // with no listed changes, the first poll included, gives the one-line summary.
        Json now = statusJson(reading, false);
        if (!lastJson_ || *lastJson_ != now || !changes.empty()) {
            if (json_) {
                Json list = Json::array();
                for (const StatusChange &c : changes)
                    list.push_back({{"kind", c.kind}, {"text", c.text}});
                Json object = now;
                object["changes"] = list;
                out = line(object);
            } else if (changes.empty()) {
                out = clockTime(when) + "  " + summary(reading) + "\n";
            } else {
                // What changed, in the words of the status and the infoframes.
                for (const StatusChange &c : changes) out += clockTime(when) + "  " + c.text + "\n";
            }
            lastJson_ = std::move(now);
        }
    }
    // The previous reading is replaced on every poll, printed or not, so changes always compare
    // consecutive polls.
    last_ = reading;
    // The count is of polls that gave output, not of lines.
    if (!out.empty()) ++printed_;
    return out;
}

}  // namespace brimel::cli
