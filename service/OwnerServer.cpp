// The owner's socket server: accept, greet, read requests, queue them, send output.
#include "service/OwnerServer.h"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "service/ConnectionState.h"
#include "service/OwnerProbe.h"
#include "service/SocketPath.h"
#include "service/SocketSupport.h"

namespace brimel::service {

namespace {

// These are the epoll tags for the two fixed descriptors. Clients take ids from nextId_, which
// starts at 2, so the tag alone tells process() what became ready.
constexpr std::uint64_t kListenerId = 0;
constexpr std::uint64_t kTimerId = 1;
// Clients accepted in one process() call; more wait for the next (the descriptor stays
// readable), so a flood of connections cannot hold the host's loop.
constexpr int kAcceptsPerCall = 16;
// This is the size of the event array one process() call takes. Descriptors still ready beyond it
// are reported by a later epoll_wait.
constexpr int kEventsPerCall = 64;

bool watch(int epoll, int fd, std::uint32_t events, std::uint64_t id) {
    epoll_event event{};
    event.events = events;
    event.data.u64 = id;
    return ::epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event) == 0;
}

}  // namespace

OwnerServer::OwnerServer(ServerOptions options)
    : options_(std::move(options)),
      shared_(std::make_shared<ConnectionShared>()),
      epoll_(::epoll_create1(EPOLL_CLOEXEC)),
      timer_(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {
    // Copies the limits, the log and the epoll descriptor into the block that every
    // ConnectionState made by acceptWaiting() gets a pointer to.
    shared_->maxQueuedOutput = options_.maxQueuedOutputBytes;
    shared_->log = options_.log;
    shared_->epollFd = epoll_.get();
    // A timer that cannot be watched is dropped. listen() then refuses to start, and armTimer()
    // does nothing.
    if (epoll_ && timer_ && !watch(epoll_.get(), timer_.get(), EPOLLIN, kTimerId)) timer_.reset();
}

OwnerServer::~OwnerServer() {
    // Each still-open connection gets one error line and one flush() before it is closed, because
    // no later process() call will send what stays queued.
    for (auto &[id, connection] : connections_)
        if (connection->phase != ConnectionState::Phase::Closed) {
            connection->queueLine(errorLine("the owner stopped"));
            connection->flush();
            connection->close(true);
        }
    shared_->epollFd = -1;  // handles the host still keeps must not touch it any more
    if (listener_) {
        listener_.reset();
        struct stat info {};
        // Removes the file only when its device and inode still match what listen() recorded, so a
        // socket someone else has put at the path since is left alone.
        if (::lstat(path_.c_str(), &info) == 0 && info.st_dev == device_ && info.st_ino == inode_)
            ::unlink(path_.c_str());
    }
}

std::chrono::steady_clock::time_point OwnerServer::now() const {
    return options_.clock ? options_.clock() : std::chrono::steady_clock::now();
}

Expected<void> OwnerServer::listen(const std::string &path, const Hello &hello) {
    if (listener_) return unexpected("already listening at " + path_);
    if (!epoll_ || !timer_) return unexpected("cannot watch sockets: " + errorText(errno));
    const auto address = unixAddress(path);
    if (!address) return unexpected(address.error());
    if (auto folder = prepareSocketFolder(folderOf(path)); !folder) return folder;

    // The probe comes before bind() because bind() fails with EADDRINUSE on any existing file. A
    // stale socket must be unlinked first, and any answer other than Absent or Stale refuses the
    // path.
    const OwnerProbe probe = probeOwner(path, options_.probeTimeoutMs);
    switch (probe.state) {
        case OwnerState::Absent:
            break;
        case OwnerState::Stale:
            // Its owner died without removing it; a connect is refused, so nobody listens.
            if (::unlink(path.c_str()) != 0 && errno != ENOENT)
                return unexpected("cannot remove the stale socket " + path + ": " +
                                  errorText(errno));
            break;
        case OwnerState::Live:
            return unexpected("another program serves this Brimel: " + probe.hello.program +
                              " (pid " + std::to_string(probe.hello.pid) + ")");
        case OwnerState::Silent:
            return unexpected("another program listens at " + path + ": " + probe.message);
        case OwnerState::Unusable:
            return unexpected(probe.message);
    }

    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd) return unexpected("cannot make a socket: " + errorText(errno));
    // The socket file takes its mode from the socket (less the umask) when it is bound,
    // so it is never open to others, not even for a moment.
    ::fchmod(fd.get(), 0600);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr *>(&*address), sizeof(*address)) != 0) {
        const int error = errno;
        // Someone bound the path between the probe and here, and their socket is kept.
        if (error == EADDRINUSE) return unexpected("another program took " + path + " just now");
        return unexpected("cannot listen at " + path + ": " + errorText(error));
    }
    struct stat info {};
    if (::chmod(path.c_str(), 0600) != 0 || ::lstat(path.c_str(), &info) != 0 ||
        ::listen(fd.get(), SOMAXCONN) != 0 ||
        !watch(epoll_.get(), fd.get(), EPOLLIN, kListenerId)) {
        // The message is built first, so errno still belongs to the failed call and not to the
        // unlink that removes the half-made socket file.
        const std::string problem = "cannot listen at " + path + ": " + errorText(errno);
        ::unlink(path.c_str());
        return unexpected(problem);
    }
    // The members are set only after every step has succeeded, so a failed listen() leaves the
    // server empty and able to try again.
    device_ = info.st_dev;
    inode_ = info.st_ino;
    listener_ = std::move(fd);
    path_ = path;
    helloLine_ = helloLine(hello);
    return {};
}

