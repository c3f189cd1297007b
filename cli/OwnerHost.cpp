// Serving a held Brimel: calls run as direct calls on the owner's session, feeds from its
// polls.
#include "cli/OwnerHost.h"

#include <unistd.h>

#include <sstream>

#include "service/ConnectionStream.h"
#include "service/SocketPath.h"

namespace brimel::cli {

// One client's watch or events: the connection its output goes to, the StatusFeed that turns each
// poll into text, and how many polls are left.
struct OwnerHost::Feed {
    service::Connection connection;
    StatusFeed feed;
    long count = 0;  // polls that print before it ends; 0: until the client stops
};

OwnerHost::OwnerHost(Session &session, Device device, const Environment &base, std::string program,
                     bool demo, service::ServerOptions options)
    : session_(session),
      device_(std::move(device)),
      base_(base),
      program_(std::move(program)),
      demo_(demo),
      server_(std::move(options)) {}

OwnerHost::~OwnerHost() {
    // Feeds still open when the host goes are finished with kExitOk, so those clients end normally
    // instead of waiting.
    for (auto &f : feeds_) f->connection.finish(kExitOk);
}

service::Expected<void> OwnerHost::listen(const std::optional<std::string> &runtimeDir) {
    // The path depends on the runtime directory, the device's USB port and the demo flag; if it
    // cannot be formed, its error is returned and nothing listens.
    const auto path = service::socketPath(runtimeDir, device_.port, demo_);
    if (!path) return service::unexpected(path.error());
    service::Hello hello;
    hello.program = program_;
    // The greeting carries the owner's program name, this process's id and the device's port.
    hello.pid = static_cast<int>(::getpid());
    hello.port = device_.port;
    return server_.listen(*path, hello);
}

const std::string &OwnerHost::socketPath() const {
    return server_.path();
}

int OwnerHost::fd() const {
    return server_.fd();
}

void OwnerHost::process() {
    // Runs first, so that a cancellation read just now is seen by the sweep below.
    server_.process();
    // A client that stopped its watch or events (Ctrl-C) or left ends its feed now.
    std::erase_if(feeds_, [](const std::unique_ptr<Feed> &f) {
        // Only cancelled feeds are removed, and each is finished before its Feed is erased.
        if (!f->connection.cancelled()) return false;
        f->connection.finish(kExitOk);
        return true;
    });
}

bool OwnerHost::runPending(const std::function<bool()> &mayRun) {
    // The session's write count is compared before and after the loop, so the result is true if
    // any call in this batch wrote, even when later calls did not.
    const std::uint64_t writes = session_.writesSent();
    // An empty mayRun runs every waiting request; otherwise it is asked before each one, and a
    // call already started always runs to its end.
    while (!mayRun || mayRun()) {
        auto pending = server_.nextRequest();
        if (!pending) break;
        run(*pending);
    }
    return session_.writesSent() != writes;
}

void OwnerHost::run(service::PendingRequest &pending) {
    service::Connection &connection = pending.connection;
    const std::vector<std::string> &args = pending.request.args;
    const std::vector<std::string> path = commandOf(args);
    // Asking the owner to serve is refused with kExitUsage and a message on stderr, since this
    // device already has a server; nothing is run.
    if (!path.empty() && path[0] == "serve") {
        const std::string message = "brimelctl: the Brimel at USB port " + device_.port +
                                    " is held by " + program_ +
                                    ", which serves it already: serve is not a call it runs\n";
        connection.write(service::Stream::Stderr, message);
        connection.finish(kExitUsage);
        return;
    }
    // watch and events follow the owner's own polls instead of polling themselves.
    if (const auto feed = feedRequest(args)) {
        // A client that cancelled before its feed began is finished at once instead of being
        // added.
        if (connection.cancelled()) {
            connection.finish(kExitOk);
            return;
        }
        // The connection is left open here; polled() writes to it and finishes it once its count
        // runs out or the client cancels.
        feeds_.push_back(std::make_unique<Feed>(Feed{
            connection,
            StatusFeed(feed->events ? FeedKind::Events : FeedKind::Watch, feed->json,
                       Json{{"port", device_.port}, {"serial", device_.serial}}, base_.wallClock),
            feed->count}));
        return;
    }
    // Only calls run through cli::run are counted; refused serve requests and feeds are not.
    ++callsRun_;
    service::ConnectionStream out(connection, service::Stream::Stdout);
    service::ConnectionStream err(connection, service::Stream::Stderr);
    // The request's input bytes become the call's standard input, read from memory.
    std::istringstream in(std::string(pending.request.input.begin(), pending.request.input.end()));
    const service::Terminals &tty = pending.request.terminal;
    // The call's stdout and stderr go over the connection and its terminals come from the client's
    // request, while the bus, udev rule directories, edid-decode program and system root come from
    // base_.
    Environment env{{out, err, in, tty.out, tty.err, tty.in},
                    base_.bus,
                    nullptr,
                    base_.udevRuleDirs,
                    base_.edidDecodeProgram,
                    base_.systemRoot};
    env.wallClock = base_.wallClock;
    env.usbLibraryVersion = base_.usbLibraryVersion;
    // Hands the call the owner's session together with the device's port, serial and product.
    env.owned = Environment::OwnedDevice{&session_, device_.port, device_.serial, device_.product};
    // Lets the call see the client's Ctrl-C while it runs; the lambda holds a reference to a
    // connection that outlives the synchronous cli::run below.
    env.cancelled = [&connection] { return connection.cancelled(); };
    const int code = cli::run(args, env);
    // Both streams are flushed before finish, so all the call's output reaches the client ahead of
    // its exit code.
    out.flush();
    err.flush();
    connection.finish(code);
}

void OwnerHost::polled(const FirmwareVersion &firmware, const SettingsBlock &settings,
                       const StatusReadout &readout) {
    // With no feeds, the poll is not even turned into a Reading.
    if (feeds_.empty()) return;
    // One Reading is built per poll and shared by every feed.
    const Reading reading = readingOf(firmware, settings, readout);
    std::erase_if(feeds_, [&](const std::unique_ptr<Feed> &f) {
        if (f->connection.cancelled()) {
            f->connection.finish(kExitOk);
            return true;
        }
        // The feed decides what each poll prints; an empty text writes nothing, but the poll still
        // counts below.
        const std::string text = f->feed.next(reading);
        if (!text.empty()) f->connection.write(service::Stream::Stdout, text);
        // A count of 0 never ends the feed; otherwise every poll uses one up, so with a count of 2
        // the first poll leaves 1 and the second finishes and removes the feed.
        if (f->count != 0 && --f->count == 0) {
            f->connection.finish(kExitOk);
            return true;
        }
        return false;
    });
}

}  // namespace brimel::cli
