// The owner's server with a test host that runs one request at a time: many clients at
// once each with its own answer, arrival order, clients that send garbage, stop
// reading, leave, cancel or never send anything, the bound on clients, the stream
// adaptor, and what a waiting client hears when the owner stops.
#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <thread>

#include "owner_test_support.h"
#include "service/ConnectionStream.h"
#include "service/OwnerClient.h"
#include "service/OwnerServer.h"

using namespace owner_test;

namespace {

// Every Rig listens with this greeting, so each client's bytes start with helloLine(kHello) and
// each OwnerClient::connect result is compared to it.
const Hello kHello{"brimel", 4321, "1-1"};

// Byte j is j * 31 + seed, cut to eight bits. For seed 3 that gives 3, 34, 65, and byte 9 is 282 -
// 256 = 26. A different seed per client means output that reaches the wrong client does not match.
std::vector<std::uint8_t> pattern(std::size_t size, int seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t j = 0; j < size; ++j)
        bytes[j] = static_cast<std::uint8_t>(j * 31 + static_cast<std::size_t>(seed));
    return bytes;
}

// The second argument is the client's number. EchoHost::run turns it into the exit code 100 + i,
// and the ordering tests read it back to tell the requests apart.
Request echoRequest(int i, std::size_t inputSize) {
    return {{"echo", std::to_string(i)}, pattern(inputSize, i), {false, false, false}};
}

// What the echo host prints for `request` on its stdout, all together.
std::string echoOut(const Request &request) {
    // This matches the pieces EchoHost::run writes on stdout, joined together. For example, client
    // 2 with input "xy" gives "args: echo 2\nxy".
    std::string out = "args:";
    for (const auto &arg : request.args) out += " " + arg;
    out += "\n";
    out.append(request.input.begin(), request.input.end());
    return out;
}

std::vector<std::uint8_t> bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

// Exact bytes compared, and on a difference only where it starts is shown (the lines
// carry up to megabytes of base64).
void expectBytes(const std::string &actual, const std::string &expected) {
    if (actual == expected) return;
    // `at` ends at the first differing byte, or at the shorter length when one string is a prefix
    // of the other.
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    // The excerpt starts 60 bytes before the difference and shows up to 160 bytes. A difference at
    // byte 1000 shows bytes 940 to 1099; one before byte 60 shows from byte 0.
    const std::size_t from = at < 60 ? 0 : at - 60;
    ADD_FAILURE() << "differs at byte " << at << " of " << actual.size() << " (expected "
                  << expected.size() << ")\n  actual:   ..." << actual.substr(from, 160)
                  << "\n  expected: ..." << expected.substr(from, 160);
}

// The host: runs what the server hands out, one request at a time, as the owner does
// between its own transactions. A run echoes the arguments and standard input in pieces,
// lets the server work between the pieces (as a nested event loop would), and exits
// with 100 + the client's number.
struct EchoHost {
    OwnerServer &server;
    bool running = false;
    int runs = 0;

    void run(PendingRequest &pending) {
        // `turn` inside the loop below lets the server work mid-run. This check fails if another
        // run starts before this one has returned.
        EXPECT_FALSE(running) << "two runs at once";
        running = true;
        ++runs;
        const Request &request = pending.request;
        {
            ConnectionStream out(pending.connection, Stream::Stdout);
            ConnectionStream err(pending.connection, Stream::Stderr);
            out << "args:";
            for (const auto &arg : request.args) out << ' ' << arg;
            out << '\n';
            // Input goes out 7000 bytes at a time. Client 7's 400000 bytes become 57 full pieces
            // and a last piece of 1000. Each piece is flushed and then followed by a server turn,
            // so other clients make progress during a long run.
            for (std::size_t at = 0; at < request.input.size(); at += 7000) {
                const std::size_t n = std::min<std::size_t>(7000, request.input.size() - at);
                out.write(reinterpret_cast<const char *>(request.input.data() + at),
                          static_cast<std::streamsize>(n));
                out.flush();
                turn(server, 0);
                // Once the client has cancelled or left, the rest of the input is not echoed. The
                // stderr line and the exit are still sent.
                if (pending.connection.cancelled()) break;
            }
            err << "end\n";
        }
        // The exit code comes from args[1]. args.at throws if a request has fewer than two
        // arguments.
        pending.connection.finish(100 + std::stoi(request.args.at(1)));
        running = false;
    }

