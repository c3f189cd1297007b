// Writes the EDID model as JSON and reads it back strictly. Each part is exported in its typed
// form only when importing that form gives back the part's bytes; otherwise as its bytes.
#include "edid/EdidJson.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <utility>

#include "edid/EdidWords.h"

namespace brimel {
namespace {

using Json = nlohmann::ordered_json;
using Bytes = std::vector<std::uint8_t>;

// A fault in the document, caught at the top of the import and returned as its message.
struct Fault {
    // `path` is the dotted path of keys with [index] for array items, for example
    // "cta.data_blocks[2].vics[0]". It is empty for the document itself, which edidFromJson then
    // reports as "document".
    std::string path;
    std::string message;
};

// Every reader reports this way. A Fault is caught in edidFromJson, and also in the round-trip
// checks of descriptorJson and dataBlockJson, where it only means the typed form is not used.
[[noreturn]] void fault(const std::string &path, const std::string &message) {
    throw Fault{path, message};
}

// Writes uppercase pairs joined by single blanks, for example {0x0A, 0xFF} gives "0A FF", and an
// empty span gives "". The buffer of four holds two digits and the terminator.
std::string hexText(std::span<const std::uint8_t> bytes) {
    std::string out;
    for (std::uint8_t b : bytes) {
        std::array<char, 4> buffer{};
        std::snprintf(buffer.data(), buffer.size(), "%02X", b);
        if (!out.empty()) out += ' ';
        out += buffer.data();
    }
    return out;
}

std::string inQuotes(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// --- Reading ----------------------------------------------------------------------------------

std::string child(const std::string &path, std::string_view key) {
    // A top-level key gets no leading dot: child("", "base") is "base" and child("base", "gamma")
    // is "base.gamma".
    return path.empty() ? std::string(key) : path + "." + std::string(key);
}

// For example, item("cta.dtds", 1) gives "cta.dtds[1]".
std::string item(const std::string &path, std::size_t index) {
    return path + "[" + std::to_string(index) + "]";
}

// The value of `j` when it is a whole number from min to max; the message is made only for a
// fault, since reading a document checks hundreds of numbers.
std::optional<std::uint64_t> wholeNumberIn(const Json &j, std::uint64_t min, std::uint64_t max) {
    // Only integer JSON numbers are taken; a float such as 3.0 or 3.5 gives nullopt. Negative
    // integers are refused before the unsigned comparison, so -1 is never read as a large value.
    if (j.is_number_unsigned()) {
        const auto v = j.get<std::uint64_t>();
        if (v >= min && v <= max) return v;
    } else if (j.is_number_integer()) {
        const auto v = j.get<std::int64_t>();
        if (v >= 0 && static_cast<std::uint64_t>(v) >= min &&
            static_cast<std::uint64_t>(v) <= max) {
            return static_cast<std::uint64_t>(v);
        }
    }
    return std::nullopt;
}

// An integer outside the range is quoted, for example "300 is not a whole number from 0 to 255". A
// float, string or other value gets "expected a whole number from ...".
[[noreturn]] void numberFault(const Json &j, const std::string &path, std::uint64_t min,
                              std::uint64_t max) {
    const std::string range =
        "a whole number from " + std::to_string(min) + " to " + std::to_string(max);
    if (j.is_number_integer()) fault(path, j.dump() + " is not " + range);
    fault(path, "expected " + range);
}

std::uint64_t wholeNumber(const Json &j, const std::string &path, std::uint64_t min,
                          std::uint64_t max) {
    const auto v = wholeNumberIn(j, min, max);
    if (!v) numberFault(j, path, min, max);
    return *v;
}

// Blanks are skipped anywhere between pairs, so "0AFF" and "0A FF" both give two bytes. A pair
// cannot be split by a blank ("0 A" is refused), and an odd last digit is refused. The count is
// checked only after all pairs are read.
Bytes hexBytes(const Json &j, const std::string &path, std::size_t min, std::size_t max) {
    if (!j.is_string()) fault(path, "expected a string of hexadecimal bytes");
    const std::string text = j.get<std::string>();
    Bytes out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        const auto digit = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            return -1;
        };
        if (i + 1 >= text.size() || digit(text[i]) < 0 || digit(text[i + 1]) < 0) {
            fault(path, inQuotes(text) + " is not hexadecimal bytes (pairs of 0-9, A-F)");
        }
        out.push_back(static_cast<std::uint8_t>(digit(text[i]) * 16 + digit(text[i + 1])));
        i += 2;
    }
    // The message reads, for example, "2 bytes given, 3 expected" or "30 bytes given, 1 to 24
    // expected".
    if (out.size() < min || out.size() > max) {
        fault(path, std::to_string(out.size()) + " bytes given, " +
                        (min == max ? std::to_string(min)
                                    : std::to_string(min) + " to " + std::to_string(max)) +
                        " expected");
    }
    return out;
}

// An object with its path, refusing keys it does not know.
class Object {
public:
    // Unknown keys are refused before any value is read, so a misspelt key is reported ahead of
    // the missing key it was meant to be. The object keeps a reference to `j`, so it must not
    // outlive that JSON value.
    Object(const Json &j, std::string path, std::initializer_list<std::string_view> keys)
        : json_(j), path_(std::move(path)) {
        if (!j.is_object()) fault(path_, "expected an object");
        for (const auto &entry : j.items()) {
            if (std::find(keys.begin(), keys.end(), entry.key()) == keys.end()) {
                fault(path_, "unknown key " + inQuotes(entry.key()));
            }
        }
    }
    bool has(std::string_view key) const { return json_.contains(key); }
    std::string path(std::string_view key) const { return child(path_, key); }
    const std::string &path() const { return path_; }
    // A missing key is a fault, so every accessor that goes through here makes its key required.
    // Only has and optionalByte let a key be left out.
    const Json &value(std::string_view key) const {
        const auto found = json_.find(key);
        if (found == json_.end()) fault(path_, inQuotes(key) + " is missing");
        return *found;
    }
    std::uint64_t number(std::string_view key, std::uint64_t min, std::uint64_t max) const {
        const Json &j = value(key);
        const auto v = wholeNumberIn(j, min, max);
        if (!v) numberFault(j, path(key), min, max);
        return *v;
    }
    // A byte given in units of `scale` (a TMDS clock in MHz for a byte of 5 MHz steps).
    std::uint8_t byte(std::string_view key, std::uint64_t scale = 1) const {
        const std::uint64_t v = number(key, 0, 255 * scale);
        if (v % scale != 0) {
            fault(path(key), std::to_string(v) + " is not a multiple of " + std::to_string(scale));
        }
        return static_cast<std::uint8_t>(v / scale);
    }
    // An absent key gives nullopt; a present key must pass the same range and multiple checks as
    // byte.
    std::optional<std::uint8_t> optionalByte(std::string_view key, std::uint64_t scale = 1) const {
        if (!has(key)) return std::nullopt;
        return byte(key, scale);
    }
    bool flag(std::string_view key) const {
        const Json &j = value(key);
        if (!j.is_boolean()) fault(path(key), "expected true or false");
        return j.get<bool>();
    }
    std::string text(std::string_view key) const {
        const Json &j = value(key);
        if (!j.is_string()) fault(path(key), "expected a string");
        return j.get<std::string>();
    }
    Bytes hex(std::string_view key, std::size_t min, std::size_t max) const {
        return hexBytes(value(key), path(key), min, max);
    }
    const Json &array(std::string_view key) const {
        const Json &j = value(key);
        if (!j.is_array()) fault(path(key), "expected an array");
        return j;
    }
    // Bits from a list of names; `names[i]` is bit i (empty names are not offered).
    template <std::size_t N>
    std::uint32_t names(std::string_view key, const std::array<const char *, N> &names) const {
        const Json &list = array(key);
        std::uint32_t bits = 0;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string at = item(path(key), i);
            if (!list[i].is_string()) fault(at, "expected a name");
            const std::string name = list[i].get<std::string>();
            const auto found = std::find_if(names.begin(), names.end(), [&](const char *n) {
                return n[0] != '\0' && name == n;
            });
            if (found == names.end()) {
                std::string known;
                for (const char *n : names) {
                    if (n[0] != '\0') known += (known.empty() ? "" : ", ") + std::string(n);
                }
                fault(at, inQuotes(name) + " is not one of " + known);
            }
            const auto bit = static_cast<std::uint32_t>(1u << (found - names.begin()));
            if (bits & bit) fault(at, inQuotes(name) + " is listed twice");
            bits |= bit;
        }
        return bits;
    }

private:
    const Json &json_;
    std::string path_;
};

