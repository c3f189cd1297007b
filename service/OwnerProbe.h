// Whether a live owner serves a socket path: it does when a connect succeeds and its
// hello arrives. Used before listening there, and by brimelctl's list and doctor.
#pragma once

#include <string>

#include "service/Protocol.h"

namespace brimel::service {

enum class OwnerState {
    Absent,    // nothing at the path
    Stale,     // a socket nobody listens on (its owner died): connect is refused
    Live,      // an owner answered with its hello
    Silent,    // a connect succeeded but no hello came in time (busy, or not an owner)
    Unusable,  // something else is in the way (not a socket, an unsafe folder, ...)
};

struct OwnerProbe {
    OwnerState state = OwnerState::Absent;
    Hello hello;          // when Live
    std::string message;  // why, when Silent or Unusable
};

// Connects to `path` and waits at most `timeoutMs` for the hello; then hangs up.
OwnerProbe probeOwner(const std::string &path, int timeoutMs);

}  // namespace brimel::service