    // Runs the server and every request it hands out until `done`.
    bool serveUntil(const std::function<bool()> &done) {
        // Every request handed out is run before `done` is checked, so a run can never be left
        // waiting behind the predicate.
        return owner_test::serveUntil(server, [&] {
            while (auto pending = server.nextRequest()) run(*pending);
            return done();
        });
    }
};

struct Rig {
    RuntimeDir runtime;
    // Members are built in declaration order, so `runtime` exists before its socket path is taken.
    std::string path = runtime.socket();
    std::vector<std::string> log;
    // The order of these three members matters. `server` refers to `*owned` and `host` refers to
    // `server`. After a test resets `owned`, neither may be used again.
    std::unique_ptr<OwnerServer> owned;  // a test may stop the owner early
    OwnerServer &server;
    EchoHost host{server};

    explicit Rig(ServerOptions options = {})
        : owned(std::make_unique<OwnerServer>(withLog(std::move(options)))), server(*owned) {
        // A failed listen is reported, but construction goes on, so the test continues and fails
        // on its later expectations.
        const auto listening = server.listen(path, kHello);
        EXPECT_TRUE(listening) << listening.error();
    }
    ServerOptions withLog(ServerOptions options) {
        options.log = [this](std::string_view line) { log.emplace_back(line); };
        return options;
    }

    // A client that completed its request, with its request handed out.
    PendingRequest handedOut(RawClient &client, const Request &request) {
        // The server is turned until it hands out a request. If it never does, the failure is
        // recorded and an empty PendingRequest is returned.
        client.send(requestLine(request), server);
        std::optional<PendingRequest> pending;
        EXPECT_TRUE(owner_test::serveUntil(
            server, [&] { return (pending = server.nextRequest()).has_value(); }));
        return pending ? std::move(*pending) : PendingRequest{};
    }

    // A well-behaved client is still served in full.
    void expectServed(int i) {
        // This is used after misbehaving clients to show that the server still serves a fresh
        // client in full.
        RawClient client(path);
        const Request request = echoRequest(i, 100);
        client.send(requestLine(request), server);
        EXPECT_TRUE(host.serveUntil([&] {
            client.read();
            return client.ended;
        }));
        const std::string args = "args: echo " + std::to_string(i) + "\n";
        // The 100-byte input fits in one 7000-byte piece, so exactly one stdout line carries it.
        expectBytes(client.received, helloLine(kHello) + outputLine(Stream::Stdout, bytesOf(args)) +
                                         outputLine(Stream::Stdout, request.input) +
                                         outputLine(Stream::Stderr, bytesOf("end\n")) +
                                         exitLine(100 + i));
    }

    // The log line of a client, without its number and pid.
    bool logged(const std::string &what) const {
        // Only the text after "): " is compared, so the client's number and pid in the prefix do
        // not matter.
        for (const auto &line : log)
            if (line.starts_with("client ") && line.ends_with("): " + what)) return true;
        return false;
    }
};

}  // namespace

