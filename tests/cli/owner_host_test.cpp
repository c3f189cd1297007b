// The owner's side driven as a window drives it, in one thread on the fake clock: clients
// that connect at once, clients that vanish or cancel at every point of an EDID upload,
// and the events that clients follow from the owner's polls.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>

#include "cli/OwnerHost.h"
#include "edid/BuiltinEdids.h"
#include "emulator/DemoDevice.h"
#include "emulator/SignalScenario.h"
#include "service/Protocol.h"
#include "session/Session.h"
#include "session/Workflows.h"
#include "tests/cli/CliRig.h"

namespace brimel::cli::test {
namespace {

// A client speaking the protocol by hand, so a test can stop it anywhere: after the
// greeting, inside its request line, or while its call runs.
class RawClient {
public:
    explicit RawClient(const std::string &path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        connected_ =
            ::connect(fd_, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    }
    ~RawClient() { kill(); }
    RawClient(const RawClient &) = delete;
    RawClient &operator=(const RawClient &) = delete;

    bool connected() const { return connected_; }
    void send(const std::string &text) {
        ASSERT_EQ(::send(fd_, text.data(), text.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(text.size()));
    }
    // As a process that is killed: the socket closes with nothing more said.
    void kill() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // Takes what the owner sent so far and reads it as messages.
    void receive() {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n <= 0) break;
            pending_.append(buffer, static_cast<std::size_t>(n));
        }
        for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
            auto message = service::parseOwnerLine(std::string_view(pending_).substr(0, end));
            pending_.erase(0, end + 1);
            ASSERT_TRUE(static_cast<bool>(message)) << message.error();
            if (std::holds_alternative<service::Hello>(*message)) ++hellos;
            if (const auto *chunk = std::get_if<service::OutputChunk>(&*message))
                (chunk->stream == service::Stream::Stdout ? out : err)
                    .append(chunk->data.begin(), chunk->data.end());
            if (const auto *exit = std::get_if<service::Exit>(&*message)) code = exit->code;
            if (const auto *error = std::get_if<service::OwnerError>(&*message))
                err += "owner error: " + error->message;
        }
    }

    int hellos = 0;
    std::string out;
    std::string err;
    int code = -1;

private:
    int fd_ = -1;
    bool connected_ = false;
    std::string pending_;
};

std::string requestOf(std::vector<std::string> args) {
    service::Request request;
    request.args = std::move(args);
    return service::requestLine(request);
}

// The Brimel at 1-1 held by an owner on its own session, served in a private folder.
class Owned {
public:
    Owned() {
        setUpDemoDevice(device);
        base.wallClock = [this] { return wallTime; };
        EXPECT_TRUE(bus.open(session, "1-1").ok());
        host = std::make_unique<OwnerHost>(session, OwnerHost::Device{"1-1", "2024", "Brimel"},
                                           base, "brimel-owner-test");
        const auto listening = host->listen(runtime.dir.string());
        EXPECT_TRUE(static_cast<bool>(listening)) << listening.error();
    }
    ~Owned() {
        host.reset();
        (void)session.close();
    }

    // A client that connected and got its greeting.
    std::unique_ptr<RawClient> client() {
        auto c = std::make_unique<RawClient>(host->socketPath());
        EXPECT_TRUE(c->connected());
        host->process();
        c->receive();
        EXPECT_EQ(c->hellos, 1);
        return c;
    }

    // One of the owner's status polls, as a window's tick makes it, fed to the clients.
    void poll() {
        const auto firmware = session.readFirmwareVersion();
        const auto block = readSettingsWhenReady(session, 2000, 200);
        const auto readout = session.readStatus();
        ASSERT_TRUE(firmware && block && readout);
        host->polled(*firmware, *block, *readout);
        host->process();
    }

    std::vector<Bytes> framesSince(std::size_t mark) const {
        return {device.log().begin() + static_cast<std::ptrdiff_t>(mark), device.log().end()};
    }

