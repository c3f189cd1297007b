// Where an owner listens and who may reach it: port paths and socket paths, the folder's
// and the socket's modes, a stale socket replaced, a live or silent owner left alone,
// the socket removed only when it is still the server's own, and a client of another
// user refused by its credentials.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "owner_test_support.h"
#include "service/OwnerProbe.h"
#include "service/SocketPath.h"

using namespace owner_test;

namespace {

struct stat statOf(const std::string &path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

// A socket file nobody listens on, as a killed owner leaves it.
void leaveStaleSocket(const std::string &path) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
    const auto address = unixAddress(path);
    ASSERT_TRUE(address);
    ASSERT_EQ(::bind(fd.get(), reinterpret_cast<const sockaddr *>(&*address), sizeof(*address)), 0);
}

// Another owner on a thread of its own, serving until the test ends it.
struct OtherOwner {
    OwnerServer server;
    std::atomic<bool> stop{false};
    std::thread loop;
    OtherOwner(const std::string &path, const Hello &hello) {
        const auto listening = server.listen(path, hello);
        EXPECT_TRUE(listening) << listening.error();
        loop = std::thread([this] {
            while (!stop) turn(server, 5);
        });
    }
    ~OtherOwner() {
        stop = true;
        loop.join();
    }
};

}  // namespace

TEST(OwnerSocketPath, PortPathsOnlyAndTheRuntimeFolder) {
    for (const char *port : {"1-1", "1-2.3", "3-1.2.3.4.5.6.7", "999-255", "12-10.4"})
        EXPECT_TRUE(isPortPath(port)) << port;
    for (const char *port :
         {"",         "1",      "1-",    "-1",   "0-1",  "1-0",    "01-1",
          "1-01",     "1000-1", "1-256", "1-1.", "1-.1", "1-1..2", "1-1.2.3.4.5.6.7.8",
          "1-1/../x", "../1-1", "1-1 ",  "a-1",  "1_1",  "1-1\n"})
        EXPECT_FALSE(isPortPath(port)) << port;

    EXPECT_EQ(socketPath("/run/user/1000", "1-2.3").value(), "/run/user/1000/brimel/1-2.3.sock");
    EXPECT_EQ(socketPath("/run/user/1000/", "1-1", true).value(),
              "/run/user/1000/brimel/demo-1-1.sock");
    EXPECT_EQ(socketPath(std::nullopt, "1-1").error(), "XDG_RUNTIME_DIR is not set");
    EXPECT_EQ(socketPath("", "1-1").error(), "XDG_RUNTIME_DIR is not set");
    EXPECT_EQ(socketPath("run/user/1000", "1-1").error(),
              "XDG_RUNTIME_DIR is not an absolute path: run/user/1000");
    EXPECT_EQ(socketPath("/run/user/1000", "../../etc/x").error(),
              "not a USB port path: \"../../etc/x\"");
    EXPECT_EQ(socketPath("/run/user/1000", "1-1\x1b[2J").error(),
              "not a USB port path: \"1-1\\x1b[2J\"");
    const std::string deep = "/" + std::string(91, 'd');
    EXPECT_EQ(socketPath(deep, "1-1").error(),
              "socket path too long (108 bytes, at most 107): " + deep + "/brimel/1-1.sock");
}

TEST(OwnerSocketPath, FolderIsMadePrivateAndRefusedWhenItIsNot) {
    RuntimeDir runtime;
    const std::string folder = (runtime.dir / "brimel").string();
    const mode_t before = ::umask(0);  // the folder's mode must not depend on the umask
    const auto made = prepareSocketFolder(folder);
    ::umask(before);
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(statOf(folder).st_mode, S_IFDIR | 0700);
    EXPECT_TRUE(prepareSocketFolder(folder));  // an existing good one is kept

    ASSERT_EQ(::chmod(folder.c_str(), 0750), 0);
    EXPECT_EQ(prepareSocketFolder(folder).error(),
              folder + " is open to other users (mode 0750): it must be 0700");
    ASSERT_EQ(::chmod(folder.c_str(), 0701), 0);
    EXPECT_EQ(checkSocketFolder(folder).error(),
              folder + " is open to other users (mode 0701): it must be 0700");
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);

    // A link to a good folder is still refused: whoever made the link chose the place.
    const std::string link = (runtime.dir / "linked").string();
    fs::create_symlink(folder, link);
    EXPECT_EQ(prepareSocketFolder(link).error(), link + " is a symbolic link: it must be a folder");
    const std::string file = (runtime.dir / "file").string();
    std::ofstream(file) << "x";
    EXPECT_EQ(prepareSocketFolder(file).error(), file + " is not a folder");
    EXPECT_EQ(prepareSocketFolder((runtime.dir / "none" / "brimel").string()).error(),
              "cannot create " + (runtime.dir / "none" / "brimel").string() +
                  ": No such file or directory");

    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(folder.c_str(), 4242, 4242), 0);
        EXPECT_EQ(checkSocketFolder(folder).error(),
                  folder + " belongs to another user (uid 4242)");
    }
}