void OwnerServer::process() {
    epoll_event events[kEventsPerCall];
    // A zero timeout makes epoll_wait only collect what is ready. Without an epoll descriptor
    // there is nothing to do.
    const int count = epoll_ ? ::epoll_wait(epoll_.get(), events, kEventsPerCall, 0) : 0;
    for (int i = 0; i < count; ++i) {
        const std::uint64_t id = events[i].data.u64;
        if (id == kListenerId) {
            acceptWaiting();
            continue;
        }
        if (id == kTimerId) {
            std::uint64_t expirations = 0;
            // Reading the expiration count clears the timer's readiness. The count is unused,
            // since expireDeadlines() below compares each deadline with the clock.
            [[maybe_unused]] const auto n = ::read(timer_.get(), &expirations, sizeof(expirations));
            continue;
        }
        const auto found = connections_.find(id);
        if (found == connections_.end()) continue;
        const std::shared_ptr<ConnectionState> connection = found->second;
        // Hangups and errors go to readAvailable() too, so it reads the end of the stream. When it
        // returns true, the connection joins the request queue.
        if (events[i].events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR))
            if (connection->readAvailable()) queue_.push_back(connection);
        if (events[i].events & EPOLLOUT) connection->flush();
    }
    // Deadlines are checked before the erasures, so the map, the queue and the timer all reflect
    // the phases expireDeadlines() leaves.
    expireDeadlines();
    std::erase_if(connections_, [](const auto &entry) {
        return entry.second->phase == ConnectionState::Phase::Closed;
    });
    std::erase_if(queue_, [](const auto &c) { return c->phase != ConnectionState::Phase::Queued; });
    armTimer();
}

void OwnerServer::acceptWaiting() {
    // EINTR and ECONNABORTED try again but still use up one of the kAcceptsPerCall turns.
    for (int i = 0; i < kAcceptsPerCall; ++i) {
        UniqueFd fd(::accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd) {
            const int error = errno;
            if (error == EINTR || error == ECONNABORTED) continue;
            // EAGAIN means no client is waiting and ends the loop with no log line; any other
            // error ends it with one.
            if (error != EAGAIN && error != EWOULDBLOCK && options_.log)
                options_.log("cannot accept a client: " + errorText(error));
            return;
        }
        const auto peer = peerCredentials(fd.get());
        // A client whose credentials cannot be read is refused just like one of another user.
        if (!peer || peer->uid != ::geteuid()) {
            // Nothing beyond this line for a program of another user.
            refuse(fd.get(), "this owner serves only its own user");
            if (options_.log)
                options_.log(peer ? "refused a client of uid " + std::to_string(peer->uid) +
                                        " (pid " + std::to_string(peer->pid) + ")"
                                  : std::string("refused a client whose user is not known"));
            continue;
        }
        // connectionCount() leaves out Closed entries, which stay in the map until process()
        // erases them.
        if (connectionCount() >= options_.maxConnections) {
            const std::string why = "too many clients: " + std::to_string(options_.maxConnections) +
                                    " are connected already";
            refuse(fd.get(), why);
            if (options_.log)
                options_.log("refused a client (pid " + std::to_string(peer->pid) + "): " + why);
            continue;
        }
        // The id is used up even when watching fails below. That connection never enters the map.
        const std::uint64_t id = nextId_++;
        const int raw = fd.get();
        auto connection = std::make_shared<ConnectionState>(id, std::move(fd), peer->pid, shared_);
        // Edge-triggered: readiness is reported only when it changes. That is why the greeting is
        // flushed and the socket is read at once, rather than waiting for a first event.
        if (!watch(epoll_.get(), raw, EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET, id)) {
            connection->fail("the owner cannot watch one more client");
            continue;
        }
        // The request deadline counts from the accept. armTimer() at the end of process() aims the
        // timer at the earliest one.
        connection->deadline = now() + options_.requestWait;
        connections_.emplace(id, connection);
        connection->queueLine(helloLine_);
        connection->flush();
        // A quick client's request may be there already.
        if (connection->readAvailable()) queue_.push_back(connection);
    }
}

