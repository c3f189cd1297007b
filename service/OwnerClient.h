// The client side of the owner protocol, for a brimelctl call that finds its Brimel held
// by an owner: connect and read the owner's hello, send the call, relay what it prints,
// and return its exit code. Blocks the caller; asks it about Ctrl-C while it waits.
#pragma once

#include <chrono>
#include <functional>
#include <iosfwd>
#include <string>

#include "service/Expected.h"
#include "service/LineReader.h"
#include "service/Protocol.h"
#include "service/UniqueFd.h"

namespace brimel::service {

enum class ClientFailure {
    NoOwner,    // no socket at the path, or nothing listens there (a stale socket)
    NoAnswer,   // connected, but no hello came in time
    Cancelled,  // the caller's cancel turned true before the owner greeted
    Failed,     // anything else: an owner that refused, broke off or sent what is not the protocol
};

struct ClientError {
    ClientFailure kind = ClientFailure::Failed;
    std::string message;
};

class OwnerClient {
public:
    // How often, at least, the cancel predicate is asked while the client waits.
    static constexpr int kPollMs = 50;

    // `cancelRequested` (may be empty) is the caller's Ctrl-C: once it is true, connect
    // gives up, and run sends one cancel message and waits for the exit code.
    explicit OwnerClient(std::function<bool()> cancelRequested = nullptr);

    // Connects to the socket at `path` (its folder checked as the owner's is) and reads
    // the owner's hello, in at most `timeoutMs` milliseconds all together. A client that
    // failed to connect may try again; one that ran its request may not.
    Expected<Hello, ClientError> connect(const std::string &path, int timeoutMs);

    // Sends `request` and writes each output message to `out` or `err` as it comes
    // (flushed); returns the code of the exit message. Once per connection. An owner that
    // closes before the exit message, reports an error or sends anything else fails it.
    Expected<int, ClientError> run(const Request &request, std::ostream &out, std::ostream &err);

private:
    enum class Wait { Line, Closed, TimedOut, Cancelled, TooLong };
    // The next line from the owner, waiting until `deadline` at most.
    Wait nextLine(std::chrono::steady_clock::time_point deadline, std::string &line);
    // Takes what the socket holds now into the line reader; false once the owner closed.
    bool receive();
    bool cancelRequested() const { return cancelRequested_ && cancelRequested_(); }

    std::function<bool()> cancelRequested_;
    UniqueFd socket_;
    LineReader reader_{kMaxLineBytes};
    bool closed_ = false;
    bool used_ = false;
};

}  // namespace brimel::service