TEST(OwnerServer, TwentyClientsAtOnceEachGetTheirOwnAnswer) {
    Rig rig;
    constexpr int kClients = 20;
    struct Outcome {
        std::optional<Expected<int, ClientError>> code;
        std::string out, err;
    };
    std::vector<Outcome> outcomes(kClients);
    std::vector<Request> requests;
    for (int i = 0; i < kClients; ++i)
        requests.push_back(echoRequest(i, i == 7 ? 400000 : 3000 * static_cast<std::size_t>(i)));
    // The counter is atomic because client threads increment it while the main thread reads it in
    // the predicate.
    std::atomic<int> finished{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i)
        clients.emplace_back([&, i] {
            OwnerClient client;
            const auto hello = client.connect(rig.path, 60000);
            if (hello) {
                EXPECT_EQ(*hello, kHello);
                std::ostringstream out, err;
                // Each thread writes only its own slot. The main thread reads the slots only after
                // every join.
                outcomes[static_cast<std::size_t>(i)].code =
                    client.run(requests[static_cast<std::size_t>(i)], out, err);
                outcomes[static_cast<std::size_t>(i)].out = out.str();
                outcomes[static_cast<std::size_t>(i)].err = err.str();
            } else {
                ADD_FAILURE() << hello.error().message;
            }
            ++finished;
        });
    // The main thread is the only one that runs the server and the host. The client threads block
    // in OwnerClient calls until they are served.
    const bool done = rig.host.serveUntil([&] { return finished == kClients; });
    EXPECT_TRUE(done);
    if (!done) rig.owned.reset();  // so the clients hear the end instead of waiting on
    for (auto &client : clients) client.join();
    if (!done) return;

    // Exactly one run per client shows that no request was dropped or run twice.
    EXPECT_EQ(rig.host.runs, kClients);
    for (int i = 0; i < kClients; ++i) {
        const Outcome &o = outcomes[static_cast<std::size_t>(i)];
        ASSERT_TRUE(o.code.has_value());
        ASSERT_TRUE(*o.code) << i << ": " << o.code->error().message;
        EXPECT_EQ(**o.code, 100 + i);
        EXPECT_TRUE(o.out == echoOut(requests[static_cast<std::size_t>(i)])) << "client " << i;
        EXPECT_EQ(o.err, "end\n");
    }
    // Closed connections are released over later turns, so the count is awaited rather than read
    // once.
    EXPECT_TRUE(
        owner_test::serveUntil(rig.server, [&] { return rig.server.connectionCount() == 0; }));
    // An empty log means no client was treated as misbehaving.
    EXPECT_TRUE(rig.log.empty()) << rig.log.front();
}

TEST(OwnerServer, RequestsAreHandedOutInTheOrderTheyArrived) {
    Rig rig;
    RawClient a(rig.path), b(rig.path), c(rig.path);
    // Waiting for all three greetings makes sure every connection is accepted before any request
    // is sent.
    ASSERT_TRUE(owner_test::serveUntil(rig.server, [&] {
        for (RawClient *client : {&a, &b, &c}) client->read();
        return a.received.size() + b.received.size() + c.received.size() ==
               3 * helloLine(kHello).size();
    }));
    turn(rig.server, 0);  // what the greetings left to do
    // Requests are sent in the reverse of connection order, c then b then a. A server that handed
    // requests out by connection order would yield "0","1","2" instead.
    for (auto [client, i] : {std::pair{&c, 2}, {&b, 1}, {&a, 0}})
        client->send(requestLine(echoRequest(i, 0)), rig.server);
    std::vector<std::string> order;
    ASSERT_TRUE(owner_test::serveUntil(rig.server, [&] {
        while (auto pending = rig.server.nextRequest()) {
            order.push_back(pending->request.args.at(1));
            // Finishing without running is enough here; only the order of hand-out is checked.
            pending->connection.finish(0);
        }
        return order.size() == 3;
    }));
    EXPECT_EQ(order, (std::vector<std::string>{"2", "1", "0"}));
}

