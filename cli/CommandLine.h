// brimelctl's command tree and its parser. Every command, option and positional is
// declared once, with its help and what kind of value it takes; the parser checks a
// command line against the tree and says in words what is wrong (with a suggestion for
// a mistyped name), and the help texts and the completion data come from the same
// declarations.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brimel::cli {

class Context;
struct Output;

// What a value is, for the help and for completion.
enum class ValueKind {
    Text,        // anything
    Words,       // one of `words`
    File,        // a file to read ('-': standard input)
    OutputFile,  // a file to write ('-': standard output)
    Setting,     // a setting name
    Assignment,  // NAME=VALUE
    Port,        // a USB port path of an attached Brimel
    Command,     // a command name (help)
    EdidSource,  // device, display, builtin:N or a file
};

struct ValueSpec {
    std::string name;  // as the help shows it: "FILE", "SECONDS", "NAME=VALUE"
    ValueKind kind = ValueKind::Text;
    std::vector<std::string> words;  // Words: every value it takes
};

struct OptionSpec {
    std::string name;                // "--output"
    std::string shortName;           // "-o", or empty
    std::optional<ValueSpec> value;  // none: a flag
    std::string help;
    bool repeatable = false;  // may be given more than once (each value kept, in order)
    bool hidden = false;      // taken, but not in the help
};

inline constexpr std::size_t kAnyCount = static_cast<std::size_t>(-1);

struct PositionalSpec {
    ValueSpec value;
    std::string help;
    std::size_t min = 1;
    std::size_t max = 1;  // kAnyCount: no limit
};

class Args;
struct ParsedLine;
// The work of a command, run once every input was checked; its result is printed as
// text or as JSON.
using Work = std::function<Output()>;

struct CommandSpec {
    std::string name;
    std::string summary;      // one line, in the list of its parent's commands
    std::string description;  // the head of its help; the summary when empty
    std::vector<OptionSpec> options;
    std::vector<PositionalSpec> positionals;
    std::vector<CommandSpec> commands;  // a group: its commands (and no prepare)
    // Checks every argument (a bad one throws a usage Failure) and returns the work.
    // Nothing is sent to a device here.
    std::function<Work(const Args &, Context &)> prepare;
    bool hidden = false;  // runs, but is not listed
    std::string footer;   // after the help's sections
};

// What one command line gave: the command's path, its options in the order given and
// its positionals.
class Args {
public:
    bool has(std::string_view option) const;
    // The value of an option given once; none when it was not given.
    std::optional<std::string> value(std::string_view option) const;
    // Every option as given, in order: (name, value) with an empty value for a flag.
    const std::vector<std::pair<std::string, std::string>> &given() const { return given_; }
    const std::vector<std::string> &positionals() const { return positionals_; }
    const std::vector<std::string> &path() const { return path_; }
    // "brimelctl edid upload"
    std::string commandText() const;

private:
    friend struct ParsedLine;
    friend ParsedLine parseCommandLine(const CommandSpec &, const std::vector<std::string> &);
    std::vector<std::pair<std::string, std::string>> given_;
    std::vector<std::string> positionals_;
    std::vector<std::string> path_;
};

struct ParsedLine {
    const CommandSpec *command = nullptr;
    Args args;  // the command's own options and the root's (global) ones, together
    bool help = false;
    bool version = false;
};

// Parses `argv` (without the program name) against `root`, whose own options are the
// global ones (taken anywhere on the line). A mistake throws a usage Failure whose
// message says what is wrong and where to look. --help stops at the command reached so
// far; `help COMMAND...` is the same as COMMAND... --help.
ParsedLine parseCommandLine(const CommandSpec &root, const std::vector<std::string> &argv);

// The help of the command at `path` (empty: the top level).
std::string helpText(const CommandSpec &root, const std::vector<std::string> &path);

// Every command, option and positional with what its value is, as JSON, for the shell
// completion scripts made at build time.
nlohmann::ordered_json completionData(const CommandSpec &root);

// The closest of `candidates` to a mistyped `word`, when one is close enough.
std::optional<std::string> closestName(std::string_view word,
                                       const std::vector<std::string> &candidates);

}  // namespace brimel::cli
