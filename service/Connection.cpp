// The host's handle on one client connection.
#include "service/Connection.h"

#include "service/ConnectionState.h"

namespace brimel::service {

Connection::Connection(std::shared_ptr<ConnectionState> state) : state_(std::move(state)) {}

void Connection::write(Stream stream, std::span<const std::uint8_t> bytes) {
    if (state_) state_->write(stream, bytes);
}

void Connection::write(Stream stream, std::string_view text) {
    // The text's bytes are viewed in place as unsigned bytes and passed to the span overload.
    write(stream, std::span(reinterpret_cast<const std::uint8_t *>(text.data()), text.size()));
}

bool Connection::cancelled() {
    if (!state_) return true;
    // Reading first lets a cancel line or an end of stream mark the state before the flag is
    // returned; once closed, only the flag is read.
    if (state_->phase != ConnectionState::Phase::Closed) {
        state_->readAvailable();
        state_->flush();
    }
    return state_->cancelled;
}

void Connection::finish(int exitCode) {
    if (state_) state_->finish(exitCode);
}

bool Connection::closed() const {
    return !state_ || state_->phase == ConnectionState::Phase::Closed;
}

std::uint64_t Connection::id() const {
    // 0 stands for a handle without a client.
    return state_ ? state_->id() : 0;
}

}  // namespace brimel::service
