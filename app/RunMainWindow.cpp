// Shared by brimel, brimel-200 and brimel-demo.
#include "app/RunMainWindow.h"

#include <QApplication>
#include <cstdlib>

#include "app/CorbanelForm.h"

std::optional<OwnerOptions> ownerOptions(const char *program, bool demo) {
    OwnerOptions options;
    options.program = program;
    options.demo = demo;
    if (const char *dir = std::getenv("XDG_RUNTIME_DIR"); dir && *dir) options.runtimeDir = dir;
    return options;
}

int runMainWindow(const Platform &platform) {
    MainWindow window(platform);
    if (window.startupAborted()) return 0;  // no device: its box was shown, nothing else is
    window.show();
    return QApplication::exec();
}
