// The operation table: each entry parses its argument strictly into a ready edit or says what
// was wrong with it and how to write it.
#include "edid/EdidOperations.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <utility>
#include <vector>

#include "edid/EdidWords.h"
#include "edid/VideoTimings.h"

namespace brimel {
namespace {

// Lower-cases one byte at a time; the cast to unsigned char keeps bytes above 127 from reaching
// tolower as negative values.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char &c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Always returns at least one part: empty text gives one empty part, and "a,,b," gives "a", "",
// "b" and "". On the last part the npos length makes substr take the rest.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string_view::npos ? at : at - start));
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    return parts;
}

// A whole number, decimal or with 0x, nothing else around it.
std::optional<std::uint64_t> number(std::string_view text) {
    // "0x" with nothing after it is not taken as a prefix; it then parses as decimal, stops at the
    // x, and is rejected because the whole text was not read. Sixteen digits fit a 64-bit value in
    // either base, so the length limit also rules out overflow. from_chars accepts no sign and no
    // blanks.
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    if (text.empty() || text.size() > 16) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A decimal value such as "1000" or "0.05".
std::optional<double> decimal(std::string_view text) {
    // The scan admits only digits and at most one dot. This keeps out the signs, exponents, "inf",
    // "nan" and hexadecimal forms that from_chars would otherwise accept.
    if (text.empty() || text.size() > 16) return std::nullopt;
    bool dot = false, digit = false;
    for (char c : text) {
        if (c == '.' && !dot) {
            dot = true;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            digit = true;
        } else {
            return std::nullopt;
        }
    }
    if (!digit) return std::nullopt;
    double value = 0;  // from_chars: the C locale's decimal point whatever the process's locale
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Prefixes the operation, giving messages such as "product: ...".
EdidEditParse fail(std::string_view op, const std::string &problem) {
    return {std::nullopt, std::string(op) + ": " + problem};
}

std::string quote(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// The edit's label is the operation and its argument rejoined, e.g. "max-tmds=340".
EdidEditParse ready(std::string_view op, std::string_view argument,
                    std::function<EditOutcome(EdidModel &, const EdidEditContext &)> apply) {
    return {EdidEdit{std::string(op) + "=" + std::string(argument), std::move(apply)}, {}};
}

// A VIC by number or by name ("3840x2160p60").
std::optional<int> vicArgument(std::string_view text) {
    // A number over 255 is rejected before the narrowing cast, and ctaVicTiming decides which
    // numbers are VICs. A number that is not a VIC is rejected here and never tried as a name.
    if (const auto n = number(text)) {
        if (*n <= 255 && ctaVicTiming(static_cast<int>(*n))) return static_cast<int>(*n);
        return std::nullopt;
    }
    return vicByName(text);
}

const char *const kVicHint =
    "give a VIC (1 to 127, 193 to 219) or a name such as 3840x2160p60 or 1920x1080i60";

// A list of names, each the name of a bit: "a,b" sets exactly those, "+a,-b" turns bits on
// and off, "none" clears them all. Returns the new bits from the current ones.
struct FlagList {
    // Bits to turn on.
    std::uint32_t set = 0;
    // Bits to turn off; only signed changes use them.
    std::uint32_t clear = 0;
    // True when the list replaces the bits instead of changing them.
    bool exact = false;
    // Replaces the bits with set when exact; otherwise keeps the current bits inside all, drops
    // clear and adds set. For example, current 0101, all 1111, clear 0001 and set 0010 give 0100 |
    // 0010 = 0110. When an item is both set and cleared, set wins.
    std::uint32_t apply(std::uint32_t current, std::uint32_t all) const {
        return exact ? set : (current & ~clear & all) | set;
    }
};

// "none", in any case but only as the whole text, gives an exact empty list. Items are matched
// against their lower-cased form, so the names tables must be lower case. An empty item, as in
// "a,,b" or an empty argument, matches no name and is reported. A repeated name does no harm,
// since bits are ORed.
std::optional<FlagList> flagList(std::string_view text,
                                 std::span<const std::pair<std::string_view, std::uint32_t>> names,
                                 std::string &problem) {
    FlagList list;
    if (lower(text) == "none") {
        list.exact = true;
        return list;
    }
    std::string known;
    // A comma-separated list of the accepted names, used in both error messages.
    for (const auto &[name, bit] : names) known += (known.empty() ? "" : ", ") + std::string(name);
    int signs = 0, plain = 0;
    for (std::string_view item : split(text, ',')) {
        char sign = 0;
        if (!item.empty() && (item[0] == '+' || item[0] == '-')) {
            sign = item[0];
            item.remove_prefix(1);
        }
        const auto found = std::find_if(names.begin(), names.end(),
                                        [&](const auto &n) { return n.first == lower(item); });
        if (found == names.end()) {
            // The quoted item has already lost its sign.
            problem = quote(item) + " is not one of " + known;
            return std::nullopt;
        }
        (sign ? signs : plain)++;
        if (sign == '-') {
            list.clear |= found->second;
        } else {
            list.set |= found->second;
        }
    }
    if (signs && plain) {
        problem =
            "give either the whole list (" + known + ") or changes each with + or -, not both";
        return std::nullopt;
    }
    // A list of only signed changes is not exact, so apply keeps the current bits it does not
    // mention.
    list.exact = plain > 0;
    return list;
}

// --- Parsers ----------------------------------------------------------------------------------

EdidEditParse parseName(std::string_view arg) {
    if (std::string problem = descriptorTextProblem("display name", arg); !problem.empty())
        return fail("name", problem);
    return ready("name", arg, [text = std::string(arg)](EdidModel &m, const EdidEditContext &) {
        return setDisplayName(m, text);
    });
}

EdidEditParse parseSerial(std::string_view arg) {
    if (std::string problem = descriptorTextProblem("serial string", arg); !problem.empty())
        return fail("serial", problem);
    return ready("serial", arg, [text = std::string(arg)](EdidModel &m, const EdidEditContext &) {
        return setSerialString(m, text);
    });
}

EdidEditParse parseProduct(std::string_view arg) {
    const auto n = number(arg);
    // The range is checked before the cast to 16 bits, so a too-large value is rejected instead of
    // being truncated.
    if (!n || *n > 0xFFFF) {
        return fail("product", quote(arg) +
                                   " is not a product code: give 0 to 65535 (0x0000 "
                                   "to 0xFFFF)");
    }
    return ready("product", arg,
                 [code = static_cast<std::uint16_t>(*n)](EdidModel &m, const EdidEditContext &) {
                     return setProductCode(m, code);
                 });
}

EdidEditParse parseSerialNumber(std::string_view arg) {
    const auto n = number(arg);
    // Same order as for the product code: the bound is checked before the 32-bit cast.
    if (!n || *n > 0xFFFFFFFFu) {
        return fail("serial-number",
                    quote(arg) + " is not a serial number: give 0 to 4294967295 (or 0x hex)");
    }
    return ready("serial-number", arg,
                 [value = static_cast<std::uint32_t>(*n)](EdidModel &m, const EdidEditContext &) {
                     return setSerialNumber(m, value);
                 });
}

// CLOCK_KHZ,HACTIVE,HFRONT,HSYNC,HBACK,VACTIVE,VFRONT,VSYNC,VBACK,+h+v[,i]
std::optional<VideoTiming> explicitTiming(std::string_view arg, std::string &problem) {
    const std::vector<std::string_view> parts = split(arg, ',');
    if (parts.size() != 10 && parts.size() != 11) {
        problem =
            "a timing is CLOCK_KHZ,HACTIVE,HFRONT,HSYNC,HBACK,VACTIVE,VFRONT,VSYNC,VBACK,"
            "POLARITY[,i] with POLARITY one of +h+v, +h-v, -h+v, -h-v";
        return std::nullopt;
    }
    std::array<int, 9> v{};
    static const std::array<const char *, 9> kNames = {
        "the pixel clock",           "the horizontal active pixels", "the horizontal front porch",
        "the horizontal sync width", "the horizontal back porch",    "the vertical active lines",
        "the vertical front porch",  "the vertical sync width",      "the vertical back porch"};
    for (std::size_t i = 0; i < 9; ++i) {
        const auto n = number(parts[i]);
        if (!n || *n > 10000000 || (i != 2 && i != 4 && i != 6 && i != 8 && *n == 0)) {
            problem = quote(parts[i]) + " is not a value for " + kNames[i];
            return std::nullopt;
        }
        v[i] = static_cast<int>(*n);
    }
    // Compared after lower-casing, so "+H-V" is accepted as well.
    const std::string polarity = lower(parts[9]);
    if (polarity.size() != 4 || (polarity[0] != '+' && polarity[0] != '-') || polarity[1] != 'h' ||
        (polarity[2] != '+' && polarity[2] != '-') || polarity[3] != 'v') {
        problem = quote(parts[9]) + " is not a polarity: give +h+v, +h-v, -h+v or -h-v";
        return std::nullopt;
    }
    // Case-insensitive, so "I" also marks the timing as interlaced.
    if (parts.size() == 11 && lower(parts[10]) != "i") {
        problem = quote(parts[10]) + ": the last field is i for an interlaced timing";
        return std::nullopt;
    }
    VideoTiming t;
    t.pixelClockKhz = v[0];
    t.hActive = v[1];
    t.hFrontPorch = v[2];
    t.hSyncWidth = v[3];
    t.hBackPorch = v[4];
    t.vActive = v[5];
    t.vFrontPorch = v[6];
    t.vSyncWidth = v[7];
    t.vBackPorch = v[8];
    t.hSyncPositive = polarity[0] == '+';
    t.vSyncPositive = polarity[2] == '+';
    t.interlaced = parts.size() == 11;
    return t;
}

// A comma selects the explicit form. Otherwise the order is a VIC number or CTA name, then a DMT
// name, so a text naming both resolves to the VIC. A number that is not a VIC still falls through
// to the DMT names.
EdidEditParse parsePreferred(std::string_view arg) {
    std::optional<VideoTiming> timing;
    if (arg.find(',') != std::string_view::npos) {
        std::string problem;
        timing = explicitTiming(arg, problem);
        if (!timing) return fail("preferred", problem);
    } else if (const auto vic = vicArgument(arg)) {
        timing = ctaVicTiming(*vic);
    } else if (const auto dmt = dmtByName(arg)) {
        timing = dmt->timing;
    } else {
        std::string names;
        for (const DmtMode &m : dmtModes())
            names += (names.empty() ? "" : ", ") + std::string(m.name);
        return fail("preferred", quote(arg) +
                                     " is not a VIC, a CTA name such as 3840x2160p60, a DMT "
                                     "name (" +
                                     names + ") or a timing CLOCK_KHZ,HACTIVE,...");
    }
    // Converting at parse time rejects a timing that does not fit a descriptor before any edit
    // runs, and the lambda then holds the finished descriptor.
    const auto dtd = detailedTimingFor(*timing, 0, 0);
    if (!dtd) {
        return fail("preferred", quote(arg) +
                                     " does not fit a detailed timing descriptor (pixel clock "
                                     "in 10 kHz steps up to 655.35 MHz, porches and sizes "
                                     "within their fields)");
    }
    return ready("preferred", arg, [dtd = *dtd](EdidModel &m, const EdidEditContext &) {
        return setPreferredTiming(m, dtd);
    });
}

EdidEditParse parseAddVic(std::string_view arg) {
    const auto vic = vicArgument(arg);
    if (!vic) return fail("add-vic", quote(arg) + " is not a VIC: " + kVicHint);
    return ready("add-vic", arg,
                 [vic = *vic](EdidModel &m, const EdidEditContext &) { return addVic(m, vic); });
}

EdidEditParse parseRemoveVic(std::string_view arg) {
    const auto vic = vicArgument(arg);
    if (!vic) return fail("remove-vic", quote(arg) + " is not a VIC: " + kVicHint);
    return ready("remove-vic", arg,
                 [vic = *vic](EdidModel &m, const EdidEditContext &) { return removeVic(m, vic); });
}

EdidEditParse parseNativeVic(std::string_view arg) {
    // "none" is checked first, since it is not a VIC.
    if (lower(arg) == "none") {
        return ready("native-vic", arg, [](EdidModel &m, const EdidEditContext &) {
            return setNativeVic(m, std::nullopt);
        });
    }
    const auto vic = vicArgument(arg);
    // Names are accepted too, but only VICs 1 to 64 can be marked native.
    if (!vic || *vic > 64) {
        return fail("native-vic", quote(arg) +
                                      " cannot be marked native: give a VIC from 1 to 64 (or "
                                      "its name), or none");
    }
    return ready("native-vic", arg, [vic = *vic](EdidModel &m, const EdidEditContext &) {
        return setNativeVic(m, vic);
    });
}

EdidEditParse parseY420(std::string_view arg) {
    // Splits at the last colon; for example, "3840x2160p60:only" gives the VIC by name and the
    // mode "only". The mode is case-insensitive.
    const std::size_t colon = arg.rfind(':');
    const char *const hint = "give VIC:also, VIC:only or VIC:off (VIC a number or a name)";
    if (colon == std::string_view::npos) return fail("y420", quote(arg) + ": " + hint);
    const auto vic = vicArgument(arg.substr(0, colon));
    if (!vic) return fail("y420", quote(arg.substr(0, colon)) + " is not a VIC: " + kVicHint);
    const std::string mode = lower(arg.substr(colon + 1));
    Y420Support support;
    if (mode == "also") {
        support = Y420Support::Also;
    } else if (mode == "only") {
        support = Y420Support::Only;
    } else if (mode == "off") {
        support = Y420Support::Off;
    } else {
        return fail("y420", quote(arg.substr(colon + 1)) + " is not also, only or off: " + hint);
    }
    return ready("y420", arg, [vic = *vic, support](EdidModel &m, const EdidEditContext &) {
        return setY420(m, vic, support);
    });
}

EdidEditParse parseMaxTmds(std::string_view arg) {
    const auto n = number(arg);
    // Only multiples of 5 from 25 to 600 pass, so 342 fails and 340 passes.
    if (!n || *n < 25 || *n > 600 || *n % 5 != 0) {
        return fail("max-tmds",
                    quote(arg) + " is not a TMDS rate: give 25 to 600 MHz in steps of 5");
    }
    return ready("max-tmds", arg,
                 [mhz = static_cast<int>(*n)](EdidModel &m, const EdidEditContext &) {
                     return setMaxTmdsRate(m, mhz);
                 });
}

// Returns the first data block of type T in the CTA extension, or null when there is no CTA
// extension or no such block. The +/- lists read their current bits only from this first block.
template <class T>
const T *firstOf(const EdidModel &m) {
    if (!m.cta) return nullptr;
    for (const DataBlock &b : m.cta->dataBlocks) {
        if (const auto *p = std::get_if<T>(&b)) return p;
    }
    return nullptr;
}

// The names are lower case because flagList compares them with lower-cased input.
constexpr std::array<std::pair<std::string_view, std::uint32_t>, 4> kDeepColorNames = {
    {{"30", kHdmiDc30}, {"36", kHdmiDc36}, {"48", kHdmiDc48}, {"y444", kHdmiDcY444}}};
constexpr std::array<std::pair<std::string_view, std::uint32_t>, 3> kDeepColor420Names = {
    {{"30", kHfDc30_420}, {"36", kHfDc36_420}, {"48", kHfDc48_420}}};
constexpr std::array<std::pair<std::string_view, std::uint32_t>, 4> kEotfNames = {
    {{"sdr", kEotfSdr}, {"hdr-gamma", kEotfHdrGamma}, {"pq", kEotfPq}, {"hlg", kEotfHlg}}};
// The low byte maps to the block's first colorimetry byte and the high byte to its second ("more")
// byte. The named bits cover exactly 0x00FF and 0xF000, which is the mask 0xF0FF used below.
constexpr std::array<std::pair<std::string_view, std::uint32_t>, 12> kColorimetryNames = {
    {{"xvycc601", 0x0001},
     {"xvycc709", 0x0002},
     {"sycc601", 0x0004},
     {"opycc601", 0x0008},
     {"oprgb", 0x0010},
     {"bt2020cycc", 0x0020},
     {"bt2020ycc", 0x0040},
     {"bt2020rgb", 0x0080},
     {"defaultrgb", 0x1000},
     {"srgb", 0x2000},
     {"ictcp", 0x4000},
     {"dci-p3", 0x8000}}};

// The list is checked at parse time; the current bits are read only when the edit runs, so +/-
// changes act on the model as it is then.
EdidEditParse parseDeepColor(std::string_view arg) {
    std::string problem;
    const auto list = flagList(arg, kDeepColorNames, problem);
    if (!list) return fail("deep-color", problem);
    return ready("deep-color", arg, [list = *list](EdidModel &m, const EdidEditContext &) {
        const auto *h = firstOf<HdmiVsdbBlock>(m);
        const std::uint32_t all = kHdmiDc30 | kHdmiDc36 | kHdmiDc48 | kHdmiDcY444;
        // With no HDMI block, or one too short to carry the capabilities byte, the current bits
        // are 0, so "+36" sets only 36.
        const std::uint32_t current = h ? h->capabilities.value_or(0) : 0;
        return setDeepColor(m, static_cast<std::uint8_t>(list.apply(current, all)));
    });
}

EdidEditParse parseDeepColor420(std::string_view arg) {
    std::string problem;
    const auto list = flagList(arg, kDeepColor420Names, problem);
    if (!list) return fail("deep-color-420", problem);
    return ready("deep-color-420", arg, [list = *list](EdidModel &m, const EdidEditContext &) {
        const auto *hf = firstOf<HdmiForumBlock>(m);
        // The current 4:2:0 bits come from the HDMI Forum block's byte that also carries the FRL
        // rate. apply keeps only the three deep-colour bits of it, so the FRL bits never reach
        // setDeepColor420 and are not ORed back here.
        const std::uint32_t current = hf ? hf->frlAndDeepColor.value_or(0) : 0;
        return setDeepColor420(m, static_cast<std::uint8_t>(list.apply(
                                      current, kHfDc30_420 | kHfDc36_420 | kHfDc48_420)));
    });
}

EdidEditParse parseHdr(std::string_view arg) {
    // "none" removes the block directly, without reading the current EOTFs.
    if (lower(arg) == "none") {
        return ready("hdr", arg,
                     [](EdidModel &m, const EdidEditContext &) { return removeHdr(m); });
    }
    std::string problem;
    const auto list = flagList(arg, kEotfNames, problem);
    if (!list) return fail("hdr", problem + " (or none, to remove the HDR block)");
    return ready("hdr", arg, [list = *list](EdidModel &m, const EdidEditContext &) {
        const auto *h = firstOf<HdrStaticBlock>(m);
        const std::uint32_t all = kEotfSdr | kEotfHdrGamma | kEotfPq | kEotfHlg;
        const auto eotfs = static_cast<std::uint8_t>(list.apply(h ? h->eotfs : 0, all));
        // Any result with no EOTF left, such as "-pq" on a block that lists only pq, removes the
        // block instead of writing an empty one.
        return eotfs == 0 ? removeHdr(m) : setHdrEotfs(m, eotfs);
    });
}

// "none" clears the luminance values through setHdrLuminance.
EdidEditParse parseHdrLuminance(std::string_view arg) {
    if (lower(arg) == "none") {
        return ready("hdr-luminance", arg, [](EdidModel &m, const EdidEditContext &) {
            return setHdrLuminance(m, std::nullopt);
        });
    }
    const std::vector<std::string_view> parts = split(arg, ',');
    const char *const hint =
        "give MAX,AVERAGE,MIN in cd/m\u00B2 (MAX and AVERAGE 50 to 12525, MIN at most MAX/100), "
        "or none";
    if (parts.size() != 3) return fail("hdr-luminance", quote(arg) + ": " + hint);
    std::array<double, 3> v{};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto d = decimal(parts[i]);
        if (!d) return fail("hdr-luminance", quote(parts[i]) + " is not a luminance: " + hint);
        v[i] = *d;
    }
    // The maximum and average codes are round(32 × log2(L / 50)). For example, 1000 cd/m² gives 32
    // × 4.32 = 138.3, so 138. Code 255 is about 12525 cd/m², the hint's upper limit.
    const auto code = [](double luminance) {
        return std::lround(32.0 * std::log2(luminance / 50.0));
    };
    const long maxCode = code(v[0]), averageCode = code(v[1]);
    // Values under 50 would give negative codes; values over about 12525 give codes over 255.
    if (v[0] < 50 || v[1] < 50 || maxCode > 255 || averageCode > 255) {
        return fail("hdr-luminance", quote(arg) + " is out of range: " + hint);
    }
    // MIN is coded against the maximum decoded back from its rounded code, not against the text's
    // value. With a maximum near 1000 cd/m², MIN 0.05 gives round(255 × sqrt(0.005)) = 18. MIN
    // above maximum / 100 gives a code over 255 and is rejected.
    const double maxLuminance = hdrMaxLuminance(static_cast<std::uint8_t>(maxCode));
    const long minCode = std::lround(255.0 * std::sqrt(100.0 * v[2] / maxLuminance));
    if (minCode > 255) return fail("hdr-luminance", quote(parts[2]) + " is out of range: " + hint);
    // AVERAGE is not compared with MAX; each only has to stay within the code range.
    const HdrLuminance codes{static_cast<std::uint8_t>(maxCode),
                             static_cast<std::uint8_t>(averageCode),
                             static_cast<std::uint8_t>(minCode)};
    return ready("hdr-luminance", arg, [codes](EdidModel &m, const EdidEditContext &) {
        return setHdrLuminance(m, codes);
    });
}

EdidEditParse parseColorimetry(std::string_view arg) {
    std::string problem;
    const auto list = flagList(arg, kColorimetryNames, problem);
    if (!list) return fail("colorimetry", problem);
    return ready("colorimetry", arg, [list = *list](EdidModel &m, const EdidEditContext &) {
        const auto *c = firstOf<ColorimetryBlock>(m);
        // Both bytes are joined into one 16-bit value, the second byte shifted into the high half;
        // a block without the second byte counts it as 0.
        const std::uint32_t current = c ? (c->colorimetry | (c->more.value_or(0) << 8)) : 0;
        // In +/- mode the mask drops the current bits 0x0F00, since no name covers them.
        return setColorimetry(m, static_cast<std::uint16_t>(list.apply(current, 0xF0FF)));
    });
}

EdidEditParse parseQuantization(std::string_view arg) {
    // Case-insensitive; the edit holds only the resulting bool.
    const std::string mode = lower(arg);
    if (mode != "selectable" && mode != "fixed") {
        return fail("quantization", quote(arg) + ": give selectable or fixed");
    }
    return ready("quantization", arg,
                 [selectable = mode == "selectable"](EdidModel &m, const EdidEditContext &) {
                     return setQuantizationSelectable(m, selectable);
                 });
}

EdidEditParse parseAudio(std::string_view arg) {
    static const std::array<std::pair<std::string_view, AudioPreset>, 5> kPresets = {{
        {"lpcm-2.0", AudioPreset::Lpcm20},
        {"lpcm-5.1", AudioPreset::Lpcm51},
        {"lpcm-7.1", AudioPreset::Lpcm71},
        {"source", AudioPreset::Source},
        {"none", AudioPreset::None},
    }};
    // Preset names are matched case-insensitively.
    const auto found = std::find_if(kPresets.begin(), kPresets.end(),
                                    [&](const auto &p) { return p.first == lower(arg); });
    if (found == kPresets.end()) {
        return fail("audio", quote(arg) +
                                 " is not a preset: give lpcm-2.0, lpcm-5.1, lpcm-7.1, "
                                 "source (the source EDID's audio) or none");
    }
    // Every preset receives the edit context; "source" is the preset described as taking the
    // source EDID's audio.
    return ready("audio", arg, [preset = found->second](EdidModel &m, const EdidEditContext &c) {
        return setAudioPreset(m, preset, c);
    });
}

// Lower-case, hyphenated names with their format codes 1 to 14. They differ from the JSON
// document's names, such as "AAC LC".
constexpr std::array<std::pair<std::string_view, int>, 14> kCodecs = {{
    {"lpcm", 1},
    {"ac-3", 2},
    {"mpeg-1", 3},
    {"mp3", 4},
    {"mpeg-2", 5},
    {"aac-lc", 6},
    {"dts", 7},
    {"atrac", 8},
    {"dsd", 9},
    {"e-ac-3", 10},
    {"dts-hd", 11},
    {"mat", 12},
    {"dst", 13},
    {"wma-pro", 14},
}};

// With withLpcm false, LPCM is left out of the add-audio hint, since add-audio refuses it.
std::string codecNames(bool withLpcm) {
    std::string names;
    for (const auto &[name, code] : kCodecs) {
        if (code == 1 && !withLpcm) continue;
        names += (names.empty() ? "" : ", ") + std::string(name);
    }
    return names;
}

// Case-insensitive; an unknown name gives nothing.
std::optional<int> codec(std::string_view name) {
    const auto found = std::find_if(kCodecs.begin(), kCodecs.end(),
                                    [&](const auto &c) { return c.first == lower(name); });
    if (found == kCodecs.end()) return std::nullopt;
    return found->second;
}

EdidEditParse parseAddAudio(std::string_view arg) {
    // Splits at the first colon. With no colon, substr(0, npos) passes the whole argument as the
    // codec name.
    const std::size_t colon = arg.find(':');
    const auto format = codec(arg.substr(0, colon));
    // LPCM is refused here even though remove-audio accepts it.
    if (!format || *format == kAudioLpcm) {
        return fail("add-audio", quote(arg.substr(0, colon)) + " is not a codec to add: give " +
                                     codecNames(false) + ", optionally with :CHANNELS (1 to 8)");
    }
    // 0 stands for "no count given" and is passed to addAudioFormat as it is.
    int channels = 0;
    if (colon != std::string_view::npos) {
        const auto n = number(arg.substr(colon + 1));
        if (!n || *n < 1 || *n > 8) {
            return fail("add-audio",
                        quote(arg.substr(colon + 1)) + " is not a channel count: give 1 to 8");
        }
        channels = static_cast<int>(*n);
    }
    return ready("add-audio", arg,
                 [format = *format, channels](EdidModel &m, const EdidEditContext &) {
                     return addAudioFormat(m, format, channels);
                 });
}

EdidEditParse parseRemoveAudio(std::string_view arg) {
    const auto format = codec(arg);
    if (!format) {
        return fail("remove-audio", quote(arg) + " is not a codec: give " + codecNames(true));
    }
    return ready("remove-audio", arg, [format = *format](EdidModel &m, const EdidEditContext &) {
        return removeAudioFormat(m, format);
    });
}

// Two spellings are accepted for each block, in any case.
EdidEditParse parseRemoveBlock(std::string_view arg) {
    const std::string name = lower(arg);
    std::uint32_t oui = 0;
    if (name == "dolby-vision" || name == "dolby") {
        oui = kOuiDolby;
    } else if (name == "hdr10plus" || name == "hdr10+") {
        oui = kOuiHdr10Plus;
    } else {
        return fail("remove-block", quote(arg) +
                                        " is not a block to remove: give dolby-vision "
                                        "or hdr10plus");
    }
    return ready("remove-block", arg, [oui](EdidModel &m, const EdidEditContext &) {
        return removeVendorVideoBlock(m, oui);
    });
}

// The array's size must equal the number of entries. Too small a size does not compile, while too
// large a size leaves value-initialised entries that the lookup and the list of names would still
// walk. The order here is the order of the names in error messages.
constexpr std::array<EdidOperation, 20> kOperations = {{
    {"name", "TEXT", "display name, 1 to 13 printable ASCII characters", parseName},
    {"serial", "TEXT", "serial string, 1 to 13 printable ASCII characters", parseSerial},
    {"product", "N", "product code, 0 to 65535 (0x for hexadecimal)", parseProduct},
    {"serial-number", "N", "serial number, 0 to 4294967295 (0x for hexadecimal)",
     parseSerialNumber},
    {"preferred", "VIC|NAME|TIMING",
     "preferred timing: a VIC, a CTA name (3840x2160p60), a DMT name (1920x1080@60) or "
     "CLOCK_KHZ,HACTIVE,HFRONT,HSYNC,HBACK,VACTIVE,VFRONT,VSYNC,VBACK,+h+v[,i]",
     parsePreferred},
    {"add-vic", "VIC|NAME", "add a format to the video data block", parseAddVic},
    {"remove-vic", "VIC|NAME", "remove a format from the video and 4:2:0 video blocks",
     parseRemoveVic},
    {"native-vic", "VIC|NAME|none", "mark one format native (VIC 1 to 64), or none",
     parseNativeVic},
    {"y420", "VIC:also|only|off",
     "YCbCr 4:2:0 for a format: as well (capability map), only (4:2:0 video block), or off",
     parseY420},
    {"max-tmds", "MHZ",
     "maximum TMDS rate, 25 to 600 MHz; formats and timings that need more are removed",
     parseMaxTmds},
    {"deep-color", "LIST|none", "HDMI deep colour: 30,36,48,y444 (or +x,-x to change one)",
     parseDeepColor},
    {"deep-color-420", "LIST|none", "4:2:0 deep colour: 30,36,48 (or +x,-x to change one)",
     parseDeepColor420},
    {"hdr", "LIST|none",
     "HDR transfer functions: sdr,hdr-gamma,pq,hlg (or +x,-x); none removes the HDR block",
     parseHdr},
    {"hdr-luminance", "MAX,AVERAGE,MIN|none", "desired content luminance in cd/m\u00B2",
     parseHdrLuminance},
    {"colorimetry", "LIST|none",
     "colorimetry: xvycc601,xvycc709,sycc601,opycc601,oprgb,bt2020cycc,bt2020ycc,bt2020rgb,"
     "defaultrgb,srgb,ictcp,dci-p3 (or +x,-x)",
     parseColorimetry},
    {"quantization", "selectable|fixed",
     "RGB and YCbCr quantization range selectable by the source (video capability block)",
     parseQuantization},
    {"audio", "lpcm-2.0|lpcm-5.1|lpcm-7.1|source|none",
     "audio preset: LPCM only, the source EDID's audio, or no audio", parseAudio},
    {"add-audio", "CODEC[:CHANNELS]",
     "add one audio format: ac-3, dts, e-ac-3, dts-hd, mat, dsd, dst, wma-pro, mpeg-1, mp3, "
     "mpeg-2, aac-lc, atrac",
     parseAddAudio},
    {"remove-audio", "CODEC", "remove one audio format", parseRemoveAudio},
    {"remove-block", "dolby-vision|hdr10plus", "remove a vendor-specific video block",
     parseRemoveBlock},
}};

}  // namespace

// A view of the static table, valid for the whole program.
std::span<const EdidOperation> edidOperations() {
    return kOperations;
}

// A linear, case-sensitive match on the whole name, so "Name" is not found.
const EdidOperation *findEdidOperation(std::string_view name) {
    for (const EdidOperation &op : kOperations) {
        if (op.name == name) return &op;
    }
    return nullptr;
}

// Splits at the first '=', so an argument may itself contain '='. For example, "max-tmds=340"
// gives the operation max-tmds and the argument "340".
EdidEditParse parseEdidEdit(std::string_view text) {
    const std::size_t equals = text.find('=');
    const std::string_view name = text.substr(0, equals);
    const EdidOperation *op = findEdidOperation(name);
    // An unknown name is reported before a missing '=', so plain "foo" lists the operations. A
    // known name without '=' instead gets its syntax.
    if (!op) {
        std::string names;
        for (const EdidOperation &o : kOperations)
            names += (names.empty() ? "" : ", ") + std::string(o.name);
        return {std::nullopt, quote(name) + " is not an operation: the operations are " + names};
    }
    if (equals == std::string_view::npos) {
        return {std::nullopt, std::string(name) + ": give it as " + std::string(name) + "=" +
                                  std::string(op->syntax)};
    }
    // An empty argument, as in "name=", still reaches the operation's parser, which decides
    // whether to accept it.
    return op->parse(text.substr(equals + 1));
}

}  // namespace brimel
