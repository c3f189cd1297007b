// Looking for a live owner at a socket path.
#include "service/OwnerProbe.h"

#include <sys/stat.h>

#include <cerrno>

#include "service/OwnerClient.h"

namespace brimel::service {

// Only a missing path, or a missing folder on the way, counts as Absent (the default probe). Any
// other lstat failure, and any file at all, goes on to a real connect.
OwnerProbe probeOwner(const std::string &path, int timeoutMs) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR)) return {};
    OwnerClient client;
    auto hello = client.connect(path, timeoutMs);
    if (hello) return {OwnerState::Live, *hello, ""};
    // Cancelled and Failed both end as Unusable, with the client's message.
    switch (hello.error().kind) {
        case ClientFailure::NoOwner:
            return {OwnerState::Stale, {}, hello.error().message};
        case ClientFailure::NoAnswer:
            return {OwnerState::Silent, {}, hello.error().message};
        case ClientFailure::Cancelled:
        case ClientFailure::Failed:
            break;
    }
    return {OwnerState::Unusable, {}, hello.error().message};
}

}  // namespace brimel::service
