// The command-line parser, the help texts and the completion data.
#include "cli/CommandLine.h"

#include <algorithm>

#include "cli/Context.h"

namespace brimel::cli {

namespace {

// Wrapping happens only between words, so a single word wider than the rest of the line still goes
// past column 100.
constexpr std::size_t kHelpWidth = 100;  // columns of a help line
constexpr std::size_t kHeadWidth = 30;   // where an entry's description starts

// Every parse error goes through here as code "usage". run() relies on that code to look for
// `--json` in the raw arguments.
[[noreturn]] void usage(const std::string &message) {
    throw Failure{kExitUsage, "usage", message};
}

// `--help` is in no command's option list. findOption matches it before anything else for every
// command, so no command can define its own `--help` or `-h`.
const OptionSpec kHelpOption{"--help", "-h", std::nullopt, "Print this help and exit"};

// Hidden commands are left out of the help, the suggestions and the "commands:" list, but
// findCommand still finds them by their exact name.
std::vector<std::string> commandNames(const CommandSpec &command) {
    std::vector<std::string> names;
    for (const CommandSpec &c : command.commands)
        if (!c.hidden) names.push_back(c.name);
    return names;
}

const CommandSpec *findCommand(const CommandSpec &parent, std::string_view name) {
    for (const CommandSpec &c : parent.commands)
        if (c.name == name) return &c;
    return nullptr;
}

// For example, {"a", "b"} gives "a, b", and an empty list gives "".
std::string joined(const std::vector<std::string> &words, const std::string &separator = ", ") {
    std::string text;
    for (const std::string &w : words) text += (text.empty() ? "" : separator) + w;
    return text;
}

std::string commandPath(const std::vector<std::string> &path) {
    std::string text = "brimelctl";
    for (const std::string &p : path) text += " " + p;
    return text;
}

// For example, path {"edid"} gives "\nRun 'brimelctl help edid' for its commands and options."
std::string helpHint(const std::vector<std::string> &path) {
    return "\nRun '" + std::string("brimelctl help") +
           (path.empty() ? std::string() : " " + joined(path, " ")) + "' for " +
           (path.empty() ? std::string("the commands") : "its commands and options") + ".";
}

// A word that stands for a value, not an option: "-" (standard input or output) and
// negative numbers.
bool isValueWord(const std::string &word) {
    // "-", "x" and "" are values; "-5" and "-.5" are values; "--json" and "-h" are not.
    if (word.size() < 2 || word[0] != '-') return true;
    return (word[1] >= '0' && word[1] <= '9') || word[1] == '.';
}

// Optimal string alignment distance: an edit, an insertion, a deletion or a swap of two
// neighbours counts one.
std::size_t distance(std::string_view a, std::string_view b) {
    // d[i][j] is the distance between the first i characters of a and the first j characters of b.
    // For example, "stauts" against "status" is 1 through the neighbour-swap rule, where plain
    // edit distance would give 2.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

struct Found {
    const OptionSpec *option = nullptr;
    // True when the match came from the root's options (or is `--help`). parseCommandLine sets
    // line.version only from a global `--version`.
    bool global = false;
};

// Lookup order is `--help`, then the current command's options, then the root's. A command option
// sharing a global's name shadows it and is not global, so a subcommand's own `--version` does not
// print the version.
Found findOption(const CommandSpec &root, const CommandSpec &command, std::string_view name) {
    if (name == kHelpOption.name || name == kHelpOption.shortName) return {&kHelpOption, true};
    for (const OptionSpec &o : command.options)
        if (o.name == name || (!o.shortName.empty() && o.shortName == name))
            return {&o, &command == &root};
    if (&command != &root)
        for (const OptionSpec &o : root.options)
            if (o.name == name || (!o.shortName.empty() && o.shortName == name)) return {&o, true};
    return {};
}

// The candidates for "did you mean" are `--help`, the command's visible options, then the root's.
// For the root, the loop stops after one pass, so no name appears twice. Short names are never
// suggested.
std::vector<std::string> optionNames(const CommandSpec &root, const CommandSpec &command) {
    std::vector<std::string> names{"--help"};
    for (const CommandSpec *c : {&command, &root}) {
        for (const OptionSpec &o : c->options)
            if (!o.hidden) names.push_back(o.name);
        if (c == &root) break;
    }
    return names;
}

// Appends `text` wrapped at the help width, each line after the first indented by
// `indent` columns; the first line continues what `out` holds after its last line feed.
void wrapInto(std::string &out, const std::string &text, std::size_t indent) {
    // column is the number of characters after the last line feed already in out, so the first
    // word continues on that line.
    std::size_t column =
        out.size() - (out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1);
    std::size_t start = 0;
    bool first = true;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        // The first word always stays on the current line. Each later word goes to a new indented
        // line if it and its space would pass column 100.
        if (!first && column + 1 + word.size() > kHelpWidth) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
        } else if (!first) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        first = false;
        // Skipping one character steps over the space. At the last word, end equals text.size(),
        // so start passes the end and the loop stops.
        start = end + 1;
    }
}

// The head is padded so the description starts at column 30. If "  " plus the head plus a
// two-column gap would pass 30, the description starts on the next line instead; a 27-character
// head, for example, gives 29 + 2 > 30.
void entry(std::string &out, const std::string &head, const std::string &help) {
    std::string line = "  " + head;
    if (line.size() + 2 > kHeadWidth) {
        out += line + "\n" + std::string(kHeadWidth, ' ');
    } else {
        out += line + std::string(kHeadWidth - line.size(), ' ');
    }
    wrapInto(out, help, kHeadWidth);
    out += '\n';
}

// For example, "-h,--help", or "--device PORT" when the option takes a value.
std::string optionHead(const OptionSpec &o) {
    std::string head = o.shortName.empty() ? o.name : o.shortName + "," + o.name;
    if (o.value) head += " " + o.value->name;
    return head;
}

// For example, a positional with min 0 and any count shows as "[COMMAND...]".
std::string positionalUsage(const PositionalSpec &p) {
    std::string text = p.value.name;
    if (p.max == kAnyCount || p.max > 1) text += "...";
    if (p.min == 0) text = "[" + text + "]";
    return text;
}

const char *kindName(ValueKind kind) {
    switch (kind) {
        case ValueKind::Text:
            return "text";
        case ValueKind::Words:
            return "words";
        case ValueKind::File:
            return "file";
        case ValueKind::OutputFile:
            return "output-file";
        case ValueKind::Setting:
            return "setting";
        case ValueKind::Assignment:
            return "assignment";
        case ValueKind::Port:
            return "port";
        case ValueKind::Command:
            return "command";
        case ValueKind::EdidSource:
            return "edid-source";
    }
    // This is reached only for a value outside the listed enumerators.
    return "text";
}

nlohmann::ordered_json valueJson(const ValueSpec &v) {
    nlohmann::ordered_json j{{"name", v.name}, {"kind", kindName(v.kind)}};
    if (v.kind == ValueKind::Words) j["words"] = v.words;
    return j;
}

// Entries are depth-first, each command before its subcommands. Hidden options are skipped, and so
// are hidden commands with all their subtrees. The root's global options appear only in the root's
// entry.
void addCompletion(nlohmann::ordered_json &out, const CommandSpec &command,
                   const std::vector<std::string> &path) {
    nlohmann::ordered_json options = nlohmann::ordered_json::array();
    for (const OptionSpec &o : command.options) {
        if (o.hidden) continue;
        nlohmann::ordered_json j{{"name", o.name}, {"help", o.help}};
        if (!o.shortName.empty()) j["short"] = o.shortName;
        j["value"] = o.value ? valueJson(*o.value) : nlohmann::ordered_json();
        options.push_back(j);
    }
    nlohmann::ordered_json positionals = nlohmann::ordered_json::array();
    for (const PositionalSpec &p : command.positionals) {
        nlohmann::ordered_json j = valueJson(p.value);
        // A value whose max is kAnyCount or above one is marked repeat, the same rule
        // positionalUsage uses for "...".
        j["repeat"] = p.max == kAnyCount || p.max > 1;
        positionals.push_back(j);
    }
    out.push_back({{"path", path},
                   {"summary", command.summary},
                   {"commands", commandNames(command)},
                   {"options", options},
                   {"positionals", positionals}});
    for (const CommandSpec &c : command.commands) {
        if (c.hidden) continue;
        std::vector<std::string> sub = path;
        sub.push_back(c.name);
        addCompletion(out, c, sub);
    }
}

}  // namespace

