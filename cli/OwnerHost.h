// The owner's side of brimelctl: the server on the socket of the Brimel it holds, every
// client's call run with exactly the code of a direct call (cli::run) on the owner's own
// session, and the watch and events of clients fed by the owner's own polls. Qt-free and
// without threads: the host (a window's event loop, brimelctl serve's poll loop) calls
// process() when fd() is readable and runPending() whenever it may use the device.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/Brimelctl.h"
#include "cli/StatusFeed.h"
#include "service/Expected.h"
#include "service/OwnerServer.h"

namespace brimel::cli {

class OwnerHost {
public:
    struct Device {
        std::string port;
        std::string serial;
        std::string product;
    };

    // `session` is the owner's, open on `device`; `base` gives what every call needs beyond
    // its streams (the edid-decode program, the wall clock, ...). `program` and `demo` name
    // the owner in its greeting and choose its socket.
    OwnerHost(Session &session, Device device, const Environment &base, std::string program,
              bool demo = false, service::ServerOptions options = {});
    ~OwnerHost();

    // Listens on $runtimeDir/brimel/<port>.sock (demo-<port>.sock for the demo).
    service::Expected<void> listen(const std::optional<std::string> &runtimeDir);
    const std::string &socketPath() const;
    int fd() const;

    // Accepts and reads clients, sends queued output, ends the feeds of clients that left.
    void process();

    // Runs the calls that wait, one at a time in the order they came, while `mayRun` says
    // the device is free (asked before each). Returns whether a call wrote to the device.
    bool runPending(const std::function<bool()> &mayRun = {});

    // One of the owner's polls: fed to the clients' watch and events.
    void polled(const FirmwareVersion &firmware, const SettingsBlock &settings,
                const StatusReadout &readout);

    std::size_t feeds() const { return feeds_.size(); }
    // Calls run so far (for tests and the owner's log).
    std::size_t callsRun() const { return callsRun_; }

private:
    struct Feed;
    void run(service::PendingRequest &pending);

    Session &session_;
    Device device_;
    const Environment &base_;
    std::string program_;
    bool demo_;
    service::OwnerServer server_;
    std::vector<std::unique_ptr<Feed>> feeds_;
    std::size_t callsRun_ = 0;
};

}  // namespace brimel::cli
