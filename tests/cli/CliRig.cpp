// The in-process brimelctl rig.
#include "tests/cli/CliRig.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <thread>

#include "cli/OwnerHost.h"
#include "emulator/DemoDevice.h"
#include "session/Session.h"
#include "session/Workflows.h"

namespace brimel::cli::test {

namespace {

// Hands the rig's bus to one run of the program without giving it away, and tells the
// rig of every open.
class BorrowedBus final : public DeviceBus {
public:
    // Holds the rig's bus by reference, so the rig must outlive each run's bus.
    BorrowedBus(EmulatedBus &bus, std::function<void()> onOpen)
        : bus_(bus), onOpen_(std::move(onOpen)) {}
    std::vector<BusDevice> scan() override { return bus_.scan(); }
    UsbLibrary &usb() override { return bus_.usb(); }
    Clock &clock() override { return bus_.clock(); }
    Status open(Session &session, const std::string &portPath) override {
        // Called before the open, so an open that fails is still counted.
        onOpen_();
        return bus_.open(session, portPath);
    }
    void close(Session &session) override { bus_.close(session); }
    std::vector<ProcessHolder> holders(const std::string &portPath) override {
        return bus_.holders(portPath);
    }

private:
    EmulatedBus &bus_;
    std::function<void()> onOpen_;
};

// The bus as a call sees it while an owner holds the Brimel at `held`: the same devices,
// but that one cannot be opened (as the system answers while another program has it).
class HeldBus final : public DeviceBus {
public:
    // held names the port path refused as busy; the mutex is the rig's, shared with the owner's
    // thread.
    HeldBus(EmulatedBus &bus, std::mutex &mutex, std::string held)
        : bus_(bus), mutex_(mutex), held_(std::move(held)) {}
    // Bus calls lock the rig's mutex because the owner's thread drives the same emulated bus;
    // usb() and clock() hand out references without it.
    std::vector<BusDevice> scan() override {
        std::lock_guard lock(mutex_);
        return bus_.scan();
    }
    UsbLibrary &usb() override { return bus_.usb(); }
    Clock &clock() override { return bus_.clock(); }
    Status open(Session &session, const std::string &portPath) override {
        // Refused before locking and without touching the bus, so the call never changes the held
        // device's state.
        if (portPath == held_) return SessionError::DeviceBusy;
        std::lock_guard lock(mutex_);
        return bus_.open(session, portPath);
    }
    void close(Session &session) override {
        std::lock_guard lock(mutex_);
        bus_.close(session);
    }

private:
    EmulatedBus &bus_;
    std::mutex &mutex_;
    std::string held_;
};

}  // namespace

// The owner: the Brimel at 1-1 opened on a session of its own and served on a socket in a
// private runtime folder, by a thread that wakes only when the socket has something.
class CliRig::Owner {
public:
    // Members are built in declaration order: runtime comes first so its folder exists before
    // listen, and the unused streams precede base_, which refers to them.
    explicit Owner(CliRig &rig)
        : rig_(rig),
          session_(rig.bus_.usb(), rig.bus_.clock()),
          base_{{unusedOut_, unusedErr_, unusedIn_, false, false, false},
                [&rig](bool) { return std::make_unique<BorrowedBus>(rig.bus_, [] {}); },
                nullptr,
                {"/opt/brimel/lib/udev/rules.d"},
                rig.edidDecodeProgram,
                rig.systemRoot} {
        // Owner and calls read the same wallTime, so times the owner reports match the test's.
        base_.wallClock = [&rig] { return rig.wallTime; };
        // Each failure below records problem and returns before the thread starts; run then
        // answers every call with exit 1 and this text.
        if (!rig.bus_.open(session_, "1-1")) {
            problem = "the owner cannot open the Brimel at 1-1";
            return;
        }
        host_ = std::make_unique<OwnerHost>(session_, OwnerHost::Device{"1-1", "2024", "Brimel"},
                                            base_, "brimel-owner-test");
        if (auto listening = host_->listen(runtime.dir.string()); !listening) {
            problem = "the owner cannot listen: " + listening.error();
            host_.reset();
            return;
        }
        if (::pipe(stop_) != 0) {
            problem = "no pipe";
            host_.reset();
            return;
        }
        // Started last, once the socket and the stop pipe exist; the destructor joins only when it
        // was started.
        thread_ = std::thread([this] { loop(); });
    }