// --- Names ------------------------------------------------------------------------------------

constexpr std::array<const char *, 8> kHdmiFlags = {
    "DVI_Dual", "", "", "DC_Y444", "DC_30bit", "DC_36bit", "DC_48bit", "Supports_AI"};
// In each name table the index is the bit position, lowest first. The export may list names
// highest first, but import accepts any order.
constexpr std::array<const char *, 8> kForumFeatures = {
    "3D_OSD_Disparity", "Dual_View",    "Independent_View", "LTE_340Mcsc_scramble",
    "CCBPCI",           "Cable_Status", "RR_Capable",       "SCDC_Present"};
constexpr std::array<const char *, 3> kForumDeepColor = {"DC_30bit_420", "DC_36bit_420",
                                                         "DC_48bit_420"};
// The two colorimetry bytes make 16 bits. Bits 8 to 11 have no name because that nibble of the
// second byte holds the gamut metadata flags of kGamutMetadata (see dataBlockJson and
// readDataBlock).
constexpr std::array<const char *, 16> kColorimetry = {
    "xvYCC601",   "xvYCC709",  "sYCC601", "opYCC601", "opRGB", "BT2020cYCC",
    "BT2020YCC",  "BT2020RGB", "",        "",         "",      "",
    "defaultRGB", "sRGB",      "ICtCp",   "DCI-P3"};
constexpr std::array<const char *, 4> kGamutMetadata = {"MD0", "MD1", "MD2", "MD3"};
constexpr std::array<const char *, 4> kEotfs = {"sdr", "hdr-gamma", "pq", "hlg"};
// There are 20 speaker bits spread over the three bytes of the speaker block, with bit 0 in the
// first byte.
constexpr std::array<const char *, 20> kSpeakers = {
    "FL/FR",   "LFE1",        "FC",        "BL/BR", "BC",        "FLC/FRC",  "RLC/RRC",
    "FLW/FRW", "TpFL/TpFR",   "TpC",       "TpFC",  "LS/RS",     "LFE2",     "TpBC",
    "SiL/SiR", "TpSiL/TpSiR", "TpBL/TpBR", "BtFC",  "BtFL/BtFR", "TpLS/TpRS"};
// The index is the two-bit field at bits 3 and 4 of a detailed timing's flags byte.
constexpr std::array<const char *, 4> kSyncTypes = {"analog-composite", "bipolar-analog-composite",
                                                    "digital-composite", "digital-separate"};
// The index is the audio format code. Code 0 has an empty name and 15 is past the end, so those
// two codes are written and read as "code".
constexpr std::array<const char *, 15> kAudioFormats = {
    "",      "LPCM", "AC-3",   "MPEG-1", "MP3", "MPEG-2", "AAC LC", "DTS",
    "ATRAC", "DSD",  "E-AC-3", "DTS-HD", "MAT", "DST",    "WMA Pro"};
// The index is the bit in a short audio descriptor's rate byte. Tenths of a kHz keep 44.1 and
// 176.4 exact as integers.
constexpr std::array<int, 7> kRatesTenthsKhz = {320, 441, 480, 882, 960, 1764, 1920};

// The names of the set bits, lowest bit first (highest first when `highFirst`, the order in
// which the HDMI standards list a byte's flags).
template <std::size_t N>
Json nameList(std::uint32_t bits, const std::array<const char *, N> &names,
              bool highFirst = false) {
    // A set bit whose name is empty is dropped, so such a bit cannot survive the typed form. The
    // round-trip check in dataBlockJson then finds the bytes differ and exports the block as raw
    // bytes.
    Json list = Json::array();
    for (std::size_t n = 0; n < N; ++n) {
        const std::size_t i = highFirst ? N - 1 - n : n;
        if ((bits >> i) & 1 && names[i][0] != '\0') list.push_back(names[i]);
    }
    return list;
}

// Metadata types are written as numbers.
Json typeList(std::uint8_t bits) {
    // Bit i becomes type i + 1; for example, 0x05 gives [1, 3].
    Json list = Json::array();
    for (int i = 0; i < 8; ++i) {
        if ((bits >> i) & 1) list.push_back(i + 1);
    }
    return list;
}

// This is the inverse of typeList. Each entry must be 1 to 8, and a type listed twice only sets
// its bit again; unlike names(), a duplicate is not refused.
std::uint8_t readTypes(const Object &o, std::string_view key) {
    const Json &list = o.array(key);
    std::uint8_t bits = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto type = wholeNumber(list[i], item(o.path(key), i), 1, 8);
        bits = static_cast<std::uint8_t>(bits | (1u << (type - 1)));
    }
    return bits;
}

std::string ouiString(std::uint32_t oui) {
    return ouiText(oui);
}

// The text must be exactly eight characters with dashes at positions 2 and 5; for example,
// "00-D0-46" gives 0x00D046. Because of the length check the trailing %c finds nothing, so a
// correct OUI yields exactly three conversions.
std::uint32_t readOui(const Object &o) {
    const std::string text = o.text("oui");
    unsigned a = 0, b = 0, c = 0;
    char end = 0;
    if (text.size() != 8 || std::sscanf(text.c_str(), "%2x-%2x-%2x%c", &a, &b, &c, &end) != 3 ||
        text[2] != '-' || text[5] != '-') {
        fault(o.path("oui"), inQuotes(text) + " is not an OUI such as 00-D0-46");
    }
    return (a << 16) | (b << 8) | c;
}

// --- Timings and descriptors ------------------------------------------------------------------

Json timingJson(const DetailedTiming &t, bool withType) {
    // The pixel clock is written in kHz, taken from the stored 10 kHz units. The flags byte is
    // spread over the interlaced, stereo, sync and polarity keys, so readTiming can rebuild every
    // bit of it.
    Json j;
    if (withType) j["type"] = "timing";
    j["pixel_clock_khz"] = t.pixelClockKhz();
    j["h_active"] = t.hActive;
    j["h_blank"] = t.hBlank;
    j["h_front_porch"] = t.hFrontPorch;
    j["h_sync_width"] = t.hSyncWidth;
    j["v_active"] = t.vActive;
    j["v_blank"] = t.vBlank;
    j["v_front_porch"] = t.vFrontPorch;
    j["v_sync_width"] = t.vSyncWidth;
    j["h_image_mm"] = t.hImageMm;
    j["v_image_mm"] = t.vImageMm;
    j["h_border"] = t.hBorder;
    j["v_border"] = t.vBorder;
    j["interlaced"] = t.interlaced();
    // Stereo packs flag bits 6 and 5 into bits 2 and 1 and keeps bit 0, giving 0 to 7. For
    // example, flags 0x61 give 7 and flags 0x20 give 2.
    j["stereo"] = ((t.flags >> 4) & 0x06) | (t.flags & 0x01);
    j["sync"] = kSyncTypes[(t.flags >> 3) & 0x03];
    j["h_sync_positive"] = (t.flags & kDtdBit1) != 0;
    j["v_sync_positive"] = (t.flags & kDtdBit2) != 0;
    return j;
}

