// Splits the bytes of a socket into newline-ended lines, refusing a line longer than a
// bound, so that no peer can make its reader keep more than the bound and one read.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace brimel::service {

class LineReader {
public:
    explicit LineReader(std::size_t maxLineBytes);

    // Adds bytes as they came from the socket. Ignored once a line was too long.
    void append(std::string_view bytes);

    // The next complete line without its newline; nothing while the line is incomplete
    // or once a line was too long.
    std::optional<std::string> next();

    // A line (complete or not) has more than maxLineBytes bytes before its newline: the
    // stream cannot be read on.
    bool tooLong() const { return tooLong_; }

    // Bytes received and not yet returned as lines.
    std::size_t buffered() const { return buffer_.size() - start_; }

private:
    std::size_t maxLineBytes_;
    std::string buffer_;
    std::size_t start_ = 0;    // first byte not returned yet
    std::size_t scanned_ = 0;  // bytes from start_ on up to here hold no newline
    bool tooLong_ = false;
};

}  // namespace brimel::service