// has is true for any occurrence of the option, and an option without a value still counts.
bool Args::has(std::string_view option) const {
    return std::any_of(given_.begin(), given_.end(),
                       [&](const auto &g) { return g.first == option; });
}

// The last occurrence wins, so for a repeatable option only its final value is seen here. An
// option without a value yields "".
std::optional<std::string> Args::value(std::string_view option) const {
    for (auto it = given_.rbegin(); it != given_.rend(); ++it)
        if (it->first == option) return it->second;
    return std::nullopt;
}

std::string Args::commandText() const {
    return commandPath(path_);
}

// A word that is a prefix of a candidate scores 0, except "", "-" and "--". Otherwise the score is
// the distance. The first candidate with the lowest score wins, so of several names the word
// begins, the first listed is chosen.
std::optional<std::string> closestName(std::string_view word,
                                       const std::vector<std::string> &candidates) {
    std::optional<std::string> best;
    std::size_t bestDistance = 0;
    for (const std::string &c : candidates) {
        // A word that begins a single name is that name, however short.
        const std::size_t d =
            c.rfind(std::string(word), 0) == 0 && !word.empty() && word != "-" && word != "--"
                ? 0
                : distance(word, c);
        if (!best || d < bestDistance) {
            best = c;
            bestDistance = d;
        }
    }
    // The allowed distance is the word's length divided by 3, kept between 1 and 2. "sta" allows
    // 1, "stauts" allows 2, and "x" allows 1.
    const std::size_t allowed = std::max<std::size_t>(1, std::min<std::size_t>(2, word.size() / 3));
    if (best && bestDistance <= allowed) return best;
    return std::nullopt;
}