TEST(OwnerServer, MisbehavingClientsAreClosedWithTheirReason) {
    Rig rig;
    const std::string request = requestLine(echoRequest(1, 10));
    std::string newer = request;
    // The match `"version":1` is exactly 11 characters, so only the digit changes.
    newer.replace(newer.find("\"version\":1"), 11, "\"version\":2");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"hello world\n", "not valid JSON"},
        {"\n", "not valid JSON"},
        {cancelLine(), "a cancel before any request"},
        {helloLine(kHello), "a client does not send \"hello\" messages"},
        {newer, "unsupported protocol version 2 (this program speaks version 1)"},
        {request + request, "a second request on one connection"},
        {request + cancelLine() + cancelLine(), "a second cancel"},
        {request + "{\n", "not valid JSON"},
        {std::string(kMaxLineBytes + 1, 'x'), "line longer than 1048576 bytes"},
    };
    // Each case uses a fresh client and expects the greeting, then one error line, then the end of
    // the stream.
    for (const auto &[sent, error] : cases) {
        RawClient client(rig.path);
        client.send(sent, rig.server);
        ASSERT_TRUE(client.readToEnd(rig.server)) << error;
        EXPECT_EQ(client.received, helloLine(kHello) + errorLine(error));
        EXPECT_FALSE(rig.server.nextRequest()) << error;  // a closed client's request never runs
        EXPECT_TRUE(rig.logged(error)) << error;
    }
    // No misbehaving client ever reached the host.
    EXPECT_EQ(rig.host.runs, 0);
    rig.expectServed(3);
}

TEST(OwnerServer, ClientThatSendsNothingIsClosedAtItsDeadline) {
    // The server reads time only through this clock, so the test moves time by hand and no real
    // waiting happens.
    std::chrono::steady_clock::time_point now{};
    ServerOptions options;
    options.clock = [&] { return now; };
    Rig rig(options);
    RawClient idle(rig.path);
    RawClient prompt(rig.path);
    ASSERT_TRUE(
        owner_test::serveUntil(rig.server, [&] { return rig.server.connectionCount() == 2; }));
    // Five seconds after connecting, `prompt` sends its request. `idle` sends nothing.
    now += std::chrono::milliseconds(5000);
    prompt.send(requestLine(echoRequest(1, 0)), rig.server);
    turn(rig.server, 0);
    // At 9999 ms `idle` is still open; the close happens exactly at 10000 ms.
    now += std::chrono::milliseconds(4999);
    turn(rig.server, 0);
    idle.read();
    EXPECT_FALSE(idle.ended);
    now += std::chrono::milliseconds(1);
    ASSERT_TRUE(idle.readToEnd(rig.server));
    EXPECT_EQ(idle.received, helloLine(kHello) + errorLine("no request within 10000 ms"));
    EXPECT_TRUE(rig.logged("no request within 10000 ms"));

    // A request that came in time waits on, however long the host is busy.
    now += std::chrono::hours(1);
    // An hour later the early request is still queued and is handed out.
    turn(rig.server, 0);
    auto pending = rig.server.nextRequest();
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->request.args.at(1), "1");
}

TEST(OwnerServer, ClientsBeyondTheBoundAreRefusedAtOnce) {
    ServerOptions options;
    // With room for two, a third client must be refused at once.
    options.maxConnections = 2;
    Rig rig(options);
    RawClient a(rig.path), b(rig.path);
    ASSERT_TRUE(
        owner_test::serveUntil(rig.server, [&] { return rig.server.connectionCount() == 2; }));
    RawClient c(rig.path);
    ASSERT_TRUE(c.readToEnd(rig.server));
    // The refused client gets the error without the greeting.
    EXPECT_EQ(c.received, errorLine("too many clients: 2 are connected already"));
    // Once one leaves, there is room again.
    a.close();
    // The server must notice the close and free the slot before a new client fits.
    ASSERT_TRUE(
        owner_test::serveUntil(rig.server, [&] { return rig.server.connectionCount() == 1; }));
    rig.expectServed(4);
}

