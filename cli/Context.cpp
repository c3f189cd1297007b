// The shared part of every command: choosing and opening the device, output, failures.
#include "cli/Context.h"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <sstream>

#include "service/OwnerProbe.h"
#include "service/SocketPath.h"

namespace brimel::cli {

namespace {

// Used both as the pause between tries to open a busy device and as the retry step passed to
// readSettingsWhenReady.
constexpr std::uint32_t kBusyRetryMs = 200;        // between two opens of a busy device
// How long readSettings lets the device report itself busy before it gives up.
constexpr std::uint32_t kDeviceBusyWaitMs = 2000;  // a device that reports itself busy

// Puts each device on its own indented line after a newline, so the text can follow a colon in a
// message; a missing serial shows as (none).
std::string deviceList(const std::vector<BusDevice> &devices) {
    std::string text;
    for (const BusDevice &d : devices) {
        text += "\n  " + d.device.portPath + "  serial " +
                (d.device.serial.empty() ? std::string("(none)") : d.device.serial);
    }
    return text;
}

// %g drops trailing zeros: 2000 ms gives "2 s" and 1500 ms gives "1.5 s".
std::string seconds(std::uint32_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", ms / 1000.0);
    return text;
}

}  // namespace

// With --trace: every request and reply on standard error, in hex, with its time.
class Context::Tracer final : public SessionObserver {
public:
    explicit Tracer(std::ostream &err) : err_(err) {}
    // Writes one line per exchange, in the form "trace: REQUEST -> REPLY (N ms)", with the error
    // code added inside the parentheses when the exchange failed.
    void exchanged(const ExchangeTrace &t) override {
        std::string line = "trace: " + spaced(t.request) + " -> ";
        if (t.reply.empty())
            line += "(nothing)";
        else
            line += spaced(t.reply);
        line += " (" + std::to_string(t.elapsedMs) + " ms";
        if (t.error) line += ", " + std::string(errorCode(*t.error));
        err_ << line << ")\n";
    }

private:
    // Uppercase hex with a space before every byte but the first; the 4-byte buffer fits a space,
    // two digits and the terminator.
    static std::string spaced(std::span<const std::uint8_t> bytes) {
        std::string text;
        char b[4];
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            std::snprintf(b, sizeof b, i ? " %02X" : "%02X", bytes[i]);
            text += b;
        }
        return text;
    }
    std::ostream &err_;
};

Context::Context(Environment &e) : env(e) {}

// Ends any open progress line and, when session() took an owner's session, puts back the observer
// that session had before; it closes only a session this context opened itself.
Context::~Context() {
    endProgress();
    if (env.owned && chosen_) env.owned->session->setObserver(ownedObserver_);
    if (session_ && bus_) {
        verbose("closing the Brimel");
        bus_->close(*session_);
    }
}

void Context::verbose(const std::string &what) {
    if (options.verbose) err() << "brimelctl: " << what << '\n';
}

// The bus is made on first use, demo or real according to options.demo at that moment.
DeviceBus &Context::bus() {
    if (!bus_) bus_ = env.bus(options.demo);
    return *bus_;
}

// Interrupted when the signal flag is set or the cancel callback says so; either of the two may be
// absent.
bool Context::interrupted() const {
    return (env.interrupted != nullptr && *env.interrupted != 0) ||
           (env.cancelled && env.cancelled());
}

void Context::checkInterrupted(const std::string &what) {
    if (interrupted()) throw Failure{kExitInterrupted, "interrupted", "interrupted: " + what};
}

// Under an owner the held session's clock is used, so no bus is made.
Clock &Context::clock() {
    return env.owned ? env.owned->session->clock() : bus().clock();
}

// Sleeps in slices of at most 50 ms so that an interrupt cuts the wait short: 130 ms becomes 50,
// 50 and 30. On an interrupt it returns without throwing, and the caller checks.
void Context::pause(std::uint32_t ms) {
    constexpr std::uint32_t kSlice = 50;
    while (ms > 0 && !interrupted()) {
        const std::uint32_t step = std::min(ms, kSlice);
        clock().sleepMs(step);
        ms -= step;
    }
}

