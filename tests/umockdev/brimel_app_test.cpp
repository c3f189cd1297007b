// The real brimel program, offscreen, on the emulated Brimel presented by umockdev:
// it starts, shows the firmware version, sends the start-up frames and closes the
// device when its window is closed; while it runs it serves brimelctl calls on the device
// it holds. A Qt plugin (probe/) reports what the window shows.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "emulator/DemoDevice.h"
#include "tests/umockdev/ChildProcess.h"
#include "tests/umockdev/FolderWatch.h"
#include "tests/umockdev/MockBrimel.h"

extern char **environ;

using namespace brimel;
using namespace brimel::umock;

namespace {

constexpr int kRunLimitMs = 30000;

struct ProgramRun {
    bool finished = false;
    int exitCode = -1;
};

// Starts `program` with this process's environment plus `extra`, and waits at most
// `limitMs` for it to end; a program still running then is killed.
ProgramRun runProgram(const std::string &program, const std::vector<std::string> &extra,
                      int limitMs) {
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        const bool replaced = std::any_of(extra.begin(), extra.end(), [&](const std::string &x) {
            return x.rfind(name + "=", 0) == 0;
        });
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    std::vector<char *> envp;
    for (std::string &e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string path = program;
    char *argv[] = {path.data(), nullptr};

    ProgramRun run;
    pid_t pid = 0;
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return run;
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    pollfd wait{pidfd, POLLIN, 0};
    if (pidfd < 0 || poll(&wait, 1, limitMs) != 1) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (pidfd >= 0) close(pidfd);
    run.finished = WIFEXITED(status);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::vector<std::vector<std::string>> readReport(const std::string &path) {
    std::vector<std::vector<std::string>> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::stringstream s(line);
        for (std::string f; std::getline(s, f, '\t');) fields.push_back(f);
        lines.push_back(fields);
    }
    return lines;
}

TEST(BrimelProgramOnUmockdev, StartsShowsTheFirmwareAndSendsTheStartUpFrames) {
    MockBrimel mock;
    ASSERT_EQ(mock.setupError(), "");
    ASSERT_TRUE(mock.preloaded())
        << "run with LD_PRELOAD=libumockdev-preload.so.0 (umockdev-wrapper), as CTest does";
    mock.withDevice([](EmulatedDevice &d) { setUpDemoDevice(d); });

    char dir[] = "/tmp/brimel-probe.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string report = std::string(dir) + "/report.txt";
    const std::string shot = std::string(dir) + "/window.png";
    // The testbed's UMOCKDEV_DIR and umockdev's LD_PRELOAD are inherited.
    const ProgramRun run =
        runProgram(BRIMEL_APP,
                   {"QT_QPA_PLATFORM=offscreen", "QT_PLUGIN_PATH=" BRIMEL_PROBE_PLUGINS,
                    "QT_QPA_GENERIC_PLUGINS=brimelprobe", "BRIMEL_PROBE_REPORT=" + report,
                    "BRIMEL_PROBE_SHOT=" + shot},
                   kRunLimitMs);
    ASSERT_TRUE(run.finished) << "brimel did not end within " << kRunLimitMs << " ms";
    EXPECT_EQ(run.exitCode, 0);

    const auto lines = readReport(report);
    const auto has = [&](const std::vector<std::string> &want) {
        return std::find(lines.begin(), lines.end(), want) != lines.end();
    };
    EXPECT_TRUE(has({"window", "BRIMEL UTILITY"}));
    EXPECT_TRUE(has({"label", "labelFw1", "BRIMEL FW Ver: 1.23", "shown"}));
    EXPECT_TRUE(has({"close"}));
    for (const auto &line : lines)
        EXPECT_NE(line.front(), "box") << "a box was shown: " << line.back();
    std::ifstream png(shot, std::ios::binary);
    char signature[8] = {};
    png.read(signature, sizeof signature);
    EXPECT_EQ(std::string(signature, 8), std::string("\x89PNG\r\n\x1a\n", 8));

    // Settings block, then the firmware, custom HDR and custom AVI registers and the
    // block read that decides the firmware label.
    const GadgetRecord r = mock.record();
    ASSERT_FALSE(r.frames.empty());
    EXPECT_EQ(r.frames.front(), (Bytes{0x11, 0x3E, 0xE1}));
    const std::vector<Bytes> reads{{0x11, 0x08, 0xE0, 0x07},
                                   {0x11, 0x21, 0xE0, 0x23},
                                   {0x11, 0x13, 0xE0, 0x24},
                                   {0x11, 0x3E, 0xE1}};
    EXPECT_NE(std::search(r.frames.begin(), r.frames.end(), reads.begin(), reads.end()),
              r.frames.end());
    // Open, one flush per transaction, release at the window's close.
    ASSERT_GE(r.vendorValues.size(), 2u);
    EXPECT_EQ(r.vendorValues.front(), 0x0002);
    EXPECT_EQ(r.vendorValues.back(), 0x0004);
    EXPECT_EQ(
        static_cast<std::size_t>(std::count(r.vendorValues.begin(), r.vendorValues.end(), 0x0001)),
        r.frames.size());
    EXPECT_FALSE(r.interfaceClaimed);
    EXPECT_TRUE(r.kernelDriverBound);
    EXPECT_EQ(r.violations, std::vector<std::string>{});

    // On a failure, or with BRIMEL_PROBE_SHOW set, the report is printed and the
    // report and window grab are kept.
    if (HasFailure() || std::getenv("BRIMEL_PROBE_SHOW")) {
        for (const auto &line : lines) {
            std::string text;
            for (const std::string &f : line) text += (text.empty() ? "" : " | ") + f;
            std::printf("probe: %s\n", text.c_str());
        }
        std::printf("frames: %zu, vendor requests: %zu, report and grab in %s\n", r.frames.size(),
                    r.vendorValues.size(), dir);
        return;
    }
    std::remove(report.c_str());
    std::remove(shot.c_str());
    rmdir(dir);
}

// --- the window serves brimelctl ---

constexpr std::uint16_t kClearToSend = 0x0002;
constexpr std::uint16_t kFlush = 0x0001;
constexpr std::uint16_t kRelease = 0x0004;

// Request frames as the device's protocol lays them out.
Bytes registerRead(std::uint8_t reg, std::uint8_t replyLength) {
    return {0x11, replyLength, 0xE0, reg};
}
Bytes registerWrite(std::uint8_t reg, std::uint8_t value) {
    return {0x10, 0x04, 0xE0, reg, value};
}
const Bytes kSettingsRead{0x11, 0x3E, 0xE1};

// The window's poll tick on the demo's signal: the settings block, the status record and,
// between the two bracket frames, the six infoframe records and the display name.
const std::vector<Bytes> kTickFrames{
    kSettingsRead,          registerRead(0x06, 28),   {0x10, 0x02, 0xB4, 0x00},
    registerRead(0x15, 33), registerRead(0x1E, 33),   registerRead(0x1F, 33),
    registerRead(0x25, 33), registerRead(0x26, 33),   registerRead(0x27, 33),
    registerRead(0x35, 15), {0x10, 0x02, 0xB1, 0x00},
};

// `frames` without the whole ticks at their start and end: the window polls every five
// seconds, and a tick may fall just before or after what a test looks at (never inside
// a call, which runs between two of the window's transactions).
std::vector<Bytes> withoutTicks(std::vector<Bytes> frames) {
    const std::size_t n = kTickFrames.size();
    while (frames.size() >= n && std::equal(kTickFrames.begin(), kTickFrames.end(), frames.begin()))
        frames.erase(frames.begin(), frames.begin() + static_cast<long>(n));
    while (frames.size() >= n &&
           std::equal(kTickFrames.begin(), kTickFrames.end(), frames.end() - static_cast<long>(n)))
        frames.resize(frames.size() - n);
    return frames;
}

std::vector<Bytes> framesFrom(const GadgetRecord &r, std::size_t first) {
    return {r.frames.begin() + static_cast<long>(std::min(first, r.frames.size())), r.frames.end()};
}

// The permission bits of `path` when it is a thing of `type` (S_IFSOCK, S_IFDIR); -1 when
// it is not there or of another type.
int modeOf(const std::string &path, mode_t type) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || (info.st_mode & S_IFMT) != type) return -1;
    return static_cast<int>(info.st_mode & 07777);
}

