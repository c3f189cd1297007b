// The client against scripted owners: no owner, a stale or silent one, one that closes,
// lies about its version, refuses, breaks off or answers; what it sends, and Ctrl-C
// before the owner greets.
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "owner_test_support.h"
#include "service/OwnerClient.h"
#include "service/SocketPath.h"

using namespace owner_test;

namespace {

// The greeting a scripted owner sends when it means to be accepted; tests compare the client's
// parsed hello against it.
const Hello kHello{"brimel", 99, "1-1"};

std::vector<std::uint8_t> bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

// Blocking helpers for a scripted owner.
void sendAll(int fd, std::string_view text) {
    // Loops because a stream socket may take only part of the text per call. MSG_NOSIGNAL makes
    // writing to a client that already hung up return an error instead of raising SIGPIPE, which
    // would end the test process. Any error or zero return simply stops the sending.
    std::size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

// The client's first line (it sends nothing more before it gets an answer).
std::string readLine(int fd) {
    // Reads until the collected text ends in a newline, or until the peer closes or fails. In that
    // case it returns whatever arrived, possibly the empty string. The buffer is refilled as often
    // as needed, so a line several hundred kilobytes long still comes back whole.
    std::string line;
    char buffer[65536];
    while (line.empty() || line.back() != '\n') {
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0) break;
        line.append(buffer, static_cast<std::size_t>(n));
    }
    return line;
}

// An owner that accepts one client on a thread and follows a script with it.
struct ScriptedOwner {
    UniqueFd listener;
    std::thread thread;

    ScriptedOwner(const std::string &path, std::function<void(int fd)> script) {
        EXPECT_TRUE(prepareSocketFolder(folderOf(path)));
        listener.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const auto address = unixAddress(path);
        EXPECT_EQ(
            ::bind(listener.get(), reinterpret_cast<const sockaddr *>(&*address), sizeof(*address)),
            0);
        // Binding and listening both happen in the constructor, so a client created right after
        // the ScriptedOwner finds a live listener; the thread only has to accept.
        EXPECT_EQ(::listen(listener.get(), 4), 0);
        // The lambda captures this, so the object must stay where it is while the thread runs. The
        // thread accepts one client only, and a failed accept skips the script.
        thread = std::thread([this, script = std::move(script)] {
            UniqueFd client(::accept(listener.get(), nullptr, nullptr));
            if (client) script(client.get());
        });
    }
    // Joining waits for the script to finish. A test that needs the script's results earlier joins
    // itself and then puts an empty thread in place, since a thread that was already joined cannot
    // be joined again.
    ~ScriptedOwner() { thread.join(); }
};

// One row of a table test: a label printed with failures, what the owner does with the connected
// socket, and the exact message the client must report.
struct Scenario {
    std::string name;
    std::function<void(int fd)> script;
    std::string error;
};

}  // namespace

TEST(OwnerClient, NoOwnerStaleOrSilentOwner) {
    RuntimeDir runtime;
    const std::string path = runtime.socket();
    // Nothing exists at the path yet, which the client reports as a missing socket, kind NoOwner.
    OwnerClient nobody;
    auto hello = nobody.connect(path, 1000);
    ASSERT_FALSE(hello);
    EXPECT_EQ(hello.error().kind, ClientFailure::NoOwner);
    EXPECT_EQ(hello.error().message, "no owner socket at " + path);

    ASSERT_TRUE(prepareSocketFolder(folderOf(path)));
    {
        // Binding without listening and then closing the socket leaves its file behind with nobody
        // behind it. Connecting to it is refused, which the client reports with a different text
        // from a missing socket.
        UniqueFd dead(::socket(AF_UNIX, SOCK_STREAM, 0));
        const auto address = unixAddress(path);
        ASSERT_EQ(
            ::bind(dead.get(), reinterpret_cast<const sockaddr *>(&*address), sizeof(*address)), 0);
    }
    OwnerClient stale;
    hello = stale.connect(path, 1000);
    ASSERT_FALSE(hello);
    EXPECT_EQ(hello.error().kind, ClientFailure::NoOwner);
    EXPECT_EQ(hello.error().message, "no owner listens at " + path);

    // Listening, but never accepting: the kernel takes the connection, no hello comes.
    fs::remove(path);
    // The stale file was removed just before, since bind fails on a path that already exists.
    UniqueFd busy(::socket(AF_UNIX, SOCK_STREAM, 0));
    const auto address = unixAddress(path);
    ASSERT_EQ(::bind(busy.get(), reinterpret_cast<const sockaddr *>(&*address), sizeof(*address)),
              0);
    ASSERT_EQ(::listen(busy.get(), 4), 0);
    OwnerClient waiting;
    // The connection itself succeeds through the listen backlog, but no greeting follows. A 30 ms
    // limit makes the client time out quickly with NoAnswer.
    hello = waiting.connect(path, 30);
    ASSERT_FALSE(hello);
    EXPECT_EQ(hello.error().kind, ClientFailure::NoAnswer);
    EXPECT_EQ(hello.error().message, "no greeting from the owner at " + path + " within 30 ms");

    // Ctrl-C while it waits: it gives up at once instead of after the minute.
    int asked = 0;
    // The predicate says stop on its second call, so connect must consult it while it waits and
    // give up long before the 60000 ms limit.
    OwnerClient interrupted([&] { return ++asked >= 2; });
    hello = interrupted.connect(path, 60000);
    ASSERT_FALSE(hello);
    EXPECT_EQ(hello.error().kind, ClientFailure::Cancelled);
    EXPECT_EQ(hello.error().message, "interrupted before the owner answered");

    // A socket in a folder others may enter is not trusted.
    ASSERT_EQ(::chmod(folderOf(path).c_str(), 0755), 0);
    // The listening socket is still in place and only the folder's mode has changed. The refusal
    // therefore comes from the mode check, and it is reported as Failed rather than NoOwner.
    OwnerClient careful;
    hello = careful.connect(path, 1000);
    ASSERT_FALSE(hello);
    EXPECT_EQ(hello.error().kind, ClientFailure::Failed);
    EXPECT_EQ(hello.error().message,
              folderOf(path) + " is open to other users (mode 0755): it must be 0700");
}

