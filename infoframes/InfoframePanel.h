// One decoded infoframe laid out for a details view: the title, a row per field (the name
// people use, the standard's name, the value in words), the findings and the raw bytes,
// and the same as plain text. The signal details and the composer's live decode share it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "infoframes/InfoframeDecode.h"

namespace brimel {

struct PanelRow {
    std::string key;           // the field's stable key ("max_luminance")
    std::string name;          // "Maximum mastering luminance"
    std::string standardName;  // "max_display_mastering_luminance"
    std::string text;          // "1000 cd/m²"
    bool alert = false;        // a value that is wrong as sent (a wrong checksum)
    friend bool operator==(const PanelRow &, const PanelRow &) = default;
};

struct PanelFinding {
    FindingSeverity severity = FindingSeverity::Info;
    std::string text;
    friend bool operator==(const PanelFinding &, const PanelFinding &) = default;
};

struct InfoframePanel {
    std::string title;  // "Dynamic Range and Mastering infoframe v1"
    // The length and the checksum with its verdict, then the payload's fields.
    std::vector<PanelRow> rows;
    std::vector<PanelFinding> findings;
    std::string hex;  // the bytes as present, "87:01:1a:..."; empty when there are none
    friend bool operator==(const InfoframePanel &, const InfoframePanel &) = default;
};

InfoframePanel infoframePanel(const InfoframeDecode &decode);

// "Error", "Warning", "Note".
std::string_view findingSeverityWord(FindingSeverity severity);

// The panel as plain text: "<heading>: <title>" (the title alone without a heading), then
// one line per row indented by two blanks ("Transfer function (EOTF): SMPTE ST 2084 (PQ)",
// the standard's name left out where it is the same), one per finding ("Error: ..."), and
// "Bytes: 87:01:..." when there are bytes. Every line ends with a line feed.
std::string infoframePanelText(const InfoframePanel &panel, std::string_view heading = {});

}  // namespace brimel