TEST(BrimelProgramOnUmockdev, ServesBrimelctlSetAndShowsTheInputTheCallChose) {
    MockBrimel mock;
    ASSERT_EQ(mock.setupError(), "");
    ASSERT_TRUE(mock.preloaded())
        << "run with LD_PRELOAD=libumockdev-preload.so.0 (umockdev-wrapper), as CTest does";
    mock.withDevice([](EmulatedDevice &d) { setUpDemoDevice(d); });

    // The user's runtime folder (mkdtemp makes it 0700), with the probe's files in it.
    char dir[] = "/tmp/brimel-owner.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string runtime = dir;
    const std::string report = runtime + "/report.txt";
    const std::string hold = runtime + "/hold";
    const std::string sockets = runtime + "/brimel";
    const std::string socket = sockets + "/1-2.sock";
    std::ofstream(hold) << "the window stays open while this file exists\n";
    ASSERT_GE(modeOf(hold, S_IFREG), 0);

    const auto reportHas = [&](const std::vector<std::string> &want) {
        const auto lines = readReport(report);
        return std::find(lines.begin(), lines.end(), want) != lines.end();
    };
    const std::string runtimeVariable = "XDG_RUNTIME_DIR=" + runtime;
    ChildProcess window(BRIMEL_APP, {},
                        {"QT_QPA_PLATFORM=offscreen", "QT_PLUGIN_PATH=" BRIMEL_PROBE_PLUGINS,
                         "QT_QPA_GENERIC_PLUGINS=brimelprobe", "BRIMEL_PROBE_REPORT=" + report,
                         "BRIMEL_PROBE_HOLD=" + hold, runtimeVariable});
    ASSERT_TRUE(window.started());
    FolderWatch watch;
    std::string windowErr;
    // What the window showed and printed, for a failure's message.
    const auto explain = [&] {
        std::string text = "brimel's standard error: " + windowErr + "\nprobe report:\n";
        for (const auto &line : readReport(report)) {
            for (const std::string &f : line) text += f + " | ";
            text += "\n";
        }
        return text;
    };

    // Serving once the socket is there; shown once the probe has written its first report.
    ASSERT_TRUE(watch.waitUntil(
        {runtime, sockets}, [&] { return modeOf(socket, S_IFSOCK) >= 0 && reportHas({"hold"}); },
        kRunLimitMs))
        << "brimel did not serve within " << kRunLimitMs << " ms\n"
        << explain();
    EXPECT_EQ(modeOf(sockets, S_IFDIR), 0700);
    EXPECT_EQ(modeOf(socket, S_IFSOCK), 0600);
    // The demo device's factory settings: input A.
    EXPECT_TRUE(reportHas({"radio", "rbInA", "checked"}));
    EXPECT_TRUE(reportHas({"radio", "rbInB", "unchecked"}));
    const std::size_t framesBefore = mock.record().frames.size();

    // The same testbed and runtime folder: brimelctl finds the device held and the window
    // serving it.
    ChildProcess ctl(BRIMELCTL, {"set", "active-input=b"}, {runtimeVariable});
    ASSERT_TRUE(ctl.started());
    const ChildExit call = ctl.wait(kRunLimitMs);
    ASSERT_TRUE(call.finished) << "brimelctl did not end within " << kRunLimitMs << " ms";
    EXPECT_EQ(call.exitCode, 0);
    EXPECT_EQ(call.out, "active-input=b (was a)\n");
    EXPECT_EQ(call.err, "");

    // The window reads the settings back after the call and checks input B's button.
    const auto showsInputB = [&] { return reportHas({"radio", "rbInB", "checked"}); };
    EXPECT_TRUE(watch.waitUntil({runtime}, showsInputB, kRunLimitMs));
    EXPECT_TRUE(reportHas({"radio", "rbInA", "unchecked"}));

    // The call's own frames (the settings, the one register that differs, the read-back)
    // and then the window's read-back; brimelctl itself was refused the interface and
    // sent nothing.
    const GadgetRecord served = mock.record();
    EXPECT_EQ(withoutTicks(framesFrom(served, framesBefore)),
              (std::vector<Bytes>{kSettingsRead, registerWrite(0x00, 0x00), kSettingsRead,
                                  kSettingsRead}));
    EXPECT_EQ(mock.withDevice([](EmulatedDevice &d) { return d.registerWrites; }),
              (std::vector<std::pair<std::uint8_t, std::uint8_t>>{{0x00, 0x00}}));
    EXPECT_EQ(served.refusedClaims, 1);
    EXPECT_EQ(served.claims, 1);
    EXPECT_TRUE(served.interfaceClaimed);

    // Letting go of the window: it closes, ends with 0 and takes its socket along.
    ASSERT_EQ(std::remove(hold.c_str()), 0);
    const ChildExit end = window.wait(kRunLimitMs);
    windowErr = end.err;
    ASSERT_TRUE(end.finished) << "brimel did not end within " << kRunLimitMs << " ms\n"
                              << explain();
    EXPECT_EQ(end.exitCode, 0);
    EXPECT_TRUE(reportHas({"close"}));
    for (const auto &line : readReport(report))
        EXPECT_NE(line.front(), "box") << "a box was shown: " << line.back();
    EXPECT_EQ(modeOf(socket, S_IFSOCK), -1);

    // Only the window used the device: its open, one flush per frame, and its release.
    const GadgetRecord r = mock.record();
    EXPECT_EQ(withoutTicks(framesFrom(r, served.frames.size())), std::vector<Bytes>{});
    std::vector<std::uint16_t> vendor{kClearToSend};
    vendor.insert(vendor.end(), r.frames.size(), kFlush);
    vendor.push_back(kRelease);
    EXPECT_EQ(r.vendorValues, vendor);
    EXPECT_FALSE(r.interfaceClaimed);
    EXPECT_TRUE(r.kernelDriverBound);
    EXPECT_EQ(r.claimsDroppedAtClose, 0);
    EXPECT_EQ(r.stolenClaims, 0);
    EXPECT_EQ(r.violations, std::vector<std::string>{});

    if (HasFailure()) {
        std::printf("%s", explain().c_str());
        std::printf("report kept in %s\n", dir);
        return;
    }
    std::remove(report.c_str());
    rmdir(sockets.c_str());
    rmdir(dir);
}

}  // namespace
