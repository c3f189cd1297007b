// One client connection of an owner: its lines in, its messages out, its end.
#include "service/ConnectionState.h"

#include <sys/epoll.h>

#include <algorithm>

#include "service/SocketSupport.h"

namespace brimel::service {

namespace {

// Bytes taken from a socket in one go; the line reader keeps at most a line and this.
constexpr std::size_t kReadChunk = 65536;

}  // namespace

ConnectionState::ConnectionState(std::uint64_t id, UniqueFd socket, pid_t peerPid,
                                 std::shared_ptr<ConnectionShared> shared)
    : id_(id), socket_(std::move(socket)), peerPid_(peerPid), shared_(std::move(shared)) {}

ConnectionState::~ConnectionState() {
    // close returns at once if the connection is already closed, so one that ended normally keeps
    // cancelled false.
    close(true);
}

void ConnectionState::log(const std::string &what) const {
    if (shared_->log)
        shared_->log("client " + std::to_string(id_) + " (pid " + std::to_string(peerPid_) +
                     "): " + what);
}

bool ConnectionState::readAvailable() {
    bool arrived = false;
    while (phase != Phase::Closed) {
        std::string chunk;
        // The chunk is appended even when the socket reports its end or nothing more, so bytes
        // that came with that result are still parsed.
        const IoResult got = receiveSome(socket_.get(), chunk, kReadChunk);
        reader_.append(chunk);
        // Complete lines are acted on before the length and end checks, so a request sent just
        // before a too-long line or a disconnect is still seen.
        while (phase != Phase::Closed) {
            auto line = reader_.next();
            if (!line) break;
            handleLine(*line, arrived);
        }
        if (phase == Phase::Closed) break;
        if (reader_.tooLong()) {
            fail("line longer than " + std::to_string(kMaxLineBytes) + " bytes");
            break;
        }
        if (got == IoResult::Closed) {
            peerLeft();
            break;
        }
        // Only a read that returned data goes round again, so the loop drains what the socket
        // holds now and never waits.
        if (got == IoResult::WouldBlock) break;
    }
    // A request that arrived and was then closed by a later fault in the same read does not count.
    return arrived && phase == Phase::Queued;
}

void ConnectionState::handleLine(const std::string &line, bool &arrived) {
    auto message = parseClientLine(line);
    if (!message) {
        fail(message.error());
        return;
    }
    if (auto *request = std::get_if<Request>(&*message)) {
        // A request while Queued or Handed is refused.
        if (phase != Phase::AwaitingRequest) {
            fail("a second request on one connection");
            return;
        }
        this->request = std::move(*request);
        phase = Phase::Queued;
        arrived = true;
        return;
    }
    // A cancel: only for a request, and once.
    if (phase == Phase::AwaitingRequest)
        fail("a cancel before any request");
    else if (cancelSeen_)
        fail("a second cancel");
    else
        cancelSeen_ = cancelled = true;
}

void ConnectionState::peerLeft() {
    switch (phase) {
        case Phase::AwaitingRequest:
            break;  // a probe, or a client that changed its mind: nothing to tell
        case Phase::Queued:
            log("left before its request ran");
            break;
        case Phase::Handed:
            // A client that leaves after the exit message was queued has ended normally, so
            // nothing is logged.
            if (!finishing_) log("left during its request");
            break;
        case Phase::Closed:
            return;
    }
    // The request counts as cancelled unless the exit message was already queued.
    close(!finishing_);
}

void ConnectionState::queueLine(const std::string &line) {
    if (phase == Phase::Closed) return;
    // Drop what went out before the queue grows on, so it holds only what is waiting.
    if (sent_ > 0 && sent_ >= out_.size() / 2) {
        out_.erase(0, sent_);
        sent_ = 0;
    }
    out_ += line;
}

void ConnectionState::flush() {
    if (phase == Phase::Closed) return;
    // sendSome advances sent_ by what the socket took.
    const IoResult result = sendSome(socket_.get(), out_, sent_);
    if (result == IoResult::Closed) {
        peerLeft();
        return;
    }
    if (sent_ == out_.size()) {
        out_.clear();
        sent_ = 0;
        // After the exit message has fully gone, the connection closes without marking the request
        // cancelled.
        if (finishing_) close(false);
    }
}

void ConnectionState::write(Stream stream, std::span<const std::uint8_t> bytes) {
    if (phase == Phase::Closed || finishing_) return;
    // Each piece of at most kMaxOutputChunkBytes becomes its own output line; empty bytes queue
    // nothing but still flush.
    for (std::size_t at = 0; at < bytes.size(); at += kMaxOutputChunkBytes)
        queueLine(outputLine(stream,
                             bytes.subspan(at, std::min(kMaxOutputChunkBytes, bytes.size() - at))));
    flush();
    // The bound counts only unsent bytes after this flush, so a client that keeps reading is never
    // dropped.
    if (phase != Phase::Closed && out_.size() - sent_ > shared_->maxQueuedOutput) {
        log("does not read its output (more than " + std::to_string(shared_->maxQueuedOutput) +
            " bytes waiting): dropped");
        close(true);
    }
}

void ConnectionState::finish(int exitCode) {
    if (phase == Phase::Closed || finishing_) return;
    queueLine(exitLine(exitCode));
    // Set after the exit line is queued, so later writes and finishes are ignored.
    finishing_ = true;
    flush();
}

void ConnectionState::fail(const std::string &reason) {
    if (phase == Phase::Closed) return;
    log(reason);
    // What was queued before goes first; the error line is the last the client gets.
    queueLine(errorLine(reason));
    // A local copy of the position suffices: close discards the buffer right after this single
    // attempt.
    std::size_t sent = sent_;
    sendSome(socket_.get(), out_, sent);
    close(true);
}

void ConnectionState::close(bool cancelledByIt) {
    if (phase == Phase::Closed) return;
    phase = Phase::Closed;
    if (cancelledByIt) cancelled = true;
    // The socket is removed from the server's epoll set before it is closed, since the descriptor
    // cannot be named afterwards; -1 means the server is gone.
    if (shared_->epollFd >= 0 && socket_)
        ::epoll_ctl(shared_->epollFd, EPOLL_CTL_DEL, socket_.get(), nullptr);
    socket_.reset();
    out_.clear();
    sent_ = 0;
    // A closed connection holds no request.
    request.reset();
}

}  // namespace brimel::service
