// The command groups of brimelctl, each a list of command declarations: their options
// and positionals with their help, and the function that checks the arguments and
// returns the work.
#pragma once

#include <vector>

#include "cli/CommandLine.h"
#include "cli/Context.h"

namespace brimel::cli {

std::vector<CommandSpec> deviceCommands();     // list, doctor
std::vector<CommandSpec> statusCommands();     // status, watch
std::vector<CommandSpec> settingsCommands();   // get, set, settings
std::vector<CommandSpec> edidCommands();       // edid
std::vector<CommandSpec> edidModelCommands();  // edid edit, diff, export, import
std::vector<CommandSpec> actionCommands();     // infoframe, matrix, reset
std::vector<CommandSpec> serveCommands();      // serve

// Ends the run with `failure` after the part of the result that was made: its text is
// printed now (without --json), its JSON goes beside the error object.
[[noreturn]] void failWith(Context &ctx, const Output &partial, Failure failure);

// Asks on the terminal, or wants --yes when standard input is not one; a "no" ends the
// run with exit 13 and nothing done.
void confirm(Context &ctx, bool yes, const std::string &question, const std::string &nothingDone);

// Writes `bytes` to `file` ('-': standard output); a file that cannot be written ends the
// run with exit 14 and the reason.
void writeOutput(Context &ctx, const std::string &file, std::string_view bytes);

// Reads at most `limit` bytes of `file` ('-': standard input) and one more, so a caller
// tells a longer input; a file that cannot be read ends the run with exit 9 and the
// reason.
std::string readInput(Context &ctx, const std::string &file, std::size_t limit);
// "standard input" or the file's name, for messages.
std::string inputName(const std::string &file);

}  // namespace brimel::cli
