// The signal details of one shown status as values and words: the one-line summary, the
// check against the EDID the Brimel presents, and a panel per infoframe record; and all
// of it as plain text for the clipboard.
#pragma once

#include <string>
#include <vector>

#include "edid/EdidSummary.h"
#include "infoframes/InfoframePanel.h"
#include "status/SignalStatus.h"

namespace brimel {

struct SignalDetailsPanel {
    std::string key;   // "hdr", as namedInfoframes() names the record
    std::string name;  // "HDR"
    InfoframePanel panel;
    friend bool operator==(const SignalDetailsPanel &, const SignalDetailsPanel &) = default;
};

enum class EdidCheckState : std::uint8_t {
    NotChecked,  // no EDID has been read from the Brimel, or no signal is shown
    Agrees,      // the source sends nothing the EDID does not declare
    Mismatches,  // one line per disagreement
};

struct SignalDetails {
    std::string summary;  // signalSummary()
    EdidCheckState edidState = EdidCheckState::NotChecked;
    std::vector<std::string> edidLines;      // what the check found, in words
    std::vector<SignalDetailsPanel> panels;  // the six records in the status frame's order
    friend bool operator==(const SignalDetails &, const SignalDetails &) = default;
};

// The heading of the EDID check and its lines when it has nothing to report.
inline constexpr const char *kEdidCheckHeading = "Against the EDID the Brimel presents";
inline constexpr const char *kEdidNotRead =
    "Not checked: the EDID has not been read from the Brimel (Read EDID reads it).";
inline constexpr const char *kEdidNoSignal = "Not checked: no signal is shown.";
inline constexpr const char *kEdidAgrees = "The source sends nothing the EDID does not declare.";
// The note on a received record the status frame leaves out (the device's rule for the
// record takes another type, version or length).
inline constexpr const char *kNotInStatusFrame =
    "The main window's status frame leaves this record out: the Brimel expects another type, "
    "version or length in it.";

// A status and the details made from it, for making the next ones.
struct SignalDetailsBefore {
    const SignalStatus &status;
    const SignalDetails &details;
};

// `presentedEdid` is the EDID as last read from the Brimel, or null when none was read.
// With `before`, the panel of a record whose bytes and acceptance did not change is taken
// from the details before instead of being worded again (a tick's usual case).
SignalDetails signalDetails(const SignalStatus &status, const EdidSummary *presentedEdid,
                            const SignalDetailsBefore *before = nullptr);

// The summary, the EDID check under its heading and every panel under its record's name,
// separated by empty lines.
std::string signalDetailsText(const SignalDetails &details);

}  // namespace brimel