    FakeClock clock{1000};
    EmulatedBus bus{clock};
    EmulatedDevice &device = bus.add();
    Session session{bus.usb(), bus.clock()};
    Scratch runtime;
    std::ostringstream unusedOut, unusedErr;
    std::istringstream unusedIn;
    Environment base{{unusedOut, unusedErr, unusedIn, false, false, false},
                     nullptr,
                     nullptr,
                     {},
                     "edid-decode",
                     ""};
    std::time_t wallTime = 1797105600;  // 2026-12-12 20:00:00 UTC
    std::unique_ptr<OwnerHost> host;
};

const Bytes kBlockRead = frame({0x11, 0x3E, 0xE1});

// 20 clients send their calls before the owner gets to any: each gets its own answer, each
// call's frames form one run, and the owner's own polls go on between them (the window
// polls whenever it may use the device). Each call sets the colour matrix with an R offset
// of its own (10 + i): the mark in its frames and its answer.
TEST(OwnerHost, TwentyClientsAtOnce) {
    Owned owned;
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 20; ++i) {
        clients.push_back(std::make_unique<RawClient>(owned.host->socketPath()));
        ASSERT_TRUE(clients.back()->connected());
        owned.host->process();  // greets it (the queue of new connections stays short)
    }
    for (int i = 0; i < 20; ++i)
        clients[static_cast<std::size_t>(i)]->send(
            requestOf({"matrix", "set", std::to_string(10 + i), "1", "0", "0", "0", "0", "1", "0",
                       "0", "0", "0", "1"}));
    owned.host->process();

    std::vector<std::size_t> tickStarts, tickEnds;
    const std::size_t start = owned.device.log().size();
    const bool wrote = owned.host->runPending([&] {
        tickStarts.push_back(owned.device.log().size());
        EXPECT_TRUE(owned.session.readStatus());
        tickEnds.push_back(owned.device.log().size());
        return true;
    });
    owned.host->process();
    EXPECT_TRUE(wrote);
    EXPECT_EQ(owned.host->callsRun(), 20u);

