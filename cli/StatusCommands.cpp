// status and watch: the signal the Brimel receives and sends, once or as it changes.
#include <chrono>
#include <ctime>
#include <iomanip>
#include <ostream>

#include "cli/Commands.h"
#include "cli/Context.h"
#include "cli/InfoframeOutput.h"
#include "cli/Values.h"
#include "settings/RegisterMap.h"
#include "status/SignalStatus.h"
#include "status/StatusChanges.h"

namespace brimel::cli {

namespace {

Json optional(const std::optional<std::string> &v) {
    return v ? Json(*v) : Json();
}
Json text(const std::string &v) {
    return v.empty() ? Json() : Json(v);
}

struct Reading {
    FirmwareVersion firmware;
    bool shown = false;
    StatusFacts facts;
    SignalStatus signal;
};

Reading readStatus(Context &ctx) {
    Session &s = ctx.session();
    const SettingsBlock block = ctx.readSettings();
    Reading r;
    r.firmware = ctx.step("reading the firmware version", [&] { return s.readFirmwareVersion(); });
    const StatusReadout readout =
        ctx.step("reading the signal status", [&] { return s.readStatus(); });
    if (readout.failedReads > 0)
        throw Failure{kExitIo, "io-error",
                      std::to_string(readout.failedReads) +
                          " of the infoframe and display-name reads failed"};
    r.shown = readout.shown;
    // The matrix makes the output RGB, as the window's status frame shows it.
    const bool matrix = block.entries[*findRegister(reg::MatrixEnable)->readBack] == 1;
    r.signal = parseSignalStatus(readout.records(), matrix);
    if (r.shown) r.facts = statusFacts(readout.records(), matrix);
    return r;
}

Json statusJson(const Reading &r, bool infoframes) {
    char version[16];
    std::snprintf(version, sizeof version, "%u.%u", unsigned{r.firmware.major},
                  unsigned{r.firmware.minor});
    Json j{{"firmware", version}, {"signal", r.shown}};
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

// Rows of "key: value" with the values in one column; an empty value reads "none".
std::string rowsText(const std::vector<std::pair<std::string, std::string>> &rows) {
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
    rows.emplace_back("Display", f.displayName);
    std::string text = rowsText(rows);
    if (infoframes) {
        text += "\nSignal: " + signalSummary(r.signal) + "\n";
        for (const NamedInfoframe &n : namedInfoframes(r.signal))
            text += "\n" + infoframeBlock(n.name, n.record->decode);
    }
    return text;
}

// One line for a change seen by watch.
std::string summary(const Reading &r) {
    if (!r.shown) return "no signal shown";
    const StatusFacts &f = r.facts;
    std::string s = (f.inputFormat.empty() ? "?" : f.inputFormat) + " " + f.inputColour + " -> " +
                    (f.outputFormat.empty() ? "?" : f.outputFormat) + " " + f.outputColour;
    if (f.hdrInput && *f.hdrInput != "not active") s += ", HDR " + *f.hdrInput;
    if (f.outputOverLimit) s += ", output over the HDMI 2.0 limit";
    if (!f.displayName.empty()) s += ", display " + f.displayName;
    return s;
}

std::time_t wallTime(const Context &ctx) {
    return ctx.env.wallClock
               ? ctx.env.wallClock()
               : std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
}

// The local time of day, for people.
std::string clockTime(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

// The time in UTC as ISO 8601, for JSON.
std::string isoTime(std::time_t when) {
    std::tm utc{};
    gmtime_r(&when, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

Json deviceId(const Context &ctx) {
    return {{"port", ctx.device().device.portPath}, {"serial", ctx.device().device.serial}};
}

}  // namespace

std::vector<CommandSpec> statusCommands() {
    CommandSpec status;
    status.name = "status";
    status.summary =
        "The live signal status: formats, colour spaces, pixel clocks, HDCP, deep colour, HDR, "
        "source and display names, firmware version";
    status.options = {
        {"--infoframes", "", std::nullopt, "Also the six infoframes the source sends"}};
    status.prepare = [](const Args &a, Context &ctx) -> Work {
        const bool infoframes = a.has("--infoframes");
        return [&ctx, infoframes] {
            const Reading r = readStatus(ctx);
            Json j{{"device", deviceId(ctx)}};
            j.update(statusJson(r, infoframes));
            return Output{j, statusText(r, infoframes)};
        };
    };

    CommandSpec watch;
    watch.name = "watch";
    watch.summary =
        "Poll the status like the window does and print what changed (with --json one object per "
        "line, with the time and the device); ends on Ctrl-C or SIGTERM with exit code 0";
    watch.options = {{"--interval", "", ValueSpec{"SECONDS", ValueKind::Text, {}},
                      "Seconds between polls, 0.1 to 86400 (default 5)"},
                     {"--count", "", ValueSpec{"N", ValueKind::Text, {}},
                      "Stop after this many polls, 1 to 1000000 (default: run until stopped)"}};
    watch.prepare = [](const Args &a, Context &ctx) -> Work {
        const double interval =
            a.value("--interval")
                ? numberValue("--interval", *a.value("--interval"), 0.1, 86400, "seconds")
                : 5.0;
        const long count = a.value("--count")
                               ? wholeValue("--count", *a.value("--count"), 1, 1000000, "polls")
                               : 0;
        return [&ctx, interval, count] {
            std::optional<Json> last;
            std::optional<SignalStatus> lastSignal;
            for (long polls = 0; count == 0 || polls < count; ++polls) {
                if (ctx.interrupted()) break;
                const Reading r = readStatus(ctx);
                Json now = statusJson(r, false);
                const std::vector<StatusChange> changes =
                    lastSignal ? statusChanges(*lastSignal, r.signal) : std::vector<StatusChange>{};
                if (!last || *last != now || !changes.empty()) {
                    const std::time_t when = wallTime(ctx);
                    if (ctx.json()) {
                        Json line{{"time", isoTime(when)}, {"device", deviceId(ctx)}};
                        line.update(now);
                        Json list = Json::array();
                        for (const StatusChange &c : changes)
                            list.push_back({{"kind", c.kind}, {"text", c.text}});
                        line["changes"] = list;
                        ctx.emit(line);
                    } else if (changes.empty()) {
                        ctx.out() << clockTime(when) << "  " << summary(r) << std::endl;
                    } else {
                        // What changed, in the words of the status and the infoframes.
                        for (const StatusChange &c : changes)
                            ctx.out() << clockTime(when) << "  " << c.text << std::endl;
                    }
                    last = std::move(now);
                }
                lastSignal = r.signal;
                if (count != 0 && polls + 1 >= count) break;
                ctx.pause(static_cast<std::uint32_t>(interval * 1000.0));
            }
            return Output{};
        };
    };
    return {status, watch};
}

}  // namespace brimel::cli
