// What several commands share: ending with a partial result, asking for a
// confirmation, and reading and writing files with the reason of a failure.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <istream>
#include <ostream>

#include "cli/Commands.h"

namespace brimel::cli {

// Helpers that several commands share for ending a run and for moving bytes in and out. Every
// failure is reported by throwing a Failure that carries an exit code, a short code word and a
// message, and failWith also prints or attaches the part of the result already made. Files go
// through plain POSIX open, read and write so that errno can give the reason in the message, while
// '-' selects the context's console streams instead.
void failWith(Context &ctx, const Output &partial, Failure failure) {
    if (!ctx.json()) ctx.out() << partial.text;
    failure.result = partial.json;
    throw failure;
}

void confirm(Context &ctx, bool yes, const std::string &question, const std::string &nothingDone) {
    // --yes skips the question entirely, and ctx.confirmed is then left as it was.
    if (yes) return;
    // With no terminal no answer can be read, so the run stops with a usage failure that names the
    // flag instead of waiting on input.
    if (!ctx.env.console.inTty)
        throw Failure{kExitUsage, "usage",
                      "standard input is not a terminal: add --yes to " + question};
    // The question goes to standard error so that standard output stays free for the command's
    // result; the flush shows the prompt before getline waits.
    ctx.err() << question << "? [y/N] ";
    ctx.err().flush();
    std::string answer;
    std::getline(ctx.env.console.in, answer);
    // Only y, Y or yes accept; an empty line, end of input or anything else declines, as the [y/N]
    // default says.
    if (answer != "y" && answer != "Y" && answer != "yes")
        throw Failure{kExitDeclined, "declined", "declined: " + nothingDone};
    ctx.confirmed = true;
}

std::string inputName(const std::string &file) {
    return file == "-" ? std::string("standard input") : printable(file);
}

// The buffer holds limit + 1 bytes, so the caller can see that the input is longer: with limit
// 256, a 300-byte file returns 257 bytes and a 100-byte file returns 100.
std::string readInput(Context &ctx, const std::string &file, std::size_t limit) {
    std::string content(limit + 1, '\0');
    std::size_t got = 0;
    if (file == "-") {
        // gcount tells how many bytes arrived before end of input, and bad() separates a real read
        // error from an ordinary end of input.
        ctx.env.console.in.read(content.data(), static_cast<std::streamsize>(limit + 1));
        got = static_cast<std::size_t>(ctx.env.console.in.gcount());
        if (ctx.env.console.in.bad())
            throw Failure{kExitBadInput, "bad-file", "cannot read standard input"};
        // Bytes taken from standard input are also appended to ctx.consumedInput, because the
        // stream cannot give them a second time.
        ctx.consumedInput.append(content.data(), got);
    } else {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            throw Failure{kExitBadInput, "bad-file",
                          "cannot read " + printable(file) + ": " + std::strerror(errno)};
        // read may return fewer bytes than asked, so the loop goes on until the buffer is full or
        // read returns 0 at end of file; EINTR retries.
        while (got < content.size()) {
            const ssize_t n = ::read(fd, content.data() + got, content.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                // errno is saved before close, which may overwrite it.
                const int error = errno;
                ::close(fd);
                throw Failure{kExitBadInput, "bad-file",
                              "cannot read " + printable(file) + ": " + std::strerror(error)};
            }
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        ::close(fd);
    }
    // Drops the unused tail so that the length is exactly what was read.
    content.resize(got);
    return content;
}

void writeOutput(Context &ctx, const std::string &file, std::string_view bytes) {
    if (file == "-") {
        ctx.out().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ctx.out().flush();
        // The stream state after the flush covers both the write and the flush.
        if (!ctx.out())
            throw Failure{kExitCannotWrite, "cannot-write", "cannot write standard output"};
        return;
    }
    const auto failed = [&](int error) {
        return Failure{kExitCannotWrite, "cannot-write",
                       "cannot write " + printable(file) + ": " + std::strerror(error)};
    };
    // O_TRUNC replaces any existing content, and 0666 leaves the final mode to the process umask.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw failed(errno);
    std::size_t done = 0;
    // write may be partial, so the loop writes the remainder until every byte is out, retrying on
    // EINTR.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            throw failed(error);
        }
        done += static_cast<std::size_t>(n);
    }
    // close can report a deferred write error, so its result is checked too.
    if (::close(fd) != 0) throw failed(errno);
}

}  // namespace brimel::cli
