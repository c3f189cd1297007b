// The owner's side: the program that holds a Brimel listens on its socket and hands the
// requests of brimelctl calls to its host in the order they came. Driven by the host's
// event loop through one descriptor; no call ever waits (but listen's check for a live
// owner), and the server has no threads: every call comes from the host's one thread.
// New clients get their hello from process(), so while the host runs a request without
// calling it they wait (the client's time limit must allow for the longest request).
//
//   OwnerServer server;
//   if (auto ok = server.listen(path, hello); !ok) report(ok.error());
//   // whenever server.fd() is readable:
//   server.process();
//   // whenever the host may use the device:
//   while (auto pending = server.nextRequest()) run(*pending);  // ends with finish(code)
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "service/Connection.h"
#include "service/Expected.h"
#include "service/Protocol.h"
#include "service/UniqueFd.h"

namespace brimel::service {

class ConnectionState;
struct ConnectionShared;

struct ServerOptions {
    // Open connections at most; one more gets an error line and is closed at once.
    std::size_t maxConnections = 64;
    // Output waiting for a client that does not read; more drops the client.
    std::size_t maxQueuedOutputBytes = 4 * 1024 * 1024;
    // A client must send its request this long after it connected, or it is closed.
    std::chrono::milliseconds requestWait{10000};
    // How long listen() waits for the hello of a program already at the path.
    int probeTimeoutMs = 1000;
    // The time for requestWait; the steady clock when empty (tests move their own).
    std::function<std::chrono::steady_clock::time_point()> clock;
    // One line for each client refused, failed, dropped or gone mid-request (for the
    // owner's log); none when empty.
    std::function<void(std::string_view)> log;
};

// A request as the host gets it, with the connection its output and exit code go to.
struct PendingRequest {
    Request request;
    Connection connection;
};

class OwnerServer {
public:
    explicit OwnerServer(ServerOptions options = {});
    // Closes every connection (a client still waiting gets an error line) and removes the
    // socket file, but only when it is still the one this server made.
    ~OwnerServer();
    OwnerServer(const OwnerServer &) = delete;
    OwnerServer &operator=(const OwnerServer &) = delete;

    // Creates the socket's folder (mode 0700) or checks it, and listens at `path` (mode
    // 0600), greeting every client with `hello`. A stale socket at the path (one nobody
    // listens on) is replaced; a live owner there is an error ("another program serves
    // this Brimel: brimel (pid 1234)"), and so is anything else in the way. Waits up to
    // probeTimeoutMs for a program already at the path to greet; nothing else waits.
    Expected<void> listen(const std::string &path, const Hello &hello);

    // Readable whenever process() has something to do: a client connecting, sending,
    // able to take queued output, or a request deadline passed. -1 when the system
    // refused the descriptors (listen() then fails).
    int fd() const { return epoll_.get(); }

    // Accepts clients (only of this user; another user's gets one refusal line and is
    // closed), greets them, reads their lines, sends queued output and closes what is
    // done or broken. Never waits.
    void process();

    // The oldest request that waits, if any. A request whose client left before it was
    // handed out is dropped; one whose client cancelled is handed out with
    // connection.cancelled() already true, for the host to end as an interrupted call.
    std::optional<PendingRequest> nextRequest();

    // Open connections, handed-out ones included.
    std::size_t connectionCount() const;
    const std::string &path() const { return path_; }

private:
    void acceptWaiting();
    void refuse(int fd, const std::string &why);
    void expireDeadlines();
    void armTimer();
    std::chrono::steady_clock::time_point now() const;

    ServerOptions options_;
    std::shared_ptr<ConnectionShared> shared_;
    UniqueFd epoll_;
    UniqueFd timer_;
    UniqueFd listener_;
    std::string path_;
    std::string helloLine_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    std::uint64_t nextId_ = 2;  // 0 and 1 name the listening socket and the timer
    std::map<std::uint64_t, std::shared_ptr<ConnectionState>> connections_;
    std::deque<std::shared_ptr<ConnectionState>> queue_;
};

}  // namespace brimel::service