TEST(OwnerListen, SocketIsPrivateAndGoesWithTheServer) {
    RuntimeDir runtime;
    const std::string path = runtime.socket("1-2.3");
    {
        OwnerServer server;
        const mode_t before = ::umask(0);
        const auto listening = server.listen(path, {"brimel", 1234, "1-2.3"});
        ::umask(before);
        ASSERT_TRUE(listening) << listening.error();
        EXPECT_EQ(server.path(), path);
        EXPECT_EQ(statOf(path).st_mode, S_IFSOCK | 0600);
        EXPECT_EQ(statOf(folderOf(path)).st_mode, S_IFDIR | 0700);
        EXPECT_EQ(server.listen(path, {}).error(), "already listening at " + path);

        const OwnerProbe probe = [&] {
            // The probe waits for the hello, which the server sends from process(): run
            // it on its own thread.
            std::atomic<bool> stop{false};
            std::thread loop([&] {
                while (!stop) turn(server, 5);
            });
            OwnerProbe result = probeOwner(path, 5000);
            stop = true;
            loop.join();
            return result;
        }();
        EXPECT_EQ(probe.state, OwnerState::Live);
        EXPECT_EQ(probe.hello, (Hello{"brimel", 1234, "1-2.3"}));
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
    EXPECT_EQ(probeOwner(path, 100).state, OwnerState::Absent);
}

TEST(OwnerListen, StaleSocketIsReplacedNotUsed) {
    RuntimeDir runtime;
    const std::string path = runtime.socket();
    ASSERT_TRUE(prepareSocketFolder(folderOf(path)));
    leaveStaleSocket(path);
    EXPECT_EQ(probeOwner(path, 100).state, OwnerState::Stale);

    OwnerServer server;
    const auto listening = server.listen(path, {"brimelctl", 77, "1-1"});
    ASSERT_TRUE(listening) << listening.error();
    RawClient client(path);
    EXPECT_TRUE(serveUntil(server, [&] {
        client.read();
        return client.received == helloLine({"brimelctl", 77, "1-1"});
    }));
}

TEST(OwnerListen, LiveOrSilentProgramAtThePathIsLeftAlone) {
    RuntimeDir runtime;
    const std::string path = runtime.socket();
    {
        OtherOwner other(path, {"brimel", 1234, "1-1"});
        const ino_t theirs = statOf(path).st_ino;
        OwnerServer second;
        EXPECT_EQ(second.listen(path, {"brimelctl", 1, "1-1"}).error(),
                  "another program serves this Brimel: brimel (pid 1234)");
        EXPECT_EQ(statOf(path).st_ino, theirs);
    }

    // Something listens but never greets (here: never accepts).
    ASSERT_FALSE(fs::exists(path));
    UniqueFd silent(::socket(AF_UNIX, SOCK_STREAM, 0));
    const auto address = unixAddress(path);
    ASSERT_EQ(::bind(silent.get(), reinterpret_cast<const sockaddr *>(&*address), sizeof(*address)),
              0);
    ASSERT_EQ(::listen(silent.get(), 4), 0);
    ServerOptions quick;
    quick.probeTimeoutMs = 30;
    OwnerServer third(quick);
    EXPECT_EQ(third.listen(path, {"brimelctl", 1, "1-1"}).error(),
              "another program listens at " + path + ": no greeting from the owner at " + path +
                  " within 30 ms");
    EXPECT_TRUE(fs::exists(fs::symlink_status(path)));

    // Anything but a socket is not removed either.
    silent.reset();
    fs::remove(path);
    std::ofstream(path) << "notes";
    OwnerServer fourth;
    EXPECT_EQ(fourth.listen(path, {}).error(), path + " is not a socket");
    EXPECT_TRUE(fs::is_regular_file(path));
}

TEST(OwnerListen, SocketOfAnotherOwnerIsNotRemovedOnTheWayOut) {
    RuntimeDir runtime;
    const std::string path = runtime.socket();
    auto server = std::make_unique<OwnerServer>();
    ASSERT_TRUE(server->listen(path, {"brimel", 1, "1-1"}));
    // Someone removed ours and another owner listens there now.
    fs::remove(path);
    leaveStaleSocket(path);
    const ino_t theirs = statOf(path).st_ino;
    server.reset();
    EXPECT_EQ(statOf(path).st_ino, theirs);
}

TEST(OwnerPeer, CredentialsAreTheConnectingProcesss) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    UniqueFd a(pair[0]), b(pair[1]);
    const auto peer = peerCredentials(a.get());
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->pid, ::getpid());
    EXPECT_EQ(peer->uid, ::geteuid());
    EXPECT_EQ(peer->gid, ::getegid());
    EXPECT_FALSE(peerCredentials(-1));
}

