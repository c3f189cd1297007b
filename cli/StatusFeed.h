// One reading of the Brimel's status, as status, watch and events print it, and the feed
// that turns successive readings into what watch and events tell: the status when it
// changed, or one line per change. The owner of a Brimel feeds its own polls through the
// same code, so a watch through an owner prints what a direct one does.
#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <string>

#include "cli/Context.h"
#include "status/SignalStatus.h"

namespace brimel::cli {

struct Reading {
    FirmwareVersion firmware;
    SettingsBlock settings;
    bool shown = false;
    StatusFacts facts;
    SignalStatus signal;
};

// The reading of one poll: the settings block and the status readout decoded.
Reading readingOf(const FirmwareVersion &firmware, const SettingsBlock &settings,
                  const StatusReadout &readout);

Json statusJson(const Reading &r, bool infoframes);
std::string statusText(const Reading &r, bool infoframes);

// The local time of day, for people, and UTC as ISO 8601, for JSON.
std::string clockTime(std::time_t when);
std::string isoTime(std::time_t when);

enum class FeedKind { Watch, Events };

class StatusFeed {
public:
    // `device` goes into every JSON line ({"port", "serial"}) and every event line.
    StatusFeed(FeedKind kind, bool json, Json device, std::function<std::time_t()> wallClock);

    // What this poll gives, as printed lines (each ending in a line feed; JSON lines with
    // the schema): watch, the status when it differs from the last (the first in full,
    // then the changes in words); events, one line per change (nothing for the first).
    std::string next(const Reading &reading);
    // Polls that gave output so far.
    long printed() const { return printed_; }

private:
    FeedKind kind_;
    bool json_;
    Json device_;
    std::function<std::time_t()> wallClock_;
    std::optional<Reading> last_;
    std::optional<Json> lastJson_;
    long printed_ = 0;
};

}  // namespace brimel::cli
