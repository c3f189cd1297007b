// The panel of one decoded infoframe, made from its words, and its plain text.
#include "infoframes/InfoframePanel.h"

#include "infoframes/InfoframeWords.h"

namespace brimel {

namespace {

// alert is false except where infoframePanel passes the checksum verdict.
PanelRow row(const InfoframeField &f, bool alert = false) {
    return {f.key, f.name, f.standardName, f.text, alert};
}

}  // namespace

// Rows follow a fixed order: length and checksum from the header, then the payload fields, with
// findings and the hex bytes kept apart from the rows.
InfoframePanel infoframePanel(const InfoframeDecode &decode) {
    InfoframePanel panel;
    panel.title = infoframeTitle(decode);
    // Type and version are in the title; "checksum_ok" repeats the checksum's verdict.
    const bool checksumWrong =
        decode.header && decode.header->checksumOk && !*decode.header->checksumOk;
    // Only the length and checksum rows are kept, in the order infoframeHeaderFields gives them.
    for (const InfoframeField &f : infoframeHeaderFields(decode)) {
        if (f.key == "length") panel.rows.push_back(row(f));
        if (f.key == "checksum") panel.rows.push_back(row(f, checksumWrong));
    }
    for (const InfoframeField &f : infoframeFields(decode)) panel.rows.push_back(row(f));
    for (const InfoframeFinding &f : decode.findings)
        panel.findings.push_back({f.severity, findingText(f)});
    panel.hex = infoframeHex(decode.bytes);
    return panel;
}

// Info and any value outside the three named ones fall through to "Note".
std::string_view findingSeverityWord(FindingSeverity severity) {
    switch (severity) {
        case FindingSeverity::Error:
            return "Error";
        case FindingSeverity::Warning:
            return "Warning";
        case FindingSeverity::Info:
            break;
    }
    return "Note";
}

// An empty heading leaves just the title on the first line; a standard name is added in brackets
// only when it differs from the row's name, and the Bytes line is left out when there is no hex.
std::string infoframePanelText(const InfoframePanel &panel, std::string_view heading) {
    std::string text;
    if (!heading.empty()) text.append(heading).append(": ");
    text += panel.title + "\n";
    for (const PanelRow &r : panel.rows) {
        text += "  " + r.name;
        if (!r.standardName.empty() && r.standardName != r.name)
            text += " (" + r.standardName + ")";
        text += ": " + r.text + "\n";
    }
    for (const PanelFinding &f : panel.findings)
        text.append("  ").append(findingSeverityWord(f.severity)).append(": ").append(f.text) +=
            "\n";
    if (!panel.hex.empty()) text += "  Bytes: " + panel.hex + "\n";
    return text;
}

}  // namespace brimel
