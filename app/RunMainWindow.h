// The program's run: build the window, show it unless start-up ended the program,
// run the event loop.
#pragma once

#include <optional>

struct Platform;
struct OwnerOptions;

// How a program's window serves its Brimel: named `program`, in the user's runtime folder.
std::optional<OwnerOptions> ownerOptions(const char *program, bool demo);

// Returns the process exit code. Needs a QApplication.
int runMainWindow(const Platform &platform);
