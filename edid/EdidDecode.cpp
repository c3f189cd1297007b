// Runs edid-decode as a child process through posix_spawn and three pipes driven by poll,
// and parses the conformity findings out of its output.
#include "edid/EdidDecode.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

// The child receives the caller's environment unchanged through posix_spawn.
extern char **environ;

namespace brimel {
namespace {

using Clock = std::chrono::steady_clock;

// --- Descriptors ------------------------------------------------------------------------------

// Owns one file descriptor.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    // The moved-from object is left at -1, so only one owner ever closes the descriptor.
    Fd(Fd &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd &operator=(Fd &&other) noexcept {
        // The self-move check keeps reset from closing the very descriptor it is about to take.
        if (this != &other) reset(std::exchange(other.fd_, -1));
        return *this;
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd() { reset(); }

    int get() const { return fd_; }
    bool open() const { return fd_ >= 0; }
    // Closes the held descriptor, if any, before taking the new one.
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

struct Pipe {
    Fd read;
    Fd write;
};

// A close-on-exec descriptor numbered 3 or higher: the child's dup2 onto 0, 1 and 2 must
// never be a no-op that keeps the close-on-exec flag (when the caller has closed one of them).
bool aboveStandard(Fd &fd) {
    // A descriptor already numbered 3 or higher is kept as it is.
    if (fd.get() > 2) return true;
    // F_DUPFD_CLOEXEC returns the lowest free number from 3 up, already close-on-exec; reset then
    // closes the low original.
    const int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
    if (moved < 0) return false;
    fd.reset(moved);
    return true;
}

std::optional<Pipe> makePipe() {
    std::array<int, 2> fds{};
    // Both ends are close-on-exec from the start, so only the dup2 copies on 0, 1 and 2 reach the
    // child.
    if (::pipe2(fds.data(), O_CLOEXEC) != 0) return std::nullopt;
    Pipe p{Fd(fds[0]), Fd(fds[1])};
    // On failure, the Pipe's Fd destructors close both ends.
    if (!aboveStandard(p.read) || !aboveStandard(p.write)) return std::nullopt;
    return p;
}

bool setNonBlocking(const Fd &fd) {
    const int flags = ::fcntl(fd.get(), F_GETFL);
    return flags >= 0 && ::fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK) == 0;
}

std::string failure(const char *what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

// --- Finding the program --------------------------------------------------------------------

bool executableFile(const std::string &path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// The program's path: itself when it holds a '/', else the first executable file of that name
// in the search path (an empty entry is the current directory).
std::optional<std::string> findProgram(const EdidDecodeOptions &options) {
    const std::string &program = options.program;
    // An empty name is reported as not found, which the caller turns into NotInstalled.
    if (program.empty()) return std::nullopt;
    // A path containing a slash is only checked for existence here. Execute permission is checked
    // later in runEdidDecode, so a non-executable file gives a start error rather than
    // NotInstalled.
    if (program.find('/') != std::string::npos) {
        struct stat st {};
        if (::stat(program.c_str(), &st) != 0) return std::nullopt;
        return program;
    }
    // The explicit option takes precedence over PATH, and PATH takes precedence over the system
    // default from confstr.
    std::string path;
    if (options.searchPath) {
        path = *options.searchPath;
    } else if (const char *env = std::getenv("PATH")) {
        path = env;
    } else {
        std::array<char, 256> standard{};
        if (::confstr(_CS_PATH, standard.data(), standard.size()) > 0) path = standard.data();
    }
    std::size_t start = 0;
    // Using <= lets a trailing empty entry be tried as well. For example, "/usr/bin:" tries
    // "/usr/bin/x" and then "./x", and an empty path tries "./x" once.
    while (start <= path.size()) {
        // When no ':' remains, find returns npos, which min turns into the end of the string.
        const std::size_t end = std::min(path.find(':', start), path.size());
        const std::string dir = path.substr(start, end - start);
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
        if (executableFile(candidate)) return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

// --- Starting the child -------------------------------------------------------------------------

// Starts `path` with its standard streams on the given pipe ends, in a new process group,
// with default signal actions and an empty signal mask. Returns 0 or the error number.
int spawnChild(const std::string &path, const std::string &program, const Fd &in, const Fd &out,
               const Fd &err, pid_t &pid) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    if (int e = ::posix_spawn_file_actions_init(&actions)) return e;
    if (int e = ::posix_spawnattr_init(&attr)) {
        ::posix_spawn_file_actions_destroy(&actions);
        return e;
    }
    // Naming SIGPIPE in the defaults set resets it to its default action in the child, even when
    // the caller ignores it, since an ignored disposition would otherwise survive exec.
    sigset_t defaults;
    sigset_t empty;
    ::sigemptyset(&defaults);
    ::sigaddset(&defaults, SIGPIPE);
    ::sigemptyset(&empty);
    // Each step runs only while e is still 0, so the first error number is the one returned.
    int e = ::posix_spawn_file_actions_adddup2(&actions, in.get(), STDIN_FILENO);
    if (!e) e = ::posix_spawn_file_actions_adddup2(&actions, out.get(), STDOUT_FILENO);
    if (!e) e = ::posix_spawn_file_actions_adddup2(&actions, err.get(), STDERR_FILENO);
    if (!e) e = ::posix_spawnattr_setsigdefault(&attr, &defaults);
    if (!e) e = ::posix_spawnattr_setsigmask(&attr, &empty);
    // A process group of 0 makes the child's group id equal to its pid, which killGroup relies on
    // when it signals -pid.
    if (!e) e = ::posix_spawnattr_setpgroup(&attr, 0);
    if (!e) {
        // The attributes set above take effect only with their matching flags.
        e = ::posix_spawnattr_setflags(
            &attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    }
    if (!e) {
        // argv needs mutable char pointers, so local copies are kept alive until posix_spawn
        // returns. arg0 is the name as given, not the resolved path.
        std::string arg0 = program;
        std::string arg1(kEdidDecodeArgument);
        std::array<char *, 3> argv = {arg0.data(), arg1.data(), nullptr};
        e = ::posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
    }
    ::posix_spawnattr_destroy(&attr);
    ::posix_spawn_file_actions_destroy(&actions);
    // Both attribute objects are destroyed whether or not the spawn succeeded.
    return e;
}

// Blocks SIGPIPE in the calling thread while it lives, so a write into a pipe whose reader
// has gone fails with EPIPE instead of ending the process; a SIGPIPE raised meanwhile is
// taken off the thread before the old mask comes back.
class SigpipeBlock {
public:
    // The constructor records whether SIGPIPE was already pending before the block begins. The
    // destructor therefore consumes only a SIGPIPE raised while the block was in place.
    SigpipeBlock() {
        ::sigemptyset(&pipe_);
        ::sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        ::sigemptyset(&pending);
        ::sigpending(&pending);
        wasPending_ = ::sigismember(&pending, SIGPIPE) == 1;
        ::pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    }
    SigpipeBlock(const SigpipeBlock &) = delete;
    SigpipeBlock &operator=(const SigpipeBlock &) = delete;
    ~SigpipeBlock() {
        sigset_t pending;
        ::sigemptyset(&pending);
        ::sigpending(&pending);
        // sigtimedwait with a zero timeout removes the pending SIGPIPE without waiting, and it is
        // retried on EINTR.
        if (!wasPending_ && ::sigismember(&pending, SIGPIPE) == 1) {
            const timespec now{0, 0};
            while (::sigtimedwait(&pipe_, nullptr, &now) < 0 && errno == EINTR) {
            }
        }
        ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }

private:
    sigset_t pipe_;
    sigset_t old_;
    bool wasPending_ = false;
};

void killGroup(pid_t pid) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);  // in case the group could not be signalled
}

// Blocks until the child has ended so that it does not remain a zombie, retrying when interrupted.
int reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Rounds up, so 1.2 ms left gives 2 and poll does not wake before the deadline. Clamping to 0…2^30
// keeps the value within poll's int timeout, and 0 means the deadline has passed.
int remainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 1 << 30));
}

// --- Parsing ----------------------------------------------------------------------------------

std::vector<std::string_view> splitLines(std::string_view text) {
    // A final newline yields no empty last line, while empty lines in the middle are kept. For
    // example, "a\r\nb\n" gives "a" and "b".
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// substr clamps to the text's length, so a text shorter than the prefix simply compares unequal.
bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Only blanks are trimmed, not tabs; a line made only of blanks becomes empty.
std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

}  // namespace

EdidDecodeResult runEdidDecode(std::span<const std::uint8_t> image,
                               const EdidDecodeOptions &options) {
    EdidDecodeResult result;
    const std::optional<std::string> path = findProgram(options);
    if (!path) {
        result.status = EdidDecodeStatus::NotInstalled;
        return result;
    }
    // Checked here, not left to posix_spawn: an implementation may report a failed exec
    // only as the child's exit status 127.
    if (::access(path->c_str(), X_OK) != 0) {
        result.error = failure("start", errno);
        return result;
    }
    // All three pipes are created before checking any of them. On failure the status stays at its
    // default, StartFailed, and the optionals close whatever ends were opened.
    auto in = makePipe();
    auto out = makePipe();
    auto err = makePipe();
    if (!in || !out || !err) {
        result.error = failure("pipe", errno);
        return result;
    }

    pid_t pid = -1;
    // The child's standard input is the read end of `in`, and its output and error streams are the
    // write ends of `out` and `err`.
    if (const int e = spawnChild(*path, options.program, in->read, out->write, err->write, pid)) {
        // ENOENT from the spawn means the file was gone at start, so it is reported like a failed
        // look-up.
        if (e == ENOENT) {
            result.status = EdidDecodeStatus::NotInstalled;
        } else {
            result.error = failure("start", e);
        }
        return result;
    }
    // The parent must drop the child's ends: the readers see end-of-file only once no writer copy
    // stays open, and the child sees end of input only when `input` is closed.
    in->read.reset();
    out->write.reset();
    err->write.reset();
    Fd input = std::move(in->write);
    // Index 0 is standard output and index 1 is standard error, matching the order of `sinks`.
    std::array<Fd, 2> readers = {std::move(out->read), std::move(err->read)};
    std::array<std::string *, 2> sinks = {&result.output, &result.errors};
    // Non-blocking ends let a write take only what the pipe accepts and keep a read from stalling
    // past the deadline.
    setNonBlocking(input);
    for (const Fd &r : readers) setNonBlocking(r);
    if (image.empty()) input.reset();

    const Clock::time_point deadline = Clock::now() + options.timeLimit;
    std::size_t written = 0;
    std::size_t collected = 0;
    bool killed = false;
    // A kill is assumed to be for the time limit unless a poll error or truncation says otherwise.
    EdidDecodeStatus killedFor = EdidDecodeStatus::TimedOut;
    std::array<char, 65536> buffer{};
    {
        const SigpipeBlock noSigpipe;
        while (!killed && (input.open() || readers[0].open() || readers[1].open())) {
            const int wait = remainingMs(deadline);
            if (wait == 0) {
                killed = true;
                break;
            }
            // The poll set is rebuilt each round from the descriptors still open, so closed ones
            // drop out. `owners` maps each poll entry back to its Fd.
            std::array<pollfd, 3> fds{};
            std::array<Fd *, 3> owners{};
            nfds_t count = 0;
            if (input.open()) {
                fds[count] = {input.get(), POLLOUT, 0};
                owners[count++] = &input;
            }
            for (Fd &r : readers) {
                if (!r.open()) continue;
                fds[count] = {r.get(), POLLIN, 0};
                owners[count++] = &r;
            }
            const int ready = ::poll(fds.data(), count, wait);
            // On EINTR, `ready` is negative, so the loop below is skipped and the next round
            // recomputes the wait. Any other poll error kills the child and reports StartFailed.
            if (ready < 0 && errno != EINTR) {
                result.error = failure("poll", errno);
                killedFor = EdidDecodeStatus::StartFailed;
                killed = true;
                break;
            }
            // POLLHUP and POLLERR also set revents; they are resolved by the read returning 0 or
            // the write failing.
            for (nfds_t i = 0; i < count && ready > 0 && !killed; ++i) {
                if (fds[i].revents == 0) continue;
                Fd &fd = *owners[i];
                if (&fd == &input) {
                    const ssize_t n =
                        ::write(fd.get(), image.data() + written, image.size() - written);
                    if (n > 0) written += static_cast<std::size_t>(n);
                    // EPIPE: the child stopped reading; what it got is all it wants.
                    if (written == image.size() || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                        fd.reset();
                    }
                    continue;
                }
                const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
                if (n > 0) {
                    // The limit is shared by both streams. For example, with a limit of 1,048,576,
                    // 1,048,000 collected and 1000 bytes read, only 576 are kept and the child is
                    // killed as Truncated. With nothing left, any further byte triggers the kill.
                    const std::size_t room = options.outputLimit - collected;
                    const std::size_t take = std::min(room, static_cast<std::size_t>(n));
                    std::string &sink = *sinks[&fd == &readers[0] ? 0 : 1];
                    sink.append(buffer.data(), take);
                    collected += take;
                    if (take < static_cast<std::size_t>(n)) {
                        killed = true;
                        killedFor = EdidDecodeStatus::Truncated;
                    }
                } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    fd.reset();
                }
            }
        }
        input.reset();  // before the guard goes: a late SIGPIPE cannot come from a closed pipe
    }

