// The socket calls the owner's server and client share: the address of a path, sends and
// receives that never block, and who sits at the other end.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "service/Expected.h"

namespace brimel::service {

// The address of a socket file; refused when the path does not fit.
Expected<sockaddr_un> unixAddress(const std::string &path);

enum class IoResult { Done, WouldBlock, Closed };

// Sends from `data`, as much as the socket takes now; `sent` grows by what went. Closed
// when the peer is gone (never a SIGPIPE).
IoResult sendSome(int fd, std::string_view data, std::size_t &sent);

// Receives what is there now (at most `limit` bytes) and appends it to `into`. Closed on
// the end of the stream or a reset.
IoResult receiveSome(int fd, std::string &into, std::size_t limit);

struct PeerCredentials {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};

// Who connected the other end of a UNIX socket, as the kernel recorded it at connect
// time; nothing when the kernel does not tell.
std::optional<PeerCredentials> peerCredentials(int fd);

// The text of an errno value ("Connection refused").
std::string errorText(int error);

}  // namespace brimel::service