// Words are read left to right. An option is looked up against the command reached so far, so a
// subcommand's options are unknown before its name. While the current command has subcommands,
// each other word must name one. After that, words become positionals, which are checked against
// the spec after the loop.
ParsedLine parseCommandLine(const CommandSpec &root, const std::vector<std::string> &argv) {
    ParsedLine line;
    const CommandSpec *command = &root;
    std::vector<std::string> path;
    bool onlyValues = false;
    std::vector<std::string> words = argv;
    // `help A B` is `A B --help` (and `help --help` the help of `help`).
    const auto asksHelp = [](const std::string &w) { return w == "--help" || w == "-h"; };
    // The rewrite happens only when no `--help` or `-h` follows. `help --help` is left as it is,
    // so "help" is parsed as a command and shows its own help. Any other word starting with '-',
    // even "-", is refused.
    if (!words.empty() && words[0] == "help" &&
        std::none_of(words.begin() + 1, words.end(), asksHelp)) {
        words.erase(words.begin());
        for (const std::string &w : words)
            if (!w.empty() && w[0] == '-')
                usage("'help' takes command names only ('" + w + "' is an option)" + helpHint({}));
        words.push_back("--help");
    }
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string &word = words[i];
        // After "--", every word counts as a value, even "--help". Such words are still matched as
        // command names while the command has subcommands.
        if (!onlyValues && word == "--") {
            onlyValues = true;
            continue;
        }
        if (!onlyValues && !isValueWord(word)) {
            const auto eq = word.find('=');
            // Only long options take "=value". "--device=1-2" gives the name "--device" and the
            // value "1-2", while a short option containing '=' is looked up whole and fails as
            // unknown.
            const std::string name = word.rfind("--", 0) == 0 ? word.substr(0, eq) : word;
            const Found found = findOption(root, *command, name);
            if (found.option == nullptr) {
                std::string message =
                    "unknown option '" + name + "' for '" + commandPath(path) + "'";
                if (const auto near = closestName(name, optionNames(root, *command)))
                    message += "; did you mean '" + *near + "'?";
                usage(message + helpHint(path));
            }
            const OptionSpec &o = *found.option;
            // `--help` ends the parse at once, so the words after it are never checked.
            if (&o == &kHelpOption) {
                line.help = true;
                break;
            }
            if (o.name == "--version" && found.global) line.version = true;
            std::string value;
            if (o.value) {
                if (eq != std::string::npos && word.rfind("--", 0) == 0) {
                    value = word.substr(eq + 1);
                } else if (i + 1 < words.size()) {
                    // The next word is taken as it is, even if it starts with '-'. `--wait -1`
                    // passes "-1" on for numberValue to refuse.
                    value = words[++i];
                } else {
                    usage("option " + o.name + " needs a value (" + o.value->name + ")" +
                          helpHint(path));
                }
                if (o.value->kind == ValueKind::Words &&
                    std::find(o.value->words.begin(), o.value->words.end(), value) ==
                        o.value->words.end()) {
                    std::string message = o.name + ": '" + printable(value) + "' is not one of " +
                                          joined(o.value->words);
                    if (const auto near = closestName(value, o.value->words))
                        message += "; did you mean '" + *near + "'?";
                    usage(message);
                }
            } else if (eq != std::string::npos && word.rfind("--", 0) == 0) {
                usage("option " + o.name + " takes no value");
            }
            // Each option is recorded under its long name, so `-y` and `--yes` count as the same
            // option here and in has().
            if (!o.repeatable && line.args.has(o.name))
                usage("option " + o.name + " is given twice");
            line.args.given_.emplace_back(o.name, value);
            continue;
        }
        // A command name, while the command has commands and was given no positional.
        if (!command->commands.empty()) {
            const CommandSpec *next = findCommand(*command, word);
            if (next == nullptr) {
                std::string message =
                    path.empty()
                        ? "unknown command '" + printable(word) + "'"
                        : "'" + commandPath(path) + "' has no command '" + printable(word) + "'";
                if (const auto near = closestName(word, commandNames(*command)))
                    message += "; did you mean '" + *near + "'?";
                else
                    message += " (commands: " + joined(commandNames(*command)) + ")";
                usage(message + helpHint(path));
            }
            command = next;
            path.push_back(word);
            continue;
        }
        line.args.positionals_.push_back(word);
    }
    line.command = command;
    line.args.path_ = path;
    // Help, the version and the completion data skip the remaining checks, so `brimelctl edid
    // --help` works even though edid needs a subcommand.
    if (line.help || line.version || line.args.has("--completion-data")) return line;
    if (!command->commands.empty()) {
        if (path.empty())
            usage("a command is needed (" + joined(commandNames(*command)) + ")" + helpHint({}));
        usage("'" + commandPath(path) + "' needs a command: " + joined(commandNames(*command)) +
              helpHint(path));
    }
    // Positionals, in order; a repeated one takes what is left.
    std::size_t at = 0;
    const auto &given = line.args.positionals_;
    // Positionals are matched greedily, in order: each takes up to its max. A kAnyCount positional
    // therefore leaves nothing for any positional after it.
    for (const PositionalSpec &p : command->positionals) {
        // at never passes given.size(), because take is never more than left, so this subtraction
        // cannot wrap.
        const std::size_t left = given.size() - at;
        if (left < p.min) {
            // For example, a positional with min 2 given one word gives "needs 2 NAME values; 1
            // given". With nothing left, the message names only the value.
            usage(left == 0 ? "'" + commandPath(path) + "' needs " + p.value.name + helpHint(path)
                            : "'" + commandPath(path) + "' needs " + std::to_string(p.min) + " " +
                                  p.value.name + " values; " + std::to_string(left) + " given" +
                                  helpHint(path));
        }
        const std::size_t take = p.max == kAnyCount ? left : std::min(left, p.max);
        if (p.value.kind == ValueKind::Words) {
            for (std::size_t k = at; k < at + take; ++k) {
                if (std::find(p.value.words.begin(), p.value.words.end(), given[k]) ==
                    p.value.words.end()) {
                    std::string message = p.value.name + ": '" + printable(given[k]) +
                                          "' is not one of " + joined(p.value.words);
                    if (const auto near = closestName(given[k], p.value.words))
                        message += "; did you mean '" + *near + "'?";
                    usage(message);
                }
            }
        }
        at += take;
    }
    // Words left after every positional has taken its share are refused, the first of them named
    // in the message.
    if (at < given.size())
        usage("unexpected argument '" + printable(given[at]) + "' for '" + commandPath(path) + "'" +
              helpHint(path));
    return line;
}