TEST(OwnerServer, ClientThatStopsReadingIsDroppedNotWaitedFor) {
    Rig rig;
    RawClient slow(rig.path);
    PendingRequest pending = rig.handedOut(slow, echoRequest(1, 0));
    // Pieces are 64 KiB. The loop stops at the cancel or after 129 pieces, just over 8 MiB, so it
    // ends even if the server never drops the client.
    const std::vector<std::uint8_t> piece(64 * 1024, 'x');
    std::size_t written = 0;
    while (written <= 8 * 1024 * 1024 && !pending.connection.cancelled()) {
        pending.connection.write(Stream::Stdout, piece);
        written += piece.size();
    }
    EXPECT_TRUE(pending.connection.cancelled());
    EXPECT_TRUE(pending.connection.closed());
    // Not before about 4 MiB of lines waited: 3 MiB of bytes are 4 MiB of base64.
    EXPECT_GT(written, 3u * 1024 * 1024);
    EXPECT_TRUE(rig.logged("does not read its output (more than 4194304 bytes waiting): dropped"));
    pending.connection.write(Stream::Stdout, piece);  // ignored, never waits
    pending.connection.finish(0);
    rig.expectServed(5);
}

TEST(OwnerServer, ClientLeavingIsSeenWithoutTheServersHelp) {
    Rig rig;
    // Mid-request: the host sees it from cancelled() alone, without process().
    RawClient leaving(rig.path);
    PendingRequest pending = rig.handedOut(leaving, echoRequest(1, 0));
    pending.connection.write(Stream::Stdout, "frame 1 of 32\n");
    // The request is still live before the close.
    EXPECT_FALSE(pending.connection.cancelled());
    leaving.close();
    // The close is seen with no server turn in between.
    EXPECT_TRUE(pending.connection.cancelled());
    pending.connection.write(Stream::Stdout, "frame 2 of 32\n");
    // Writing to and finishing a connection whose client has left must not fail.
    pending.connection.finish(130);
    EXPECT_TRUE(rig.logged("left during its request"));

    // Before its request ran: it is never handed out, even with no process() between.
    RawClient impatient(rig.path);
    impatient.send(requestLine(echoRequest(2, 0)), rig.server);
    // One turn lets the server read the request before the client closes.
    turn(rig.server, 0);
    impatient.close();
    // A request whose client is gone by hand-out time is not handed out.
    EXPECT_FALSE(rig.server.nextRequest());
    rig.expectServed(6);
}

TEST(OwnerServer, CancelFromTheClientReachesTheRunningRequest) {
    Rig rig;
    std::optional<Expected<int, ClientError>> code;
    std::ostringstream out, err;
    std::thread client([&] {
        // Ctrl-C once the request has started.
        OwnerClient owner([&] { return out.str().find("started") != std::string::npos; });
        if (auto hello = owner.connect(rig.path, 60000); !hello) {
            ADD_FAILURE() << hello.error().message;
            return;
        }
        code = owner.run(echoRequest(1, 0), out, err);
    });
    std::optional<PendingRequest> pending;
    ASSERT_TRUE(owner_test::serveUntil(
        rig.server, [&] { return (pending = rig.server.nextRequest()).has_value(); }));
    pending->connection.write(Stream::Stdout, "started\n");
    bool cancelled = false;
    // No server turn happens here. The cancel must show up through cancelled() alone, checked at
    // most kTurns times with a 1 ms sleep between checks.
    for (int i = 0; i < kTurns && !cancelled; ++i) {
        cancelled = pending->connection.cancelled();  // between frames; no process()
        if (!cancelled) ::poll(nullptr, 0, 1);
    }
    EXPECT_TRUE(cancelled);
    pending->connection.write(Stream::Stderr, "interrupted\n");
    pending->connection.finish(130);
    client.join();
    // The client still gets the exit code and exactly the output written before and after the
    // cancel.
    ASSERT_TRUE(code && *code) << (code ? code->error().message : "no result");
    EXPECT_EQ(**code, 130);
    EXPECT_EQ(out.str(), "started\n");
    EXPECT_EQ(err.str(), "interrupted\n");
}