// Looks for a live program serving this port through a socket under XDG_RUNTIME_DIR, probing with
// a 1000 ms limit; no variable lookup, no path or a socket that is not live all mean there is no
// owner.
std::optional<ForwardToOwner> Context::servingOwner(const std::string &port, bool demo) {
    if (!env.variable) return std::nullopt;
    const auto path = service::socketPath(env.variable("XDG_RUNTIME_DIR"), port, demo);
    if (!path) return std::nullopt;
    const service::OwnerProbe probe = service::probeOwner(*path, 1000);
    if (probe.state != service::OwnerState::Live) return std::nullopt;
    return ForwardToOwner{*path, probe.hello.program, probe.hello.pid};
}

// Throws a ForwardToOwner rather than a Failure, so the caller's handler can send the call to the
// owner; --direct turns this off.
void Context::forwardToOwner(const std::string &port, bool demo) {
    if (options.direct) return;
    const auto owner = servingOwner(port, demo);
    if (!owner) return;
    verbose("the Brimel at USB port " + port + " is held by " + owner->program + " (pid " +
            std::to_string(owner->pid) + "), which serves it: the call goes there");
    throw *owner;
}

// Returns the session and opens it on the first call; later calls return the same one. Under an
// owner the held session is used; otherwise the bus is scanned, one Brimel is chosen, and opening
// it is retried while it is busy.
Session &Context::session() {
    if (env.owned) {
        // An owner runs the call on the Brimel it holds.
        const auto &owned = *env.owned;
        // A --device that names a port other than the owner's is refused rather than ignored.
        if (!options.device.empty() && options.device != owned.port)
            throw Failure{kExitNoDevice, "no-device",
                          "this owner holds the Brimel at USB port " + owned.port + ", not " +
                              options.device};
        // The owner's Brimel is recorded once as an emulated BusDevice, and the owner session's
        // observer is saved for the destructor before it is replaced; without --trace the observer
        // is set to none.
        if (!chosen_) {
            BusDevice d;
            d.device.portPath = owned.port;
            d.device.serial = owned.serial;
            d.device.product = owned.product;
            d.emulated = true;
            chosen_ = d;
            checkInterrupted("nothing was sent");
            ownedObserver_ = owned.session->observer();
            if (options.trace) tracer_ = std::make_unique<Tracer>(err());
            owned.session->setObserver(tracer_.get());
        }
        return *owned.session;
    }
    if (session_) return *session_;
    // The demo window serves its emulated Brimel: the demo's calls go there while it runs.
    if (options.demo) forwardToOwner(kDemoPortPath, true);
    const std::vector<BusDevice> devices = bus().scan();
    const BusDevice *target = nullptr;
    if (!options.device.empty()) {
        for (const BusDevice &d : devices)
            if (d.device.portPath == options.device) target = &d;
        if (target == nullptr) {
            throw Failure{kExitNoDevice, "no-device",
                          "no Brimel at USB port " + options.device +
                              (devices.empty() ? std::string(" (no Brimel is attached)")
                                               : "; attached:" + deviceList(devices))};
        }
        // Another bridge with the same IDs may be something else altogether: nothing is
        // sent to a device that does not say it is a Brimel.
        if (target->device.serial != Session::kSerial) {
            throw Failure{
                kExitNoDevice, "no-device",
                "the device at USB port " + options.device + " is not a Brimel (serial number " +
                    (target->device.serial.empty() ? std::string("none") : target->device.serial) +
                    ", not 2024)"};
        }
    } else {
        // Without --device only devices that carry the Brimel serial count: none is a no-device
        // failure, and more than one asks for --device, listing them in the text and as JSON.
        std::vector<const BusDevice *> brimels;
        for (const BusDevice &d : devices)
            if (d.device.serial == Session::kSerial) brimels.push_back(&d);
        if (brimels.empty()) {
            throw Failure{kExitNoDevice, "no-device",
                          "no Brimel found (a USB device 10c4:ea61 with serial number 2024); "
                          "'brimelctl doctor' tells what the system sees"};
        }
        if (brimels.size() > 1) {
            std::vector<BusDevice> several;
            Json list = Json::array();
            for (const BusDevice *d : brimels) {
                several.push_back(*d);
                list.push_back(deviceJson(*d));
            }
            throw Failure{kExitSeveral, "several-devices",
                          "several Brimels are attached; choose one with --device PORT:" +
                              deviceList(several),
                          Json{{"devices", list}}};
        }
        target = brimels.front();
    }
    // Set before opening, so that the failure messages below can name the chosen device.
    chosen_ = *target;
    // A last check for an interrupt before anything reaches the device.
    checkInterrupted("nothing was sent");

    if (options.trace) tracer_ = std::make_unique<Tracer>(err());
    auto session = std::make_unique<Session>(bus().usb(), bus().clock(), tracer_.get());
    verbose("opening the Brimel at USB port " + chosen_->device.portPath);
    // A negative --wait counts as zero; 1.5 seconds gives 1500 ms.
    const auto waitMs = static_cast<std::uint32_t>(std::max(0.0, options.waitSeconds) * 1000.0);
    // The wait counts real time, the tries' own included, not only the pauses.
    const std::uint32_t waitStart = bus().clock().tickMs();
    for (;;) {
        const Status opened = bus().open(*session, chosen_->device.portPath);
        if (opened) break;
        const std::string where = "the Brimel at USB port " + chosen_->device.portPath;
        switch (opened.error()) {
            case SessionError::DeviceBusy: {
                // A program that holds it may serve it: then the call goes there.
                if (!options.demo) forwardToOwner(chosen_->device.portPath, false);
                const std::uint32_t waited = bus().clock().tickMs() - waitStart;
                // Each retry pauses at most 200 ms and never beyond the wait: with --wait 1, tries
                // come about every 200 ms until 1000 ms have passed. Without --wait the first busy
                // reply fails at once.
                if (waited < waitMs && !interrupted()) {
                    pause(std::min(kBusyRetryMs, waitMs - waited));
                    continue;
                }
                // The processes that hold the port are asked for only once the wait has run out,
                // and they go into both the message and the JSON.
                const auto holders = bus().holders(chosen_->device.portPath);
                Json list = Json::array();
                for (const ProcessHolder &h : holders)
                    list.push_back({{"pid", h.pid}, {"command", h.command}});
                throw Failure{
                    kExitBusy, "busy",
                    where + " is in use by " +
                        (holders.empty() ? std::string("another program") : holdersText(holders)) +
                        (waitMs > 0 ? " (after waiting " + seconds(waitMs) + ")"
                                    : std::string("; --wait SECONDS retries")),
                    Json{{"holders", list}}};
            }
            case SessionError::AccessDenied:
                throw Failure{kExitPermission, "permission-denied", permissionMessage(*chosen_)};
            case SessionError::NotFound:
            case SessionError::NoDevice:
                throw Failure{kExitNoDevice, "no-device", where + " is gone"};
            // Any other error uses the bus's own openProblem text when it has one.
            default:
                throw Failure{
                    kExitIo, "io-error",
                    bus().openProblem.empty() ? where + " could not be opened" : bus().openProblem};
        }
    }
    // Stored only after a successful open, so a failed attempt leaves session_ empty and the next
    // call tries again.
    session_ = std::move(session);
    return *session_;
}

