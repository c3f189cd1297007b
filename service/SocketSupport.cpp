// Non-blocking socket I/O and peer credentials for the owner's server and client.
#include "service/SocketSupport.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace brimel::service {

// The address starts zeroed, so a path shorter than sun_path is followed by a NUL; that is why the
// length must stay below the field's size.
Expected<sockaddr_un> unixAddress(const std::string &path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(address.sun_path))
        return unexpected("socket path too long (" + std::to_string(path.size()) +
                          " bytes, at most " + std::to_string(sizeof(address.sun_path) - 1) +
                          "): " + path);
    std::memcpy(address.sun_path, path.data(), path.size());
    return address;
}

// `sent` may start above 0, so a caller can call again after WouldBlock and go on where the last
// call stopped. A send interrupted by a signal is retried; a return of 0 or any other error counts
// as Closed.
IoResult sendSome(int fd, std::string_view data, std::size_t &sent) {
    while (sent < data.size()) {
        const ssize_t n =
            ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return IoResult::WouldBlock;
        } else {
            return IoResult::Closed;
        }
    }
    return IoResult::Done;
}

// Done means `limit` bytes arrived in this call and more may still wait. Each recv asks for at
// most 64 KiB and at most what is left of the limit.
IoResult receiveSome(int fd, std::string &into, std::size_t limit) {
    char chunk[65536];
    std::size_t got = 0;
    while (got < limit) {
        const std::size_t want = std::min(sizeof(chunk), limit - got);
        const ssize_t n = ::recv(fd, chunk, want, MSG_DONTWAIT);
        if (n > 0) {
            into.append(chunk, static_cast<std::size_t>(n));
            got += static_cast<std::size_t>(n);
        } else if (n == 0) {
            return IoResult::Closed;
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return IoResult::WouldBlock;
        } else {
            return IoResult::Closed;
        }
    }
    return IoResult::Done;
}

std::optional<PeerCredentials> peerCredentials(int fd) {
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    // A short answer from the kernel is treated like no answer.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof(credentials))
        return std::nullopt;
    return PeerCredentials{credentials.pid, credentials.uid, credentials.gid};
}

std::string errorText(int error) {
    return std::strerror(error);
}

}  // namespace brimel::service
