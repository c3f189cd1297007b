// Fuzzes the owner's request reader with arbitrary bytes as a client would send them on
// the socket, in two ways:
//   - split into lines, each read alone by both readers of the protocol: a line either
//     reads as a message that, written out again, reads back the same and writes the
//     same line, or is refused with words;
//   - for one input in eight (chosen by a hash of its bytes, so a crash reproduces from
//     its input alone; the socket's system calls would otherwise cost most of the run),
//     sent through a real connection to a server in this process (one listening socket
//     for the whole campaign, one connection per input): what the server does is
//     predicted from the lines alone — the request handed out (equal to the one read
//     alone, cancelled when a cancel followed it), or exactly the hello and the error
//     line of the first fault, or nothing yet for an unfinished line — and a handed-out
//     request is answered and its answer must arrive whole. Every connection is gone
//     before the next input.
// Anything else aborts.
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/LineReader.h"
#include "service/OwnerServer.h"
#include "service/Protocol.h"
#include "service/SocketSupport.h"
#include "service/UniqueFd.h"

namespace {

using namespace brimel::service;

constexpr int kTurns = 100000;
const Hello kHello{"fuzz", 1, "1-1"};

[[noreturn]] void broken() {
    std::abort();
}

void check(bool condition) {
    if (!condition) broken();
}

std::string withoutNewline(std::string line) {
    check(!line.empty() && line.back() == '\n');
    line.pop_back();
    return line;
}

// Reads a line as the owner does and checks the round trip; the read, for the prediction.
Expected<ClientMessage> checkClientRead(std::string_view line) {
    auto read = parseClientLine(line);
    if (!read) {
        check(!read.error().empty());
        return read;
    }
    if (const auto *request = std::get_if<Request>(&*read)) {
        check(!checkRequest(*request).has_value());
        const std::string written = requestLine(*request);
        const auto again = parseClientLine(withoutNewline(written));
        check(again && std::holds_alternative<Request>(*again) &&
              std::get<Request>(*again) == *request);
        check(requestLine(std::get<Request>(*again)) == written);
    } else {
        const auto again = parseClientLine(withoutNewline(cancelLine()));
        check(again && std::holds_alternative<Cancel>(*again));
    }
    return read;
}

void checkOwnerRead(std::string_view line) {
    const auto read = parseOwnerLine(line);
    if (!read) {
        check(!read.error().empty());
        return;
    }
    const std::string written = std::visit(
        [](const auto &m) -> std::string {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, Hello>) return helloLine(m);
            if constexpr (std::is_same_v<T, OutputChunk>) return outputLine(m.stream, m.data);
            if constexpr (std::is_same_v<T, Exit>) return exitLine(m.code);
            if constexpr (std::is_same_v<T, OwnerError>) return errorLine(m.message);
        },
        *read);
    const auto again = parseOwnerLine(withoutNewline(written));
    check(again && *again == *read);
}

// What a server must make of one client's bytes, from its complete lines as read alone
// (and whether a line was too long).
struct Prediction {
    std::optional<Request> request;  // handed out
    bool cancelled = false;
    std::optional<std::string> error;  // the line the client gets after the hello
};

Prediction predict(const std::vector<Expected<ClientMessage>> &reads, bool tooLong) {
    Prediction p;
    std::optional<Request> request;
    bool cancelSeen = false;
    for (const auto &read : reads) {
        if (!read) {
            p.error = read.error();
            return p;
        }
        if (const auto *r = std::get_if<Request>(&*read)) {
            if (request) {
                p.error = "a second request on one connection";
                return p;
            }
            request = *r;
        } else if (!request) {
            p.error = "a cancel before any request";
            return p;
        } else if (cancelSeen) {
            p.error = "a second cancel";
            return p;
        } else {
            cancelSeen = true;
        }
    }
    if (tooLong) {
        p.error = "line longer than " + std::to_string(kMaxLineBytes) + " bytes";
        return p;
    }
    p.request = std::move(request);
    p.cancelled = cancelSeen;
    return p;
}

struct Server {
    std::filesystem::path runtime;
    std::string path;
    std::optional<OwnerServer> server;