// Each output line starts from the schema key, and the object's keys are then copied in, so a key
// named schema in the object overwrites it. dump with -1 gives a single line, and replace turns
// invalid UTF-8 into replacement characters instead of throwing.
void Context::emitJson(Json object) {
    Json line{{"schema", kJsonSchema}};
    for (auto &[key, value] : object.items()) line[key] = std::move(value);
    out() << line.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
    out().flush();
}

// Turns a session error into the Failure that ends the run: Cancelled counts as an interrupt,
// InvalidArgument as a usage error, and everything else as an I/O error that names the code.
void Context::fail(SessionError error, const std::string &what) {
    switch (error) {
        case SessionError::Cancelled:
            throw Failure{kExitInterrupted, "interrupted", "interrupted: " + what};
        case SessionError::InvalidArgument:
            throw Failure{kExitUsage, "invalid-value", what + ": invalid value"};
        case SessionError::NoReply:
            throw Failure{kExitIo, "no-reply", "no reply from the Brimel: " + what};
        default:
            throw Failure{kExitIo, std::string(errorCode(error)),
                          "the Brimel did not answer properly (" + std::string(errorCode(error)) +
                              "): " + what};
    }
}

// readSettingsWhenReady gets 2000 ms of busy replies, 200 ms between tries and interrupted() as
// its stop. A block that is still busy means either an interrupt or a device that stayed busy, and
// they are checked in that order.
SettingsBlock Context::readSettings() {
    Session &s = session();
    const SettingsBlock block = step("reading the settings", [&] {
        return readSettingsWhenReady(s, kDeviceBusyWaitMs, kBusyRetryMs,
                                     [this] { return interrupted(); });
    });
    if (block.busy) {
        checkInterrupted("waiting for the Brimel");
        throw Failure{kExitIo, "device-busy", "the Brimel keeps reporting itself busy"};
    }
    return block;
}