// The ranges follow the widths of the fields in a detailed timing: 12 bits for active, blank and
// image size, 10 bits for the horizontal porch and sync, 6 bits for the vertical ones, and 8 bits
// for the borders.
DetailedTiming readTiming(const Json &j, const std::string &path, bool withType) {
    const Object o(j, path,
                   {"type", "pixel_clock_khz", "h_active", "h_blank", "h_front_porch",
                    "h_sync_width", "v_active", "v_blank", "v_front_porch", "v_sync_width",
                    "h_image_mm", "v_image_mm", "h_border", "v_border", "interlaced", "stereo",
                    "sync", "h_sync_positive", "v_sync_positive"});
    // The key list accepts "type" for descriptors. CTA timings are read with withType false and
    // must not carry it.
    if (!withType && o.has("type")) fault(path, "unknown key \"type\"");
    DetailedTiming t;
    // The clock must be a multiple of 10 kHz from 10 to 655350. For example, 148500 is stored as
    // 14850 in the 16-bit field.
    const std::uint64_t clock = o.number("pixel_clock_khz", 10, 655350);
    if (clock % 10 != 0) {
        fault(o.path("pixel_clock_khz"), std::to_string(clock) + " is not a multiple of 10");
    }
    t.pixelClock10Khz = static_cast<std::uint16_t>(clock / 10);
    t.hActive = static_cast<std::uint16_t>(o.number("h_active", 0, 4095));
    t.hBlank = static_cast<std::uint16_t>(o.number("h_blank", 0, 4095));
    t.hFrontPorch = static_cast<std::uint16_t>(o.number("h_front_porch", 0, 1023));
    t.hSyncWidth = static_cast<std::uint16_t>(o.number("h_sync_width", 0, 1023));
    t.vActive = static_cast<std::uint16_t>(o.number("v_active", 0, 4095));
    t.vBlank = static_cast<std::uint16_t>(o.number("v_blank", 0, 4095));
    t.vFrontPorch = static_cast<std::uint8_t>(o.number("v_front_porch", 0, 63));
    t.vSyncWidth = static_cast<std::uint8_t>(o.number("v_sync_width", 0, 63));
    t.hImageMm = static_cast<std::uint16_t>(o.number("h_image_mm", 0, 4095));
    t.vImageMm = static_cast<std::uint16_t>(o.number("v_image_mm", 0, 4095));
    t.hBorder = static_cast<std::uint8_t>(o.number("h_border", 0, 255));
    t.vBorder = static_cast<std::uint8_t>(o.number("v_border", 0, 255));
    const auto stereo = static_cast<unsigned>(o.number("stereo", 0, 7));
    const std::string sync = o.text("sync");
    const auto type = std::find(kSyncTypes.begin(), kSyncTypes.end(), sync);
    if (type == kSyncTypes.end()) {
        fault(o.path("sync"), inQuotes(sync) +
                                  " is not one of analog-composite, "
                                  "bipolar-analog-composite, digital-composite, "
                                  "digital-separate");
    }
    // This is the inverse of timingJson. Stereo bits 2 and 1 go back to flag bits 6 and 5, bit 0
    // stays, and the sync type's table index goes into bits 3 and 4.
    t.flags = static_cast<std::uint8_t>(
        (o.flag("interlaced") ? kDtdInterlaced : 0) | ((stereo & 0x06) << 4) | (stereo & 0x01) |
        ((type - kSyncTypes.begin()) << 3) | (o.flag("v_sync_positive") ? kDtdBit2 : 0) |
        (o.flag("h_sync_positive") ? kDtdBit1 : 0));
    return t;
}

// Declared early because descriptorJson checks its typed form by reading it back.
Descriptor readDescriptor(const Json &j, const std::string &path);

// Only timings, text descriptors and range limits have a typed form. Any other descriptor leaves
// `j` null and goes straight to the bytes form.
Json descriptorJson(const Descriptor &d) {
    Json j;
    // Every bit of a timing has its field: its typed form always gives back its bytes.
    if (const auto *t = std::get_if<DetailedTiming>(&d)) return timingJson(*t, true);
    if (const auto *t = std::get_if<TextDescriptor>(&d)) {
        j["type"] = t->tag == kDescriptorName     ? "name"
                    : t->tag == kDescriptorSerial ? "serial"
                                                  : "string";
        j["text"] = descriptorText(t->data);
    } else if (const auto *r = std::get_if<RangeLimitsDescriptor>(&d)) {
        j["type"] = "range_limits";
        j["v_min_hz"] = r->vMinHz;
        j["v_max_hz"] = r->vMaxHz;
        j["h_min_khz"] = r->hMinKhz;
        j["h_max_khz"] = r->hMaxKhz;
        j["max_clock_mhz"] = 10 * r->maxClock10Mhz;
        j["offsets"] = r->offsets;
        j["timing_support"] = r->support;
        j["timing_parameters"] = hexText(r->parameters);
    }
    // The typed form only where it gives back the same bytes.
    if (!j.is_null()) {
        try {
            // The typed form is read back with an empty path and serialised. Any Fault, or any
            // difference in the descriptor's bytes, means the typed fields cannot hold this
            // descriptor, so its bytes are written instead.
            if (descriptorBytes(readDescriptor(j, "")) == descriptorBytes(d)) return j;
        } catch (const Fault &) {
        }
    }
    return Json{{"type", "descriptor"}, {"bytes", hexText(descriptorBytes(d))}};
}

Descriptor readDescriptor(const Json &j, const std::string &path) {
    // The type is checked before an Object is built, so a missing or non-string type gets this
    // message rather than an unknown-key or missing-key one.
    if (!j.is_object() || !j.contains("type") || !j["type"].is_string()) {
        fault(path, "expected an object with a \"type\"");
    }
    const std::string type = j["type"].get<std::string>();
    if (type == "timing") return readTiming(j, path, true);
    if (type == "name" || type == "serial" || type == "string") {
        const Object o(j, path, {"type", "text"});
        const std::string text = o.text("text");
        const auto data = descriptorTextFor(text);
        // Both an empty text and any text descriptorTextFor refuses are rejected, so each name,
        // serial or string holds 1 to 13 characters.
        if (!data || text.empty()) {
            fault(o.path("text"), inQuotes(text) + " is not 1 to 13 printable ASCII characters");
        }
        TextDescriptor t;
        t.tag = type == "name"     ? kDescriptorName
                : type == "serial" ? kDescriptorSerial
                                   : kDescriptorString;
        t.data = *data;
        return t;
    }
    if (type == "range_limits") {
        const Object o(j, path,
                       {"type", "v_min_hz", "v_max_hz", "h_min_khz", "h_max_khz", "max_clock_mhz",
                        "offsets", "timing_support", "timing_parameters"});
        RangeLimitsDescriptor r;
        r.vMinHz = static_cast<std::uint8_t>(o.number("v_min_hz", 0, 255));
        r.vMaxHz = static_cast<std::uint8_t>(o.number("v_max_hz", 0, 255));
        r.hMinKhz = static_cast<std::uint8_t>(o.number("h_min_khz", 0, 255));
        r.hMaxKhz = static_cast<std::uint8_t>(o.number("h_max_khz", 0, 255));
        // The clock is given in MHz in steps of 10, from 0 to 2550, and stored in 10 MHz units.
        r.maxClock10Mhz = o.byte("max_clock_mhz", 10);
        r.offsets = static_cast<std::uint8_t>(o.number("offsets", 0, 255));
        r.support = static_cast<std::uint8_t>(o.number("timing_support", 0, 255));
        const Bytes p = o.hex("timing_parameters", 7, 7);
        std::copy(p.begin(), p.end(), r.parameters.begin());
        return r;
    }
    if (type == "descriptor") {
        const Object o(j, path, {"type", "bytes"});
        // Raw bytes go through parseDescriptor, so they may come back as any descriptor variant,
        // not only an unknown one.
        const Bytes b = o.hex("bytes", kDescriptorSize, kDescriptorSize);
        return parseDescriptor(
            std::span<const std::uint8_t, kDescriptorSize>(b.data(), kDescriptorSize));
    }
    // fault does not return, so no value is needed after it.
    fault(child(path, "type"),
          inQuotes(type) + " is not one of timing, name, serial, string, range_limits, descriptor");
}

