// Changes between two signal readings, worded.
#include "status/StatusChanges.h"

#include "infoframes/InfoframeWords.h"
#include "status/VideoFormatName.h"

namespace brimel {

namespace {

// Separates the old and new value in every "what was → now" line.
constexpr const char *kArrow = " → ";

// Falls back to "VIC n" when videoFormatDisplayName has no name for the code.
std::string formatName(std::uint8_t vic) {
    const std::string_view name = videoFormatDisplayName(vic);
    return name.empty() ? "VIC " + std::to_string(vic) : std::string(name);
}

std::string hdcpWords(std::uint8_t code) {
    // hdcpVersion decides the words. Unknown breaks out of the switch to "unknown", the same as
    // any code the switch does not return for.
    switch (hdcpVersion(code)) {
        case HdcpVersion::V14:
            return "HDCP 1.4";
        case HdcpVersion::V22:
            return "HDCP 2.2";
        case HdcpVersion::None:
            return "none";
        case HdcpVersion::Unknown:
            break;
    }
    return "unknown";
}

std::string scalingWords(const SignalStatus &s) {
    // Downscaled takes precedence when both flags are set.
    return s.downscaled ? " (downscaled)" : s.upscaled ? " (upscaled)" : "";
}

void compare(std::vector<StatusChange> &out, const char *kind, const std::string &what,
             const std::string &was, const std::string &now) {
    // Adds an entry only when the worded values differ, so raw changes that word the same are not
    // reported.
    if (was != now) out.push_back({kind, what + " " + was + kArrow + now});
}

}  // namespace

// A change in whether a signal is shown yields exactly one entry and stops. The gained signal is
// worded by its full summary; no field-by-field comparison follows.
std::vector<StatusChange> statusChanges(const SignalStatus &before, const SignalStatus &after) {
    std::vector<StatusChange> out;
    if (before.shown != after.shown) {
        out.push_back({"signal", after.shown ? "signal: " + signalSummary(after)
                                             : std::string("signal lost")});
        return out;
    }
    // With neither status shown, there is nothing to compare.
    if (!after.shown) return out;
    compare(out, "input-format", "input", formatName(before.inputVic), formatName(after.inputVic));
    // The scaling words are part of the output value, so a switch between upscaled and downscaled
    // at the same VIC is reported.
    compare(out, "output-format", "output", formatName(before.outputVic) + scalingWords(before),
            formatName(after.outputVic) + scalingWords(after));
    compare(out, "input-colour", "input colour", colourWords(before.inputColour),
            colourWords(after.inputColour));
    compare(out, "output-colour", "output colour", colourWords(before.outputColour),
            colourWords(after.outputColour));
    // Codes without words both become "unknown", so a change between two such codes is not
    // reported.
    compare(out, "deep-colour", "input deep colour",
            inputDeepColourWords(before).value_or("unknown"),
            inputDeepColourWords(after).value_or("unknown"));
    compare(out, "deep-colour", "output deep colour",
            outputDeepColourWords(before).value_or("unknown"),
            outputDeepColourWords(after).value_or("unknown"));
    compare(out, "hdcp", "input HDCP", hdcpWords(before.hdcpInCode), hdcpWords(after.hdcpInCode));
    compare(out, "hdcp", "output HDCP", hdcpWords(before.hdcpOutCode),
            hdcpWords(after.hdcpOutCode));
    if (before.sinkLimited != after.sinkLimited)
        out.push_back({"sink-limited", after.sinkLimited ? "the display's EDID limits the output"
                                                         : "the display's EDID no longer limits "
                                                           "the output"});
    // Both lists come from namedInfoframes in the same fixed order, so was[i] and now[i] are the
    // same record. Each change line takes the record's key as its kind.
    const auto was = namedInfoframes(before);
    const auto now = namedInfoframes(after);
    for (std::size_t i = 0; i < now.size(); ++i)
        for (const std::string &line :
             infoframeChanges(was[i].record->decode, now[i].record->decode))
            out.push_back({now[i].key, line});
    // An empty display name is worded "none" on either side.
    compare(out, "display", "display", before.displayName.empty() ? "none" : before.displayName,
            after.displayName.empty() ? "none" : after.displayName);
    return out;
}

}  // namespace brimel
