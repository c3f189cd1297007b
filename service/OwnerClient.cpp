// The client of an owner: connect, hello, one request, relayed output, exit code.
#include "service/OwnerClient.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ostream>

#include "service/SocketPath.h"
#include "service/SocketSupport.h"

namespace brimel::service {

namespace {

using Clock = std::chrono::steady_clock;

Unexpected<ClientError> failure(ClientFailure kind, std::string message) {
    // Converts into any Expected whose error is ClientError.
    return {{kind, std::move(message)}};
}

// Milliseconds left until `deadline`, at most `most`, at least 0.
int msUntil(Clock::time_point deadline, int most) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Example: a deadline 12 ms ahead with most 50 gives 12; a passed deadline gives 0, so poll
    // returns at once.
    return static_cast<int>(std::clamp<long long>(left, 0, most));
}

// Waits up to `ms` for `events` on `fd`; the events that came (none after the time or a
// signal).
short waitFor(int fd, short events, int ms) {
    pollfd entry{fd, events, 0};
    // A timeout (0) and a failure or signal (-1) both report no events.
    return ::poll(&entry, 1, ms) > 0 ? entry.revents : 0;
}

// Used as "no deadline": nextLine then waits in kPollMs steps with no end instead of asking
// msUntil.
constexpr Clock::time_point kNoDeadline = Clock::time_point::max();

}  // namespace

OwnerClient::OwnerClient(std::function<bool()> cancelRequested)
    : cancelRequested_(std::move(cancelRequested)) {}

bool OwnerClient::receive() {
    std::string received;
    // Bytes are appended even when the peer closed, so lines sent just before the close stay
    // readable.
    const IoResult got = receiveSome(socket_.get(), received, 65536);
    reader_.append(received);
    if (got == IoResult::Closed) closed_ = true;
    return !closed_;
}

OwnerClient::Wait OwnerClient::nextLine(Clock::time_point deadline, std::string &line) {
    // Buffered lines come first, even after a close; waiting happens in slices of at most kPollMs,
    // so a cancel is noticed between them.
    for (;;) {
        if (auto next = reader_.next()) {
            line = std::move(*next);
            return Wait::Line;
        }
        if (reader_.tooLong()) return Wait::TooLong;
        if (closed_) return Wait::Closed;
        if (cancelRequested()) return Wait::Cancelled;
        if (deadline != kNoDeadline && Clock::now() >= deadline) return Wait::TimedOut;
        const int ms = deadline == kNoDeadline ? kPollMs : msUntil(deadline, kPollMs);
        // Any reported event, including a hang-up or an error, leads to a read, which is where the
        // end of the stream is seen.
        if (waitFor(socket_.get(), POLLIN, ms) != 0) receive();
    }
}

Expected<Hello, ClientError> OwnerClient::connect(const std::string &path, int timeoutMs) {
    if (socket_) return failure(ClientFailure::Failed, "already connected");
    if (used_) return failure(ClientFailure::Failed, "one connection per client");
    reader_ = LineReader(kMaxLineBytes);  // nothing of an earlier attempt is kept
    closed_ = false;
    // A negative timeout counts as 0: the first connect attempt is still made, but no retry or
    // wait follows.
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    const std::string within = " within " + std::to_string(timeoutMs) + " ms";
    const auto interrupted = [] {
        return failure(ClientFailure::Cancelled, "interrupted before the owner answered");
    };

    struct stat info {};
    // lstat does not follow a symbolic link, so a link at the path fails the socket check below.
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return failure(ClientFailure::NoOwner, "no owner socket at " + path);
        return failure(ClientFailure::Failed, "cannot use " + path + ": " + errorText(errno));
    }
    if (auto folder = checkSocketFolder(folderOf(path)); !folder)
        return failure(ClientFailure::Failed, folder.error());
    if (!S_ISSOCK(info.st_mode)) return failure(ClientFailure::Failed, path + " is not a socket");
    const auto address = unixAddress(path);
    if (!address) return failure(ClientFailure::Failed, address.error());

    // Non-blocking, so neither connect nor later reads and writes ever wait.
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd) return failure(ClientFailure::Failed, "cannot make a socket: " + errorText(errno));
    for (;;) {
        if (::connect(fd.get(), reinterpret_cast<const sockaddr *>(&*address), sizeof(*address)) ==
            0)
            break;
        int error = errno;
        if (error == EINTR) continue;
        if (error == EINPROGRESS) {
            // Not what UNIX sockets do today; handled as for other kinds of socket.
            while (!(waitFor(fd.get(), POLLOUT, msUntil(deadline, kPollMs)) &
                     (POLLOUT | POLLERR | POLLHUP))) {
                if (cancelRequested()) return interrupted();
                if (Clock::now() >= deadline)
                    return failure(ClientFailure::NoAnswer,
                                   "the owner at " + path + " did not accept" + within);
            }
            socklen_t size = sizeof(error);
            if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
            if (error == 0) break;
        }
        // Refused means a socket file without a listener; a vanished file also means no owner.
        if (error == ECONNREFUSED || error == ENOENT)
            return failure(ClientFailure::NoOwner, "no owner listens at " + path);
        // Any error other than EAGAIN ends the attempt; only a full queue of new connections is
        // retried every 5 ms until the deadline.
        if (error != EAGAIN)
            return failure(ClientFailure::Failed,
                           "cannot connect to " + path + ": " + errorText(error));
        // The owner's queue of new connections is full: it is busy. Try again shortly.
        if (cancelRequested()) return interrupted();
        if (Clock::now() >= deadline)
            return failure(ClientFailure::NoAnswer,
                           "the owner at " + path + " did not accept" + within);
        ::poll(nullptr, 0, msUntil(deadline, 5));
    }

    // The folder is private, but a socket is only trusted when the kernel says who is
    // at its other end.
    const auto peer = peerCredentials(fd.get());
    // Refused when the credentials cannot be read or belong to another effective user.
    if (!peer || peer->uid != ::geteuid())
        return failure(ClientFailure::Failed,
                       "the socket at " + path + " is served by another user's program" +
                           (peer ? " (uid " + std::to_string(peer->uid) + ")" : std::string()));
    // Set before the greeting so nextLine reads from it; every failure below resets it and leaves
    // used_ false, so a later connect starts afresh.
    socket_ = std::move(fd);

    std::string line;
    switch (nextLine(deadline, line)) {
        case Wait::Line:
            break;
        case Wait::Closed:
            socket_.reset();
            return failure(ClientFailure::Failed,
                           "the owner closed the connection before its greeting");
        case Wait::TimedOut:
            socket_.reset();
            return failure(ClientFailure::NoAnswer,
                           "no greeting from the owner at " + path + within);
        case Wait::Cancelled:
            socket_.reset();
            return interrupted();
        case Wait::TooLong:
            socket_.reset();
            return failure(ClientFailure::Failed,
                           "the owner's greeting is not understood: line longer than " +
                               std::to_string(kMaxLineBytes) + " bytes");
    }
    // The first line must be a hello; an error message here is a refusal.
    auto message = parseOwnerLine(line);
    std::string problem;
    if (!message)
        problem = "the owner's greeting is not understood: " + message.error();
    else if (const auto *refusal = std::get_if<OwnerError>(&*message))
        problem = "the owner refused the connection: " + refusal->message;
    else if (const auto *hello = std::get_if<Hello>(&*message))
        return *hello;
    else
        problem = "the owner's greeting is not understood: its first message is no hello";
    socket_.reset();
    return failure(ClientFailure::Failed, problem);
}