// --- Data blocks ------------------------------------------------------------------------------

Json vicListJson(const std::vector<std::uint8_t> &codes) {
    // Each code takes one of three forms. A code decodeSvd refuses is written as {"code": N}, a
    // native VIC as {"vic": N, "native": true}, and any other VIC as a plain number.
    Json list = Json::array();
    for (std::uint8_t code : codes) {
        const auto svd = decodeSvd(code);
        if (!svd) {
            list.push_back(Json{{"code", code}});
        } else if (svd->native) {
            list.push_back(Json{{"vic", svd->vic}, {"native", true}});
        } else {
            list.push_back(svd->vic);
        }
    }
    return list;
}

// Each code has only one accepted spelling. Plain numbers from 0 to 255 go through svdCode as not
// native. The native form takes only VICs 1 to 64 and refuses "native": false. The code form takes
// only codes that decodeSvd refuses.
Bytes readVicList(const Object &o) {
    const Json &list = o.array("vics");
    Bytes codes;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string at = item(o.path("vics"), i);
        const Json &v = list[i];
        if (v.is_number()) {
            const auto code =
                v.is_number_integer() && v.get<std::int64_t>() >= 0 && v.get<std::int64_t>() <= 255
                    ? svdCode(static_cast<int>(v.get<std::int64_t>()), false)
                    : std::nullopt;
            if (!code) fault(at, v.dump() + " is not a VIC");
            codes.push_back(*code);
        } else if (v.is_object() && v.contains("code")) {
            const Object c(v, at, {"code"});
            const auto code = static_cast<std::uint8_t>(c.number("code", 0, 255));
            if (decodeSvd(code)) {
                fault(c.path("code"),
                      std::to_string(code) + " is not a reserved code (0, 128, 254, 255)");
            }
            codes.push_back(code);
        } else if (v.is_object()) {
            const Object n(v, at, {"vic", "native"});
            const auto vic = n.number("vic", 1, 64);
            if (!n.flag("native"))
                fault(n.path("native"), "give a plain VIC when it is not native");
            codes.push_back(*svdCode(static_cast<int>(vic), true));
        } else {
            fault(at, "expected a VIC, {\"vic\": N, \"native\": true} or {\"code\": N}");
        }
    }
    return codes;
}

// The format is written by name for codes 1 to 14, else as "code". Each rate bit becomes kHz,
// written as an integer when whole (48) and as a decimal otherwise (44.1). The third byte is
// written by format: sample sizes for LPCM, a bit rate for codes 2 to 8, and the raw byte for the
// rest.
Json sadJson(const ShortAudioDescriptor &sad) {
    Json j;
    const int format = sad.format();
    if (format >= 1 && format <= 14) {
        j["format"] = kAudioFormats[static_cast<std::size_t>(format)];
    } else {
        j["code"] = format;
    }
    j["channels"] = sad.channels();
    Json rates = Json::array();
    for (std::size_t bit = 0; bit < kRatesTenthsKhz.size(); ++bit) {
        if ((sad.rates() >> bit) & 1) {
            const int tenths = kRatesTenthsKhz[bit];
            if (tenths % 10 == 0) {
                rates.push_back(tenths / 10);
            } else {
                rates.push_back(tenths / 10.0);
            }
        }
    }
    j["rates_khz"] = rates;
    if (format == kAudioLpcm) {
        Json sizes = Json::array();
        // Bits 0 to 2 of the third byte are 16, 20 and 24 bits; for example, 0x05 gives [16, 24].
        for (auto [bit, bits] : {std::pair{0, 16}, std::pair{1, 20}, std::pair{2, 24}}) {
            if ((sad.bytes[2] >> bit) & 1) sizes.push_back(bits);
        }
        j["sizes_bits"] = sizes;
    } else if (format >= 2 && format <= 8) {
        // The byte counts in units of 8 kbps, so 80 is written as 640.
        j["max_kbps"] = 8 * sad.bytes[2];
    } else {
        j["byte3"] = sad.bytes[2];
    }
    return j;
}

// The {"bytes"} form is tried first. It holds descriptors whose typed form does not read back to
// the same bytes (see dataBlockJson), and it takes no other key.
ShortAudioDescriptor readSad(const Json &j, const std::string &path) {
    if (j.is_object() && j.contains("bytes")) {
        const Object o(j, path, {"bytes"});
        const Bytes b = o.hex("bytes", 3, 3);
        return {{b[0], b[1], b[2]}};
    }
    const Object o(j, path,
                   {"format", "code", "channels", "rates_khz", "sizes_bits", "max_kbps", "byte3"});
    int format = 0;
    // Exactly one of "format" and "code" is required. "code" is kept for 0 and 15, which have no
    // name, so each format has one spelling.
    if (o.has("format") == o.has("code")) fault(path, "give \"format\" or \"code\"");
    if (o.has("format")) {
        const std::string name = o.text("format");
        const auto found = std::find_if(kAudioFormats.begin() + 1, kAudioFormats.end(),
                                        [&](const char *n) { return name == n; });
        if (found == kAudioFormats.end()) {
            fault(o.path("format"), inQuotes(name) + " is not an audio format name");
        }
        format = static_cast<int>(found - kAudioFormats.begin());
    } else {
        format = static_cast<int>(o.number("code", 0, 15));
        if (format >= 1 && format <= 14) {
            fault(o.path("code"),
                  "give \"format\" with the name for code " + std::to_string(format));
        }
    }
    const auto channels = o.number("channels", 1, 8);
    std::uint8_t rates = 0;
    const Json &list = o.array("rates_khz");
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string at = item(o.path("rates_khz"), i);
        if (!list[i].is_number()) fault(at, "expected a rate in kHz");
        // The rate is rounded to tenths of a kHz, and the value must lie within 1e-6 of that
        // tenth. 44.1 becomes 441 and matches. 44.12 also rounds to 441 but is refused. A rate
        // listed twice only sets its bit again.
        const long tenths = std::lround(list[i].get<double>() * 10);
        const auto found = std::find(kRatesTenthsKhz.begin(), kRatesTenthsKhz.end(), tenths);
        if (found == kRatesTenthsKhz.end() ||
            std::fabs(list[i].get<double>() * 10 - tenths) > 1e-6) {
            fault(at, list[i].dump() + " is not one of 32, 44.1, 48, 88.2, 96, 176.4, 192");
        }
        rates = static_cast<std::uint8_t>(rates | (1u << (found - kRatesTenthsKhz.begin())));
    }
    std::uint8_t third = 0;
    const bool lpcm = format == kAudioLpcm, bitRate = format >= 2 && format <= 8;
    // Each third-byte key is required exactly for its kind of format and refused for the others.
    // For example, LPCM with "max_kbps" is refused, and so is AC-3 without it.
    if (o.has("sizes_bits") != lpcm)
        fault(path, "\"sizes_bits\" is for LPCM only, and LPCM needs it");
    if (o.has("max_kbps") != bitRate)
        fault(path, "\"max_kbps\" is for AC-3 to ATRAC only, and they need it");
    if (o.has("byte3") == (lpcm || bitRate))
        fault(path, "\"byte3\" is for formats other than LPCM and AC-3 to ATRAC, and they need it");
    if (lpcm) {
        const Json &sizes = o.array("sizes_bits");
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            const std::string at = item(o.path("sizes_bits"), i);
            const auto bits = wholeNumber(sizes[i], at, 16, 24);
            if (bits != 16 && bits != 20 && bits != 24)
                fault(at, std::to_string(bits) + " is not 16, 20 or 24");
            // 16, 20 and 24 bits map to bits 0, 1 and 2 of the third byte.
            third = static_cast<std::uint8_t>(third | (bits == 16 ? 1 : bits == 20 ? 2 : 4));
        }
    } else if (bitRate) {
        third = o.byte("max_kbps", 8);
    } else {
        third = static_cast<std::uint8_t>(o.number("byte3", 0, 255));
    }
    // The format code goes into bits 3 to 6 and channels - 1 into bits 0 to 2. For example, LPCM
    // (1) with 2 channels gives 0x09.
    return {{static_cast<std::uint8_t>((format << 3) | (channels - 1)), rates, third}};
}

