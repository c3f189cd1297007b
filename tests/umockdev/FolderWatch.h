// Waiting for files that another program makes or writes, without a timer: inotify tells
// of every change in the watched folders, and the caller's condition is checked after each.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace brimel::umock {

class FolderWatch {
public:
    FolderWatch();
    ~FolderWatch();
    FolderWatch(const FolderWatch &) = delete;
    FolderWatch &operator=(const FolderWatch &) = delete;

    // Waits until `done` holds: it is checked at once and after every change in any of
    // `folders` (one that does not exist yet is watched as soon as it does). False when
    // `limitMs` passed first.
    bool waitUntil(const std::vector<std::string> &folders, const std::function<bool()> &done,
                   int limitMs);

private:
    int fd_ = -1;
};

}  // namespace brimel::umock