TEST(OwnerClient, GreetingsThatAreNotAHello) {
    const std::vector<Scenario> scenarios = {
        {"closes at once", [](int) {}, "the owner closed the connection before its greeting"},
        {"newer version",
         [](int fd) {
             // Version 2 is refused by its number, wrapped in the greeting prefix.
             sendAll(fd, R"({"type":"hello","version":2,"program":"brimel","pid":1,"port":"1-1"})"
                         "\n");
         },
         "the owner's greeting is not understood: unsupported protocol version 2 (this program "
         "speaks version 1)"},
        {"older version",
         [](int fd) {
             // Leaving out "version" altogether yields the parser's missing-field text rather than
             // a version mismatch.
             sendAll(fd, R"({"type":"hello","program":"brimel","pid":1,"port":"1-1"})"
                         "\n");
         },
         "the owner's greeting is not understood: missing field \"version\" in a hello message"},
        {"output first", [](int fd) { sendAll(fd, outputLine(Stream::Stdout, bytesOf("hi"))); },
         "the owner's greeting is not understood: its first message is no hello"},
        {"not the protocol", [](int fd) { sendAll(fd, "SSH-2.0-OpenSSH_9.2\r\n"); },
         "the owner's greeting is not understood: not valid JSON"},
        {"refuses",
         [](int fd) { sendAll(fd, errorLine("too many clients: 64 are connected already")); },
         "the owner refused the connection: too many clients: 64 are connected already"},
        {"endless line", [](int fd) { sendAll(fd, std::string(kMaxLineBytes + 1, '{')); },
         "the owner's greeting is not understood: line longer than 1048576 bytes"},
        {"half a hello, then gone", [](int fd) { sendAll(fd, helloLine(kHello).substr(0, 20)); },
         "the owner closed the connection before its greeting"},
    };
    // Each scenario gets its own runtime folder and owner, destroyed (and joined) at the end of
    // the pass, so one script cannot affect the next. Every row here expects kind Failed.
    for (const Scenario &s : scenarios) {
        RuntimeDir runtime;
        ScriptedOwner owner(runtime.socket(), s.script);
        OwnerClient client;
        const auto hello = client.connect(runtime.socket(), 60000);
        ASSERT_FALSE(hello) << s.name;
        EXPECT_EQ(hello.error().kind, ClientFailure::Failed) << s.name;
        EXPECT_EQ(hello.error().message, s.error) << s.name;
    }
}

