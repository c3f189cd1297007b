// The command line: the global options, the command tree, and every way a run ends
// mapped to its exit code, in words on standard error or as JSON on standard output.
#include "cli/Brimelctl.h"

#include <algorithm>
#include <ostream>

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/Context.h"
#include "cli/Values.h"
#include "edid/BuiltinEdids.h"
#include "edid/EdidDecode.h"
#include "service/OwnerClient.h"

#ifndef BRIMEL_VERSION
// The version that `--version` prints when the build does not define BRIMEL_VERSION. versionText
// pastes it next to a string literal, so it has to stay a string literal.
#define BRIMEL_VERSION "0"
#endif

namespace brimel::cli {

namespace {

// The exit-code table is shown in two places: at the start of the root command's help footer and
// through exitCodeTable(). Its numbers must be kept in step with the ExitCode enum by hand,
// because nothing here checks them.
constexpr const char *kExitCodes =
    "Exit status:\n"
    "  0    done\n"
    "  1    unexpected failure\n"
    "  2    usage or invalid value\n"
    "  3    no Brimel found\n"
    "  4    several Brimels match (choose one with --device)\n"
    "  5    permission denied\n"
    "  6    busy: another program holds the Brimel\n"
    "  7    no reply or I/O error\n"
    "  8    the device did not take a value\n"
    "  9    bad input file\n"
    "  10   edid-decode reports failures (edid check), or new ones (edid edit)\n"
    "  11   edid-decode is not installed or did not run\n"
    "  12   doctor found a problem\n"
    "  13   declined: the answer was no, nothing was done\n"
    "  14   an output file could not be written\n"
    "  15   an EDID edit was refused: it does not fit or does not apply\n"
    "  130  interrupted\n";

// Global options go on the root, then each group's commands in the listed order, with `help` last.
// That order is the order of the help's Subcommands list and of the completion data. If two groups
// share a name, findCommand only ever reaches the first.
CommandSpec buildCommandTree() {
    CommandSpec root;
    root.name = "brimelctl";
    root.summary =
        "Control the Brimel HDMI signal processor from the command line: the live signal "
        "status, every setting by name, the EDID, the colour matrix, custom infoframes and "
        "profiles, for scripts, automation and machines without a desktop. The options "
        "below go with every command.";
    // `--wait` takes its value as plain text. run() turns it into seconds and checks the 0 to 3600
    // range itself, so the bounds live there, not in this spec.
    root.options = {
        {"--version", "", std::nullopt,
         "Print the version, the USB library's and whether edid-decode is installed"},
        {"--json", "", std::nullopt,
         "One JSON object on standard output (also on error); messages stay on standard error"},
        {"--device", "", ValueSpec{"PORT", ValueKind::Port, {}},
         "The Brimel at this USB port path, as 'list' shows it (e.g. 1-2.3); without it, the "
         "port in BRIMELCTL_DEVICE, else the one Brimel attached"},
        {"--demo", "", std::nullopt,
         "Work on an emulated Brimel instead of hardware: brimelctl's own, whose settings, "
         "matrix, stored infoframes and uploaded EDIDs are kept between calls in a state file "
         "(the brimel-demo window has an emulated Brimel of its own)"},
        {"--wait", "", ValueSpec{"SECONDS", ValueKind::Text, {}},
         "Retry a Brimel held by another program for up to this many seconds (0 to 3600)"},
        {"--direct", "", std::nullopt,
         "Never hand the call to a program that holds the Brimel and serves it (a window, "
         "brimelctl serve): a held Brimel is busy"},
        {"--verbose", "", std::nullopt, "Tell each step on standard error"},
        {"--trace", "", std::nullopt,
         "Every request and reply in hex with the time it took, on standard error"},
        {"--completion-data", "", std::nullopt, "The command tree as JSON", false, true},
    };
    // Each group function returns its commands by value, so they can be moved into the root one by
    // one.
    for (auto group : {deviceCommands, statusCommands, settingsCommands, edidCommands,
                       actionCommands, serveCommands})
        for (CommandSpec &c : group()) root.commands.push_back(std::move(c));
    CommandSpec help;
    help.name = "help";
    help.summary = "A command's help: 'brimelctl help edid upload'";
    // COMMAND accepts any number of words. parseCommandLine rewrites `help A B` into `A B --help`
    // before matching, so in practice these words are walked as command names.
    help.positionals = {{{"COMMAND", ValueKind::Command, {}}, "The command", 0, kAnyCount}};
    root.commands.push_back(std::move(help));
    // Only the root gets a footer, so the exit-code table and this hint appear only in the help of
    // `brimelctl` itself.
    root.footer = std::string(kExitCodes) +
                  "\nRun 'brimelctl help COMMAND' (or 'brimelctl COMMAND --help') for a command's "
                  "own options.\n";
    return root;
}

// The tree is the same for every call: built once, so an owner running many calls (and
// telling each call's command first) does not build it again for each.
const CommandSpec &commandTree() {
    // A function-local static is initialised once, on first use, and the language makes that
    // initialisation thread-safe. run, commandOf and feedRequest all share this one tree.
    static const CommandSpec tree = buildCommandTree();
    return tree;
}

// How long a call waits for the owner's greeting: it comes between the owner's own
// transactions, so an EDID transfer (about 2 s) or a queue of calls may come first.
constexpr int kOwnerGreetingMs = 30000;

// In JSON mode the output is one object: the failure's result, if it is an object, plus an "error"
// member. That member holds code, message, exit and every key of details, and is left out only
// when both message and code are empty. The plain message goes to standard error in both modes.
void report(Context &ctx, const Failure &f) {
    if (ctx.json()) {
        Json object = f.result.is_object() ? f.result : Json::object();
        if (!f.message.empty() || !f.code.empty()) {
            Json error{{"code", f.code}, {"message", f.message}, {"exit", f.exit}};
            // Details are merged after the fixed keys, so a detail named "code", "message" or
            // "exit" replaces that value.
            if (f.details.is_object())
                for (auto &[key, value] : f.details.items()) error[key] = value;
            object["error"] = error;
        }
        // The object is printed even without an error member, so a failure that carries only a
        // result still shows it.
        ctx.emitJson(object);
    }
    // A message of several lines (a list of what went wrong) keeps its own lines.
    if (!f.message.empty()) ctx.err() << "brimelctl: " << f.message << '\n';
}

int reportFailure(Context &ctx, const Failure &f) {
    report(ctx, f);
    return f.exit;
}

std::string versionText(const Environment &env) {
    std::string text = "brimelctl " BRIMEL_VERSION "\n";
    if (!env.usbLibraryVersion.empty()) text += env.usbLibraryVersion + "\n";
    EdidDecodeOptions options;
    options.program = env.edidDecodeProgram;
    options.timeLimit = std::chrono::milliseconds(1000);
    // edid-decode is actually run on the first built-in EDID, with a one-second limit, so this
    // line reports whether it works and not just whether it exists.
    const EdidDecodeResult r = runEdidDecode(*builtinEdid(kFirstBuiltinEdidItem), options);
    // There are three outcomes: not installed; it ran and its conformity output gave a version; or
    // anything else (a timeout, a crash, no version), which is reported as "did not run properly".
    if (r.status == EdidDecodeStatus::NotInstalled)
        text += "edid-decode: not installed (sudo apt install edid-decode)\n";
    else if (r.conformity && !r.conformity->version.empty())
        text += "edid-decode: SHA " + r.conformity->version + "\n";
    else
        text += "edid-decode: installed, but it did not run properly\n";
    return text;
}

// Runs the call in the program that holds the Brimel and serves it: the arguments, what was
// read from standard input and the terminals go there, its output and exit code come back.
int forward(Context &ctx, const std::vector<std::string> &args, const ForwardToOwner &to) {
    service::Request request;
    request.args = args;
    // The user already said yes here; the owner cannot ask.
    if (ctx.confirmed && std::find(args.begin(), args.end(), "--yes") == args.end() &&
        std::find(args.begin(), args.end(), "-y") == args.end())
        request.args.push_back("--yes");
    // Standard input this call has already read is sent along, because the owner cannot read this
    // process's input.
    request.input.assign(ctx.consumedInput.begin(), ctx.consumedInput.end());
    request.terminal = {ctx.env.console.inTty, ctx.env.console.outTty, ctx.env.console.errTty};
    // The client polls ctx.interrupted, so Ctrl-C while waiting up to 30 s for the greeting
    // cancels the connection.
    service::OwnerClient client([&ctx] { return ctx.interrupted(); });
    const std::string who = to.program + " (pid " + std::to_string(to.pid) + ")";
    // An owner greets a new client between its own transactions: allow for a long one.
    const auto hello = client.connect(to.socket, kOwnerGreetingMs);
    // A cancelled connection ends as interrupted (130) and nothing is sent. Any other connection
    // failure means the owner holds the Brimel but did not take the call, so it is reported as
    // busy (6).
    if (!hello) {
        if (hello.error().kind == service::ClientFailure::Cancelled)
            return reportFailure(
                ctx, {kExitInterrupted, "interrupted", "interrupted: nothing was sent"});
        return reportFailure(ctx, {kExitBusy, "busy",
                                   "the Brimel is held by " + who +
                                       ", which did not take the call: " + hello.error().message});
    }
    // The owner's output is written straight to this call's streams, and the owner's exit code is
    // returned unchanged.
    const auto code = client.run(request, ctx.out(), ctx.err());
    // A break after connecting exits with the I/O code 7. Part of the owner's output may already
    // be on the streams by then.
    if (!code)
        return reportFailure(ctx,
                             {kExitIo, "owner-failed",
                              "the call through " + who + " broke off: " + code.error().message});
    return *code;
}

}  // namespace

// The line is parsed only to get the command path. A parse failure, or a request for help, the
// version or the completion data, gives an empty path, so callers never see an exception from
// here.
std::vector<std::string> commandOf(const std::vector<std::string> &args) {
    try {
        const ParsedLine line = parseCommandLine(commandTree(), args);
        if (line.help || line.version || line.args.has("--completion-data")) return {};
        return line.args.path();
    } catch (const Failure &) {
        return {};
    }
}

std::optional<FeedRequest> feedRequest(const std::vector<std::string> &args) {
    try {
        const ParsedLine line = parseCommandLine(commandTree(), args);
        const auto &path = line.args.path();
        // Only a top-level `watch` or `events` that parses and does not ask for help gets a feed
        // request. Everything else returns nullopt and runs as an ordinary call.
        if (line.help || path.size() != 1 || (path[0] != "watch" && path[0] != "events"))
            return std::nullopt;
        FeedRequest r;
        r.events = path[0] == "events";
        r.json = line.args.has("--json");
        // An out-of-range or non-whole count throws Failure, which the catch below turns into
        // nullopt. Without `--count`, count stays 0.
        if (const auto count = line.args.value("--count"))
            r.count = wholeValue("--count", *count, 1, 1000000, "polls");
        return r;
    } catch (const Failure &) {
        return std::nullopt;  // run as a call, which says what is wrong
    }
}

const char *exitCodeTable() {
    return kExitCodes;
}

int run(const std::vector<std::string> &args, Environment &env) {
    // The Context is created outside the try so that every catch handler can report through its
    // options and streams.
    Context ctx(env);
    const CommandSpec &root = commandTree();
    try {
        const ParsedLine line = parseCommandLine(root, args);
        const Args &a = line.args;
        // These flags are read before any later step can throw, so failures from `--wait`,
        // `--device` or the command are reported as JSON when asked. A parse failure throws before
        // this line is reached.
        ctx.options.json = a.has("--json");
        ctx.options.demo = a.has("--demo");
        ctx.options.verbose = a.has("--verbose");
        ctx.options.trace = a.has("--trace");
        ctx.options.direct = a.has("--direct");
        // Help, then the version, then the completion data win in that order. All three return
        // before `--wait` and `--device` are checked, so bad values in those options are ignored
        // here.
        if (line.help) {
            env.console.out << helpText(root, a.path());
            return kExitOk;
        }
        if (line.version) {
            env.console.out << versionText(env);
            return kExitOk;
        }
        if (a.has("--completion-data")) {
            env.console.out << completionData(root).dump(1) << '\n';
            return kExitOk;
        }
        if (const auto wait = a.value("--wait"))
            ctx.options.waitSeconds = numberValue("--wait", *wait, 0, 3600, "seconds");
        // `--device` wins over BRIMELCTL_DEVICE. An empty variable counts as unset, and a null
        // env.variable means no environment is consulted at all.
        if (const auto port = a.value("--device")) {
            ctx.options.device = checkedPort("--device", *port);
        } else if (env.variable) {
            if (const auto fromEnv = env.variable("BRIMELCTL_DEVICE"); fromEnv && !fromEnv->empty())
                ctx.options.device = checkedPort("BRIMELCTL_DEVICE", *fromEnv);
        }
        // prepare may throw ForwardToOwner when another program holds the Brimel. Then work never
        // runs here, and the call goes to the owner with the original arguments.
        const Work work = line.command->prepare(a, ctx);
        const Output output = work();
        // A raw output prints its text even in JSON mode. In JSON mode a null json prints nothing.
        if (ctx.json() && !output.raw) {
            if (!output.json.is_null()) ctx.emitJson(output.json);
        } else {
            ctx.out() << output.text;
        }
        ctx.out().flush();
        return kExitOk;
    } catch (const ForwardToOwner &to) {
        return forward(ctx, args, to);
    } catch (const Failure &f) {
        // A broken command line may still ask for JSON.
        if (f.code == "usage")
            ctx.options.json =
                ctx.options.json || std::find(args.begin(), args.end(), "--json") != args.end();
        report(ctx, f);
        return f.exit;
    } catch (const std::exception &e) {
        // Any other exception becomes exit code 1, with what() in the message.
        report(ctx, {kExitFailure, "failure", std::string("unexpected failure: ") + e.what()});
        return kExitFailure;
    }
}

}  // namespace brimel::cli