WorkflowHooks Context::workflowHooks(const std::string &label) {
    WorkflowHooks hooks;
    // The before hook prints only in verbose mode.
    hooks.before = [this](const WorkflowStep &s) { verbose(stepWords(s)); };
    hooks.transfer = transferControl(label);
    return hooks;
}

// Writing a setting is described after the switch: the value's name when the setting gives one,
// otherwise its number, followed by the raw register and value, for example "(register 0x1a =
// 0x03)".
std::string Context::stepWords(const WorkflowStep &s) {
    switch (s.kind) {
        case WorkflowStep::Kind::UploadTable:
            return "uploading built-in EDID table " + std::to_string(s.table);
        case WorkflowStep::Kind::SelectTable:
            return "selecting EDID table " + std::to_string(s.table);
        case WorkflowStep::Kind::ReadSettings:
            return "reading the settings";
        case WorkflowStep::Kind::WriteSetting:
            break;
    }
    const SettingValue *v = s.setting->valueOf(s.value);
    char codes[40];
    std::snprintf(codes, sizeof codes, " (register 0x%02x = 0x%02x)", s.setting->reg, s.value);
    return "writing " + std::string(s.setting->name) + "=" +
           (v && !v->name.empty() ? std::string(v->name) : std::to_string(s.value)) + codes;
}

TransferControl Context::transferControl(const std::string &label) {
    TransferControl control;
    control.cancelRequested = [this] { return interrupted(); };
    // Progress is shown only on a terminal and never with --json.
    if (env.console.errTty && !json()) {
        control.progress = [this, label](int done, int total) {
            char line[96];
            // Shows done + 1, so a call with done 0 and total 8 shows 1/8; the leading carriage
            // return redraws the same line each time.
            std::snprintf(line, sizeof line, "\r%s: %d/%d", label.c_str(), done + 1, total);
            err() << line;
            err().flush();
            // Marks the line as open, so endProgress ends it with a newline.
            progressShown_ = true;
        };
    }
    return control;
}

void Context::endProgress() {
    if (!progressShown_) return;
    err() << '\n';
    progressShown_ = false;
}

// Builds the fix text; when the node's ownership is known it names the owner, the group and the
// octal mode (for example 0660 from %04o), and otherwise just "its group".
std::string Context::permissionMessage(const BusDevice &d) {
    const std::string node = d.device.node;
    std::string who = "its group";
    if (d.access.exists)
        who = "the group '" + d.access.group + "' (" + d.access.owner + ":" + d.access.group +
              ", mode " +
              [&] {
                  char m[8];
                  std::snprintf(m, sizeof m, "%04o", d.access.mode);
                  return std::string(m);
              }() +
              ")";
    return "permission denied opening the Brimel at USB port " + d.device.portPath + " (" + node +
           "). Fix: install the udev rule 70-brimel.rules into /etc/udev/rules.d, run "
           "'sudo udevadm control --reload' and re-plug the Brimel; on a machine without a "
           "seat (SSH, services) use GROUP=\"plugdev\", MODE=\"0660\" in the rule and add your "
           "user to plugdev. The node now belongs to " +
           who + ".";
}