// Declared early because dataBlockJson checks typed forms by reading them back.
DataBlock readDataBlock(const Json &j, const std::string &path);

// Each block alternative has a branch that writes its typed form. An alternative without a branch
// leaves `j` null and is written as raw bytes at the end.
Json dataBlockJson(const DataBlock &block) {
    Json j;
    std::visit(
        [&](const auto &b) {
            using T = std::decay_t<decltype(b)>;
            if constexpr (std::is_same_v<T, VideoBlock>) {
                j["type"] = "video";
                j["vics"] = vicListJson(b.svds);
            } else if constexpr (std::is_same_v<T, Y420VideoBlock>) {
                j["type"] = "y420_video";
                j["vics"] = vicListJson(b.svds);
            } else if constexpr (std::is_same_v<T, Y420MapBlock>) {
                j["type"] = "y420_map";
                j["bitmap"] = hexText(b.bitmap);
            } else if constexpr (std::is_same_v<T, AudioBlock>) {
                j["type"] = "audio";
                Json list = Json::array();
                for (const ShortAudioDescriptor &sad : b.descriptors) {
                    Json typed = sadJson(sad);
                    bool same = false;
                    try {
                        same = readSad(typed, "") == sad;
                    } catch (const Fault &) {
                    }
                    list.push_back(same ? typed : Json{{"bytes", hexText(sad.bytes)}});
                }
                j["descriptors"] = list;
            } else if constexpr (std::is_same_v<T, SpeakerBlock>) {
                j["type"] = "speakers";
                j["speakers"] = nameList(b.allocation(), kSpeakers);
            } else if constexpr (std::is_same_v<T, HdmiVsdbBlock>) {
                j["type"] = "hdmi";
                const unsigned a = b.physicalAddress;
                j["physical_address"] =
                    std::to_string(a >> 12) + "." + std::to_string((a >> 8) & 0xF) + "." +
                    std::to_string((a >> 4) & 0xF) + "." + std::to_string(a & 0xF);
                // The optional fields are written only when the block has them. Together with
                // requireEarlier on import, this keeps a block's length as it was. The clock byte
                // counts in 5 MHz steps.
                if (b.capabilities) j["flags"] = nameList(*b.capabilities, kHdmiFlags, true);
                if (b.maxTmdsClock) j["max_tmds_mhz"] = 5 * *b.maxTmdsClock;
                if (!b.rest.empty()) j["extra"] = hexText(b.rest);
            } else if constexpr (std::is_same_v<T, HdmiForumBlock>) {
                j["type"] = "hdmi_forum";
                j["form"] = b.scdb ? "scdb" : "vsdb";
                j["version"] = b.version;
                if (b.maxTmdsRate) j["max_tmds_mhz"] = 5 * *b.maxTmdsRate;
                if (b.features) j["features"] = nameList(*b.features, kForumFeatures, true);
                if (b.frlAndDeepColor) {
                    // One byte holds the maximum FRL rate in its high nibble, the kHfUhdVic flag,
                    // and the three 4:2:0 deep colour bits in its low bits.
                    j["max_frl_rate"] = *b.frlAndDeepColor >> 4;
                    j["uhd_vic"] = (*b.frlAndDeepColor & kHfUhdVic) != 0;
                    j["deep_color_420"] =
                        nameList(*b.frlAndDeepColor & 0x07, kForumDeepColor, true);
                }
                if (!b.rest.empty()) j["extra"] = hexText(b.rest);
            } else if constexpr (std::is_same_v<T, ColorimetryBlock>) {
                j["type"] = "colorimetry";
                const std::uint8_t more = b.more.value_or(0);
                // The names take the first byte as bits 0 to 7 and the second byte's high nibble
                // as bits 12 to 15. The second byte's low nibble is listed separately as gamut
                // metadata.
                j["colorimetry"] = nameList(b.colorimetry | ((more & 0xF0) << 8), kColorimetry);
                j["gamut_metadata"] = nameList(more & 0x0F, kGamutMetadata);
            } else if constexpr (std::is_same_v<T, HdrStaticBlock>) {
                j["type"] = "hdr_static";
                j["eotfs"] = nameList(b.eotfs, kEotfs);
                if (b.descriptorTypes) j["metadata_types"] = typeList(*b.descriptorTypes);
                if (b.maxLuminance) j["max_luminance"] = *b.maxLuminance;
                if (b.maxFrameAverage) j["max_frame_average"] = *b.maxFrameAverage;
                if (b.minLuminance) j["min_luminance"] = *b.minLuminance;
                if (!b.rest.empty()) j["extra"] = hexText(b.rest);
            } else if constexpr (std::is_same_v<T, VideoCapabilityBlock>) {
                j["type"] = "video_capability";
                j["qy"] = (b.flags & kVcdbQy) != 0;
                j["qs"] = (b.flags & kVcdbQs) != 0;
                j["s_pt"] = (b.flags >> 4) & 0x03;
                j["s_it"] = (b.flags >> 2) & 0x03;
                j["s_ce"] = b.flags & 0x03;
                if (!b.rest.empty()) j["extra"] = hexText(b.rest);
            } else if constexpr (std::is_same_v<T, VendorBlock>) {
                j["type"] = b.video ? "vendor_video" : "vendor";
                j["oui"] = ouiString(b.oui);
                // The name is only a label for the two known OUIs. On import it may be left out,
                // but if given it must match the OUI.
                if (b.video && b.oui == kOuiDolby) j["name"] = "Dolby Vision";
                if (b.video && b.oui == kOuiHdr10Plus) j["name"] = "HDR10+";
                j["payload"] = hexText(b.payload);
            } else if constexpr (std::is_same_v<T, OtherBlock>) {
                j["type"] = "other";
                j["tag"] = b.tag;
                if (b.extendedTag) j["extended_tag"] = *b.extendedTag;
                j["payload"] = hexText(b.payload);
            }
        },
        block);
    // Video lists, maps, vendor and other blocks hold every bit of their bytes; the others
    // are checked.
    const bool exact = std::holds_alternative<VideoBlock>(block) ||
                       std::holds_alternative<Y420VideoBlock>(block) ||
                       std::holds_alternative<Y420MapBlock>(block) ||
                       std::holds_alternative<VendorBlock>(block) ||
                       std::holds_alternative<OtherBlock>(block);
    if (exact) return j;
    // The typed form is used only when reading it back gives the same bytes. Otherwise, or when
    // reading it faults, the block is written as raw bytes.
    if (!j.is_null()) {
        try {
            if (dataBlockBytes(readDataBlock(j, "")) == dataBlockBytes(block)) return j;
        } catch (const Fault &) {
        }
    }
    return Json{{"type", "raw"}, {"bytes", hexText(dataBlockBytes(block))}};
}