    // The log: a poll, then one call's three frames in one run, 20 times, and the last
    // poll, which found no call waiting. The offsets tell which call each run was.
    ASSERT_EQ(tickStarts.size(), 21u);
    EXPECT_EQ(tickStarts[0], start);
    EXPECT_EQ(tickEnds[20], owned.device.log().size());
    const auto &log = owned.device.log();
    std::set<int> offsets;
    for (std::size_t i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log[tickStarts[i]], frame({0x11, 0x1C, 0xE0, 0x06}));
        const std::vector<Bytes> call(log.begin() + static_cast<std::ptrdiff_t>(tickEnds[i]),
                                      log.begin() + static_cast<std::ptrdiff_t>(tickStarts[i + 1]));
        ASSERT_EQ(call.size(), 3u);
        ASSERT_EQ(call[0].size(), 27u);
        EXPECT_EQ(Bytes(call[0].begin(), call[0].begin() + 3), frame({0x10, 0x18, 0xE8}));
        Bytes matrix(call[0].begin() + 3, call[0].end());
        matrix[19] = 0;  // the R offset
        EXPECT_EQ(matrix,
                  frame({0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20,
                         0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
        EXPECT_EQ(call[1], frame({0x11, 0x1A, 0xE0, 0x2C}));
        EXPECT_EQ(call[2], kBlockRead);
        offsets.insert(call[0][22]);
    }
    std::set<int> sent;
    for (int i = 0; i < 20; ++i) sent.insert(10 + i);
    EXPECT_EQ(offsets, sent);

    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        RawClient &c = *clients[static_cast<std::size_t>(i)];
        c.receive();
        EXPECT_EQ(c.hellos, 1);
        EXPECT_EQ(c.code, 0);
        char row[64];
        std::snprintf(row, sizeof row, "  R %7d         1         0         0\n", 10 + i);
        EXPECT_EQ(c.out,
                  "Matrix off; output = offset + matrix x (Y, Cb, Cr):\n"
                  "     offset         Y        Cb        Cr\n" +
                      std::string(row) +
                      "  G       0         0         1         0\n"
                      "  B       0         0         0         1\n");
        EXPECT_EQ(c.err, "");
    }
}

// How a client stops in the middle: its process killed (the socket closes) or Ctrl-C (its
// cancel message).
enum class Stop { Killed, Cancelled };

struct UploadStop {
    const char *name;
    int dataFrames;  // data frames the device got before the client stopped; -1: none sent
    bool midRequest = false;
};

// A client stops at every point of an EDID upload: the device never gets the apply frame,
// shows the EDID it showed, and the next call works.
TEST(OwnerHost, AClientStoppedAnywhereInAnUploadNeverApplies) {
    Scratch scratch;
    const auto image = *builtinEdid(12);
    const std::string file = scratch.write("edid.bin", std::string(image.begin(), image.end()));
    const UploadStop points[] = {
        {"after the greeting", -1},
        {"in the middle of its request line", -1, true},
        {"after 1 data frame", 1},
        {"after 8 data frames", 8},
        {"after 16 data frames", 16},
        {"after 31 data frames", 31},
        {"just before the apply frame (all 32 data frames sent)", 32},
    };
    for (const Stop stop : {Stop::Killed, Stop::Cancelled}) {
        for (const UploadStop &point : points) {
            if (stop == Stop::Cancelled && point.dataFrames < 0 && !point.midRequest) continue;
            SCOPED_TRACE(std::string(point.name) +
                         (stop == Stop::Killed ? ", killed" : ", cancelled"));
            Owned owned;
            owned.device.settings[2] = 3;  // custom mode, table 1: what 0xB6 changes shows
            const EdidImage before = owned.device.presentedEdid();
            auto client = owned.client();
            const std::string request = requestOf({"edid", "upload", file});
            const std::size_t start = owned.device.log().size();
            int dataFrames = 0;
            owned.device.faults.applies = [&](std::span<const std::uint8_t> f) {
                if (f.size() > 2 && f[2] == 0xB6 && ++dataFrames == point.dataFrames) {
                    if (stop == Stop::Killed)
                        client->kill();
                    else
                        client->send(service::cancelLine());
                }
                return false;
            };
            if (point.midRequest) {
                client->send(request.substr(0, request.size() / 2));
                owned.host->process();
                if (stop == Stop::Killed)
                    client->kill();
                else
                    client->send(service::cancelLine());
            } else if (point.dataFrames < 0) {
                client->kill();
            } else {
                client->send(request);
            }
            owned.host->process();
            owned.host->runPending();
            owned.host->process();
            owned.device.faults.applies = nullptr;

            const std::vector<Bytes> frames = owned.framesSince(start);
            EXPECT_EQ(frames, uploadFrames(0xB6, image, std::max(point.dataFrames, 0)));
            EXPECT_EQ(owned.device.presentedEdid(), before);
            if (stop == Stop::Cancelled && point.dataFrames > 0) {
                client->receive();
                EXPECT_EQ(client->code, 130);
                EXPECT_EQ(client->err,
                          "brimelctl: interrupted: the upload stopped before its last step; the "
                          "device keeps its EDID\n");
            }

            // The Brimel is left usable: the next call runs as ever.
            auto next = owned.client();
            const std::size_t mark = owned.device.log().size();
            next->send(requestOf({"get", "htpc"}));
            owned.host->process();
            owned.host->runPending();
            owned.host->process();
            next->receive();
            EXPECT_EQ(next->code, 0) << next->err;
            EXPECT_EQ(next->out, "htpc=off\n");
            EXPECT_EQ(owned.framesSince(mark), std::vector<Bytes>{kBlockRead});
        }
    }
}

// events through an owner: one line per change its polls see, with the time and the
// device, in words and as JSON.
TEST(OwnerHost, EventsFollowTheOwnersPolls) {
    Owned owned;
    auto words = owned.client();
    auto json = owned.client();
    words->send(requestOf({"events"}));
    json->send(requestOf({"events", "--json"}));
    owned.host->process();
    owned.host->runPending();
    EXPECT_EQ(owned.host->feeds(), 2u);

    const auto step = [&](const std::function<void()> &change) {
        owned.wallTime += 5;
        change();
        owned.poll();
    };
    SignalScenario scenario = demoScenario();
    const auto show = [&] { owned.device.setScenario(scenario); };
    step([] {});  // the first poll: where the events start from, nothing to tell
    step([&] { owned.device.settings[35] = 15; });  // csc-out ycbcr420
    step([&] { owned.device.setScenario(std::nullopt); });
    step(show);
    step([&] {
        scenario.inputCode = 16;
        scenario.input.format = ColourFormat::Rgb;
        show();
    });
    step([&] {
        scenario.hdr.reset();
        show();
    });
    step([&] {
        scenario.spdProduct = "Player Two";
        show();
    });
    step([&] {
        scenario.displayName = "OTHER TV";
        show();
    });
    step([] {});  // nothing changed: nothing to tell
    words->receive();
    json->receive();
    struct Event {
        const char *time;
        const char *event;
        const char *text;
    };
    const Event expected[] = {
        {"20:00:10", "settings", "csc-out follow-input → ycbcr420"},
        {"20:00:15", "signal", "signal lost"},
        {"20:00:20", "signal",
         "signal: 3840x2160p60 · YCbCr 4:2:2 up to 12-bit · limited range · BT.2020 · PQ "
         "(HDR10) 1000 cd/m² MaxCLL 1000 MaxFALL 400 · HDCP 2.2 · audio coding, channels and "
         "rate from the stream header"},
        {"20:00:25", "input-format", "input 3840x2160p60 → 1920x1080p60"},
        {"20:00:25", "input-colour",
         "input colour YCbCr 4:2:2 Extended ITU-R BT.2020 → RGB 16-235 Extended ITU-R BT.2020"},
        {"20:00:25", "deep-colour", "input deep colour up to 12-bit → 8-bit"},
        {"20:00:25", "deep-colour", "output deep colour up to 12-bit → 8-bit"},
        {"20:00:25", "avi", "AVI: format 3840x2160p60 → 1920x1080p60"},
        {"20:00:25", "avi", "AVI: colour format YCbCr 4:2:2 → RGB"},
        {"20:00:30", "hdr", "HDR: no longer received"},
        {"20:00:35", "spd", "SPD: product UHD Player X1 → Player Two"},
        {"20:00:40", "display", "display UHD OLED 65 → OTHER TV"},
    };
    std::string wordLines, jsonLines;
    for (const Event &e : expected) {
        const std::string time = std::string("2026-12-12T") + e.time + "Z";
        wordLines += time + " 1-1 " + e.text + "\n";
        jsonLines += R"({"schema":2,"time":")" + time +
                     R"(","device":{"port":"1-1","serial":"2024"},"event":")" + e.event +
                     R"(","text":")" + e.text + "\"}\n";
    }
    EXPECT_EQ(words->out, wordLines);
    EXPECT_EQ(json->out, jsonLines);
    EXPECT_EQ(words->code, -1);  // events go on until the client stops
    // A client that stops its events ends its feed at the owner's next turn.
    words->kill();
    json->kill();
    owned.host->process();
    EXPECT_EQ(owned.host->feeds(), 0u);
}

}  // namespace
}  // namespace brimel::cli::test

