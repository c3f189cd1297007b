// brimelctl run in-process on a bus of emulated Brimels and the fake clock: its exit
// code, what it printed on each stream, and the frames each device received; directly, or
// through an owner that holds the first Brimel and serves it on its socket.
#pragma once

#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Brimelctl.h"
#include "cli/DeviceBus.h"
#include "device/Clock.h"
#include "emulator/EmulatedDevice.h"
#include "emulator/EmulatedUsbLibrary.h"

namespace brimel::cli::test {

struct Outcome {
    int exit = -1;
    std::string out;
    std::string err;
};

// How a rig's calls reach the device: opened by the call itself, or sent to an owner (an
// OwnerHost in a thread of its own, holding the Brimel at 1-1 on its own session) because
// the call finds the device held and the owner's socket answering.
enum class Way { Direct, ThroughOwner };

class CliRig {
public:
    // One Brimel at port 1-1 unless `devices` is 0. The way is the one a test suite sets
    // for all its rigs (defaultWay), unless given.
    explicit CliRig(int devices = 1);
    CliRig(int devices, Way way);
    ~CliRig();
    CliRig(const CliRig &) = delete;
    CliRig &operator=(const CliRig &) = delete;

    static Way defaultWay;
    Way way() const { return way_; }
    // Calls the owner ran (the calls forwarded to it); 0 directly.
    std::size_t callsThroughOwner();

    // Runs brimelctl with `args`; `input` is its standard input.
    Outcome run(const std::vector<std::string> &args, const std::string &input = "");

    EmulatedDevice &device(std::size_t i = 0) { return *devices_.at(i); }
    EmulatedBus &bus() { return bus_; }
    EmulatedUsbLibrary &usb() { return bus_.library(); }
    // Frames device `i` received since the last call.
    std::vector<Bytes> takeFrames(std::size_t i = 0);

    FakeClock clock{1000};
    volatile std::sig_atomic_t interrupted = 0;
    // Called on every open the program tries; may change the bus (a busy device lets go).
    std::function<void(int attempt)> onOpen;
    std::string edidDecodeProgram = "edid-decode";
    // Standard input is a terminal (a reset asks there).
    bool inTty = false;
    // The environment variables the program sees.
    std::map<std::string, std::string> variables;
    // The wall clock of watch's times: 2026-12-12 20:00:00 UTC.
    std::time_t wallTime = 1797105600;
    // Where `doctor` looks for udev's folders ("" is the real system).
    std::string systemRoot;

private:
    class Owner;
    // Starts the owner on the first call: it opens the Brimel, as a window opened before.
    void startOwner();

    EmulatedBus bus_{clock};
    std::vector<EmulatedDevice *> devices_;
    std::vector<std::size_t> seen_;
    int opens_ = 0;
    Way way_;
    // Held by the owner's thread while it works, and by the test around each call, so the
    // two never touch the emulated device at the same time.
    std::mutex mutex_;
    std::unique_ptr<Owner> owner_;
};

// Sets CliRig::defaultWay for the rigs of one test and puts it back afterwards.
struct WayScope {
    explicit WayScope(Way way) : before(CliRig::defaultWay) { CliRig::defaultWay = way; }
    ~WayScope() { CliRig::defaultWay = before; }
    Way before;
};

// A scratch folder for the files a command reads or writes, removed at the end.
struct Scratch {
    std::filesystem::path dir;
    Scratch();
    ~Scratch();
    std::string write(const std::string &name, const std::string &content) const;
    std::string path(const std::string &name) const;
};

Bytes frame(std::initializer_list<int> values);
// The frames of an upload of `image` with `command` (0xB6 or 0xB0), `n` data frames.
std::vector<Bytes> uploadFrames(std::uint8_t command, std::span<const std::uint8_t> image,
                                int n = 32);
std::string hexFrames(const std::vector<Bytes> &frames);

// A golden file of tests/cli/golden, compared byte for byte; BRIMEL_UPDATE_GOLDEN=1
// rewrites it instead.
std::string golden(const std::string &name, const std::string &actual);

}  // namespace brimel::cli::test