// A process of another user: as root, a child takes a uid nobody has and connects. With
// the folder and socket modes as the server makes them it cannot even connect; with
// them opened up by hand, the server's credential check refuses it: one error line, not
// even the hello.
TEST(OwnerPeer, AnotherUsersClientGetsOnlyARefusal) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a child as another user";
    uid_t stranger = 40000;
    while (::getpwuid(stranger)) ++stranger;

    RuntimeDir runtime;
    const std::string path = runtime.socket();
    std::vector<std::string> log;
    ServerOptions options;
    options.log = [&](std::string_view line) { log.emplace_back(line); };
    OwnerServer server(options);
    ASSERT_TRUE(server.listen(path, {"brimel", 1, "1-1"}));

    // The child connects as `stranger` and writes what it got (or "connect: <errno>") to a pipe.
    const auto tryAsStranger = [&]() -> std::string {
        int pipeFds[2];
        EXPECT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipeFds[0]);
            std::string report;
            if (::setresgid(stranger, stranger, stranger) != 0 ||
                ::setresuid(stranger, stranger, stranger) != 0)
                _exit(3);
            UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
            const auto address = unixAddress(path);
            if (::connect(fd.get(), reinterpret_cast<const sockaddr *>(&*address),
                          sizeof(*address)) != 0) {
                report = "connect: " + std::string(std::strerror(errno));
            } else {
                ::send(fd.get(), "{\"type\":\"cancel\"}\n", 18, MSG_NOSIGNAL);
                char buffer[4096];
                for (;;) {
                    const ssize_t n = ::recv(fd.get(), buffer, sizeof(buffer), 0);
                    if (n <= 0) break;
                    report.append(buffer, static_cast<std::size_t>(n));
                }
            }
            [[maybe_unused]] auto written = ::write(pipeFds[1], report.data(), report.size());
            _exit(0);
        }
        ::close(pipeFds[1]);
        std::string report;
        bool done = serveUntil(server, [&] {
            pollfd entry{pipeFds[0], POLLIN, 0};
            if (::poll(&entry, 1, 0) <= 0) return false;
            char buffer[4096];
            const ssize_t n = ::read(pipeFds[0], buffer, sizeof(buffer));
            if (n > 0) report.append(buffer, static_cast<std::size_t>(n));
            return n <= 0;
        });
        EXPECT_TRUE(done);
        ::close(pipeFds[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        return report;
    };

    EXPECT_EQ(tryAsStranger(), "connect: Permission denied");
    ASSERT_EQ(::chmod(runtime.dir.c_str(), 0711), 0);
    ASSERT_EQ(::chmod(folderOf(path).c_str(), 0711), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    EXPECT_EQ(tryAsStranger(), errorLine("this owner serves only its own user"));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(
        log[0].starts_with("refused a client of uid " + std::to_string(stranger) + " (pid "))
        << log[0];
    EXPECT_EQ(server.connectionCount(), 0u);
}