TEST(OwnerServer, RequestCancelledWhileWaitingIsHandedOutCancelled) {
    Rig rig;
    RawClient client(rig.path);
    // The cancel arrives in the same write as the request, before the request is handed out.
    client.send(requestLine(echoRequest(1, 0)) + cancelLine(), rig.server);
    std::optional<PendingRequest> pending;
    ASSERT_TRUE(owner_test::serveUntil(
        rig.server, [&] { return (pending = rig.server.nextRequest()).has_value(); }));
    EXPECT_TRUE(pending->connection.cancelled());
    pending->connection.finish(130);
    ASSERT_TRUE(client.readToEnd(rig.server));
    // Nothing was written, so the client hears only the greeting and the exit code.
    EXPECT_EQ(client.received, helloLine(kHello) + exitLine(130));
}

TEST(OwnerServer, StreamAdaptorSendsWholeLinesInWriteOrder) {
    Rig rig;
    RawClient client(rig.path);
    PendingRequest pending = rig.handedOut(client, echoRequest(1, 0));
    {
        ConnectionStream out(pending.connection, Stream::Stdout);
        ConnectionStream err(pending.connection, Stream::Stderr);
        out << "a";
        out << 'b' << '\n';
        err << "warn" << std::endl;
        out << "progress " << 50 << "%\r";
        // Text past the adaptor's buffer is sent at once as a single message.
        out << std::string(5000, 'z');
        // "c" has no line end, so it stays buffered until the adaptor is destroyed.
        out << "c";
    }  // the rest goes at the end
    pending.connection.finish(0);
    ASSERT_TRUE(client.readToEnd(rig.server));
    // Whole lines, a carriage return and a flush each end a message; text beyond the
    // buffer goes at once, in one piece.
    expectBytes(client.received, helloLine(kHello) + outputLine(Stream::Stdout, bytesOf("ab\n")) +
                                     outputLine(Stream::Stderr, bytesOf("warn\n")) +
                                     outputLine(Stream::Stdout, bytesOf("progress 50%\r")) +
                                     outputLine(Stream::Stdout, bytesOf(std::string(5000, 'z'))) +
                                     outputLine(Stream::Stdout, bytesOf("c")) + exitLine(0));
}

TEST(OwnerServer, LargeOutputIsSplitAndSentAfterTheRunEnds) {
    Rig rig;
    RawClient client(rig.path);
    PendingRequest pending = rig.handedOut(client, echoRequest(1, 0));
    // The output is 20 full chunks plus 5 bytes, so it arrives as 21 output lines, the last
    // carrying 5 bytes.
    const auto big = pattern(kMaxOutputChunkBytes * 20 + 5, 3);
    pending.connection.write(Stream::Stdout, big);  // more than the socket takes at once
    pending.connection.finish(9);
    // After finish the connection stays open while output is still queued. It closes only once
    // process() has sent everything.
    EXPECT_FALSE(pending.connection.closed());
    ASSERT_TRUE(client.readToEnd(rig.server));  // the server sends the rest from process()
    std::string expected = helloLine(kHello);
    const std::span all(big);
    for (std::size_t at = 0; at < big.size(); at += kMaxOutputChunkBytes)
        expected += outputLine(Stream::Stdout,
                               all.subspan(at, std::min(kMaxOutputChunkBytes, big.size() - at)));
    expectBytes(client.received, expected + exitLine(9));
    EXPECT_TRUE(pending.connection.closed());
}

TEST(OwnerServer, WaitingClientsHearThatTheOwnerStopped) {
    Rig rig;
    RawClient greeted(rig.path), queued(rig.path);
    queued.send(requestLine(echoRequest(1, 0)), rig.server);
    ASSERT_TRUE(
        owner_test::serveUntil(rig.server, [&] { return rig.server.connectionCount() == 2; }));
    // This turn lets the server read `queued`'s request, so one client is waiting in the queue and
    // the other only greeted.
    turn(rig.server, 0);
    const std::string path = rig.path;
    // Destroying the server sends each open client a closing error and removes the socket file.
    rig.owned.reset();
    for (RawClient *client : {&greeted, &queued}) {
        client->read();
        EXPECT_TRUE(client->ended);
        // The waiting client and the merely greeted client hear the same closing error.
        EXPECT_EQ(client->received, helloLine(kHello) + errorLine("the owner stopped"));
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
}
