// Composing custom HDR and AVI infoframes from values; values from decodes; text fields.
#include "infoframes/InfoframeCompose.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <variant>

#include "infoframes/InfoframeNames.h"

namespace brimel {

namespace {

// The text limit must hold three characters for each composed byte, less one; if a frame size
// grows past it, the build fails here rather than at run time.
static_assert(3 * kComposedHdrSize - 1 <= kHdrTextMax, "a composed HDR text fits its box");
static_assert(3 * kComposedAviSize - 1 <= kAviTextMax, "a composed AVI text fits its box");

constexpr std::uint8_t kHdrVersion = 1;
// The payload is 2 bytes for EOTF and descriptor, 12 for three primaries of two 16-bit coordinates
// each, 4 for the white point and 8 for four 16-bit luminance values: 2 + 12 + 4 + 8 = 26.
constexpr std::uint8_t kHdrLength = 26;
// Five packed bytes followed by four 16-bit bar positions: 5 + 8 = 13.
constexpr std::uint8_t kAviLength = 13;
static_assert(kComposedHdrSize == kInfoframeHeaderSize + kHdrLength);
static_assert(kComposedAviSize == kInfoframeHeaderSize + kAviLength);

// Wire units per unit of the value.
constexpr double kPerCoordinate = 50000.0;    // 0.00002
// The largest accepted minimum, 6.5535, times 10000 is 65535, the top 16-bit code; the largest
// coordinate, 1.0, times 50000 is 50000, which also fits.
constexpr double kPerMinLuminance = 10000.0;  // 0.0001 cd/m²

// --- Field tables ----------------------------------------------------------------------

constexpr std::array<std::string_view, 4> kEotfChoices{"sdr", "hdr-gamma", "pq", "hlg"};
// Type 1 sits at index 0, which is the descriptor id written on the wire.
constexpr std::array<std::string_view, 1> kMetadataTypeChoices{"type1"};
// The order matches kPrimarySets, so a choice index selects the named set directly; kWhiteChoices
// matches kWhitePoints the same way.
constexpr std::array<std::string_view, 3> kPrimaryChoices{"bt709", "p3", "bt2020"};
constexpr std::array<std::string_view, 2> kWhiteChoices{"d65", "dci"};

// Each entry gives a key, a label, the accepted-values text used in every refusal message, and the
// names whose index is the stored code. The order is the order validateHdr checks in and the order
// unknownField lists keys in.
constexpr std::array<ComposeField, 8> kHdrFields{{
    {"eotf", "Transfer function", "sdr, hdr-gamma, pq or hlg", kEotfChoices},
    {"metadata-type", "Static metadata descriptor", "type1", kMetadataTypeChoices},
    {"primaries", "Mastering display primaries",
     "bt709, p3, bt2020, or red, green and blue x,y as six numbers 0..1 "
     "(rx,ry,gx,gy,bx,by)",
     kPrimaryChoices},
    {"white", "Mastering display white point", "d65, dci, or x,y as two numbers 0..1",
     kWhiteChoices},
    {"max-luminance", "Maximum mastering luminance", "0..65535 cd/m² (0 = unknown)", {}},
    {"min-luminance", "Minimum mastering luminance", "0..6.5535 cd/m² (steps of 0.0001)", {}},
    {"maxcll", "Maximum content light level (MaxCLL)", "0..65535 cd/m² (0 = unknown)", {}},
    {"maxfall", "Maximum frame-average light level (MaxFALL)", "0..65535 cd/m² (0 = unknown)", {}},
}};

// The index of each name is the Y code, so "ycbcr444" stores 2.
constexpr std::array<std::string_view, 4> kColourFormatChoices{"rgb", "ycbcr422", "ycbcr444",
                                                               "ycbcr420"};
// C and EC together: the names up to bt709 set C, the others C = 3 and EC.
constexpr std::array<std::string_view, 10> kColorimetryChoices{
    "none",    "bt601",    "bt709", "xvycc601",  "xvycc709",
    "sycc601", "opycc601", "oprgb", "bt2020-cl", "bt2020"};
// The index is the Q code here, and the YQ, M, S, SC and B codes in the tables that follow.
constexpr std::array<std::string_view, 3> kRgbRangeChoices{"default", "limited", "full"};
constexpr std::array<std::string_view, 2> kYccRangeChoices{"limited", "full"};
constexpr std::array<std::string_view, 3> kAspectChoices{"none", "4:3", "16:9"};
// A0 and R together: none clears A0, the others set it with their R code.
constexpr std::array<std::string_view, 11> kActiveFormatChoices{
    "none",         "same",     "4:3",         "16:9",         "14:9",       "box-16:9-top",
    "box-14:9-top", "box-wide", "4:3-sp-14:9", "16:9-sp-14:9", "16:9-sp-4:3"};
// The R code for each active-format name at the same index. "none" holds 8 but A0 is cleared for
// it, and aviFieldText searches from index 1, so a present R of 8 shows as "same". For example
// "16:9" at index 3 writes R = 10.
constexpr std::array<std::uint8_t, 11> kActiveFormatCodes{8, 8, 9, 10, 11, 2, 3, 4, 13, 14, 15};
// ITC and CN together: none clears ITC, the others set it with their CN code.
constexpr std::array<std::string_view, 5> kContentChoices{"none", "graphics", "photo", "cinema",
                                                          "game"};
constexpr std::array<std::string_view, 3> kScanChoices{"none", "overscan", "underscan"};
constexpr std::array<std::string_view, 4> kScalingChoices{"none", "horizontal", "vertical", "both"};
constexpr std::array<std::string_view, 4> kBarChoices{"none", "left-right", "top-bottom", "all"};

// Keys with empty choices take whole numbers and are handled by the numeric branch of setAviField.
constexpr std::array<ComposeField, 16> kAviFields{{
    {"colour-format", "Colour format", "rgb, ycbcr422, ycbcr444 or ycbcr420", kColourFormatChoices},
    {"colorimetry", "Colorimetry (C with extended colorimetry EC)",
     "none, bt601, bt709, xvycc601, xvycc709, sycc601, opycc601, oprgb, bt2020-cl or bt2020",
     kColorimetryChoices},
    {"rgb-range", "RGB quantization range (Q)", "default, limited or full", kRgbRangeChoices},
    {"ycc-range", "YCC quantization range (YQ)", "limited or full", kYccRangeChoices},
    {"picture-aspect", "Picture aspect ratio (M)", "none, 4:3 or 16:9", kAspectChoices},
    {"active-format", "Active format aspect ratio (A0 with R)",
     "none, same, 4:3, 16:9, 14:9, box-16:9-top, box-14:9-top, box-wide, 4:3-sp-14:9, "
     "16:9-sp-14:9 or 16:9-sp-4:3",
     kActiveFormatChoices},
    {"content-type", "IT content and content type (ITC with CN)",
     "none, graphics, photo, cinema or game", kContentChoices},
    {"scan", "Scan information (S)", "none, overscan or underscan", kScanChoices},
    {"vic", "Video format (VIC)", "0 (none), 1..127 or 193..219", {}},
    {"pixel-repetition",
     "Pixel repetition (PR)",
     "0..9 (0 = none, n = each pixel sent n + 1 times)",
     {}},
    {"scaling", "Non-uniform picture scaling (SC)", "none, horizontal, vertical or both",
     kScalingChoices},
    {"bar-info", "Bar information (B)", "none, left-right, top-bottom or all", kBarChoices},
    {"bar-top", "End of top bar (ETB)", "0..65535 (line)", {}},
    {"bar-bottom", "Start of bottom bar (SBB)", "0..65535 (line)", {}},
    {"bar-left", "End of left bar (ELB)", "0..65535 (pixel)", {}},
    {"bar-right", "Start of right bar (SRB)", "0..65535 (pixel)", {}},
}};

// Linear search by exact key; nullptr when the key is not in the table.
const ComposeField *findField(std::span<const ComposeField> fields, std::string_view key) {
    const auto it = std::find_if(fields.begin(), fields.end(),
                                 [&](const ComposeField &f) { return f.key == key; });
    return it == fields.end() ? nullptr : &*it;
}

// --- Texts -------------------------------------------------------------------------------

std::string str(std::string_view s) {
    // Gives an owning string so pieces can be joined with +.
    return std::string(s);
}

// Only ASCII letters are folded. Every choice name is lower case, so "PQ" and "Pq" both match
// "pq".
std::string lower(std::string_view s) {
    std::string out(s);
    for (char &c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// A real number for a message: as given when it is short, else with six significant digits.
std::string realText(double v) {
    // Six significant digits in general form: 70000.5 gives "70000.5" and 1234567 gives
    // "1.23457e+06". Both fit easily in 32 characters.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    return std::string(buf, r.ptr);
}

// `code` (in units of 10^-decimals) with at most `decimals` decimals, trailing zeros cut.
std::string scaledText(long code, int decimals) {
    long unit = 1;
    for (int i = 0; i < decimals; ++i) unit *= 10;
    std::string text = std::to_string(code / unit);
    const long frac = code % unit;
    if (frac == 0) return text;
    std::string digits = std::to_string(frac);
    // Restores the fraction's leading zeros: code 5 with 4 decimals gives digits "5", padded to
    // "0005", so the result is "0.0005" and not "0.5".
    digits.insert(0, static_cast<std::size_t>(decimals) - digits.size(), '0');
    while (digits.back() == '0') digits.pop_back();
    return text + "." + digits;
}

// The message starts with the field key, for example "eotf: ...". The key is also kept apart so
// callers can tell which field was refused.
ComposeError refuse(std::string_view field, std::string message) {
    return {str(field), str(field) + ": " + std::move(message)};
}

// Either table may own the key, so both are searched. With an empty `what` the message reads, for
// example, "max-luminance: 70000 is out of range; give 0..65535 cd/m² (0 = unknown).".
ComposeError outOfRange(std::string_view field, const std::string &what, double v) {
    const ComposeField *f = findField(kHdrFields, field);
    if (!f) f = findField(kAviFields, field);
    return refuse(field, what + realText(v) + " is out of range; give " +
                             str(f ? f->accepted : std::string_view{}) + ".");
}

// Decimal number without sign or exponent: digits, optionally a point and more digits.
std::optional<double> parseNumber(std::string_view text) {
    // A leading digit is required, which rules out signs, a leading point and empty text.
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    bool point = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A point is accepted once and only if something follows it. So "2." and "1.2.3" fail, and
        // "1e3" fails on the letter.
        if (c == '.' && !point && i + 1 < text.size()) {
            point = true;
        } else if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    double v = 0;
    const auto r =
        std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
    // from_chars must consume the whole text, so no trailing characters slip through.
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
    return v;
}

std::optional<std::size_t> choiceIndex(std::span<const std::string_view> choices,
                                       std::string_view text) {
    // The input is lowercased before the exact comparison with each name.
    const std::string wanted = lower(text);
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (choices[i] == wanted) return i;
    }
    return std::nullopt;
}

ComposeError notAChoice(const ComposeField &f, std::string_view text) {
    return refuse(f.key, "'" + str(text) + "' is not accepted; give " + str(f.accepted) + ".");
}

// --- HDR -----------------------------------------------------------------------------------

bool inRange(double v, double lo, double hi) {
    // NaN and infinities fail here as well as values outside [lo, hi].
    return std::isfinite(v) && v >= lo && v <= hi;
}

// Checks run in field-table order and only the first problem is returned. setHdrField relies on
// the error's field name to decide whether the refusal concerns the field being set.
std::optional<ComposeError> validateHdr(const HdrValues &v) {
    // EOTF is a 3-bit code, so 4 to 7 are reserved and anything above 7 cannot be written at all.
    if (v.eotf > 3) {
        return refuse("eotf", "code " + std::to_string(v.eotf) +
                                  (v.eotf <= 7 ? " is reserved" : " is out of range") +
                                  "; give sdr, hdr-gamma, pq or hlg.");
    }
    if (v.descriptorId != 0) {
        return refuse("metadata-type", "descriptor " + std::to_string(v.descriptorId) +
                                           " is not defined; only type1 (static metadata "
                                           "type 1) can be composed.");
    }
    static constexpr std::array<std::string_view, 3> kRoles{"red", "green", "blue"};
    // Each coordinate must lie in 0..1 so that its code, at 50000 per unit, fits 16 bits.
    for (std::size_t i = 0; i < 3; ++i) {
        if (!inRange(v.primaries[i].x, 0.0, 1.0)) {
            return outOfRange("primaries", str(kRoles[i]) + " x ", v.primaries[i].x);
        }
        if (!inRange(v.primaries[i].y, 0.0, 1.0)) {
            return outOfRange("primaries", str(kRoles[i]) + " y ", v.primaries[i].y);
        }
    }
    if (!inRange(v.white.x, 0.0, 1.0)) return outOfRange("white", "x ", v.white.x);
    if (!inRange(v.white.y, 0.0, 1.0)) return outOfRange("white", "y ", v.white.y);
    if (!inRange(v.maxLuminance, 0.0, 65535.0)) {
        return outOfRange("max-luminance", {}, v.maxLuminance);
    }
    if (!inRange(v.minLuminance, 0.0, 6.5535)) {
        return outOfRange("min-luminance", {}, v.minLuminance);
    }
    if (!inRange(v.maxCll, 0.0, 65535.0)) return outOfRange("maxcll", {}, v.maxCll);
    if (!inRange(v.maxFall, 0.0, 65535.0)) return outOfRange("maxfall", {}, v.maxFall);
    return std::nullopt;
}

// Nearest wire code; the value is known to be in range, so the code fits 16 bits.
std::uint16_t toCode(double v, double perUnit) {
    // Rounds to the nearest code: 0.3127 * 50000 = 15635, and a minimum luminance of 0.0005 *
    // 10000 = 5.
    return static_cast<std::uint16_t>(std::lround(v * perUnit));
}

// Low byte first: 0x1234 is appended as 0x34, then 0x12.
void put16(std::vector<std::uint8_t> &out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

std::vector<std::uint8_t> withHeader(std::uint8_t type, std::uint8_t version,
                                     std::vector<std::uint8_t> payload) {
    // Payloads are 26 or 13 bytes, so the size fits the one-byte length field.
    const auto length = static_cast<std::uint8_t>(payload.size());
    std::vector<std::uint8_t> bytes(kInfoframeHeaderSize + payload.size());
    bytes[0] = type;
    bytes[1] = version;
    bytes[2] = length;
    // The checksum is derived from the three header bytes and the payload, so it must be computed
    // after the payload is final.
    bytes[3] = infoframeChecksum(type, version, length, payload);
    std::copy(payload.begin(), payload.end(), bytes.begin() + kInfoframeHeaderSize);
    return bytes;
}

// Gives nullptr when the decode holds a payload other than HDR fields, which callers treat as the
// wrong kind of infoframe.
const HdrFields *hdrFieldsOf(const InfoframeDecode &d) {
    return std::get_if<HdrFields>(&d.payload);
}

std::string coordinateCodeText(double v) {
    // Shows the value that the nearest wire code stands for, in steps of 0.00002. For example
    // 0.31271 * 50000 = 15635.5 rounds to 15636, which doubles to 31272 and prints as "0.31272";
    // 0.3127 prints as "0.3127".
    return scaledText(2L * std::lround(v * kPerCoordinate), 5);
}

// Exact equality of wire codes, which is stricter than the tolerance in recognisePrimaries. A name
// is shown only when composing would write exactly the named codes.
bool sameCodes(const Chromaticity &a, const Chromaticity &b) {
    return std::lround(a.x * kPerCoordinate) == std::lround(b.x * kPerCoordinate) &&
           std::lround(a.y * kPerCoordinate) == std::lround(b.y * kPerCoordinate);
}

// Comma-separated numbers, exactly `n` of them.
std::optional<std::vector<double>> parseList(std::string_view text, std::size_t n) {
    std::vector<double> values;
    std::size_t start = 0;
    // Using <= lets a trailing empty part be examined. "0.3," therefore fails in parseNumber, as
    // does ",," in the middle.
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::string_view part = text.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        const auto v = parseNumber(part);
        if (!v) return std::nullopt;
        values.push_back(*v);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    // "0.3127,0.329" with n = 2 passes; five or seven numbers where six are wanted fail.
    if (values.size() != n) return std::nullopt;
    return values;
}

// --- AVI ------------------------------------------------------------------------------------

bool vicDefined(std::uint8_t vic) {
    // 0 means no VIC. 128 to 192 and above 219 are refused.
    return vic <= 127 || (vic >= 193 && vic <= 219);
}

constexpr std::string_view kNeedsV4 =
    " needs AVI version 4, which a custom AVI infoframe cannot carry (17 bytes at most)";

// A code that fits the bit field but has no meaning is called reserved; one beyond the field is
// out of range. For example, Y = 5 with max 7 is reserved.
std::optional<ComposeError> reservedCode(std::string_view key, std::string_view field,
                                         unsigned code, unsigned max) {
    const ComposeField *f = findField(kAviFields, key);
    return refuse(key, str(field) + " = " + std::to_string(code) +
                           (code <= max ? " is reserved" : " is out of range") + "; give " +
                           str(f->accepted) + ".");
}

std::optional<ComposeError> validateAvi(const AviValues &v) {
    // Y = 7 is checked before the general Y check so it gets its own message.
    if (v.colourFormat == 7) {
        return refuse("colour-format", "IDO-defined (Y = 7)" + str(kNeedsV4) +
                                           "; give rgb, ycbcr422, ycbcr444 or ycbcr420.");
    }
    if (v.colourFormat > 3) return reservedCode("colour-format", "Y", v.colourFormat, 7);
    if (v.barInfo > 3) return reservedCode("bar-info", "B", v.barInfo, 3);
    // S is two bits, so 3 is reserved.
    if (v.scanInfo > 2) return reservedCode("scan", "S", v.scanInfo, 3);
    if (v.colorimetry > 3) return reservedCode("colorimetry", "C", v.colorimetry, 3);
    if (v.extendedColorimetry > 7) {
        return reservedCode("colorimetry", "EC", v.extendedColorimetry, 7);
    }
    // C = 3 with EC = 7 would need the version 4 extension bytes, which the 13-byte payload has no
    // room for.
    if (v.colorimetry == 3 && v.extendedColorimetry == 7) {
        return refuse("colorimetry", "the additional colorimetry extension (EC = 7)" +
                                         str(kNeedsV4) + "; give one of " +
                                         str(findField(kAviFields, "colorimetry")->accepted) + ".");
    }
    if (v.pictureAspect > 2) return reservedCode("picture-aspect", "M", v.pictureAspect, 3);
    if (v.activeFormat > 15) return reservedCode("active-format", "R", v.activeFormat, 15);
    // Even in range, an R code without a name is refused when A0 marks it as present.
    if (v.activeFormatPresent && activeFormatName(v.activeFormat).empty()) {
        return reservedCode("active-format", "R", v.activeFormat, 15);
    }
    if (v.rgbRange > 2) return reservedCode("rgb-range", "Q", v.rgbRange, 3);
    if (v.scaling > 3) return reservedCode("scaling", "SC", v.scaling, 3);
    if (!vicDefined(v.vic)) {
        return refuse("vic", std::to_string(v.vic) +
                                 " is not a defined video code; give 0 (none), 1..127 or "
                                 "193..219.");
    }
    if (v.yccRange > 1) return reservedCode("ycc-range", "YQ", v.yccRange, 3);
    if (v.contentType > 3) return reservedCode("content-type", "CN", v.contentType, 3);
    // PR is a 4-bit field; 10 to 15 are reserved.
    if (v.pixelRepetition > 9) {
        return reservedCode("pixel-repetition", "PR", v.pixelRepetition, 15);
    }
    return std::nullopt;
}

// Every value is validated first, so it stays within its bits. For example, pack(2, 5) is 0x40.
std::uint8_t pack(unsigned value, unsigned shift) {
    return static_cast<std::uint8_t>(value << shift);
}

const AviFields *aviFieldsOf(const InfoframeDecode &d) {
    return std::get_if<AviFields>(&d.payload);
}

std::optional<std::uint16_t> parseInteger(std::string_view text, unsigned max) {
    // At most six characters, so a long run of digits fails before conversion instead of risking
    // overflow.
    if (text.empty() || text.size() > 6) return std::nullopt;
    unsigned v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    // v > max turns an unsigned parse into a range check; "70000" with max 65535 fails.
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || v > max) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(v);
}

// Separates text that is not a whole number from a number that is out of range, so each gets its
// own message.
bool allDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The message lists every key of the kind, for example "unknown field 'x'; the fields are eotf,
// metadata-type, ...".
std::optional<ComposeError> unknownField(InfoframeKind kind, std::string_view key) {
    std::string list;
    for (const ComposeField &f : composeFields(kind)) {
        list += (list.empty() ? "" : ", ") + str(f.key);
    }
    return ComposeError{str(key), "unknown field '" + str(key) + "'; the fields are " + list + "."};
}

}  // namespace

// Nothing is composed when validation fails; the empty byte vector comes back with the error.
ComposedInfoframe composeHdr(const HdrValues &v) {
    if (auto error = validateHdr(v)) return {{}, std::move(error)};
    // Byte 0 is EOTF and byte 1 the descriptor id. Bytes 2 to 13 hold the primaries, 14 to 17 the
    // white point, and 18 to 25 the four luminance values.
    std::vector<std::uint8_t> payload{v.eotf, v.descriptorId};
    // CTA-861.3 numbers the three display primaries 0 to 2 without binding an index to a
    // colour; a sink tells red, green and blue apart by their coordinates. SMPTE ST 2086
    // and the mastering display metadata of HEVC list them green, blue, red, and sources
    // that copy those send that order; others send red, green, blue. The composer writes
    // red, green, blue; the decoder recognises every order.
    for (const Chromaticity &p : v.primaries) {
        put16(payload, toCode(p.x, kPerCoordinate));
        put16(payload, toCode(p.y, kPerCoordinate));
    }
    put16(payload, toCode(v.white.x, kPerCoordinate));
    put16(payload, toCode(v.white.y, kPerCoordinate));
    // Maximum luminance, MaxCLL and MaxFALL are written in whole cd/m², so 1000.4 becomes 1000.
    // The minimum is written in units of 0.0001 cd/m².
    put16(payload, toCode(v.maxLuminance, 1.0));
    put16(payload, toCode(v.minLuminance, kPerMinLuminance));
    put16(payload, toCode(v.maxCll, 1.0));
    put16(payload, toCode(v.maxFall, 1.0));
    return {withHeader(kTypeHdr, kHdrVersion, std::move(payload)), std::nullopt};
}

ComposedInfoframe composeAvi(const AviValues &v) {
    if (auto error = validateAvi(v)) return {{}, std::move(error)};
    // Byte 1: Y in bits 5-7, A0 in bit 4, B in bits 2-3 and S in bits 0-1. ycbcr444 with A0 set
    // and no bars or scan gives 0x40 | 0x10 = 0x50.
    std::vector<std::uint8_t> payload{
        static_cast<std::uint8_t>(pack(v.colourFormat, 5) | pack(v.activeFormatPresent, 4) |
                                  pack(v.barInfo, 2) | v.scanInfo),
        static_cast<std::uint8_t>(pack(v.colorimetry, 6) | pack(v.pictureAspect, 4) |
                                  v.activeFormat),
        static_cast<std::uint8_t>(pack(v.itContent, 7) | pack(v.extendedColorimetry, 4) |
                                  pack(v.rgbRange, 2) | v.scaling),
        v.vic,
        static_cast<std::uint8_t>(pack(v.yccRange, 6) | pack(v.contentType, 4) | v.pixelRepetition),
    };
    // Four 16-bit values, low byte first, fill payload bytes 5 to 12.
    for (std::uint16_t bar : {v.barTop, v.barBottom, v.barLeft, v.barRight}) put16(payload, bar);
    // Version 2 carries 7 bits of VIC; version 3 the full 8.
    const std::uint8_t version = v.vic >= 128 ? 3 : 2;
    // VIC 200 gives version 3 and VIC 16 gives version 2.
    return {withHeader(kTypeAvi, version, std::move(payload)), std::nullopt};
}

// Turns a decoded HDR frame back into editable values. The values are left at their defaults when
// the frame is of another kind, has an unknown descriptor or is cut short.
StartValues<HdrValues> hdrValuesFrom(const InfoframeDecode &d) {
    StartValues<HdrValues> out;
    const HdrFields *h = hdrFieldsOf(d);
    if (!h) {
        out.error = ComposeError{"",
                                 "The infoframe is not a Dynamic Range and Mastering "
                                 "infoframe of version 1; start from one that is."};
        return out;
    }
    // With an unknown descriptor the rest of the payload has no known layout. Only the id is
    // copied, so validateHdr reports it under metadata-type.
    if (h->descriptorId && *h->descriptorId != 0) {
        out.values.descriptorId = *h->descriptorId;
        out.error = validateHdr(out.values);
        return out;
    }
    // Every field must have been decoded; a frame shorter than 26 payload bytes leaves some unset.
    const bool complete = h->eotf && h->descriptorId && h->primaries[0] && h->primaries[1] &&
                          h->primaries[2] && h->white && h->maxLuminance && h->minLuminance &&
                          h->maxCll && h->maxFall;
    if (!complete) {
        // Reports the number of payload bytes the header says were present, or 0 without a header.
        const std::size_t present = d.header ? d.header->payloadPresent : 0;
        out.error = ComposeError{"", "The Dynamic Range and Mastering infoframe holds " +
                                         std::to_string(present) +
                                         " of its 26 payload bytes; start from a complete one."};
        return out;
    }
    HdrValues &v = out.values;
    v.eotf = *h->eotf;
    v.descriptorId = *h->descriptorId;
    PrimaryTriple sent{};
    for (std::size_t i = 0; i < 3; ++i) {
        // Wire codes become 0..1 coordinates: 15635 / 50000 = 0.3127.
        sent[i] = {h->primaries[i]->x / kPerCoordinate, h->primaries[i]->y / kPerCoordinate};
    }
    // Sources may send green, blue, red; reordering here lets composeHdr write red, green, blue
    // and hdrFieldText match a named set.
    v.primaries = inRgbOrder(sent);
    v.white = {h->white->x / kPerCoordinate, h->white->y / kPerCoordinate};
    v.maxLuminance = *h->maxLuminance;
    v.minLuminance = *h->minLuminance / kPerMinLuminance;
    v.maxCll = *h->maxCll;
    v.maxFall = *h->maxFall;
    // The values are returned even when invalid, together with the first problem, for example a
    // reserved EOTF or a coordinate code above 50000.
    out.error = validateHdr(v);
    return out;
}

StartValues<AviValues> aviValuesFrom(const InfoframeDecode &d) {
    StartValues<AviValues> out;
    const AviFields *a = aviFieldsOf(d);
    if (!a) {
        out.error = ComposeError{"",
                                 "The infoframe is not an AVI infoframe of version 2 to 4; "
                                 "start from one that is."};
        return out;
    }
    // The dereferences below rely on every earlier field being set whenever barRight is.
    const bool complete = a->barRight.has_value();  // the last byte of the 13 is present
    if (!complete) {
        const std::size_t present = d.header ? d.header->payloadPresent : 0;
        out.error = ComposeError{"", "The AVI infoframe holds " + std::to_string(present) +
                                         " of its 13 payload bytes; start from a complete "
                                         "one."};
        return out;
    }
    // A nonzero RID or FR can only come from a version 4 frame, which cannot be composed again.
    if (a->resolutionId.value_or(0) != 0 || a->frameRate.value_or(0) != 0) {
        out.error = refuse("vic",
                           "the resolution and frame rate codes (RID, FR) need AVI version 4, "
                           "which a custom AVI infoframe cannot carry (17 bytes at most); give a "
                           "VIC instead.");
        return out;
    }
    AviValues &v = out.values;
    v.colourFormat = *a->colourFormat;
    v.activeFormatPresent = *a->activeFormatPresent;
    v.barInfo = *a->barInfo;
    v.scanInfo = *a->scanInfo;
    v.colorimetry = *a->colorimetry;
    v.pictureAspect = *a->pictureAspect;
    v.activeFormat = *a->activeFormat;
    v.itContent = *a->itContent;
    v.extendedColorimetry = *a->extendedColorimetry;
    v.rgbRange = *a->rgbRange;
    v.scaling = *a->scaling;
    v.vic = *a->vic;
    v.yccRange = *a->yccRange;
    v.contentType = *a->contentType;
    v.pixelRepetition = *a->pixelRepetition;
    v.barTop = *a->barTop;
    v.barBottom = *a->barBottom;
    v.barLeft = *a->barLeft;
    v.barRight = *a->barRight;
    // Decoded bits can still hold reserved codes, which are reported here along with the values.
    out.error = validateAvi(v);
    return out;
}

// Any kind other than Hdr gets the AVI table.
std::span<const ComposeField> composeFields(InfoframeKind kind) {
    if (kind == InfoframeKind::Hdr) return kHdrFields;
    return kAviFields;
}

std::optional<ComposeError> setHdrField(HdrValues &values, std::string_view key,
                                        std::string_view text) {
    // Either finds the key in the HDR table or reports it as unknown, listing all HDR keys.
    const ComposeField *f = findField(kHdrFields, key);
    if (!f) return unknownField(InfoframeKind::Hdr, key);
    if (key == "eotf" || key == "metadata-type") {
        const auto i = choiceIndex(f->choices, text);
        if (!i) return notAChoice(*f, text);
        if (key == "eotf") {
            values.eotf = static_cast<std::uint8_t>(*i);
        } else {
            // type1 is the only choice, so the descriptor can only be set to 0.
            values.descriptorId = 0;
        }
        return std::nullopt;
    }
    if (key == "primaries" || key == "white") {
        const bool primaries = key == "primaries";
        // A name is tried first; "BT2020" selects kPrimarySets[2] through the shared order.
        if (const auto i = choiceIndex(f->choices, text)) {
            if (primaries) {
                values.primaries = primariesOf(kPrimarySets[*i]);
            } else {
                values.white = whiteOf(kWhitePoints[*i]);
            }
            return std::nullopt;
        }
        const auto list = parseList(text, primaries ? 6 : 2);
        if (!list) return notAChoice(*f, text);
        for (double v : *list) {
            // parseNumber admits no sign, so only the upper bound needs checking.
            if (v > 1.0) return outOfRange(key, {}, v);
        }
        const auto &n = *list;
        if (primaries) {
            // The six numbers are read as rx,ry,gx,gy,bx,by.
            values.primaries = {{{n[0], n[1]}, {n[2], n[3]}, {n[4], n[5]}}};
        } else {
            values.white = {n[0], n[1]};
        }
        return std::nullopt;
    }
    const auto v = parseNumber(text);
    if (!v) {
        return refuse(key, "'" + str(text) + "' is not a number; give " + str(f->accepted) + ".");
    }
    // A copy is checked so that values stays unchanged when this edit is refused.
    HdrValues next = values;
    if (key == "max-luminance") next.maxLuminance = *v;
    if (key == "min-luminance") next.minLuminance = *v;
    if (key == "maxcll") next.maxCll = *v;
    if (key == "maxfall") next.maxFall = *v;
    // Only an error about this key refuses the edit; a problem left in another field does not
    // block it.
    if (auto error = validateHdr(next); error && error->field == key) return error;
    values = next;
    return std::nullopt;
}

std::optional<ComposeError> setAviField(AviValues &values, std::string_view key,
                                        std::string_view text) {
    const ComposeField *f = findField(kAviFields, key);
    if (!f) return unknownField(InfoframeKind::Avi, key);
    // The choice fields; the index found is turned into the bits of each AVI field.
    if (!f->choices.empty()) {
        const auto i = choiceIndex(f->choices, text);
        if (!i) return notAChoice(*f, text);
        const auto code = static_cast<std::uint8_t>(*i);
        if (key == "colour-format") values.colourFormat = code;
        if (key == "colorimetry") {
            // Indices 0 to 2 are C itself, and later names set C = 3 with EC = index - 3. "bt2020"
            // at index 9 gives C 3, EC 6; "xvycc601" at index 3 gives C 3, EC 0.
            values.colorimetry = static_cast<std::uint8_t>(std::min<unsigned>(code, 3));
            values.extendedColorimetry = static_cast<std::uint8_t>(code >= 3 ? code - 3 : 0);
        }
        if (key == "rgb-range") values.rgbRange = code;
        if (key == "ycc-range") values.yccRange = code;
        if (key == "picture-aspect") values.pictureAspect = code;
        if (key == "active-format") {
            values.activeFormatPresent = code != 0;
            values.activeFormat = kActiveFormatCodes[code];
        }
        if (key == "content-type") {
            values.itContent = code != 0;
            // Index 0 clears ITC, and the rest set it with CN = index - 1, so "cinema" at index 3
            // gives ITC 1, CN 2.
            values.contentType = static_cast<std::uint8_t>(code == 0 ? 0 : code - 1);
        }
        if (key == "scan") values.scanInfo = code;
        if (key == "scaling") values.scaling = code;
        if (key == "bar-info") values.barInfo = code;
        return std::nullopt;
    }
    // VIC fills a byte, PR is limited to 0..9, and bar positions are 16-bit.
    const unsigned max = key == "vic" ? 255 : key == "pixel-repetition" ? 9 : 65535;
    if (!allDigits(text)) {
        return refuse(key,
                      "'" + str(text) + "' is not a whole number; give " + str(f->accepted) + ".");
    }
    const auto n = parseInteger(text, max);
    // VIC needs a second check because 128..192 and above 219 fit the byte but are not defined.
    if (!n || (key == "vic" && !vicDefined(static_cast<std::uint8_t>(*n)))) {
        return refuse(key, str(text) + " is out of range; give " + str(f->accepted) + ".");
    }
    if (key == "vic") values.vic = static_cast<std::uint8_t>(*n);
    if (key == "pixel-repetition") values.pixelRepetition = static_cast<std::uint8_t>(*n);
    if (key == "bar-top") values.barTop = *n;
    if (key == "bar-bottom") values.barBottom = *n;
    if (key == "bar-left") values.barLeft = *n;
    if (key == "bar-right") values.barRight = *n;
    return std::nullopt;
}

// Gives the text for a field: names where the values match a choice, otherwise numbers as the wire
// would carry them. Values outside the wire range are shown with realText.
std::string hdrFieldText(const HdrValues &v, std::string_view key) {
    const auto inWireRange = [](double x, double max) { return inRange(x, 0.0, max); };
    // A reserved or out-of-range EOTF code is shown as its number.
    if (key == "eotf") return v.eotf < 4 ? str(kEotfChoices[v.eotf]) : std::to_string(v.eotf);
    if (key == "metadata-type")
        return v.descriptorId == 0 ? "type1" : std::to_string(v.descriptorId);
    if (key == "primaries") {
        // Only red, green, blue order is compared, which matches what setHdrField and
        // hdrValuesFrom store.
        for (std::size_t i = 0; i < kPrimarySets.size(); ++i) {
            const PrimaryTriple named = primariesOf(kPrimarySets[i]);
            if (sameCodes(v.primaries[0], named[0]) && sameCodes(v.primaries[1], named[1]) &&
                sameCodes(v.primaries[2], named[2])) {
                return str(kPrimaryChoices[i]);
            }
        }
        std::string text;
        for (const Chromaticity &p : v.primaries) {
            for (double c : {p.x, p.y}) {
                // In-range coordinates show their wire value; others show the raw number so the
                // problem stays visible.
                text += (text.empty() ? "" : ",") +
                        (inWireRange(c, 1.0) ? coordinateCodeText(c) : realText(c));
            }
        }
        return text;
    }
    if (key == "white") {
        for (std::size_t i = 0; i < kWhitePoints.size(); ++i) {
            if (sameCodes(v.white, whiteOf(kWhitePoints[i]))) return str(kWhiteChoices[i]);
        }
        std::string text;
        for (double c : {v.white.x, v.white.y}) {
            text += (text.empty() ? "" : ",") +
                    (inWireRange(c, 1.0) ? coordinateCodeText(c) : realText(c));
        }
        return text;
    }
    const auto whole = [&](double x) {
        // Rounds to the whole cd/m² that would be written: 1000.4 shows as "1000".
        return inWireRange(x, 65535.0) ? std::to_string(std::lround(x)) : realText(x);
    };
    if (key == "max-luminance") return whole(v.maxLuminance);
    if (key == "maxcll") return whole(v.maxCll);
    if (key == "maxfall") return whole(v.maxFall);
    if (key == "min-luminance") {
        // 0.0005 rounds to code 5 and shows as "0.0005"; 6.6 is out of range and shows as "6.6".
        return inWireRange(v.minLuminance, 6.5535)
                   ? scaledText(std::lround(v.minLuminance * kPerMinLuminance), 4)
                   : realText(v.minLuminance);
    }
    return {};
}

std::string aviFieldText(const AviValues &v, std::string_view key) {
    // Codes beyond a table's names are shown as plain numbers.
    const auto choice = [](std::span<const std::string_view> choices, unsigned i) {
        return i < choices.size() ? str(choices[i]) : std::to_string(i);
    };
    if (key == "colour-format") return choice(kColourFormatChoices, v.colourFormat);
    if (key == "colorimetry") {
        if (v.colorimetry < 3) return choice(kColorimetryChoices, v.colorimetry);
        // C = 3 with EC below 7 maps back to index 3 + EC. Anything else shows as "C/EC", for
        // example "3/7".
        return v.colorimetry == 3 && v.extendedColorimetry < 7
                   ? str(kColorimetryChoices[3 + v.extendedColorimetry])
                   : std::to_string(v.colorimetry) + "/" + std::to_string(v.extendedColorimetry);
    }
    if (key == "rgb-range") return choice(kRgbRangeChoices, v.rgbRange);
    if (key == "ycc-range") return choice(kYccRangeChoices, v.yccRange);
    if (key == "picture-aspect") return choice(kAspectChoices, v.pictureAspect);
    if (key == "active-format") {
        if (!v.activeFormatPresent) return "none";
        // The search starts at index 1 so that "none" is never matched; a present R of 8 shows as
        // "same".
        for (std::size_t i = 1; i < kActiveFormatCodes.size(); ++i) {
            if (kActiveFormatCodes[i] == v.activeFormat) return str(kActiveFormatChoices[i]);
        }
        return std::to_string(v.activeFormat);
    }
    if (key == "content-type") {
        // CN is shifted by one because index 0 is "none".
        return v.itContent ? choice(kContentChoices, v.contentType + 1u) : "none";
    }
    if (key == "scan") return choice(kScanChoices, v.scanInfo);
    if (key == "scaling") return choice(kScalingChoices, v.scaling);
    if (key == "bar-info") return choice(kBarChoices, v.barInfo);
    // Numeric fields show their stored whole numbers; unknown keys give empty text.
    if (key == "vic") return std::to_string(v.vic);
    if (key == "pixel-repetition") return std::to_string(v.pixelRepetition);
    if (key == "bar-top") return std::to_string(v.barTop);
    if (key == "bar-bottom") return std::to_string(v.barBottom);
    if (key == "bar-left") return std::to_string(v.barLeft);
    if (key == "bar-right") return std::to_string(v.barRight);
    return {};
}

}  // namespace brimel
