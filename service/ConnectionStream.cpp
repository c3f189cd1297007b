// std::ostream adaptor over a client connection's stdout or stderr.
#include "service/ConnectionStream.h"

#include <string_view>

namespace brimel::service {

namespace {

constexpr std::size_t kBufferBytes = 4096;

}  // namespace

ConnectionStreamBuf::ConnectionStreamBuf(Connection connection, Stream stream)
    : connection_(std::move(connection)), stream_(stream) {
    buffer_.reserve(kBufferBytes);
}

ConnectionStreamBuf::~ConnectionStreamBuf() {
    send();
}

void ConnectionStreamBuf::send() {
    if (buffer_.empty()) return;
    connection_.write(stream_, buffer_);
    buffer_.clear();
}

// No put area: every character comes here, so a line end is seen wherever it is written.
// A client that is gone takes everything silently, as a closed pipe does for a program
// that ignores SIGPIPE; the host learns it from cancelled().
ConnectionStreamBuf::int_type ConnectionStreamBuf::overflow(int_type ch) {
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    const char c = traits_type::to_char_type(ch);
    buffer_ += c;
    if (c == '\n' || c == '\r' || buffer_.size() >= kBufferBytes) send();
    return ch;
}

std::streamsize ConnectionStreamBuf::xsputn(const char *text, std::streamsize count) {
    const std::string_view piece(text, static_cast<std::size_t>(count));
    buffer_.append(piece);
    if (buffer_.size() >= kBufferBytes || piece.find_first_of("\n\r") != std::string_view::npos)
        send();
    return count;
}

int ConnectionStreamBuf::sync() {
    send();
    return 0;
}

ConnectionStream::ConnectionStream(Connection connection, Stream stream)
    : std::ostream(nullptr), buffer_(std::move(connection), stream) {
    rdbuf(&buffer_);
}

ConnectionStream::~ConnectionStream() {
    buffer_.pubsync();
}

}  // namespace brimel::service