    Server() {
        char name[] = "/tmp/brimel-fuzz-owner-XXXXXX";
        check(::mkdtemp(name) != nullptr);
        runtime = name;
        path = (runtime / "brimel" / "1-1.sock").string();
        ServerOptions options;
        options.requestWait = std::chrono::hours(24);
        server.emplace(options);
        check(server->listen(path, kHello).ok());
    }
    ~Server() {
        server.reset();
        std::error_code ignored;
        std::filesystem::remove_all(runtime, ignored);
    }

    void turn() {
        pollfd entry{server->fd(), POLLIN, 0};
        ::poll(&entry, 1, 0);
        server->process();
    }
    // Runs process() while the server has something to do.
    void settle() {
        for (int i = 0; i < kTurns; ++i) {
            pollfd entry{server->fd(), POLLIN, 0};
            if (::poll(&entry, 1, 0) <= 0) return;
            server->process();
        }
        broken();
    }
};

Server &theServer() {
    static Server server;
    return server;
}

std::string answerFor(const Request &request) {
    std::string out;
    for (const auto &arg : request.args) out += arg + '\n';
    std::string expected = helloLine(kHello);
    const auto chunks = [&](Stream stream, std::span<const std::uint8_t> bytes) {
        for (std::size_t at = 0; at < bytes.size(); at += kMaxOutputChunkBytes)
            expected += outputLine(
                stream, bytes.subspan(at, std::min(kMaxOutputChunkBytes, bytes.size() - at)));
    };
    chunks(Stream::Stdout,
           std::span(reinterpret_cast<const std::uint8_t *>(out.data()), out.size()));
    chunks(Stream::Stderr, request.input);
    return expected + exitLine(7);
}

void checkServer(std::string_view data, const Prediction &expected) {
    Server &s = theServer();
    OwnerServer &server = *s.server;

    UniqueFd client(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    const auto address = unixAddress(s.path);
    check(address.ok());
    check(::connect(client.get(), reinterpret_cast<const sockaddr *>(&*address),
                    sizeof(*address)) == 0);
    std::size_t sent = 0;
    for (int i = 0; i < kTurns && sent < data.size(); ++i)
        if (sendSome(client.get(), data, sent) == IoResult::Closed)
            break;
        else if (sent < data.size())
            s.turn();
    s.settle();

    std::string received;
    bool ended = false;
    const auto readToEnd = [&] {
        for (int i = 0; i < kTurns && !ended; ++i) {
            if (receiveSome(client.get(), received, 1 << 20) == IoResult::Closed)
                ended = true;
            else
                s.turn();
        }
        check(ended);
    };

    auto pending = server.nextRequest();
    check(pending.has_value() == expected.request.has_value());
    if (pending) {
        check(sent == data.size());
        check(pending->request == *expected.request);
        check(pending->connection.cancelled() == expected.cancelled);
        std::string out;
        for (const auto &arg : pending->request.args) out += arg + '\n';
        pending->connection.write(Stream::Stdout, out);
        pending->connection.write(Stream::Stderr, pending->request.input);
        pending->connection.finish(7);
        readToEnd();
        check(received == answerFor(*expected.request));
    } else if (expected.error) {
        readToEnd();
        check(received == helloLine(kHello) + errorLine(*expected.error));
    } else {
        check(sent == data.size());
        check(server.connectionCount() == 1);  // waits for the rest of its line
    }
    check(!server.nextRequest().has_value());
    client.reset();
    for (int i = 0; i < kTurns && server.connectionCount() != 0; ++i) s.turn();
    check(server.connectionCount() == 0);
}

// FNV-1a of the input: whether this input also goes through the socket.
bool throughSocket(std::string_view bytes) {
    std::uint32_t hash = 2166136261u;
    for (const char c : bytes) hash = (hash ^ static_cast<std::uint8_t>(c)) * 16777619u;
    return hash % 8 == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    LineReader reader(kMaxLineBytes);
    reader.append(bytes);
    std::vector<Expected<ClientMessage>> reads;
    while (auto line = reader.next()) {
        reads.push_back(checkClientRead(*line));
        checkOwnerRead(*line);
    }
    // A part without its newline is also read alone, as a whole line would be.
    if (!reader.tooLong() && reader.buffered() > 0) {
        const std::string_view tail = bytes.substr(size - reader.buffered());
        [[maybe_unused]] const auto read = checkClientRead(tail);
        checkOwnerRead(tail);
    }
    if (throughSocket(bytes)) checkServer(bytes, predict(reads, reader.tooLong()));
    return 0;
}