// The optional bytes of a block in order: a later one given makes the earlier ones present.
void requireEarlier(const Object &o, std::initializer_list<std::string_view> keys) {
    std::string_view missing;
    for (std::string_view key : keys) {
        if (!o.has(key)) {
            if (missing.empty()) missing = key;
        } else if (!missing.empty()) {
            fault(o.path(), inQuotes(key) + " needs " + inQuotes(missing) + " too");
        }
    }
}

DataBlock readDataBlock(const Json &j, const std::string &path) {
    if (!j.is_object() || !j.contains("type") || !j["type"].is_string()) {
        fault(path, "expected an object with a \"type\"");
    }
    const std::string type = j["type"].get<std::string>();
    if (type == "video" || type == "y420_video") {
        const Object o(j, path, {"type", "vics"});
        const Bytes codes = readVicList(o);
        if (type == "video") return VideoBlock{codes};
        return Y420VideoBlock{codes};
    }
    if (type == "y420_map") {
        const Object o(j, path, {"type", "bitmap"});
        // The bitmap may be empty and holds at most 30 bytes.
        return Y420MapBlock{o.hex("bitmap", 0, 30)};
    }
    if (type == "audio") {
        const Object o(j, path, {"type", "descriptors"});
        const Json &list = o.array("descriptors");
        AudioBlock a;
        for (std::size_t i = 0; i < list.size(); ++i) {
            a.descriptors.push_back(readSad(list[i], item(o.path("descriptors"), i)));
        }
        return a;
    }
    if (type == "speakers") {
        const Object o(j, path, {"type", "speakers"});
        const std::uint32_t bits = o.names("speakers", kSpeakers);
        return SpeakerBlock{{static_cast<std::uint8_t>(bits & 0xFF),
                             static_cast<std::uint8_t>((bits >> 8) & 0xFF),
                             static_cast<std::uint8_t>((bits >> 16) & 0xFF)}};
    }
    if (type == "hdmi") {
        const Object o(j, path, {"type", "physical_address", "flags", "max_tmds_mhz", "extra"});
        HdmiVsdbBlock h;
        const std::string address = o.text("physical_address");
        unsigned a = 0, b = 0, c = 0, d = 0;
        char end = 0;
        if (std::sscanf(address.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &end) != 4 || a > 15 ||
            b > 15 || c > 15 || d > 15) {
            fault(o.path("physical_address"),
                  inQuotes(address) + " is not an address such as 1.0.0.0");
        }
        h.physicalAddress = static_cast<std::uint16_t>((a << 12) | (b << 8) | (c << 4) | d);
        requireEarlier(o, {"flags", "max_tmds_mhz", "extra"});
        if (o.has("flags"))
            h.capabilities = static_cast<std::uint8_t>(o.names("flags", kHdmiFlags));
        h.maxTmdsClock = o.optionalByte("max_tmds_mhz", 5);
        // "extra" needs at least one byte, so an empty rest is written and read as the key being
        // absent.
        if (o.has("extra")) h.rest = o.hex("extra", 1, 24);
        return h;
    }
    if (type == "hdmi_forum") {
        const Object o(j, path,
                       {"type", "form", "version", "max_tmds_mhz", "features", "max_frl_rate",
                        "uhd_vic", "deep_color_420", "extra"});
        HdmiForumBlock f;
        const std::string form = o.text("form");
        if (form != "vsdb" && form != "scdb")
            fault(o.path("form"), inQuotes(form) + " is not vsdb or scdb");
        f.scdb = form == "scdb";
        f.version = static_cast<std::uint8_t>(o.number("version", 0, 255));
        const bool frl = o.has("max_frl_rate") || o.has("uhd_vic") || o.has("deep_color_420");
        // The three FRL keys share one byte, so they are given all together or not at all.
        if (frl && !(o.has("max_frl_rate") && o.has("uhd_vic") && o.has("deep_color_420"))) {
            fault(path, "\"max_frl_rate\", \"uhd_vic\" and \"deep_color_420\" go together");
        }
        // The keys follow the byte order of the block: the TMDS rate, then features, then the FRL
        // and deep colour byte, then the extra bytes.
        requireEarlier(o, {"max_tmds_mhz", "features", "max_frl_rate", "extra"});
        f.maxTmdsRate = o.optionalByte("max_tmds_mhz", 5);
        if (o.has("features"))
            f.features = static_cast<std::uint8_t>(o.names("features", kForumFeatures));
        if (frl) {
            f.frlAndDeepColor = static_cast<std::uint8_t>(
                (o.number("max_frl_rate", 0, 15) << 4) | (o.flag("uhd_vic") ? kHfUhdVic : 0) |
                o.names("deep_color_420", kForumDeepColor));
        }
        if (o.has("extra")) f.rest = o.hex("extra", 1, 24);
        return f;
    }
    if (type == "colorimetry") {
        const Object o(j, path, {"type", "colorimetry", "gamut_metadata"});
        const std::uint32_t bits = o.names("colorimetry", kColorimetry);
        const std::uint32_t metadata = o.names("gamut_metadata", kGamutMetadata);
        // Bits 8 to 11 have no names, so they are never set. The second byte takes its high nibble
        // from colorimetry bits 12 to 15 and its low nibble from the gamut metadata.
        return ColorimetryBlock{static_cast<std::uint8_t>(bits & 0xFF),
                                static_cast<std::uint8_t>(((bits >> 8) & 0xF0) | metadata),
                                {}};
    }
    if (type == "hdr_static") {
        const Object o(j, path,
                       {"type", "eotfs", "metadata_types", "max_luminance", "max_frame_average",
                        "min_luminance", "extra"});
        HdrStaticBlock h;
        h.eotfs = static_cast<std::uint8_t>(o.names("eotfs", kEotfs));
        requireEarlier(
            o, {"metadata_types", "max_luminance", "max_frame_average", "min_luminance", "extra"});
        if (o.has("metadata_types")) h.descriptorTypes = readTypes(o, "metadata_types");
        // The three luminance codes are optional single bytes. requireEarlier above ensures a
        // later one is given only with the earlier ones.
        h.maxLuminance = o.optionalByte("max_luminance");
        h.maxFrameAverage = o.optionalByte("max_frame_average");
        h.minLuminance = o.optionalByte("min_luminance");
        if (o.has("extra")) h.rest = o.hex("extra", 1, 25);
        return h;
    }
    if (type == "video_capability") {
        const Object o(j, path, {"type", "qy", "qs", "s_pt", "s_it", "s_ce", "extra"});
        VideoCapabilityBlock v;
        v.flags = static_cast<std::uint8_t>(
            (o.flag("qy") ? kVcdbQy : 0) | (o.flag("qs") ? kVcdbQs : 0) |
            (o.number("s_pt", 0, 3) << 4) | (o.number("s_it", 0, 3) << 2) | o.number("s_ce", 0, 3));
        if (o.has("extra")) v.rest = o.hex("extra", 1, 29);
        return v;
    }
    if (type == "vendor" || type == "vendor_video") {
        const Object o(j, path, {"type", "oui", "name", "payload"});
        VendorBlock v;
        v.video = type == "vendor_video";
        v.oui = readOui(o);
        if (o.has("name")) {
            const std::string name = o.text("name");
            const char *known = v.video && v.oui == kOuiDolby       ? "Dolby Vision"
                                : v.video && v.oui == kOuiHdr10Plus ? "HDR10+"
                                                                    : nullptr;
            if (!known || name != known) {
                fault(o.path("name"),
                      inQuotes(name) + " is not the name of OUI " + ouiString(v.oui));
            }
        }
        // A payload holds 0 to 27 bytes for a video vendor block and 0 to 28 for another vendor
        // block.
        v.payload = o.hex("payload", 0, v.video ? 27 : 28);
        return v;
    }
    if (type == "other") {
        const Object o(j, path, {"type", "tag", "extended_tag", "payload"});
        OtherBlock b;
        // The tag is 0 to 7. An extended tag is accepted only with kTagExtended, and then the
        // payload may hold at most 30 bytes instead of 31.
        b.tag = static_cast<std::uint8_t>(o.number("tag", 0, 7));
        if (o.has("extended_tag")) {
            if (b.tag != kTagExtended)
                fault(o.path("extended_tag"), "only tag 7 has an extended tag");
            b.extendedTag = static_cast<std::uint8_t>(o.number("extended_tag", 0, 255));
        }
        b.payload = o.hex("payload", 0, b.extendedTag ? 30 : 31);
        // A tag 7 block without an extended tag may only have an empty payload.
        if (b.tag == kTagExtended && !b.extendedTag && !b.payload.empty()) {
            fault(path, "a tag 7 block with a payload needs \"extended_tag\"");
        }
        return b;
    }
    if (type == "raw") {
        const Object o(j, path, {"type", "bytes"});
        const Bytes b = o.hex("bytes", 1, 123);
        // Bytes whose first byte gives their length are a block; any others (a block cut
        // short, the collection of a revision 1 or 2 extension) stay as they are.
        if (b.size() == 1u + (b[0] & 0x1F)) return parseDataBlock(b);
        return OpaqueBlock{b};
    }
    fault(child(path, "type"), inQuotes(type) +
                                   " is not one of video, y420_video, y420_map, audio, speakers, "
                                   "hdmi, hdmi_forum, colorimetry, hdr_static, video_capability, "
                                   "vendor, vendor_video, other, raw");
}