namespace brimel::cli::test {
namespace {

// A service started before the Brimel is plugged in: with --wait, serve looks for one until
// the time is up (on the fake clock here), says so once, then ends as any command without a
// Brimel does; without --wait it ends at once.
TEST(BrimelctlServe, WaitsForABrimelToAppearOnlyWithWait) {
    Scratch runtime;
    for (const bool wait : {true, false}) {
        SCOPED_TRACE(wait);
        CliRig rig(0);
        rig.variables["XDG_RUNTIME_DIR"] = runtime.dir.string();
        const std::uint32_t start = rig.clock.tickMs();
        std::vector<std::string> args{"serve"};
        if (wait) args = {"--wait", "3", "serve"};
        const Outcome o = rig.run(args);
        EXPECT_EQ(o.exit, 3);
        EXPECT_EQ(o.err, std::string(wait ? "brimelctl serve: no Brimel is attached; waiting up "
                                            "to 3 s for one\n"
                                          : "") +
                             "brimelctl: no Brimel found (a USB device 10c4:ea61 with serial "
                             "number 2024); 'brimelctl doctor' tells what the system sees\n");
        EXPECT_EQ(rig.clock.tickMs() - start >= 3000, wait);
    }
}

}  // namespace
}  // namespace brimel::cli::test
