// Profile files: strict reading with an error that says where, and writing.
#include "cli/Profile.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "cli/Context.h"
#include "cli/Values.h"
#include "edid/EdidInput.h"
#include "infoframes/InfoframeText.h"

namespace brimel::cli {

namespace {

// The message of a refusal, naming its place in the file; parse throws it and readProfile returns
// its text as the error.
struct Bad {
    std::string what;
};

// The key must be present, but its value may be of any type; the caller checks that.
const Json &need(const Json &j, const char *key, const std::string &where) {
    if (!j.contains(key)) throw Bad{where + ": '" + key + "' is missing"};
    return j.at(key);
}

// Each key of j must be one of `keys`, and the first unknown one is refused, so a misspelt key is
// an error rather than being ignored.
void onlyKeys(const Json &j, std::initializer_list<const char *> keys, const std::string &where) {
    for (const auto &item : j.items()) {
        const std::string &key = item.key();  // clang 14 cannot capture a structured binding
        if (std::find_if(keys.begin(), keys.end(), [&](const char *k) { return key == k; }) ==
            keys.end())
            throw Bad{where + ": unknown key '" + key + "'"};
    }
}

// A JSON value as the file gives it, for a message.
std::string shown(const Json &j) {
    // Dumped on one line, with invalid UTF-8 replaced instead of throwing, then passed through
    // printable before it goes into a message.
    return printable(j.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// Integers and floating-point numbers are both accepted; anything else is refused, and so is a
// value that does not give a finite double.
double number(const Json &j, const std::string &where) {
    if (!j.is_number()) throw Bad{where + ": " + shown(j) + " is not a number"};
    const double v = j.get<double>();
    if (!std::isfinite(v)) throw Bad{where + ": " + shown(j) + " is not a finite number"};
    return v;
}

std::uint8_t settingCode(const Setting &s, const Json &j, const std::string &where) {
    std::string names;
    // Lists only the named values, comma-separated, for the messages below; codes without a name
    // are left out.
    for (const SettingValue &v : s.values)
        if (!v.name.empty()) names += (names.empty() ? "" : ", ") + std::string(v.name);
    if (j.is_string()) {
        // A name that matches no value falls through to the general refusal at the end.
        if (const SettingValue *v = s.valueNamed(j.get<std::string>())) return v->code;
    } else if (j.is_number_unsigned() && j.get<std::uint64_t>() <= 255) {
        // A number stands for a code the device reports without a name.
        if (const SettingValue *v = s.valueOf(static_cast<std::uint8_t>(j.get<std::uint64_t>()))) {
            // A code that has a name must be written as that name: if code 3 is named N, a 3 in
            // the file is refused with a hint to write N, while an unknown code, a negative number
            // or one over 255 gets the general refusal.
            if (v->name.empty()) return v->code;
            throw Bad{where + ": " + shown(j) + " is a device code; give its name '" +
                      std::string(v->name) + "' (values: " + names + ")"};
        }
    }
    throw Bad{where + ": " + shown(j) + " is not a value of " + std::string(s.name) +
              " (values: " + names + ")"};
}

std::string infoframeText(const Json &j, InfoframeKind kind, const std::string &where) {
    if (!j.is_string()) throw Bad{where + ": " + shown(j) + " is not a text like 87:01:1a:..."};
    std::string text = j.get<std::string>();
    // The text is checked strictly for its kind, and the stored string is rebuilt from the parsed
    // bytes, not kept in the file's own spelling.
    const StrictInfoframeText strict = parseStrictInfoframeText(text, kind);
    if (!strict.problem.empty())
        throw Bad{where + ": \"" + printable(text) + "\": " + strict.problem};
    return brimel::infoframeText(strict.bytes);
}

// Checks run in this order: an object, only known keys, the format, the version, then each
// optional section; the first fault throws Bad, and a section the file leaves out stays empty in
// the Profile.
Profile parse(const Json &root, bool forceEdid) {
    if (!root.is_object()) throw Bad{"the file holds no JSON object"};
    onlyKeys(root, {"format", "version", "settings", "matrix", "infoframes", "edid"}, "profile");
    const Json &format = need(root, "format", "profile");
    if (!format.is_string() || format.get<std::string>() != kProfileFormat)
        throw Bad{"format: " + shown(format) + " is not a Brimel profile (\"" +
                  std::string(kProfileFormat) + "\" expected)"};
    const Json &version = need(root, "version", "profile");
    // The version must be a JSON integer equal to kProfileVersion; a float such as 1.0 fails
    // is_number_integer and is refused.
    if (!version.is_number_integer() || version.get<long long>() != kProfileVersion)
        throw Bad{"version: " + shown(version) + " is not known; only version " +
                  std::to_string(kProfileVersion) + " is"};

    Profile p;
    if (root.contains("settings")) {
        const Json &settings = root.at("settings");
        if (!settings.is_object()) throw Bad{"settings: an object is needed"};
        // This first pass refuses unknown names, and names whose kind is not Setting, before any
        // value is read, so a bad name is reported ahead of a bad value.
        for (const auto &[name, value] : settings.items()) {
            const Setting *s = findSetting(name);
            if (s == nullptr || s->kind != SettingKind::Setting)
                throw Bad{"settings." + printable(name) + ": no such setting"};
            (void)value;
        }
        // Kept in the table's order whatever the file's order.
        for (const Setting &s : settingsTable()) {
            const std::string name(s.name);
            // Only the settings the file names are kept; each value goes through settingCode, and
            // its message names the key, as in "settings.<name>".
            if (settings.contains(name))
                p.settings.emplace_back(&s, settingCode(s, settings.at(name), "settings." + name));
        }
    }
    if (root.contains("matrix")) {
        const Json &m = root.at("matrix");
        if (!m.is_object()) throw Bad{"matrix: an object is needed"};
        onlyKeys(m, {"offsets", "coefficients"}, "matrix");
        MatrixValues values;
        const Json &offsets = need(m, "offsets", "matrix");
        // Exactly three offsets are needed, checked before any element is read.
        if (!offsets.is_array() || offsets.size() != 3)
            throw Bad{"matrix.offsets: three numbers (R, G, B)"};
        for (std::size_t i = 0; i < 3; ++i) {
            const std::string at = "matrix.offsets[" + std::to_string(i) + "]";
            const double v = number(offsets[i], at);
            // An offset must be a whole number within the limits: 12.5 is refused, while 12.0 is
            // accepted and stored as 12.
            if (v < kMatrixOffsetMin || v > kMatrixOffsetMax || v != std::floor(v))
                throw Bad{at + ": " + shown(offsets[i]) + " is not a whole number from 0 to 255"};
            values.offsets[i] = v;
        }
        const Json &rows = need(m, "coefficients", "matrix");
        if (!rows.is_array() || rows.size() != 3)
            throw Bad{"matrix.coefficients: three rows (R, G, B) of three numbers (Y, Cb, Cr)"};
        for (std::size_t r = 0; r < 3; ++r) {
            // Each row is checked on its own, and a row that is not an array or has the wrong
            // length gets the same message as the outer array.
            if (!rows[r].is_array() || rows[r].size() != 3)
                throw Bad{"matrix.coefficients: three rows (R, G, B) of three numbers (Y, Cb, Cr)"};
            for (std::size_t c = 0; c < 3; ++c) {
                const std::string at =
                    "matrix.coefficients[" + std::to_string(r) + "][" + std::to_string(c) + "]";
                const double v = number(rows[r][c], at);
                // Coefficients need not be whole numbers; only their range is checked.
                if (v < kMatrixCoefficientMin || v > kMatrixCoefficientMax)
                    throw Bad{at + ": " + shown(rows[r][c]) +
                              " is out of range; coefficients go from " +
                              numberText(kMatrixCoefficientMin) + " to " +
                              numberText(kMatrixCoefficientMax)};
                values.coefficients[r][c] = v;
            }
        }
        // The matrix is stored only after all three offsets and all nine coefficients have passed.
        p.matrix = values;
    }
    if (root.contains("infoframes")) {
        const Json &i = root.at("infoframes");
        if (!i.is_object()) throw Bad{"infoframes: an object is needed"};
        onlyKeys(i, {"hdr", "avi"}, "infoframes");
        if (i.contains("hdr"))
            p.hdrInfoframe = infoframeText(i.at("hdr"), InfoframeKind::Hdr, "infoframes.hdr");
        if (i.contains("avi"))
            p.aviInfoframe = infoframeText(i.at("avi"), InfoframeKind::Avi, "infoframes.avi");
    }
    if (root.contains("edid")) {
        const Json &e = root.at("edid");
        // A value that is not a string, or a string parseHexBytes cannot read, gives nullopt and
        // so is refused; for a string of 510 characters the message adds "(it holds 510
        // characters)".
        const auto bytes = e.is_string() ? parseHexBytes(e.get<std::string>()) : std::nullopt;
        if (!bytes || bytes->size() != kEdidSize)
            throw Bad{"edid: 256 bytes as 512 hex digits are needed" +
                      (e.is_string() ? " (it holds " + std::to_string(e.get<std::string>().size()) +
                                           " characters)"
                                     : std::string(", not ") + shown(e))};
        EdidImage image{};
        std::copy(bytes->begin(), bytes->end(), image.begin());
        // The checksums are checked even with forceEdid, which skips only the presentation check
        // below.
        if (!edidChecksumsOk(image)) throw Bad{"edid: a checksum is wrong"};
        if (!forceEdid)
            if (const std::string problem =
                    edidPresentationProblem(image, kEdidSize, "the profile");
                !problem.empty())
                throw Bad{"edid: " + problem + " (--force takes it all the same)"};
        p.edid = image;
    }
    return p;
}

}  // namespace

std::string settingValueText(const Setting &setting, std::uint8_t code) {
    const SettingValue *v = setting.valueOf(code);
    // A code with a name gives the name; an unknown or unnamed code gives its decimal number, so
    // an unnamed 7 gives "7".
    return v && !v->name.empty() ? std::string(v->name) : std::to_string(code);
}

ProfileRead readProfile(std::string_view text, bool forceEdid) {
    // The size is checked before any parsing; the limit is shown in whole KiB, rounded down by the
    // integer division.
    if (text.size() > kProfileMaxBytes)
        return {std::nullopt,
                "the file is larger than " + std::to_string(kProfileMaxBytes / 1024) + " KiB"};
    Json root;
    try {
        root = Json::parse(text);
    } catch (const Json::parse_error &e) {
        // Where, in lines and columns; the library's own text would echo the file's bytes.
        std::size_t line = 1, column = 1;
        for (std::size_t i = 0; i + 1 < e.byte && i < text.size(); ++i) {
            if (text[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        return {std::nullopt, "not JSON (line " + std::to_string(line) + ", column " +
                                  std::to_string(column) + ")"};
    } catch (const Json::exception &) {  // a number too large (out_of_range)
        return {std::nullopt, "not JSON (a number is too large)"};
    }
    try {
        // Bad gives a message that names the key; any other library exception thrown inside parse
        // gets the general message below.
        return {parse(root, forceEdid), {}};
    } catch (const Bad &bad) {
        return {std::nullopt, bad.what};
    } catch (const Json::exception &) {
        return {std::nullopt, "the file does not have a profile's shape"};
    }
}

std::string writeProfile(const Profile &p) {
    // The settings object is always written, even when empty, while the other sections appear only
    // when the profile holds them.
    Json root{{"format", kProfileFormat}, {"version", kProfileVersion}};
    Json settings = Json::object();
    for (const auto &[setting, code] : p.settings) {
        const SettingValue *v = setting->valueOf(code);
        // A code with a name is written as its name and an unnamed one as a number, the same two
        // forms that settingCode accepts when reading.
        settings[std::string(setting->name)] =
            v && !v->name.empty() ? Json(std::string(v->name)) : Json(code);
    }
    root["settings"] = settings;
    if (p.matrix) {
        root["matrix"] = {{"offsets", p.matrix->offsets}, {"coefficients", p.matrix->coefficients}};
    }
    if (p.hdrInfoframe || p.aviInfoframe) {
        Json infoframes = Json::object();
        if (p.hdrInfoframe) infoframes["hdr"] = *p.hdrInfoframe;
        if (p.aviInfoframe) infoframes["avi"] = *p.aviInfoframe;
        root["infoframes"] = infoframes;
    }
    if (p.edid) root["edid"] = hexBytes(*p.edid);
    // Indented by two spaces and ended with a newline.
    return root.dump(2) + "\n";
}

}  // namespace brimel::cli
