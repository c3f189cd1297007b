// An inotify instance on the folders a test waits in; its events only wake the wait.
#include "tests/umockdev/FolderWatch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

namespace brimel::umock {

namespace {

constexpr std::uint32_t kChanges =
    IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_ATTRIB;

}  // namespace

FolderWatch::FolderWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

FolderWatch::~FolderWatch() {
    if (fd_ >= 0) ::close(fd_);
}

bool FolderWatch::waitUntil(const std::vector<std::string> &folders,
                            const std::function<bool()> &done, int limitMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    if (fd_ < 0) return done();
    for (;;) {
        // Watched before the check, so a change made after it still wakes the wait. A
        // folder watched already keeps its watch.
        for (const std::string &folder : folders)
            ::inotify_add_watch(fd_, folder.c_str(), kChanges | IN_ONLYDIR);
        if (done()) return true;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd ready{fd_, POLLIN, 0};
        const int n = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (n < 0 && errno != EINTR) return false;
        // The events themselves are not needed: the condition is checked again.
        alignas(inotify_event) char events[4096];
        while (::read(fd_, events, sizeof events) > 0) {
        }
    }
}

}  // namespace brimel::umock
