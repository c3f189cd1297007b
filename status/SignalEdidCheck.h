// The signal a source sends, checked against the EDID the Brimel presents to it: what the
// source sends that the EDID does not declare, one sentence each.
#pragma once

#include <string>
#include <vector>

#include "edid/EdidSummary.h"
#include "status/SignalStatus.h"

namespace brimel {

// The sentences, in this order: the video format (a VIC the EDID does not list, or lists
// for YCbCr 4:2:0 only while the source sends another format), the colour format (YCbCr
// 4:4:4 or 4:2:2 without the extension's flag, 4:2:0 at a VIC neither 4:2:0-only nor in a
// capability map), deep colour, extended colorimetry, and the HDR infoframe's EOTF and
// metadata type. The colour comes from the source's AVI infoframe, the VIC and the deep
// colour from the status record. Empty when the status is not shown or nothing disagrees.
std::vector<std::string> signalEdidMismatches(const SignalStatus &status, const EdidSummary &edid);

}  // namespace brimel