// --- The document -----------------------------------------------------------------------------

Json baseJson(const BaseBlock &b) {
    Json j;
    // Letters are written only when they map back to the same ID. Otherwise the ID is written as
    // "0x" and four uppercase hexadecimal digits, which readBase accepts.
    const std::string letters = manufacturerLetters(b.manufacturerId);
    if (manufacturerIdFor(letters) == b.manufacturerId) {
        j["manufacturer"] = letters;
    } else {
        std::array<char, 8> code{};
        std::snprintf(code.data(), code.size(), "0x%04X", b.manufacturerId);
        j["manufacturer"] = code.data();
    }
    j["product_code"] = b.productCode;
    j["serial_number"] = b.serialNumber;
    j["week"] = b.week;
    // The stored year counts from 1990, and readBase takes 1990 to 2245.
    j["year"] = 1990 + b.year;
    j["version"] = b.version;
    j["revision"] = b.revision;
    j["video_input"] = b.videoInput;
    j["screen_size_cm"] = Json::array({b.hSizeCm, b.vSizeCm});
    j["gamma"] = b.gamma;
    j["features"] = b.features;
    j["chromaticity"] = hexText(b.chromaticity);
    j["established_timings"] = hexText(b.establishedTimings);
    Json standard = Json::array();
    for (const auto &s : b.standardTimings) standard.push_back(hexText(s));
    j["standard_timings"] = standard;
    Json descriptors = Json::array();
    for (const Descriptor &d : b.descriptors) descriptors.push_back(descriptorJson(d));
    j["descriptors"] = descriptors;
    // The extension count and checksum are written only when the model kept them.
    if (b.keptExtensionCount) j["extension_count"] = *b.keptExtensionCount;
    if (b.keptChecksum) j["checksum"] = *b.keptChecksum;
    return j;
}

BaseBlock readBase(const Json &j) {
    const Object o(
        j, "base",
        {"manufacturer", "product_code", "serial_number", "week", "year", "version", "revision",
         "video_input", "screen_size_cm", "gamma", "features", "chromaticity",
         "established_timings", "standard_timings", "descriptors", "extension_count", "checksum"});
    BaseBlock b;
    const std::string manufacturer = o.text("manufacturer");
    if (const auto id = manufacturerIdFor(manufacturer)) {
        b.manufacturerId = *id;
    } else {
        unsigned code = 0;
        char end = 0;
        // After the letter form fails, only "0x" followed by exactly four hexadecimal digits is
        // taken. A trailing %c match means extra text and is refused, and "0x12" fails the length
        // check.
        if (manufacturer.size() != 6 || manufacturer.rfind("0x", 0) != 0 ||
            std::sscanf(manufacturer.c_str() + 2, "%4x%c", &code, &end) != 1) {
            fault(o.path("manufacturer"),
                  inQuotes(manufacturer) + " is not three letters A-Z or a code such as 0x8000");
        }
        b.manufacturerId = static_cast<std::uint16_t>(code);
    }
    b.productCode = static_cast<std::uint16_t>(o.number("product_code", 0, 0xFFFF));
    b.serialNumber = static_cast<std::uint32_t>(o.number("serial_number", 0, 0xFFFFFFFF));
    b.week = static_cast<std::uint8_t>(o.number("week", 0, 255));
    b.year = static_cast<std::uint8_t>(o.number("year", 1990, 1990 + 255) - 1990);
    b.version = static_cast<std::uint8_t>(o.number("version", 0, 255));
    b.revision = static_cast<std::uint8_t>(o.number("revision", 0, 255));
    b.videoInput = static_cast<std::uint8_t>(o.number("video_input", 0, 255));
    const Json &size = o.array("screen_size_cm");
    if (size.size() != 2) fault(o.path("screen_size_cm"), "expected [horizontal, vertical]");
    b.hSizeCm =
        static_cast<std::uint8_t>(wholeNumber(size[0], item(o.path("screen_size_cm"), 0), 0, 255));
    b.vSizeCm =
        static_cast<std::uint8_t>(wholeNumber(size[1], item(o.path("screen_size_cm"), 1), 0, 255));
    b.gamma = static_cast<std::uint8_t>(o.number("gamma", 0, 255));
    b.features = static_cast<std::uint8_t>(o.number("features", 0, 255));
    const Bytes chroma = o.hex("chromaticity", 10, 10);
    std::copy(chroma.begin(), chroma.end(), b.chromaticity.begin());
    const Bytes established = o.hex("established_timings", 3, 3);
    std::copy(established.begin(), established.end(), b.establishedTimings.begin());
    const Json &standard = o.array("standard_timings");
    // The counts are fixed: kStandardTimingCount standard timings and kDescriptorCount
    // descriptors, with the messages naming 8 and 4.
    if (standard.size() != kStandardTimingCount)
        fault(o.path("standard_timings"), "expected 8 timings");
    for (std::size_t i = 0; i < kStandardTimingCount; ++i) {
        const Bytes s = hexBytes(standard[i], item(o.path("standard_timings"), i), 2, 2);
        b.standardTimings[i] = {s[0], s[1]};
    }
    const Json &descriptors = o.array("descriptors");
    if (descriptors.size() != kDescriptorCount)
        fault(o.path("descriptors"), "expected 4 descriptors");
    for (std::size_t i = 0; i < kDescriptorCount; ++i) {
        b.descriptors[i] = readDescriptor(descriptors[i], item(o.path("descriptors"), i));
    }
    b.keptExtensionCount = o.optionalByte("extension_count");
    b.keptChecksum = o.optionalByte("checksum");
    return b;
}