    ~Owner() {
        if (thread_.joinable()) {
            // One byte on the pipe wakes the poll, and loop returns when it sees the stop end
            // readable.
            const char byte = 0;
            (void)!::write(stop_[1], &byte, 1);
            thread_.join();
        }
        for (int fd : stop_)
            if (fd >= 0) ::close(fd);
        // The host goes before the session it was given, and then the session closes the Brimel.
        host_.reset();
        (void)session_.close();
    }

    // Before each call: what the test set since (the decoder, the folders) is the owner's too.
    void update() {
        // Called under the rig's mutex, so the thread never reads these mid-change.
        base_.edidDecodeProgram = rig_.edidDecodeProgram;
        base_.systemRoot = rig_.systemRoot;
    }

    std::size_t callsRun() const { return host_ ? host_->callsRun() : 0; }

    Scratch runtime;
    std::string problem;

private:
    // Waits for the socket; while a client's watch or events follows it, polls the
    // status as a window's ticks do, one poll a turn.
    void loop() {
        for (;;) {
            bool feeding = false;
            {
                std::lock_guard lock(rig_.mutex_);
                // With feeds the poll does not wait, so each turn polls the status once; without,
                // it blocks until the socket or the stop pipe has something.
                feeding = host_->feeds() > 0;
            }
            pollfd p[2] = {{host_->fd(), POLLIN, 0}, {stop_[0], POLLIN, 0}};
            // An interrupted poll just starts another turn; any other poll error ends the loop.
            if (::poll(p, 2, feeding ? 0 : -1) < 0 && errno != EINTR) return;
            // Stop is checked before serving, so nothing more is served once the destructor has
            // written.
            if (p[1].revents != 0) return;
            // Serving and ticking hold the mutex, so a call's bus work and the owner's never
            // overlap.
            std::lock_guard lock(rig_.mutex_);
            host_->process();
            host_->runPending();
            if (host_->feeds() > 0) tick();
            host_->process();
        }
    }

    void tick() {
        // The firmware version is read once and kept; a failed read, like any failure below, skips
        // this turn and is tried again on the next.
        if (!firmware_) {
            const auto firmware = session_.readFirmwareVersion();
            if (!firmware) return;
            firmware_ = *firmware;
        }
        const auto block = readSettingsWhenReady(session_, 2000, 200);
        if (!block) return;
        const auto readout = session_.readStatus();
        if (!readout) return;
        host_->polled(*firmware_, *block, *readout);
    }