// Makes one non-blocking send of the error line, and what the socket does not take is lost. The
// descriptor is closed by its UniqueFd in acceptWaiting() when that turn ends.
void OwnerServer::refuse(int fd, const std::string &why) {
    const std::string line = errorLine(why);
    std::size_t sent = 0;
    sendSome(fd, line, sent);
}

// Only connections still awaiting a request expire; a queued or handed-out one is kept however
// long the host takes. With requestWait at 10000, the message reads: no request within 10000 ms.
void OwnerServer::expireDeadlines() {
    const auto time = now();
    const std::string why =
        "no request within " + std::to_string(options_.requestWait.count()) + " ms";
    for (auto &[id, connection] : connections_)
        if (connection->phase == ConnectionState::Phase::AwaitingRequest &&
            connection->deadline <= time)
            connection->fail(why);
}

void OwnerServer::armTimer() {
    if (!timer_) return;
    std::optional<std::chrono::steady_clock::time_point> earliest;
    for (const auto &[id, connection] : connections_)
        if (connection->phase == ConnectionState::Phase::AwaitingRequest &&
            (!earliest || connection->deadline < *earliest))
            earliest = connection->deadline;
    // A zeroed itimerspec disarms the timer, which is what it gets when no connection awaits a
    // request.
    itimerspec timeout{};
    if (earliest) {
        // Relative to the clock in use, so a test's clock and the real one both work;
        // never zero, which would disarm the timer.
        const auto wait =
            std::max<std::chrono::nanoseconds>(*earliest - now(), std::chrono::milliseconds(1));
        // The wait is split into seconds and nanoseconds: 2.5 s, which is 2500000000 ns, gives
        // tv_sec 2 and tv_nsec 500000000.
        timeout.it_value.tv_sec = static_cast<time_t>(wait.count() / 1000000000);
        timeout.it_value.tv_nsec = static_cast<long>(wait.count() % 1000000000);
    }
    ::timerfd_settime(timer_.get(), 0, &timeout, nullptr);
}

std::optional<PendingRequest> OwnerServer::nextRequest() {
    while (!queue_.empty()) {
        std::shared_ptr<ConnectionState> connection = std::move(queue_.front());
        queue_.pop_front();
        // A client that left since the last process() is not worth a run.
        if (connection->phase == ConnectionState::Phase::Queued) connection->readAvailable();
        if (connection->phase != ConnectionState::Phase::Queued) continue;
        // Handed marks the connection as the host's. The request is moved out and the optional
        // reset, so nothing is handed out twice.
        connection->phase = ConnectionState::Phase::Handed;
        PendingRequest pending{std::move(*connection->request), Connection(connection)};
        connection->request.reset();
        return pending;
    }
    return std::nullopt;
}

// Counts every entry not yet Closed, including those handed to the host.
std::size_t OwnerServer::connectionCount() const {
    return static_cast<std::size_t>(std::count_if(
        connections_.begin(), connections_.end(),
        [](const auto &entry) { return entry.second->phase != ConnectionState::Phase::Closed; }));
}

}  // namespace brimel::service
