// serve: brimelctl as the headless owner of a Brimel, for machines without a desktop: it
// holds the device, polls its status like the window, serves brimelctl calls on the
// device's socket and feeds the clients' watch and events; it survives an unplug and ends
// cleanly on SIGTERM.
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <ostream>

#include "cli/Commands.h"
#include "cli/Context.h"
#include "cli/OwnerHost.h"
#include "cli/Values.h"

namespace brimel::cli {

namespace {

constexpr std::uint32_t kReturnScanMs = 1000;  // looking for an unplugged Brimel again

// Log lines on standard error; under systemd (JOURNAL_STREAM set) with the journal's
// priority in front, so warnings and errors show as such.
class Log {
public:
    explicit Log(Context &ctx)
        : ctx_(ctx), journal_(ctx.env.variable && ctx.env.variable("JOURNAL_STREAM")) {}
    void info(const std::string &line) { write(6, line); }
    void warning(const std::string &line) { write(4, line); }

private:
    void write(int priority, const std::string &line) {
        if (journal_) ctx_.err() << '<' << priority << '>';
        ctx_.err() << "brimelctl serve: " << line << '\n';
        ctx_.err().flush();
    }
    Context &ctx_;
    bool journal_;
};

// Waits until the host's descriptor is readable or `ms` passed (or a signal came).
void waitForClients(const OwnerHost &host, std::uint32_t ms) {
    pollfd p{host.fd(), POLLIN, 0};
    (void)::poll(&p, 1, static_cast<int>(ms));
}

struct Poll {
    bool ok = false;
    SettingsBlock settings;
    StatusReadout readout;
};

Poll pollStatus(Session &s) {
    Poll p;
    const auto block = readSettingsWhenReady(s, 2000, 200);
    if (!block) return p;
    const auto readout = s.readStatus();
    if (!readout) return p;
    p.ok = true;
    p.settings = *block;
    p.readout = *readout;
    return p;
}

// With --wait, a Brimel not attached yet (a service started at boot) is waited for, as one
// that another program holds is; without, serve ends at once as every command does.
void waitForBrimel(Context &ctx, Log &log) {
    const auto waitMs = static_cast<std::uint32_t>(ctx.options.waitSeconds * 1000.0);
    if (waitMs == 0) return;
    Clock &clock = ctx.clock();
    const std::uint32_t start = clock.tickMs();
    bool told = false;
    for (;;) {
        for (const BusDevice &d : ctx.bus().scan()) {
            const bool wanted = ctx.options.device.empty()
                                    ? d.device.serial == Session::kSerial
                                    : d.device.portPath == ctx.options.device;
            if (wanted) return;
        }
        const std::uint32_t waited = clock.tickMs() - start;
        if (waited >= waitMs || ctx.interrupted()) return;  // the open below says why
        if (!told) {
            log.info("no Brimel is attached; waiting up to " + numberText(ctx.options.waitSeconds) +
                     " s for one");
            told = true;
        }
        ctx.pause(std::min(kReturnScanMs, waitMs - waited));
    }
}

Output serveDevice(Context &ctx, double intervalSeconds) {
    Log log(ctx);
    // serve is the owner itself: it never hands itself to another.
    ctx.options.direct = true;
    waitForBrimel(ctx, log);
    Session &session = ctx.session();
    const BusDevice device = ctx.device();
    const OwnerHost::Device held{device.device.portPath, device.device.serial,
                                 device.device.product};
    const FirmwareVersion firmware =
        ctx.step("reading the firmware version", [&] { return session.readFirmwareVersion(); });
    OwnerHost host(session, held, ctx.env, "brimelctl", ctx.options.demo);
    const auto listening =
        host.listen(ctx.env.variable ? ctx.env.variable("XDG_RUNTIME_DIR") : std::nullopt);
    if (!listening)
        throw Failure{kExitUsage, "cannot-serve",
                      "cannot serve the Brimel at USB port " + held.port + ": " +
                          listening.error() +
                          " (a user session sets XDG_RUNTIME_DIR; a system service sets it with "
                          "RuntimeDirectory=)"};
    log.info("serving the Brimel at USB port " + held.port + " on " + host.socketPath() +
             ", polling every " + numberText(intervalSeconds) + " s");

    const auto intervalMs = static_cast<std::uint32_t>(intervalSeconds * 1000.0);
    Clock &clock = ctx.clock();
    std::uint32_t lastPoll = clock.tickMs() - intervalMs;  // the first poll at once
    bool present = true;
    while (!ctx.interrupted()) {
        const std::uint32_t since = clock.tickMs() - lastPoll;
        const std::uint32_t wait =
            present ? (since >= intervalMs ? 0 : intervalMs - since) : kReturnScanMs;
        waitForClients(host, wait);
        if (ctx.interrupted()) break;
        host.process();
        host.runPending();
        if (!present) {
            // Unplugged: wait for the Brimel to come back at its port, then go on.
            if (clock.tickMs() - lastPoll < kReturnScanMs) continue;
            lastPoll = clock.tickMs();
            bool back = false;
            for (const BusDevice &d : ctx.bus().scan())
                back = back || (d.device.portPath == held.port && d.device.serial == held.serial);
            if (back && ctx.bus().open(session, held.port)) {
                present = true;
                lastPoll = clock.tickMs() - intervalMs;
                log.info("the Brimel at USB port " + held.port + " is back");
            }
            continue;
        }
        if (clock.tickMs() - lastPoll < intervalMs) continue;
        lastPoll = clock.tickMs();
        const Poll p = pollStatus(session);
        if (p.ok) {
            host.polled(firmware, p.settings, p.readout);
            continue;
        }
        log.warning("the Brimel at USB port " + held.port +
                    " does not answer; waiting for it to come back");
        ctx.bus().close(session);
        present = false;
    }
    log.info("stopped");
    return Output{};
}

}  // namespace

std::vector<CommandSpec> serveCommands() {
    CommandSpec serve;
    serve.name = "serve";
    serve.summary =
        "Hold the Brimel and serve it: brimelctl calls of the same user go through this "
        "program, watch and events follow its polls; ends on SIGTERM or Ctrl-C";
    serve.description =
        "Hold the Brimel and serve it, for machines without a desktop: every brimelctl call of "
        "the same user that finds the Brimel held goes through this program (on the socket "
        "$XDG_RUNTIME_DIR/brimel/PORT.sock), and watch and events follow its status polls. It "
        "survives an unplug (waits for the Brimel to come back), logs to standard error and "
        "ends cleanly on SIGTERM or Ctrl-C. --wait SECONDS waits for a Brimel that is not attached "
        "yet or that another program holds.";
    serve.options = {{"--interval", "", ValueSpec{"SECONDS", ValueKind::Text, {}},
                      "Seconds between status polls, 0.5 to 3600 (default 5, as the window)"}};
    serve.prepare = [](const Args &a, Context &ctx) -> Work {
        const double interval =
            a.value("--interval")
                ? numberValue("--interval", *a.value("--interval"), 0.5, 3600, "seconds")
                : 5.0;
        return [&ctx, interval] { return serveDevice(ctx, interval); };
    };
    return {serve};
}

}  // namespace brimel::cli
