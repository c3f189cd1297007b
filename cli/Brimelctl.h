// brimelctl: the Brimel from the command line. The whole program behind one call, so
// tests run it in-process with their own streams and device bus, and the real main()
// only supplies the process's streams, signals and the USB bus.
#pragma once

#include <csignal>
#include <ctime>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brimel::cli {

class DeviceBus;
}  // namespace brimel::cli
namespace brimel {
class Session;
}
namespace brimel::cli {

// Exit codes, as --help and the manual list them (exitCodeTable()).
enum ExitCode : int {
    kExitOk = 0,
    kExitFailure = 1,         // unexpected failure (a fault of brimelctl)
    kExitUsage = 2,           // usage or invalid value
    kExitNoDevice = 3,        // no Brimel found
    kExitSeveral = 4,         // several Brimels match
    kExitPermission = 5,      // permission denied
    kExitBusy = 6,            // held by another program
    kExitIo = 7,              // no reply or I/O error
    kExitNotTaken = 8,        // the device did not take a value
    kExitBadInput = 9,        // bad input file
    kExitCheckFailed = 10,    // edid-decode reports failures (check) or new ones (edit)
    kExitToolMissing = 11,    // edid-decode is not installed or did not run
    kExitDoctorProblem = 12,  // doctor found a problem
    kExitDeclined = 13,       // the user answered no: nothing was done
    kExitCannotWrite = 14,    // an output file could not be written
    kExitEditRefused = 15,    // an EDID edit does not fit or does not apply
    kExitInterrupted = 130,
};

// "Exit status:" and one line per code, as the help ends.
const char *exitCodeTable();

struct Console {
    std::ostream &out;
    std::ostream &err;
    std::istream &in;
    bool outTty = false;
    bool errTty = false;
    bool inTty = false;
};

struct Environment {
    Console console;
    // The bus of real Brimels (demo false) or the emulated one of --demo (demo true).
    std::function<std::unique_ptr<DeviceBus>(bool demo)> bus;
    // Set by SIGINT or SIGTERM; transfers stop at the next frame and watch ends.
    const volatile std::sig_atomic_t *interrupted = nullptr;
    // More folders where `doctor` looks for the udev rule (the install prefix's).
    std::vector<std::string> udevRuleDirs;
    // The edid-decode program `edid decode` and `edid check` run.
    std::string edidDecodeProgram = "edid-decode";
    // The folder `doctor` takes as the system's root when it looks for udev rules ("" is
    // the real one; tests give a small fake system).
    std::string systemRoot = "";
    // The process's environment variables (BRIMELCTL_DEVICE); tests give their own.
    std::function<std::optional<std::string>(const std::string &name)> variable = nullptr;
    // What `--version` says of the USB library ("libusb 1.0.26").
    std::string usbLibraryVersion = "";
    // The wall clock for the times `watch` prints; the system's when not given.
    std::function<std::time_t()> wallClock = nullptr;

    // In an owner (a window, or brimelctl serve), running a client's call: the Brimel it
    // holds, opened. The call uses it as its device and neither opens nor closes one.
    struct OwnedDevice {
        Session *session = nullptr;
        std::string port;
        std::string serial;
        std::string product;
    };
    std::optional<OwnedDevice> owned = std::nullopt;
    // Asked with the interrupt flag: the owner's client cancelled or went away.
    std::function<bool()> cancelled = nullptr;
};

// Runs brimelctl with `args` (without the program name) and returns its exit code.
int run(const std::vector<std::string> &args, Environment &env);

// The command `args` name, as the parser reads them ({"edid", "upload"}); empty when they
// do not parse or ask for help or the version. An owner tells by it the calls it feeds
// from its own polls (watch, events) and those it does not take (serve).
std::vector<std::string> commandOf(const std::vector<std::string> &args);

// What a watch or events call asks for.
struct FeedRequest {
    bool events = false;
    bool json = false;
    long count = 0;  // polls; 0: until the client stops
};
std::optional<FeedRequest> feedRequest(const std::vector<std::string> &args);

}  // namespace brimel::cli
