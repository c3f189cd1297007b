// What the owner service's socket tests share: a private runtime folder, a raw client
// that sends and reads bytes as a test says, and loops that run the server until
// something has happened (bounded in turns, never timed).
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "service/OwnerServer.h"
#include "service/SocketSupport.h"
#include "service/UniqueFd.h"

namespace owner_test {

namespace fs = std::filesystem;
using namespace brimel::service;

// A fresh folder standing in for $XDG_RUNTIME_DIR, removed afterwards.
struct RuntimeDir {
    fs::path dir;
    RuntimeDir() {
        char name[] = "/tmp/brimel-owner-XXXXXX";
        if (!::mkdtemp(name)) ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
        dir = name;
    }
    ~RuntimeDir() {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    std::string socket(const std::string &port = "1-1") const {
        return (dir / "brimel" / (port + ".sock")).string();
    }
};

// Turns of a loop before a test gives up: far more than any test needs, so a hang fails
// instead of waiting for CTest's limit.
inline constexpr int kTurns = 20000;

// Waits (at most a few milliseconds) for the server's descriptor, then runs process().
inline void turn(OwnerServer &server, int ms = 5) {
    pollfd entry{server.fd(), POLLIN, 0};
    ::poll(&entry, 1, ms);
    server.process();
}

// Runs the server until `done` is true; false when it never was.
inline bool serveUntil(OwnerServer &server, const std::function<bool()> &done) {
    for (int i = 0; i < kTurns; ++i) {
        if (done()) return true;
        turn(server, 1);
    }
    return done();
}

// A client that speaks bytes, not the protocol: connects (the server need not accept
// yet), sends what the test says and collects everything that comes back.
struct RawClient {
    UniqueFd fd;
    std::string received;
    bool ended = false;  // the owner closed

    explicit RawClient(const std::string &path) {
        fd.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const auto address = unixAddress(path);
        if (!address || ::connect(fd.get(), reinterpret_cast<const sockaddr *>(&*address),
                                  sizeof(*address)) != 0)
            ADD_FAILURE() << "connect " << path << ": " << std::strerror(errno);
    }

    // Sends all of `bytes`, running the server whenever the socket is full.
    void send(std::string_view bytes, OwnerServer &server) {
        std::size_t sent = 0;
        for (int i = 0; i < kTurns && sent < bytes.size(); ++i) {
            if (sendSome(fd.get(), bytes, sent) == IoResult::Closed) return;
            if (sent < bytes.size()) turn(server, 1);
        }
        EXPECT_EQ(sent, bytes.size());
    }

    // Takes what has come.
    void read() {
        if (!ended && receiveSome(fd.get(), received, 1 << 20) == IoResult::Closed) ended = true;
    }

    // Runs the server until the owner closed this connection; what came is in `received`.
    bool readToEnd(OwnerServer &server) {
        return serveUntil(server, [&] {
            read();
            return ended;
        });
    }

    void close() { fd.reset(); }
};

}  // namespace owner_test
