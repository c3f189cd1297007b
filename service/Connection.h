// One client of an owner, as the host sees it while it runs the client's request: where
// the request's output goes, whether the client still wants it, and its end. A shared
// handle: it stays valid as long as the host keeps it, also after the server is gone.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "service/Protocol.h"

namespace brimel::service {

class ConnectionState;

class Connection {
public:
    Connection() = default;  // no client: every call does nothing, cancelled() is true
    explicit Connection(std::shared_ptr<ConnectionState> state);

    // Queues bytes for the client's stdout or stderr and sends what the socket takes now,
    // never waiting. A client that lets more than the server's bound of output (4 MiB)
    // pile up is dropped: it is closed and cancelled() turns true. Ignored after finish()
    // and once the connection is closed.
    void write(Stream stream, std::span<const std::uint8_t> bytes);
    void write(Stream stream, std::string_view text);

    // True once the client sent its cancel message, disconnected, or was dropped. It looks
    // at the socket itself without waiting, so it sees a cancel or a disconnect also while
    // the host does not call the server's process(). Also sends queued output on.
    bool cancelled();

    // Queues the exit message; the connection closes once it is sent (the server sends the
    // rest when the host calls process()). A code outside 0 to 255 is sent as 1.
    void finish(int exitCode);

    // The connection is closed: finished and sent, or dropped.
    bool closed() const;

    // A number for logs, unique within one server.
    std::uint64_t id() const;

private:
    std::shared_ptr<ConnectionState> state_;
};

}  // namespace brimel::service