    // The exit is polled with WNOHANG, sleeping up to 5 ms between checks, so the same deadline
    // also bounds this wait.
    if (!killed) {
        // Both streams ended; the child may still run (it closed them, or handed them on).
        while (true) {
            int status = 0;
            const pid_t done = ::waitpid(pid, &status, WNOHANG);
            if (done == pid) {
                // A normal exit counts as Finished with any exit code; anything else is Crashed,
                // with the signal number when one ended it.
                if (WIFEXITED(status)) {
                    result.status = EdidDecodeStatus::Finished;
                    result.exitCode = WEXITSTATUS(status);
                } else {
                    result.status = EdidDecodeStatus::Crashed;
                    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
                }
                break;
            }
            // A zero return means the child is still running. A real wait error is reported as
            // StartFailed.
            if (done < 0 && errno != EINTR) {
                result.error = failure("wait", errno);
                result.status = EdidDecodeStatus::StartFailed;
                break;
            }
            const int wait = remainingMs(deadline);
            if (wait == 0) {
                killed = true;
                break;
            }
            ::poll(nullptr, 0, std::min(wait, 5));
        }
    }
    // SIGKILL to the whole group, followed by a blocking reap, ends every killed run. The output
    // collected so far is kept.
    if (killed) {
        killGroup(pid);
        reap(pid);
        result.status = killedFor;
    }
    // Findings are parsed only when the program ended by itself.
    if (result.status == EdidDecodeStatus::Finished) {
        result.conformity = parseEdidConformity(result.output);
    }
    return result;
}

std::optional<EdidConformity> parseEdidConformity(std::string_view output) {
    const std::vector<std::string_view> lines = splitLines(output);
    constexpr std::string_view kVerdict = "EDID conformity: ";
    constexpr std::string_view kVersion = "edid-decode SHA: ";
    // The search runs from the end, so the last verdict line is the one used.
    const auto verdict = std::find_if(lines.rbegin(), lines.rend(),
                                      [&](std::string_view l) { return startsWith(l, kVerdict); });
    if (verdict == lines.rend()) return std::nullopt;
    // base() points one past the reversed element, so subtracting 1 gives a forward iterator at
    // the verdict line itself.
    const auto end = verdict.base() - 1;  // the verdict line
    auto start = end;
    while (start != lines.begin() && *(start - 1) != "----------------") --start;

    EdidConformity c;
    // The run counts as passed only when the verdict text, without its blanks, is exactly "PASS".
    c.passed = trimmed(end->substr(kVerdict.size())) == "PASS";
    std::vector<EdidFinding> *section = nullptr;
    std::string block;
    for (auto it = start; it != end; ++it) {
        const std::string_view line = *it;
        if (trimmed(line).empty()) continue;
        // The version line ends any open section, so the lines after it are ignored until a
        // section heading appears.
        if (startsWith(line, kVersion)) {
            c.version = std::string(trimmed(line.substr(kVersion.size())));
            section = nullptr;
        } else if (startsWith(line, "Warnings:")) {
            section = &c.warnings;
            block.clear();
        } else if (startsWith(line, "Failures:")) {
            section = &c.failures;
            block.clear();
        } else if (section == nullptr) {
            continue;
        } else if (line[0] != ' ') {
            block = std::string(line.back() == ':' ? line.substr(0, line.size() - 1) : line);
        } else if (startsWith(line, "    ") && !section->empty()) {
            section->back().details.emplace_back(trimmed(line));
        } else {
            section->push_back({block, std::string(trimmed(line)), {}});
        }
    }
    return c;
}

// The result is empty only for a finished run that has a verdict.
std::string edidDecodeProblem(const EdidDecodeResult &result, const EdidDecodeOptions &options) {
    switch (result.status) {
        case EdidDecodeStatus::Finished:
            if (result.conformity) return {};
            return "edid-decode gave no verdict (exit code " + std::to_string(result.exitCode) +
                   ").";
        case EdidDecodeStatus::NotInstalled:
            return std::string(kEdidDecodeInstallHint);
        case EdidDecodeStatus::StartFailed:
            return "edid-decode could not be run (" + result.error + ").";
        case EdidDecodeStatus::TimedOut:
            return "edid-decode did not finish within " +
                   std::to_string(options.timeLimit.count()) + " ms and was stopped.";
        case EdidDecodeStatus::Truncated:
            return "edid-decode wrote more than " + std::to_string(options.outputLimit) +
                   " bytes and was stopped; its output is cut there.";
        case EdidDecodeStatus::Crashed:
            return "edid-decode ended with signal " + std::to_string(result.signal) + ".";
    }
    // Reached only for a value outside the listed statuses.
    return {};
}

// Failures are matched by block and text, ignoring details, and each earlier failure excuses at
// most one later one. For example, before [A] and after [A, A] gives one A, and `after`'s order is
// kept.
std::vector<EdidFinding> newEdidFailures(const EdidConformity &before,
                                         const EdidConformity &after) {
    std::vector<bool> used(before.failures.size(), false);
    std::vector<EdidFinding> added;
    for (const EdidFinding &f : after.failures) {
        bool known = false;
        for (std::size_t i = 0; i < before.failures.size() && !known; ++i) {
            if (!used[i] && before.failures[i].block == f.block &&
                before.failures[i].text == f.text)
                used[i] = known = true;
        }
        if (!known) added.push_back(f);
    }
    return added;
}

}  // namespace brimel
