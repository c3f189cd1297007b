// What every brimelctl command shares: the common options, the console, the device
// (found, chosen and opened on first use, closed at the end), each step on the device
// with its failure in words, the output in words or as one JSON object, and the failure
// that ends the run with its exit code.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "cli/Brimelctl.h"
#include "cli/DeviceBus.h"
#include "session/Session.h"
#include "session/Workflows.h"

namespace brimel::cli {

using Json = nlohmann::ordered_json;

// Thrown when the Brimel is held by a program that serves it: the call goes there.
struct ForwardToOwner {
    std::string socket;
    std::string program;
    int pid = 0;
};

// Version of every JSON object brimelctl prints. 2: the matrix as offsets and
// coefficients arrays (as in profiles), watch lines with time and device, a failed list
// with its error object, edid builtin with `presented`.
inline constexpr int kJsonSchema = 2;

// Ends a command: its exit code, a stable error code for JSON ("busy"), a message for
// people, and for JSON any details (inside the error object) and any partial result
// (beside it).
struct Failure {
    int exit;
    std::string code;
    std::string message;
    Json details = nullptr;
    Json result = nullptr;
};

// What a command found or did: the JSON object (without the schema number), and the same
// for people as text. A command that printed as it went returns neither.
struct Output {
    Json json = nullptr;
    std::string text;
    // The text is the output with --json too: a JSON document of its own (edid export).
    bool raw = false;
};

struct CommonOptions {
    bool json = false;
    bool demo = false;
    bool direct = false;  // never hand the call to the program that holds the Brimel
    bool verbose = false;
    bool trace = false;
    std::string device;  // port path
    double waitSeconds = 0;
};

class Context {
public:
    explicit Context(Environment &env);
    ~Context();
    Context(const Context &) = delete;
    Context &operator=(const Context &) = delete;

    CommonOptions options;
    Environment &env;

    std::ostream &out() { return env.console.out; }
    std::ostream &err() { return env.console.err; }
    bool json() const { return options.json; }

    // The bus the options choose (created on first use).
    DeviceBus &bus();
    // The chosen Brimel, opened; throws Failure when there is none, several, or it
    // cannot be opened (after --wait for a busy one).
    Session &session();
    const BusDevice &device() const { return *chosen_; }

    // One step on the device: told with --verbose, run, and on failure the run ends with
    // the step's words ("reading the colour matrix"). The value of a Result, or nothing.
    template <class Op>
    auto step(const std::string &what, Op &&op) {
        verbose(what);
        auto result = op();
        if (!result) fail(result.error(), what);
        if constexpr (!std::is_same_v<std::decay_t<decltype(result)>, Status>)
            return std::move(result.value());
    }

    // A line on standard error with --verbose.
    void verbose(const std::string &what);

    // Prints `object` (with the schema number first) as one line of JSON.
    void emitJson(Json object);
    // A device operation's failure as brimelctl's Failure.
    [[noreturn]] void fail(SessionError error, const std::string &what);
    // Throws the interrupt Failure when SIGINT or SIGTERM arrived.
    void checkInterrupted(const std::string &what);
    bool interrupted() const;
    // Sleeps up to `ms`, waking early when interrupted.
    void pause(std::uint32_t ms);
    // The clock of the device's session (the bus's, or the owner's session's).
    Clock &clock();
    // The program that holds the Brimel at `port` and serves it, when one does.
    std::optional<ForwardToOwner> servingOwner(const std::string &port, bool demo);

    // Progress of a transfer on standard error, only on a terminal and not with --json.
    TransferControl transferControl(const std::string &label);
    void endProgress();

    // The device's settings block, waiting out a short busy spell of the device.
    SettingsBlock readSettings();

    // Hooks for a session workflow: each step told with --verbose, the transfer's
    // progress (labelled `label`) and the interrupt as its cancel.
    WorkflowHooks workflowHooks(const std::string &label);
    // A workflow step in words ("writing csc-out=rgb-full (register 0x28 = 0x08)").
    static std::string stepWords(const WorkflowStep &step);

    // The permission problem of a device, with the node, its group and the fix.
    static std::string permissionMessage(const BusDevice &device);

    // What a call read from standard input so far, so it can go to an owner with the rest.
    std::string consumedInput;
    // The user answered yes at a prompt (a call that goes to an owner needs no second one).
    bool confirmed = false;

private:
    class Tracer;
    std::unique_ptr<DeviceBus> bus_;
    std::unique_ptr<Tracer> tracer_;
    std::unique_ptr<Session> session_;
    std::optional<BusDevice> chosen_;
    bool progressShown_ = false;
    SessionObserver *ownedObserver_ = nullptr;  // the owner's observer, given back at the end

    // Throws ForwardToOwner when a program serves the Brimel at `port` (unless --direct).
    void forwardToOwner(const std::string &port, bool demo);
};

// Device list entry as JSON and its state word ("usable", "busy", "no-permission", ...).
std::string deviceState(const BusDevice &device);
Json deviceJson(const BusDevice &device);
std::string holdersText(const std::vector<ProcessHolder> &holders);

// Lower-case hex of bytes, and back (nothing for a text that is not an even number of
// hex digits).
std::string hexBytes(std::span<const std::uint8_t> bytes);
std::optional<std::vector<std::uint8_t>> parseHexBytes(std::string_view text);

// A value from the user or a file, safe to show on a terminal: control characters,
// DEL and bytes above 0x7E as \xNN; at most 60 characters, then "...".
std::string printable(std::string_view text);

}  // namespace brimel::cli
