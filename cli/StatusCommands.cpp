// status and watch: the signal the Brimel receives and sends, once or as it changes.
#include <chrono>
#include <ctime>
#include <iomanip>
#include <ostream>

#include "cli/Commands.h"
#include "cli/Context.h"
#include "cli/InfoframeOutput.h"
#include "cli/StatusFeed.h"
#include "cli/Values.h"
#include "settings/RegisterMap.h"
#include "status/SignalStatus.h"
#include "status/StatusChanges.h"

namespace brimel::cli {

namespace {

// Settings, firmware version and signal status are read in that order, each through ctx.step with
// its label. Any failed infoframe or display-name read fails the whole reading with kExitIo rather
// than returning a partial one; for example, 2 failures give "2 of the infoframe and display-name
// reads failed".
Reading readStatus(Context &ctx) {
    Session &s = ctx.session();
    const SettingsBlock block = ctx.readSettings();
    const FirmwareVersion firmware =
        ctx.step("reading the firmware version", [&] { return s.readFirmwareVersion(); });
    const StatusReadout readout =
        ctx.step("reading the signal status", [&] { return s.readStatus(); });
    if (readout.failedReads > 0)
        throw Failure{kExitIo, "io-error",
                      std::to_string(readout.failedReads) +
                          " of the infoframe and display-name reads failed"};
    return readingOf(firmware, block, readout);
}

// This port and serial object is what the JSON of status puts under "device", and what the feed
// gets as its device.
Json deviceId(const Context &ctx) {
    return {{"port", ctx.device().device.portPath}, {"serial", ctx.device().device.serial}};
}

// watch and events: poll every --interval seconds (--count polls, or until interrupted) and
// print what the feed of that kind makes of each reading.
Work pollFeed(FeedKind kind, const Args &a, Context &ctx) {
    // With no --interval the poll waits 5.0 seconds; numberValue refuses anything outside 0.1 to
    // 86400.
    const double interval =
        a.value("--interval")
            ? numberValue("--interval", *a.value("--interval"), 0.1, 86400, "seconds")
            : 5.0;
    // A count of 0 means "no limit" to the loop below; the option itself cannot give 0 because its
    // minimum is 1.
    const long count =
        a.value("--count") ? wholeValue("--count", *a.value("--count"), 1, 1000000, "polls") : 0;
    // Options are parsed here, when the command is prepared, so a bad value fails before the first
    // poll. The work keeps ctx by reference, so the Context must outlive it.
    return [&ctx, kind, interval, count] {
        // The feed is kept across polls so it can compare each reading with the one before.
        std::optional<StatusFeed> feed;
        for (long polls = 0; count == 0 || polls < count; ++polls) {
            // The interrupt is checked before each read, so a stop between polls ends the loop
            // with no further device traffic.
            if (ctx.interrupted()) break;
            const Reading r = readStatus(ctx);
            if (!feed) feed.emplace(kind, ctx.json(), deviceId(ctx), ctx.env.wallClock);
            ctx.out() << feed->next(r);
            // Each poll's lines are flushed at once, so they appear as they happen even when
            // output goes to a pipe.
            ctx.out().flush();
            // The last poll breaks before pausing, so --count 3 makes three reads and two pauses,
            // with no wait at the end.
            if (count != 0 && polls + 1 >= count) break;
            // Seconds become milliseconds: 0.1 gives 100 and 86400 gives 86400000, which fits in
            // 32 bits.
            ctx.pause(static_cast<std::uint32_t>(interval * 1000.0));
        }
        // Everything has already been printed poll by poll, so the result is empty.
        return Output{};
    };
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
    // status reads once. --infoframes adds the decoded infoframes to both the JSON and the text.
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
    watch.prepare = [](const Args &a, Context &ctx) { return pollFeed(FeedKind::Watch, a, ctx); };
    CommandSpec events;
    events.name = "events";
    events.summary =
        "One line per change of the device's state as it happens: settings changed, signal "
        "appeared or lost, formats, colour, HDR, source and display names, each with the time "
        "and the device; through a program that serves the Brimel, its own polls";
    // events shares watch's options, so both take --interval and --count with the same ranges and
    // defaults.
    events.options = watch.options;
    events.prepare = [](const Args &a, Context &ctx) { return pollFeed(FeedKind::Events, a, ctx); };
    return {status, watch, events};
}

}  // namespace brimel::cli