// The order matters: a held device is busy even if it is emulated or unreadable, an emulated one
// has no node to check, and after that the node's access decides.
std::string deviceState(const BusDevice &d) {
    // Interface 0 bound to usbfs is claimed by a program, also one whose open files
    // /proc does not show (another user's, a service's).
    if (!d.holders.empty() || d.device.driver == "usbfs") return "busy";
    if (d.emulated) return "usable";
    if (!d.access.exists) return "unknown";
    if (!d.access.readWrite) return "no-permission";
    return "usable";
}

// Empty strings become JSON null, the node is null for an emulated device, and fix carries the
// permission text only in the no-permission state.
Json deviceJson(const BusDevice &d) {
    Json holders = Json::array();
    for (const ProcessHolder &h : d.holders)
        holders.push_back(
            {{"pid", h.pid}, {"command", h.command.empty() ? Json() : Json(h.command)}});
    return {
        {"port", d.device.portPath},
        {"serial", d.device.serial.empty() ? Json() : Json(d.device.serial)},
        {"brimel", d.device.serial == Session::kSerial},
        {"product", d.device.product.empty() ? Json() : Json(d.device.product)},
        {"node", d.emulated ? Json() : Json(d.device.node)},
        {"driver", d.device.driver.empty() ? Json() : Json(d.device.driver)},
        {"state", deviceState(d)},
        {"holders", holders},
        {"fix", deviceState(d) == "no-permission" ? Json(Context::permissionMessage(d)) : Json()}};
}

// Comma-separated, for example "app (pid 12), a process (pid 40)" when the second has no command
// name.
std::string holdersText(const std::vector<ProcessHolder> &holders) {
    std::string text;
    for (const ProcessHolder &h : holders) {
        if (!text.empty()) text += ", ";
        text += (h.command.empty() ? std::string("a process") : h.command) + " (pid " +
                std::to_string(h.pid) + ")";
    }
    return text;
}

// Lowercase, with no separators: bytes 0x0A 0xFF give "0aff".
std::string hexBytes(std::span<const std::uint8_t> bytes) {
    static const char *const digits = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 0x0F];
    }
    return text;
}

// Makes a name fit for a message: control bytes, DEL and broken UTF-8 become \xNN escapes, and the
// output stops after 60 characters with "...", where a whole UTF-8 sequence counts as one
// character.
std::string printable(std::string_view text) {
    static const char *const digits = "0123456789abcdef";
    const auto escape = [](std::string &out, unsigned char c) {
        out += "\\x";
        out += digits[c >> 4];
        out += digits[c & 0x0F];
    };
    std::string out;
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        if (count == 60) {
            out += "...";
            break;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        // A whole UTF-8 sequence stays as it is; a broken one is escaped byte by byte.
        const std::size_t n = c >= 0xF0 && c < 0xF5   ? 4
                              : c >= 0xE0 && c < 0xF0 ? 3
                              : c >= 0xC2 && c < 0xE0 ? 2
                                                      : 1;
        // A sequence is kept only if it fits in the text and each byte after the lead is a
        // continuation byte of the form 10xxxxxx.
        if (n > 1 && i + n <= text.size() &&
            std::all_of(text.begin() + static_cast<std::ptrdiff_t>(i + 1),
                        text.begin() + static_cast<std::ptrdiff_t>(i + n),
                        [](char b) { return (static_cast<unsigned char>(b) & 0xC0) == 0x80; })) {
            out.append(text.substr(i, n));
            i += n;
            continue;
        }
        if (c < 0x20 || c >= 0x7F)
            escape(out, c);
        else
            out += static_cast<char>(c);
        ++i;
    }
    return out;
}

// Accepts an even number of hex digits in either case, with no spaces or prefix: "0aFF" gives
// {0x0A, 0xFF}, an empty string gives an empty vector, and any other character gives none.
std::optional<std::vector<std::uint8_t>> parseHexBytes(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = digit(text[i]);
        const int lo = digit(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return out;
}

}  // namespace brimel::cli
