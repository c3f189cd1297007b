// Where the owner of a Brimel listens: $XDG_RUNTIME_DIR/brimel/<port path>.sock, in a
// folder only its user may enter.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "service/Expected.h"

namespace brimel::service {

// A USB port path as the kernel names devices: the bus number, '-', then one to seven
// hub port numbers joined by '.' ("1-2.3"); numbers without leading zeros, bus 1 to 999,
// ports 1 to 255.
bool isPortPath(std::string_view port);

// "<runtimeDir>/brimel": the folder of owner sockets. Refused without a runtime folder
// (unset or empty: "XDG_RUNTIME_DIR is not set") or with a relative one.
Expected<std::string> socketFolder(const std::optional<std::string> &runtimeDir);

// "<runtimeDir>/brimel/<port>.sock", and "demo-<port>.sock" for the emulated Brimel of
// the demo programs (which sits at a port path a real one may have too). Refused for a
// port that is not a port path and for a path too long for a socket address.
Expected<std::string> socketPath(const std::optional<std::string> &runtimeDir,
                                 std::string_view port, bool demo = false);

// Checks the folder of owner sockets: a folder itself (not a symbolic link), owned by
// this user, that no group or other user may read, write or enter.
Expected<void> checkSocketFolder(const std::string &folder);

// Creates the folder (mode 0700) when it is missing (its parent must exist), then checks
// it as checkSocketFolder does.
Expected<void> prepareSocketFolder(const std::string &folder);

// The folder part of a socket path ("/run/user/1000/brimel").
std::string folderOf(const std::string &path);

}  // namespace brimel::service
