// What changed between two readings of the signal status, in the words people use: the
// signal appearing or going, the formats, colour, HDCP, source and display names, and each
// infoframe's meaning ("HDR: MaxCLL 1000 → 4000 cd/m²"). brimelctl's watch and the
// owner's change events report these.
#pragma once

#include <string>
#include <vector>

#include "status/SignalStatus.h"

namespace brimel {

struct StatusChange {
    // What changed: "signal", "input-format", "output-format", "input-colour",
    // "output-colour", "hdcp", "deep-colour", "sink-limited", "display", and for the
    // infoframes their keys ("hdr", "avi", "spd", "audio", "hdmi_vsi", "forum_vsi").
    std::string kind;
    std::string text;  // one line: "input 3840x2160p60 → 1920x1080p60"
};

// The changes from `before` to `after`, in the status frame's order. Nothing for two
// readings that say the same. A signal that appears or goes is one change; while there is
// no signal nothing else is compared.
std::vector<StatusChange> statusChanges(const SignalStatus &before, const SignalStatus &after);

}  // namespace brimel
