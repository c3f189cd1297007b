// The window as the owner of its Brimel: it serves the device to brimelctl calls of the
// same user (on $XDG_RUNTIME_DIR/brimel/<port>.sock) with the very code of a direct call,
// runs each one only between its own transactions, reads the settings back after a call
// that wrote, and feeds the calls' watch and events from its ticks. A receiver of its own:
// nothing the window sends, shows or asks changes while no client connects.
#pragma once

#include <QObject>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "cli/Brimelctl.h"
#include "session/Session.h"

class MainWindow;
class QSocketNotifier;
class QTimer;

namespace brimel::cli {
class OwnerHost;
}

// Whether and how a window serves its Brimel.
struct OwnerOptions {
    std::string program;  // in the greeting: "brimel", "brimel-200", "brimel-demo"
    bool demo = false;    // the demo's emulated Brimel: the demo's socket
    std::optional<std::string> runtimeDir;  // $XDG_RUNTIME_DIR; none: no serving
};

class OwnerLink : public QObject {
    Q_OBJECT

public:
    // Starts serving the device `session` holds (the lowest-indexed Brimel on the bus).
    // Without a runtime folder, or when another program serves it already, it stays
    // quiet: the window is the same window either way.
    OwnerLink(MainWindow &window, brimel::Session &session, const OwnerOptions &options,
              brimel::FirmwareVersion firmware);
    ~OwnerLink() override;

    bool serving() const { return host_ != nullptr; }
    std::string socketPath() const;
    // A tick's readings, for the calls' watch and events.
    void polled(const brimel::SettingsBlock &settings, const brimel::StatusReadout &readout);
    // Calls run so far.
    std::size_t callsRun() const;

private:
    void readable();
    // Runs the waiting calls when no transaction of the window's runs; later otherwise.
    void runWaiting();

    MainWindow &window_;
    brimel::Session &session_;
    brimel::FirmwareVersion firmware_;
    // The calls bring their own streams; the environment's stay unused.
    std::ostringstream unusedOut_;
    std::ostringstream unusedErr_;
    std::istringstream unusedIn_;
    brimel::cli::Environment env_;
    std::unique_ptr<brimel::cli::OwnerHost> host_;
    QSocketNotifier *notifier_ = nullptr;
    QTimer *retry_ = nullptr;
};
