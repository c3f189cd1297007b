// The owner socket's place and the checks of its folder.
#include "service/SocketPath.h"

#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "service/Protocol.h"
#include "service/SocketSupport.h"

namespace brimel::service {

namespace {

// A decimal number from 1 to `max` without leading zeros, at the start of `text`; its
// length, or 0.
std::size_t number(std::string_view text, unsigned max) {
    // At most four digits are read, so `value` stays below 10000 and cannot overflow. For "12-3"
    // with max 999, the loop stops at '-' with i = 2 and value 12, and 2 is returned.
    std::size_t i = 0;
    unsigned value = 0;
    while (i < text.size() && i < 4 && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
        ++i;
    }
    // A leading '0' refuses "0" as well as "07", so the smallest number taken is 1.
    if (i == 0 || text[0] == '0' || value > max) return 0;
    if (i < text.size() && text[i] >= '0' && text[i] <= '9') return 0;  // more than 4 digits
    return i;
}

// Only the permission bits are kept, always as four octal digits (mode 040750 gives "0750"), which
// fits the 8-byte buffer with its NUL.
std::string modeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof(text), "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

}  // namespace

// Traced for "1-2.3": the bus 1 and its '-' are taken, then port 2, a '.', and port 3. The text is
// then empty and the answer is true. A trailing '.' leaves an empty text that number() refuses,
// and an eighth port is refused at the top of the loop.
bool isPortPath(std::string_view port) {
    std::size_t n = number(port, 999);
    if (n == 0 || n >= port.size() || port[n] != '-') return false;
    port.remove_prefix(n + 1);
    for (int ports = 1;; ++ports) {
        if (ports > 7) return false;
        n = number(port, 255);
        if (n == 0) return false;
        port.remove_prefix(n);
        if (port.empty()) return true;
        if (port[0] != '.') return false;
        port.remove_prefix(1);
    }
}

// Trailing slashes are dropped before the name is added, so "/run/user/1000/" gives
// "/run/user/1000/brimel". A root of one or more slashes shrinks to "/" and gives "/brimel"
// without a doubled slash.
Expected<std::string> socketFolder(const std::optional<std::string> &runtimeDir) {
    if (!runtimeDir || runtimeDir->empty())
        return unexpected(std::string("XDG_RUNTIME_DIR is not set"));
    if ((*runtimeDir)[0] != '/')
        return unexpected("XDG_RUNTIME_DIR is not an absolute path: " + *runtimeDir);
    std::string folder = *runtimeDir;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder == "/" ? std::string("/brimel") : folder + "/brimel";
}

Expected<std::string> socketPath(const std::optional<std::string> &runtimeDir,
                                 std::string_view port, bool demo) {
    auto folder = socketFolder(runtimeDir);
    if (!folder) return folder;
    if (!isPortPath(port)) return unexpected("not a USB port path: " + quoteText(port));
    std::string path = *folder + "/" + (demo ? "demo-" : "") + std::string(port) + ".sock";
    // Only the length check of unixAddress matters here; the address itself is thrown away.
    if (auto address = unixAddress(path); !address) return unexpected(address.error());
    return path;
}

Expected<void> checkSocketFolder(const std::string &folder) {
    // lstat does not follow a link, so a symbolic link at the folder's name is seen and refused
    // instead of its target being checked.
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0)
        return unexpected("cannot use " + folder + ": " + errorText(errno));
    if (S_ISLNK(info.st_mode))
        return unexpected(folder + " is a symbolic link: it must be a folder");
    if (!S_ISDIR(info.st_mode)) return unexpected(folder + " is not a folder");
    if (info.st_uid != ::geteuid())
        return unexpected(folder + " belongs to another user (uid " + std::to_string(info.st_uid) +
                          ")");
    if ((info.st_mode & 077) != 0)
        return unexpected(folder + " is open to other users (mode " + modeText(info.st_mode) +
                          "): it must be 0700");
    return {};
}

Expected<void> prepareSocketFolder(const std::string &folder) {
    // An existing entry at the name (folder, file or link) is not an error here; checkSocketFolder
    // then decides whether it may be used.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return unexpected("cannot create " + folder + ": " + errorText(errno));
    return checkSocketFolder(folder);
}

// A path without '/' gives ".", and one whose only '/' is the first byte gives "/".
std::string folderOf(const std::string &path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace brimel::service