Json ctaJson(const CtaExtension &c) {
    Json j;
    j["revision"] = c.revision;
    j["underscan"] = c.underscan;
    j["basic_audio"] = c.basicAudio;
    j["ycbcr444"] = c.ycbcr444;
    j["ycbcr422"] = c.ycbcr422;
    j["native_dtds"] = c.nativeDtds;
    Json blocks = Json::array();
    for (const DataBlock &b : c.dataBlocks) blocks.push_back(dataBlockJson(b));
    j["data_blocks"] = blocks;
    Json dtds = Json::array();
    for (const DetailedTiming &t : c.dtds) dtds.push_back(timingJson(t, false));
    j["dtds"] = dtds;
    // Trailing zero bytes of the padding are trimmed, so all-zero padding is not written. On
    // import a missing "padding" leaves the default padding.
    Bytes padding = c.padding;
    while (!padding.empty() && padding.back() == 0) padding.pop_back();
    if (!padding.empty()) j["padding"] = hexText(padding);
    if (c.keptDtdOffset) j["dtd_offset"] = *c.keptDtdOffset;
    if (c.keptChecksum) j["checksum"] = *c.keptChecksum;
    return j;
}

CtaExtension readCta(const Json &j) {
    const Object o(j, "cta",
                   {"revision", "underscan", "basic_audio", "ycbcr444", "ycbcr422", "native_dtds",
                    "data_blocks", "dtds", "padding", "dtd_offset", "checksum"});
    CtaExtension c;
    c.revision = static_cast<std::uint8_t>(o.number("revision", 0, 255));
    c.underscan = o.flag("underscan");
    c.basicAudio = o.flag("basic_audio");
    c.ycbcr444 = o.flag("ycbcr444");
    c.ycbcr422 = o.flag("ycbcr422");
    // native_dtds is 0 to 15 because it is a four-bit count.
    c.nativeDtds = static_cast<std::uint8_t>(o.number("native_dtds", 0, 15));
    const Json &blocks = o.array("data_blocks");
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        c.dataBlocks.push_back(readDataBlock(blocks[i], item(o.path("data_blocks"), i)));
    }
    const Json &dtds = o.array("dtds");
    for (std::size_t i = 0; i < dtds.size(); ++i) {
        c.dtds.push_back(readTiming(dtds[i], item(o.path("dtds"), i), false));
    }
    if (o.has("padding")) c.padding = o.hex("padding", 0, 123);
    c.keptDtdOffset = o.optionalByte("dtd_offset");
    c.keptChecksum = o.optionalByte("checksum");
    return c;
}

EdidModel readDocument(const Json &j) {
    const Object o(j, "", {"format", "version", "base", "cta", "extension", "unannounced_block"});
    // The format name and the version must match exactly. The version is read as a number first,
    // so a non-number gets the range message.
    if (o.text("format") != kEdidJsonFormat) {
        fault("format", inQuotes(o.text("format")) + " is not " + inQuotes(kEdidJsonFormat));
    }
    const auto version = o.number("version", 0, 1000);
    if (version != static_cast<std::uint64_t>(kEdidJsonVersion)) {
        fault("version", "version " + std::to_string(version) +
                             " is not known (this program reads version " +
                             std::to_string(kEdidJsonVersion) + ")");
    }
    EdidModel m;
    m.base = readBase(o.value("base"));
    const int blocks = (o.has("cta") ? 1 : 0) + (o.has("extension") ? 1 : 0) +
                       (o.has("unannounced_block") ? 1 : 0);
    // A model has at most one block after the base block, whether a CTA extension, another
    // extension or an unannounced block.
    if (blocks > 1) fault("", "give at most one of \"cta\", \"extension\", \"unannounced_block\"");
    if (o.has("cta")) m.cta = readCta(o.value("cta"));
    if (o.has("extension")) {
        const Object e(o.value("extension"), "extension", {"bytes", "checksum"});
        // The extension is given as exactly 127 bytes, and its checksum is a separate optional
        // key. A first byte equal to kCtaExtensionTag must go under "cta", so a CTA extension is
        // only ever read in its typed form.
        const Bytes bytes = e.hex("bytes", 127, 127);
        RawExtension raw;
        std::copy(bytes.begin(), bytes.end(), raw.bytes.begin());
        if (raw.bytes[0] == kCtaExtensionTag) {
            fault(e.path("bytes"), "a CTA-861 extension (tag 02) goes under \"cta\"");
        }
        raw.keptChecksum = e.optionalByte("checksum");
        m.otherExtension = raw;
    }
    if (o.has("unannounced_block")) {
        const Bytes bytes = o.hex("unannounced_block", 128, 128);
        std::array<std::uint8_t, 128> block{};
        std::copy(bytes.begin(), bytes.end(), block.begin());
        m.unannouncedBlock = block;
    }
    return m;
}

}  // namespace

// The keys come out in the order they are set because ordered_json is used. `indent` is passed to
// dump, where a negative value gives the compact form.
std::string edidToJson(const EdidModel &model, int indent) {
    Json j;
    j["format"] = kEdidJsonFormat;
    j["version"] = kEdidJsonVersion;
    j["base"] = baseJson(model.base);
    if (model.cta) j["cta"] = ctaJson(*model.cta);
    if (model.otherExtension) {
        Json e;
        e["bytes"] = hexText(model.otherExtension->bytes);
        if (model.otherExtension->keptChecksum) e["checksum"] = *model.otherExtension->keptChecksum;
        j["extension"] = e;
    }
    if (model.unannouncedBlock) j["unannounced_block"] = hexText(*model.unannouncedBlock);
    return j.dump(indent);
}

EdidJsonImport edidFromJson(std::string_view text) {
    EdidJsonImport out;
    Json j;
    try {
        j = Json::parse(text.begin(), text.end());
    } catch (const Json::parse_error &e) {
        // Where, in the user's terms; the library's own message names its internals.
        const std::size_t at = std::min<std::size_t>(e.byte == 0 ? 0 : e.byte - 1, text.size());
        const std::size_t line =
            1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + at, '\n'));
        const std::size_t lineStart = text.rfind('\n', at == 0 ? 0 : at - 1);
        const std::size_t column =
            at - (lineStart == std::string_view::npos || at == 0 ? 0 : lineStart + 1) + 1;
        out.error = "not JSON: a syntax error at line " + std::to_string(line) + ", column " +
                    std::to_string(column);
        return out;
    }
    try {
        EdidModel m = readDocument(j);
        // A document that reads well but does not serialise is refused, with the serialiser's
        // problem prefixed by "cta: ". out.model is set only when both steps succeed.
        const EdidBytes bytes = serialiseEdid(m);
        if (!bytes.ok()) {
            out.error = "cta: " + bytes.problem;
            return out;
        }
        out.model = std::move(m);
    } catch (const Fault &f) {
        // The root path is empty and is shown as "document"; for example, "document: give at most
        // one of ...".
        out.error = (f.path.empty() ? std::string("document") : f.path) + ": " + f.message;
    }
    return out;
}

}  // namespace brimel
