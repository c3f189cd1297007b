// The signal details made from a decoded status, and their plain text.
#include "status/SignalDetails.h"

#include "status/SignalEdidCheck.h"

namespace brimel {

// Fills the summary, the EDID check and one panel per named infoframe record, in the order
// namedInfoframes() gives. When `before` is given, panels are reused by position: the same index
// in the old and new record lists stands for the same record.
SignalDetails signalDetails(const SignalStatus &status, const EdidSummary *presentedEdid,
                            const SignalDetailsBefore *before) {
    SignalDetails d;
    d.summary = signalSummary(status);
    // With no signal shown, and likewise with no EDID read, edidState stays NotChecked and a
    // single explanatory line stands in for the check.
    if (!status.shown) {
        d.edidLines = {kEdidNoSignal};
    } else if (!presentedEdid) {
        d.edidLines = {kEdidNotRead};
    } else {
        d.edidLines = signalEdidMismatches(status, *presentedEdid);
        // An empty mismatch list means Agrees and is replaced by the single agrees line, so
        // edidLines is never empty.
        d.edidState = d.edidLines.empty() ? EdidCheckState::Agrees : EdidCheckState::Mismatches;
        if (d.edidLines.empty()) d.edidLines = {kEdidAgrees};
    }
    const std::vector<NamedInfoframe> records = namedInfoframes(status);
    const std::vector<NamedInfoframe> recordsBefore =
        before ? namedInfoframes(before->status) : std::vector<NamedInfoframe>{};
    for (std::size_t i = 0; i < records.size(); ++i) {
        const NamedInfoframe &n = records[i];
        // When `before` is null, recordsBefore is empty, so this first test fails and `before` is
        // never dereferenced. The panel is reused only when the old details hold a panel at this
        // index and both the bytes and the acceptance are unchanged.
        if (i < recordsBefore.size() && i < before->details.panels.size() &&
            recordsBefore[i].record->bytes == n.record->bytes &&
            recordsBefore[i].record->accepted == n.record->accepted) {
            d.panels.push_back(before->details.panels[i]);
            continue;
        }
        SignalDetailsPanel p{n.key, n.name, infoframePanel(n.record->decode)};
        // A record that decodes as present but fails the device's rule gets an extra Info finding.
        // This is why acceptance is part of the reuse test above.
        if (n.record->decode.state == InfoframeState::Present && !n.record->accepted)
            p.panel.findings.push_back({FindingSeverity::Info, kNotInStatusFrame});
        d.panels.push_back(std::move(p));
    }
    return d;
}

std::string signalDetailsText(const SignalDetails &details) {
    // Summary, a blank line, the heading and then each EDID line indented by two spaces. Each
    // panel follows after an empty line.
    std::string text = details.summary + "\n\n" + kEdidCheckHeading + ":\n";
    for (const std::string &line : details.edidLines) text += "  " + line + "\n";
    for (const SignalDetailsPanel &p : details.panels)
        text += "\n" + infoframePanelText(p.panel, p.name);
    return text;
}

}  // namespace brimel