Expected<int, ClientError> OwnerClient::run(const Request &request, std::ostream &out,
                                            std::ostream &err) {
    if (!socket_) return failure(ClientFailure::Failed, "not connected to an owner");
    if (used_) return failure(ClientFailure::Failed, "one request per connection");
    // Set before the request is checked, so even a refused request uses up this client.
    used_ = true;
    if (auto problem = checkRequest(request))
        return failure(ClientFailure::Failed, "the request cannot be sent: " + *problem);

    // The whole request line is queued at once; sent tracks how much went out over the loop's
    // turns.
    std::string outgoing = requestLine(request);
    std::size_t sent = 0;
    bool cancelSent = false;
    bool canSend = true;  // until the owner stops taking what is sent
    const auto broken = [](const std::string &what) {
        return failure(ClientFailure::Failed, "broken answer from the owner: " + what);
    };
    for (;;) {
        // Lines are handled before the closed check, so an exit code sent just before the owner
        // closed is still returned.
        while (auto line = reader_.next()) {
            auto message = parseOwnerLine(*line);
            if (!message) return broken(message.error());
            if (const auto *chunk = std::get_if<OutputChunk>(&*message)) {
                std::ostream &stream = chunk->stream == Stream::Stdout ? out : err;
                stream.write(reinterpret_cast<const char *>(chunk->data.data()),
                             static_cast<std::streamsize>(chunk->data.size()));
                // Flushed per chunk, so relayed output appears as the owner sends it.
                stream.flush();
            } else if (const auto *exit = std::get_if<Exit>(&*message)) {
                socket_.reset();
                return exit->code;
            } else if (const auto *error = std::get_if<OwnerError>(&*message)) {
                socket_.reset();
                return failure(ClientFailure::Failed,
                               "the owner reported an error: " + error->message);
            } else {
                return broken("a second hello");
            }
        }
        if (reader_.tooLong())
            return broken("line longer than " + std::to_string(kMaxLineBytes) + " bytes");
        if (closed_) {
            socket_.reset();
            return failure(ClientFailure::Failed,
                           "the owner closed the connection before the exit code");
        }
        if (!cancelSent && cancelRequested()) {
            // Appended after the request bytes, so the cancel reaches the owner after the request
            // even when the request was only partly sent.
            outgoing += cancelLine();
            cancelSent = true;
        }
        if (canSend && sent < outgoing.size() &&
            sendSome(socket_.get(), outgoing, sent) == IoResult::Closed)
            canSend = false;  // what the owner sent before it closed is still read
        const bool sending = canSend && sent < outgoing.size();
        // POLLOUT is asked for only while bytes wait, since a writable socket would otherwise wake
        // poll at once on every turn.
        const short ready = waitFor(socket_.get(), sending ? POLLIN | POLLOUT : POLLIN, kPollMs);
        // A hang-up or error also triggers a read, so receive sees the end of the stream and sets
        // closed_.
        if (ready & (POLLIN | POLLHUP | POLLERR)) receive();
    }
}

}  // namespace brimel::service
