// Infoframes in words and as JSON.
#include "cli/InfoframeOutput.h"

#include "infoframes/InfoframeWords.h"

namespace brimel::cli {

namespace {

// Turns a field's variant value into the matching JSON type by testing bool, 64-bit integer,
// double and string in that order; any other alternative becomes JSON null.
Json valueJson(const FieldValue &v) {
    if (std::holds_alternative<bool>(v)) return std::get<bool>(v);
    if (std::holds_alternative<std::int64_t>(v)) return std::get<std::int64_t>(v);
    if (std::holds_alternative<double>(v)) return std::get<double>(v);
    if (std::holds_alternative<std::string>(v)) return std::get<std::string>(v);
    return nullptr;
}

}  // namespace

Json infoframeJson(const InfoframeDecode &d, std::optional<bool> accepted) {
    // "received" is true only for the Present state, yet the title, fields, findings and bytes are
    // still filled in whatever the state.
    Json j{{"received", d.state == InfoframeState::Present}};
    if (accepted) j["accepted"] = *accepted;
    j["title"] = infoframeTitle(d);
    // The header keys appear only when the decode has a header; inside "checksum", a right
    // checksum or verdict that is absent becomes null rather than a missing key.
    if (d.header) {
        j["type"] = d.header->type;
        j["version"] = d.header->version;
        j["length"] = d.header->length;
        j["checksum"] = {
            {"stored", d.header->storedChecksum},
            {"right", d.header->rightChecksum ? Json(*d.header->rightChecksum) : Json()},
            {"ok", d.header->checksumOk ? Json(*d.header->checksumOk) : Json()}};
    }
    // Fields are keyed by their key, so a later field with the same key replaces an earlier one in
    // the object.
    Json fields = Json::object();
    for (const InfoframeField &f : infoframeFields(d)) {
        Json field{{"value", valueJson(f.value)}, {"text", f.text}};
        if (!f.unit.empty()) field["unit"] = f.unit;
        fields[f.key] = field;
    }
    j["fields"] = fields;
    Json findings = Json::array();
    for (const InfoframeFinding &f : d.findings)
        findings.push_back({{"severity", findingSeverityKey(f.severity)},
                            {"code", findingCodeKey(f.code)},
                            {"text", findingText(f)}});
    j["findings"] = findings;
    j["bytes"] = infoframeHex(d.bytes);
    return j;
}

std::string infoframeBlock(const std::string &label, const InfoframeDecode &d) {
    // A record that is not Present gives only this one line, with no fields, findings or bytes.
    if (d.state != InfoframeState::Present) return label + ": not received\n";
    std::string text = label + ": " + infoframeTitle(d) + "\n";
    for (const InfoframeField &f : infoframeFields(d)) {
        // An empty field text prints as "none", so every field keeps its line.
        text += "  " + f.name + " (" + f.standardName + "): " + (f.text.empty() ? "none" : f.text);
        // The unit is added only when the text does not already contain it, so a text "10 nits"
        // with unit "nits" does not print as "10 nits nits".
        if (!f.unit.empty() && f.text.find(f.unit) == std::string::npos) text += " " + f.unit;
        text += "\n";
    }
    // Each finding gets its own "  ! " line after the fields, and the bytes line always comes
    // last.
    for (const InfoframeFinding &f : d.findings) text += "  ! " + findingText(f) + "\n";
    text += "  Bytes: " + infoframeHex(d.bytes) + "\n";
    return text;
}

}  // namespace brimel::cli