// Each name in path is expected to exist under the one before it, as in a path parseCommandLine
// produced.
std::string helpText(const CommandSpec &root, const std::vector<std::string> &path) {
    const CommandSpec *command = &root;
    for (const std::string &p : path) command = findCommand(*command, p);
    std::string out;
    wrapInto(out, command->description.empty() ? command->summary : command->description, 0);
    out += "\nUsage: " + commandPath(path) + " [OPTIONS]";
    if (!command->commands.empty()) out += " COMMAND";
    for (const PositionalSpec &p : command->positionals) out += " " + positionalUsage(p);
    out += "\n";
    if (!command->positionals.empty()) {
        out += "\nPositionals:\n";
        for (const PositionalSpec &p : command->positionals) entry(out, p.value.name, p.help);
    }
    out += "\nOptions:\n";
    // `--help` heads every option list. A subcommand's help lists only its own options; the global
    // ones appear in the root's help.
    entry(out, optionHead(kHelpOption), kHelpOption.help);
    for (const OptionSpec &o : command->options)
        if (!o.hidden) entry(out, optionHead(o), o.help);
    if (!command->commands.empty()) {
        out += "\nSubcommands:\n";
        for (const CommandSpec &c : command->commands)
            if (!c.hidden) entry(out, c.name, c.summary);
    }
    if (!command->footer.empty()) out += "\n" + command->footer;
    return out;
}

// The result is {"commands": [...]}, with one flat entry per visible command. The root comes
// first, with an empty path.
nlohmann::ordered_json completionData(const CommandSpec &root) {
    nlohmann::ordered_json commands = nlohmann::ordered_json::array();
    addCompletion(commands, root, {});
    return {{"commands", commands}};
}

}  // namespace brimel::cli