TEST(OwnerClient, AnswersThatEndBadly) {
    // Each script greets, reads the request, then does what its name says.
    const auto afterRequest = [](std::string answer) {
        // Builds a script that greets, reads the client's single request line, then sends one
        // stdout chunk and the given answer in the same write. An empty answer means the owner
        // just closes after the chunk.
        return [answer](int fd) {
            sendAll(fd, helloLine(kHello));
            readLine(fd);
            sendAll(fd, outputLine(Stream::Stdout, bytesOf("partial\n")) + answer);
        };
    };
    const std::vector<Scenario> scenarios = {
        {"closes before the exit", afterRequest(""),
         "the owner closed the connection before the exit code"},
        {"garbage", afterRequest("}{\n"), "broken answer from the owner: not valid JSON"},
        {"a client's message", afterRequest(cancelLine()),
         "broken answer from the owner: an owner does not send \"cancel\" messages"},
        {"a second hello", afterRequest(helloLine(kHello)),
         "broken answer from the owner: a second hello"},
        {"bad exit code",
         afterRequest(R"({"type":"exit","code":300})"
                      "\n"),
         "broken answer from the owner: field \"code\" must be an integer from 0 to 255"},
        {"reports an error", afterRequest(errorLine("the owner stopped")),
         "the owner reported an error: the owner stopped"},
    };
    for (const Scenario &s : scenarios) {
        RuntimeDir runtime;
        ScriptedOwner owner(runtime.socket(), s.script);
        OwnerClient client;
        // The greeting is good in every scenario, so connect must succeed and only run can fail.
        ASSERT_TRUE(client.connect(runtime.socket(), 60000)) << s.name;
        std::ostringstream out, err;
        // The request holds just the argument "status", with empty standard input and default
        // terminal flags; its content does not matter to these scripts.
        const auto code = client.run({{"status"}, {}, {}}, out, err);
        ASSERT_FALSE(code) << s.name;
        EXPECT_EQ(code.error().kind, ClientFailure::Failed) << s.name;
        EXPECT_EQ(code.error().message, s.error) << s.name;
        EXPECT_EQ(out.str(), "partial\n") << s.name;  // what came before is not lost
    }
}

TEST(OwnerClient, SendsTheRequestAndRelaysTheAnswer) {
    RuntimeDir runtime;
    // 300000 bytes of standard input become 400000 base64 characters in the request line, far more
    // than one recv buffer. Both sides must therefore handle it in pieces.
    const Request request{{"--json", "edid", "write", "-"},
                          std::vector<std::uint8_t>(300000, 0xA5),
                          {false, true, false}};
    std::string seen;
    ScriptedOwner owner(runtime.socket(), [&](int fd) {
        sendAll(fd, helloLine(kHello));
        // seen is written on the owner thread and read only after the join below, which orders the
        // two accesses.
        seen = readLine(fd);
        // The stderr chunk comes before the stdout one, so the client must route each by its
        // stream field. The exit line ends the reading, so the trailing text is left unread.
        sendAll(fd, outputLine(Stream::Stderr, bytesOf("uploading\n")) +
                        outputLine(Stream::Stdout, bytesOf("{}\n")) + exitLine(8) +
                        "anything after the exit is not read\n");
    });
    OwnerClient client;
    const auto hello = client.connect(runtime.socket(), 60000);
    ASSERT_TRUE(hello) << hello.error().message;
    EXPECT_EQ(*hello, kHello);
    std::ostringstream out, err;
    const auto code = client.run(request, out, err);
    ASSERT_TRUE(code) << code.error().message;
    EXPECT_EQ(*code, 8);
    EXPECT_EQ(out.str(), "{}\n");
    EXPECT_EQ(err.str(), "uploading\n");
    // Joining here makes seen safe to read; the empty thread put in its place gives the destructor
    // a joinable thread.
    owner.thread.join();
    owner.thread = std::thread([] {});
    // Comparing with == inside EXPECT_TRUE keeps a failure from printing both long strings.
    EXPECT_TRUE(seen == requestLine(request));  // the exact line, a third of a megabyte long

    // A finished run leaves the client unconnected, so running the same request again fails.
    const auto again = client.run(request, out, err);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message, "not connected to an owner");
}

TEST(OwnerClient, RequestOutsideTheBoundsIsNotSent) {
    RuntimeDir runtime;
    std::string seen = "nothing yet";
    ScriptedOwner owner(runtime.socket(), [&](int fd) {
        sendAll(fd, helloLine(kHello));
        seen = readLine(fd);
    });
    OwnerClient client;
    ASSERT_TRUE(client.connect(runtime.socket(), 60000));
    std::ostringstream out, err;
    // 257 arguments is one over the bound, so the client refuses before writing anything.
    const auto code = client.run({std::vector<std::string>(257, "x"), {}, {}}, out, err);
    ASSERT_FALSE(code);
    EXPECT_EQ(code.error().message, "the request cannot be sent: more than 256 arguments");
    // Replacing the client closes its connection, so the owner's readLine sees end of stream and
    // returns what it got.
    client = OwnerClient();  // hangs up
    owner.thread.join();
    owner.thread = std::thread([] {});
    // The empty string, rather than "nothing yet", shows readLine returned after the hang-up with
    // no bytes received.
    EXPECT_EQ(seen, "");
}