    CliRig &rig_;
    Session session_;
    std::ostringstream unusedOut_, unusedErr_;
    std::istringstream unusedIn_;
    Environment base_;
    std::unique_ptr<OwnerHost> host_;
    std::optional<FirmwareVersion> firmware_;
    int stop_[2] = {-1, -1};
    std::thread thread_;
};

// Constructors given no way use this.
Way CliRig::defaultWay = Way::Direct;

CliRig::CliRig(int devices) : CliRig(devices, defaultWay) {}

CliRig::CliRig(int devices, Way way) : way_(way) {
    // Each device is a demo device; its seen_ mark starts at 0, so the first takeFrames returns
    // its whole log.
    for (int i = 0; i < devices; ++i) {
        EmulatedDevice &d = bus_.add();
        setUpDemoDevice(d);
        devices_.push_back(&d);
        seen_.push_back(0);
    }
}

CliRig::~CliRig() = default;

void CliRig::startOwner() {
    // Started at the first run, only for the owner way and only when the rig has a device; later
    // runs reuse it.
    if (owner_ || way_ != Way::ThroughOwner || devices_.empty()) return;
    owner_ = std::make_unique<Owner>(*this);
    // The counts are the calls' own: the owner's open is not one of them.
    usb().openCount = 0;
    usb().closeCount = 0;
}

std::size_t CliRig::callsThroughOwner() {
    // The count is kept by the host on the owner's thread, so it is read under the lock.
    std::lock_guard lock(mutex_);
    return owner_ ? owner_->callsRun() : 0;
}

Outcome CliRig::run(const std::vector<std::string> &args, const std::string &input) {
    startOwner();
    if (owner_) {
        std::lock_guard lock(mutex_);  // what the test changed is seen by the owner's thread
        owner_->update();
        if (!owner_->problem.empty()) return {1, "", owner_->problem};
    }
    std::ostringstream out, err;
    std::istringstream in(input);
    Environment env{{out, err, in, false, false, inTty},
                    [this](bool) -> std::unique_ptr<DeviceBus> {
                        // With an owner, 1-1 is busy to the call, which reaches the owner through
                        // XDG_RUNTIME_DIR below; direct calls count each open and hand onOpen the
                        // running number, from 1.
                        if (owner_) return std::make_unique<HeldBus>(bus_, mutex_, "1-1");
                        return std::make_unique<BorrowedBus>(bus_, [this] {
                            if (onOpen) onOpen(++opens_);
                        });
                    },
                    &interrupted,
                    {"/opt/brimel/lib/udev/rules.d"},
                    edidDecodeProgram,
                    systemRoot};
    env.variable = [this](const std::string &name) -> std::optional<std::string> {
        const auto it = variables.find(name);
        // Variables the test sets win, so a test can point XDG_RUNTIME_DIR elsewhere.
        if (it != variables.end()) return it->second;
        if (owner_ && name == "XDG_RUNTIME_DIR") return owner_->runtime.dir.string();
        return std::nullopt;
    };
    env.wallClock = [this] { return wallTime; };
    Outcome o;
    o.exit = brimel::cli::run(args, env);
    o.out = out.str();
    o.err = err.str();
    std::lock_guard lock(mutex_);  // the owner's thread is done with what the call did
    return o;
}

std::vector<Bytes> CliRig::takeFrames(std::size_t i) {
    std::lock_guard lock(mutex_);
    const auto &log = devices_.at(i)->log();
    // Returns only the frames logged since the last take for device i and moves the mark; at()
    // throws for an index past the devices.
    std::vector<Bytes> out(log.begin() + static_cast<std::ptrdiff_t>(seen_[i]), log.end());
    seen_[i] = log.size();
    return out;
}

Scratch::Scratch() {
    // The process id and a per-process count keep each folder apart, across test processes and
    // within one.
    static int count = 0;
    dir = std::filesystem::temp_directory_path() /
          ("brimelctl-test-" + std::to_string(::getpid()) + "-" + std::to_string(++count));
    std::filesystem::create_directories(dir);
}

Scratch::~Scratch() {
    std::error_code ec;
    // The error code keeps a failed removal from throwing out of a destructor.
    std::filesystem::remove_all(dir, ec);
}

std::string Scratch::write(const std::string &name, const std::string &content) const {
    // Binary mode keeps the content byte for byte, and an existing file is replaced.
    std::ofstream(dir / name, std::ios::binary) << content;
    return (dir / name).string();
}

std::string Scratch::path(const std::string &name) const {
    return (dir / name).string();
}

Bytes frame(std::initializer_list<int> values) {
    Bytes out;
    // Each value keeps its low 8 bits, e.g. 0x1FF becomes 0xFF.
    for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

std::vector<Bytes> uploadFrames(std::uint8_t command, std::span<const std::uint8_t> image, int n) {
    std::vector<Bytes> out;
    for (int i = 0; i < n; ++i) {
        // Frame i is 0x10, 0x08, the command, the offset 8*i, then image bytes 8*i to 8*i+7; image
        // must hold 8*n bytes, e.g. n = 3 covers offsets 0, 8 and 16.
        Bytes f{0x10, 0x08, command, static_cast<std::uint8_t>(8 * i)};
        f.insert(f.end(), image.begin() + 8 * i, image.begin() + 8 * i + 8);
        out.push_back(f);
    }
    return out;
}

std::string hexFrames(const std::vector<Bytes> &frames) {
    std::string text;
    for (const Bytes &f : frames) {
        for (std::size_t i = 0; i < f.size(); ++i) {
            char b[4];
            // Uppercase two-digit hex with blanks between bytes and one line per frame; b holds "
            // XX" and its terminator. e.g. {0x10, 0x08} gives "10 08\n".
            std::snprintf(b, sizeof b, i ? " %02X" : "%02X", f[i]);
            text += b;
        }
        text += '\n';
    }
    return text;
}

std::string golden(const std::string &name, const std::string &actual) {
    const std::string path = std::string(BRIMEL_SOURCE_DIR) + "/tests/cli/golden/" + name;
    // With BRIMEL_UPDATE_GOLDEN starting with 1, the actual text is written and returned, so the
    // comparison passes and the file becomes the new golden.
    if (const char *update = std::getenv("BRIMEL_UPDATE_GOLDEN"); update && *update == '1') {
        std::ofstream(path, std::ios::binary) << actual;
        return actual;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // A missing golden file reads as an empty string.
    text << in.rdbuf();
    return text.str();
}

}  // namespace brimel::cli::test
