// Bounded splitting of a byte stream into lines.
#include "service/LineReader.h"

namespace brimel::service {

LineReader::LineReader(std::size_t maxLineBytes) : maxLineBytes_(maxLineBytes) {}

void LineReader::append(std::string_view bytes) {
    if (tooLong_) return;
    // Drop what was returned before the buffer grows, so it holds at most one line and
    // one read.
    if (start_ > 0 && start_ >= buffer_.size() / 2) {
        buffer_.erase(0, start_);
        scanned_ -= start_;
        start_ = 0;
    }
    buffer_.append(bytes);
}

std::optional<std::string> LineReader::next() {
    if (tooLong_) return std::nullopt;
    const std::size_t newline = buffer_.find('\n', scanned_);
    if (newline == std::string::npos) {
        scanned_ = buffer_.size();
        if (buffer_.size() - start_ > maxLineBytes_) tooLong_ = true;
        return std::nullopt;
    }
    if (newline - start_ > maxLineBytes_) {
        tooLong_ = true;
        return std::nullopt;
    }
    std::string line = buffer_.substr(start_, newline - start_);
    start_ = newline + 1;
    scanned_ = start_;
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = scanned_ = 0;
    }
    return line;
}

}  // namespace brimel::service
