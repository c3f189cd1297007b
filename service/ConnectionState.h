// The state of one client connection of an owner, shared by the server (which accepts,
// reads and writes it in process()) and the host's Connection handles (which write and
// look for a cancel while a request runs). Internal to the service.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "service/LineReader.h"
#include "service/Protocol.h"
#include "service/UniqueFd.h"

namespace brimel::service {

// What every connection of one server shares with it.
struct ConnectionShared {
    std::size_t maxQueuedOutput = 0;
    std::function<void(std::string_view)> log;
    int epollFd = -1;  // the server's; -1 once the server is gone
};

class ConnectionState {
public:
    enum class Phase {
        AwaitingRequest,  // hello sent, no complete request yet
        Queued,           // the request waits for the host
        Handed,           // the host has it (running, or about to)
        Closed,
    };

    ConnectionState(std::uint64_t id, UniqueFd socket, pid_t peerPid,
                    std::shared_ptr<ConnectionShared> shared);
    ~ConnectionState();
    ConnectionState(const ConnectionState &) = delete;
    ConnectionState &operator=(const ConnectionState &) = delete;

    // Reads what the socket holds now and acts on each line. True when this read
    // completed the request (the connection is then Queued).
    bool readAvailable();

    void queueLine(const std::string &line);
    // Sends queued bytes without waiting; closes a finished connection once all went.
    void flush();

    void write(Stream stream, std::span<const std::uint8_t> bytes);
    void finish(int exitCode);
    // A fault of the client: tells it why (one error line, sent if the socket takes it),
    // logs it and closes.
    void fail(const std::string &reason);
    // Closes the socket; the client's request, if any, counts as cancelled unless it ended
    // normally.
    void close(bool cancelledByIt);

    std::uint64_t id() const { return id_; }
    pid_t peerPid() const { return peerPid_; }
    Phase phase = Phase::AwaitingRequest;
    bool cancelled = false;
    std::optional<Request> request;
    std::chrono::steady_clock::time_point deadline{};

private:
    void handleLine(const std::string &line, bool &arrived);
    void peerLeft();
    void log(const std::string &what) const;

    std::uint64_t id_;
    UniqueFd socket_;
    pid_t peerPid_;
    std::shared_ptr<ConnectionShared> shared_;
    LineReader reader_{kMaxLineBytes};
    std::string out_;
    std::size_t sent_ = 0;
    bool cancelSeen_ = false;
    bool finishing_ = false;
};

}  // namespace brimel::service
