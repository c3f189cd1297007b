// Words of decoded infoframes: field lists, titles, findings, summaries and changes.
#include "infoframes/InfoframeWords.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>

#include "infoframes/ColourPrimaries.h"
#include "infoframes/InfoframeNames.h"

namespace brimel {

namespace {

// The unit and separators shared by field rows, summaries and change lines. The unit is UTF-8
// text.
constexpr std::string_view kCdm2 = "cd/m²";
constexpr std::string_view kArrow = " → ";
constexpr std::string_view kDot = " · ";

std::string str(std::string_view s) {
    return std::string(s);
}

std::string number(long v) {
    return std::to_string(v);
}

// Only the low 8 bits are written, always as two lower-case digits after 0x: hexByte(0x1FF) gives
// "0xff".
std::string hexByte(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02x", v & 0xFFu);
    return buf;
}

// `value` in units of 10^-decimals, written with at most `decimals` decimals and no
// trailing zeros ("0.3127", "1000", "0.005"). Integer arithmetic keeps it exact and free
// of the C locale's decimal separator.
std::string scaled(long value, int decimals) {
    // Builds unit = 10^decimals. The integer part is value / unit and the remainder becomes the
    // fraction. Example: scaled(50, 4) takes 50 / 10000 = 0 and remainder 50, padded to "0050",
    // stripped to "005", giving "0.005".
    long unit = 1;
    for (int i = 0; i < decimals; ++i) unit *= 10;
    std::string text = std::to_string(value / unit);
    long frac = value % unit;
    // Whole numbers get no decimal point at all, so scaled(1000, 0) gives "1000".
    if (frac == 0) return text;
    std::string digits = std::to_string(frac);
    // Leading zeros are restored before trailing ones are stripped; without this, 0.005 would read
    // as 0.5.
    digits.insert(0, static_cast<std::size_t>(decimals) - digits.size(), '0');
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    return text + "." + digits;
}

// A chromaticity code (units of 0.00002) as a number with up to five decimals.
std::string coordinateText(std::uint16_t code) {
    // Doubling turns units of 0.00002 into units of 0.00001, which five decimals write exactly:
    // code 15635 becomes 31270 and prints as "0.3127".
    return scaled(2L * code, 5);
}
// The numeric value of the same code for the field's value: 15635 / 50000 = 0.3127.
double coordinateValue(std::uint16_t code) {
    return code / 50000.0;
}

std::string reserved(unsigned code) {
    return "reserved (" + std::to_string(code) + ")";
}

// The name of a code, or "reserved (n)".
std::string named(std::string_view name, unsigned code) {
    // An empty name from a name table marks an undefined code, which is shown as "reserved (n)".
    return name.empty() ? reserved(code) : str(name);
}

// A text with every byte outside printable ASCII written as \xNN (and a backslash as \\),
// so a name never carries control characters or broken UTF-8 onto a screen.
std::string escaped(const std::vector<std::uint8_t> &bytes) {
    // Stops at the first zero byte, so zero padding after a name never shows. A backslash is
    // doubled so that a literal "\x41" in the bytes can never be mistaken for an escape.
    std::string text;
    for (std::uint8_t c : bytes) {
        if (c == 0) break;
        if (c == '\\') {
            text += "\\\\";
        } else if (c >= 0x20 && c <= 0x7E) {
            text.push_back(static_cast<char>(c));
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            text += buf;
        }
    }
    return text;
}

// Appends rows to a vector held by reference, in call order, so the row order is the order of the
// add calls. The vector must outlive the Fields object.
class Fields {
public:
    explicit Fields(std::vector<InfoframeField> &out) : out_(out) {}

    // Each row keeps both the words shown and a typed value; the unit is empty unless given.
    void add(std::string_view key, std::string_view name, std::string_view standardName,
             std::string text, FieldValue value, std::string_view unit = {}) {
        out_.push_back(
            {str(key), str(name), str(standardName), std::move(text), std::move(value), str(unit)});
    }
    // An enumerated field: the code as its value, the words from `words`.
    template <typename T, typename Words>
    void code(std::string_view key, std::string_view name, std::string_view standardName,
              const std::optional<T> &v, Words words) {
        // An absent field adds no row. Present codes keep their number as a 64-bit integer value
        // beside the words.
        if (!v) return;
        add(key, name, standardName, words(*v), static_cast<std::int64_t>(*v));
    }
    void flag(std::string_view key, std::string_view name, std::string_view standardName,
              const std::optional<bool> &v, std::string_view yes = "yes",
              std::string_view no = "no") {
        if (!v) return;
        add(key, name, standardName, str(*v ? yes : no), *v);
    }
    void integer(std::string_view key, std::string_view name, std::string_view standardName,
                 const std::optional<std::uint16_t> &v) {
        if (!v) return;
        add(key, name, standardName, number(*v), static_cast<std::int64_t>(*v));
    }
    void bytes(std::string_view key, std::string_view name, std::string_view standardName,
               const std::vector<std::uint8_t> &v) {
        // For byte fields, the value is the same colon-joined hex text as the shown text.
        add(key, name, standardName, infoframeHex(v), infoframeHex(v));
    }

private:
    std::vector<InfoframeField> &out_;
};

// --- AVI ---------------------------------------------------------------------------

std::string vicText(std::uint8_t vic) {
    // VIC 0 means no code was given. A code with no name in the table keeps its number and is
    // marked reserved.
    if (vic == 0) return "none (VIC 0)";
    const std::string_view name = videoCodeName(vic);
    if (name.empty()) return "VIC " + number(vic) + " (reserved)";
    return str(name) + " (VIC " + number(vic) + ")";
}

// Keeps the decoded words but marks them as overridden by another field, e.g. "... (not used: A0
// is 0)".
std::string notUsed(std::string text, std::string_view why) {
    return text + " (not used: " + str(why) + ")";
}

void aviFields(Fields &f, const AviFields &a) {
    // The extended colorimetry field applies only when C is 3. The additional colorimetry field
    // applies only when EC is 7 as well.
    const bool extended = a.colorimetry == 3;
    const bool ace = extended && a.extendedColorimetry == 7;
    f.code("colour_format", "Colour format", "Y", a.colourFormat,
           [](auto v) { return named(colourFormatName(v), v); });
    f.flag("active_format_present", "Active format information", "A0", a.activeFormatPresent,
           "present", "not present");
    f.code("bar_info", "Bar information", "B", a.barInfo,
           [](auto v) { return str(barInfoName(v)); });
    f.code("scan_info", "Scan information", "S", a.scanInfo,
           [](auto v) { return named(scanInfoName(v), v); });
    f.code("colorimetry", "Colorimetry", "C", a.colorimetry,
           [](auto v) { return named(colorimetryName(v), v); });
    f.code("picture_aspect", "Picture aspect ratio", "M", a.pictureAspect,
           [](auto v) { return named(pictureAspectName(v), v); });
    f.code("active_format", "Active format aspect ratio", "R", a.activeFormat, [&](auto v) {
        const std::string text = named(activeFormatName(v), v);
        // An absent A0 counts as 0, so R is marked not used whenever A0 is missing or clear.
        return a.activeFormatPresent.value_or(false) ? text : notUsed(text, "A0 is 0");
    });
    f.flag("it_content", "IT content", "ITC", a.itContent);
    f.code("extended_colorimetry", "Extended colorimetry", "EC", a.extendedColorimetry,
           [&](auto v) {
               const std::string text = str(extendedColorimetryName(v));
               if (extended) return text;
               // When EC does not apply, a zero code shows only the reason, while a non-zero one
               // keeps its name and the reason.
               return v == 0 ? str("not used (C is not 3)") : notUsed(text, "C is not 3");
           });
    f.code("rgb_range", "RGB quantization range", "Q", a.rgbRange,
           [](auto v) { return named(rgbRangeName(v), v); });
    f.code("scaling", "Non-uniform picture scaling", "SC", a.scaling,
           [](auto v) { return str(scalingName(v)); });
    f.code("vic", "Video format", "VIC", a.vic, [](auto v) { return vicText(v); });
    f.code("ycc_range", "YCC quantization range", "YQ", a.yccRange,
           [](auto v) { return named(yccRangeName(v), v); });
    f.code("content_type", "Content type", "CN", a.contentType, [&](auto v) {
        const std::string text = str(contentTypeName(v));
        if (a.itContent.value_or(false)) return text;
        // Without ITC set, CN 0 reads as "no data" and any other code keeps its name, marked not
        // used.
        return v == 0 ? str("no data") : notUsed(text, "ITC is 0");
    });
    f.code("pixel_repetition", "Pixel repetition", "PR", a.pixelRepetition, [](auto v) {
        // Codes 10 and up are reserved. Otherwise the code counts extra repeats: 1 becomes "each
        // pixel sent 2 times".
        if (v >= 10) return reserved(v);
        return v == 0 ? str("none") : "each pixel sent " + number(v + 1) + " times";
    });
    f.integer("bar_top", "End of top bar (line)", "ETB", a.barTop);
    f.integer("bar_bottom", "Start of bottom bar (line)", "SBB", a.barBottom);
    f.integer("bar_left", "End of left bar (pixel)", "ELB", a.barLeft);
    f.integer("bar_right", "Start of right bar (pixel)", "SRB", a.barRight);
    f.code("additional_colorimetry", "Additional colorimetry", "ACE", a.additionalColorimetry,
           [&](auto v) {
               const std::string text = named(additionalColorimetryName(v), v);
               if (ace) return text;
               return v == 0 ? str("not used (EC is not 7)") : notUsed(text, "EC is not 7");
           });
    f.code("frame_rate", "Frame rate code", "FR", a.frameRate, [](auto v) { return number(v); });
    f.code("resolution_id", "Resolution code", "RID", a.resolutionId,
           [](auto v) { return number(v); });
}

// --- Dynamic Range and Mastering ------------------------------------------------------

struct MasteringColours {
    // All-zero coordinates count as not given. The primaries count as given when any one of the
    // three has a non-zero x or y.
    bool complete = false;  // all three primaries and the white point are present
    bool primariesGiven = false;
    bool whiteGiven = false;
    PrimaryTriple sent{};
    // sent[roles[0]] is the red primary; the default keeps the order as sent.
    std::array<std::size_t, 3> roles{0, 1, 2};  // indices of red, green, blue in `sent`
    std::optional<PrimarySet> set;
    Chromaticity white;
    std::optional<WhitePoint> whiteName;
};

MasteringColours masteringColours(const HdrFields &h) {
    MasteringColours m;
    // Any of the four coordinate pairs missing leaves complete false and every other member at its
    // default.
    if (!h.primaries[0] || !h.primaries[1] || !h.primaries[2] || !h.white) return m;
    m.complete = true;
    for (std::size_t i = 0; i < 3; ++i) {
        m.sent[i] = {coordinateValue(h.primaries[i]->x), coordinateValue(h.primaries[i]->y)};
        if (h.primaries[i]->x != 0 || h.primaries[i]->y != 0) m.primariesGiven = true;
    }
    m.white = {coordinateValue(h.white->x), coordinateValue(h.white->y)};
    m.whiteGiven = h.white->x != 0 || h.white->y != 0;
    // Recognition is skipped for all-zero primaries or white point, so a frame with nothing set
    // never matches a named set.
    if (m.primariesGiven) {
        m.roles = primaryRoles(m.sent);
        m.set = recognisePrimaries(m.sent);
    }
    if (m.whiteGiven) m.whiteName = recogniseWhite(m.white);
    return m;
}

std::string_view primarySetName(PrimarySet s) {
    switch (s) {
        case PrimarySet::Bt709:
            return "BT.709";
        case PrimarySet::P3:
            return "P3";
        case PrimarySet::Bt2020:
            return "BT.2020";
    }
    // Reached only for a value outside the three named sets; the empty name then prints as
    // nothing.
    return {};
}

std::string_view whiteName(WhitePoint w) {
    // Any white point other than D65 is named DCI.
    return w == WhitePoint::D65 ? "D65" : "DCI";
}

std::string primariesText(const MasteringColours &m) {
    if (!m.primariesGiven) return "not given";
    return m.set ? str(primarySetName(*m.set)) : "custom";
}

std::string whiteText(const MasteringColours &m) {
    if (!m.whiteGiven) return "not given";
    return m.whiteName ? str(whiteName(*m.whiteName)) : "custom";
}

// The colour space the primaries and white point make together, by the names people use.
std::string colourSpaceText(const MasteringColours &m) {
    // A custom result also covers one side being given and the other not, since the missing side
    // has no recognised name.
    if (!m.primariesGiven && !m.whiteGiven) return "not given";
    if (!m.set || !m.whiteName) return "custom";
    const PrimarySet s = *m.set;
    const WhitePoint w = *m.whiteName;
    // P3 primaries take their common name from the white point: D65 gives "Display P3 (P3-D65)",
    // anything else "DCI-P3". Other sets with D65 use the set's name alone, e.g. "BT.2020"; with
    // DCI they read "BT.709 primaries, DCI white".
    if (s == PrimarySet::P3) {
        return w == WhitePoint::D65 ? "Display P3 (P3-D65)" : "DCI-P3";
    }
    if (w == WhitePoint::D65) return str(primarySetName(s));
    return str(primarySetName(s)) + " primaries, " + str(whiteName(w)) + " white";
}

std::string luminanceText(std::uint16_t code, int decimals) {
    // Zero means unknown only for whole-cd/m² values (maximum luminance, MaxCLL, MaxFALL). A
    // minimum luminance of 0 prints as "0 cd/m²".
    if (code == 0 && decimals == 0) return "unknown (0)";
    return scaled(code, decimals) + " " + str(kCdm2);
}

void hdrFields(Fields &f, const HdrFields &h) {
    f.code("eotf", "Transfer function", "EOTF", h.eotf,
           [](auto v) { return named(eotfName(v), v); });
    f.code("metadata_type", "Static metadata descriptor", "Static_Metadata_Descriptor_ID",
           h.descriptorId, [](auto v) { return v == 0 ? str("type 1") : reserved(v); });
    // Bytes of a descriptor that is not type 1 get a single hex row, since their layout is not
    // read.
    if (!h.otherDescriptor.empty()) {
        f.bytes("descriptor_bytes", "Descriptor bytes", "PB3..", h.otherDescriptor);
    }
    const MasteringColours m = masteringColours(h);
    // The summary rows for colour space and primaries need all four pairs, because recognition
    // needs every coordinate.
    if (m.complete) {
        f.add("colour_space", "Mastering display colour space", "display_primaries, white_point",
              colourSpaceText(m), colourSpaceText(m));
        f.add("primaries", "Mastering display primaries", "display_primaries", primariesText(m),
              primariesText(m));
        if (m.primariesGiven) {
            static constexpr std::array<char, 3> kRoleLetters{'R', 'G', 'B'};
            std::string order;
            // Writes the colour of each primary in sent order. roles {2, 0, 1} (red sent third,
            // green first, blue second) gives "G, B, R": sent index 0 is found at role 1, index 1
            // at role 2, index 2 at role 0.
            for (std::size_t i = 0; i < 3; ++i) {
                // The role of the primary sent at index i.
                const auto role = static_cast<std::size_t>(
                    std::find(m.roles.begin(), m.roles.end(), i) - m.roles.begin());
                if (i > 0) order += ", ";
                order.push_back(kRoleLetters[role]);
            }
            f.add("primaries_order", "Order of the primaries as sent", "display_primaries[0..2]",
                  order, order);
        }
    }
    static constexpr std::array<std::string_view, 3> kRoleKeys{"red", "green", "blue"};
    static constexpr std::array<std::string_view, 3> kRoleNames{"Red", "Green", "Blue"};
    static constexpr std::array<std::string_view, 3> kXNames{
        "display_primaries_x[0]", "display_primaries_x[1]", "display_primaries_x[2]"};
    static constexpr std::array<std::string_view, 3> kYNames{
        "display_primaries_y[0]", "display_primaries_y[1]", "display_primaries_y[2]"};
    for (std::size_t role = 0; role < 3; ++role) {
        // Named by colour when all are present, else by the index they were sent at.
        const std::size_t i = m.complete ? m.roles[role] : role;
        const auto &p = h.primaries[i];
        if (!p) continue;
        const std::string key = m.complete ? str(kRoleKeys[role]) : "primary_" + number(long(i));
        const std::string name =
            m.complete ? str(kRoleNames[role]) + " primary" : "Primary " + number(long(i));
        f.add(key + "_x", name + " x", kXNames[i], coordinateText(p->x), coordinateValue(p->x));
        f.add(key + "_y", name + " y", kYNames[i], coordinateText(p->y), coordinateValue(p->y));
    }
    if (h.white) {
        // The white point's named row needs the complete set, like the primaries' rows; the raw x
        // and y rows need only the white point itself.
        if (m.complete) {
            f.add("white_point", "Mastering display white point", "white_point", whiteText(m),
                  whiteText(m));
        }
        f.add("white_x", "White point x", "white_point_x", coordinateText(h.white->x),
              coordinateValue(h.white->x));
        f.add("white_y", "White point y", "white_point_y", coordinateText(h.white->y),
              coordinateValue(h.white->y));
    }
    if (h.maxLuminance) {
        f.add("max_luminance", "Maximum mastering luminance", "max_display_mastering_luminance",
              luminanceText(*h.maxLuminance, 0), double(*h.maxLuminance), kCdm2);
    }
    if (h.minLuminance) {
        f.add("min_luminance", "Minimum mastering luminance", "min_display_mastering_luminance",
              luminanceText(*h.minLuminance, 4), *h.minLuminance / 10000.0, kCdm2);
    }
    if (h.maxCll) {
        f.add("max_cll", "Maximum content light level", "MaxCLL", luminanceText(*h.maxCll, 0),
              double(*h.maxCll), kCdm2);
    }
    if (h.maxFall) {
        f.add("max_fall", "Maximum frame-average light level", "MaxFALL",
              luminanceText(*h.maxFall, 0), double(*h.maxFall), kCdm2);
    }
}

// --- SPD, audio ------------------------------------------------------------------------

void spdFields(Fields &f, const SpdFields &s) {
    // Empty names add no row; both the text and the value are the escaped name.
    if (!s.vendor.empty()) {
        f.add("vendor", "Vendor", "Vendor Name", escaped(s.vendor), escaped(s.vendor));
    }
    if (!s.product.empty()) {
        f.add("product", "Product", "Product Description", escaped(s.product), escaped(s.product));
    }
    f.code("source_type", "Source type", "Source Information", s.sourceInfo,
           [](auto v) { return named(sourceInfoName(v), v); });
}

std::string allocationText(std::uint8_t ca) {
    // CA 0xFE and 0xFF defer the speakers to the bytes after PB5 instead of naming a layout.
    if (ca == 0xFE) return "given by the speaker mask (PB6..PB8)";
    if (ca == 0xFF) return "given by the channel index (PB6..PB9)";
    return named(speakerAllocationText(ca), ca);
}

void audioFields(Fields &f, const AudioFields &a) {
    f.code("coding_type", "Coding type", "CT", a.codingType,
           [](auto v) { return str(audioCodingName(v)); });
    f.code("channel_count", "Channels", "CC", a.channelCount,
           [](auto v) { return v == 0 ? str("refer to stream header") : number(v + 1); });
    f.code("sampling_frequency", "Sampling frequency", "SF", a.sampleFrequency,
           [](auto v) { return str(sampleFrequencyName(v)); });
    f.code("sample_size", "Sample size", "SS", a.sampleSize,
           [](auto v) { return str(sampleSizeName(v)); });
    f.code("coding_extension", "Coding extension", "CXT", a.codingExtension,
           [](auto v) { return named(audioCodingExtensionName(v), v); });
    f.code("channel_allocation", "Speakers", "CA", a.channelAllocation,
           [](auto v) { return allocationText(v); });
    f.code("level_shift", "Level shift", "LSV", a.levelShift,
           [](auto v) { return number(v) + " dB"; });
    f.code("lfe_playback_level", "LFE playback level", "LFEPBL", a.lfePlaybackLevel,
           [](auto v) { return named(lfePlaybackLevelName(v), v); });
    f.flag("downmix_inhibit", "Down-mix", "DM_INH", a.downmixInhibit, "prohibited", "permitted");
    // The tail row appears only when CA defers to it; for any other CA the tail bytes are not
    // shown.
    if (a.channelAllocation && *a.channelAllocation >= 0xFE && !a.tail.empty()) {
        f.bytes("speaker_data", "Speaker mask or channel index", "PB6..PB10", a.tail);
    }
}

// --- Vendor-specific -------------------------------------------------------------------

void ouiField(Fields &f, std::uint32_t oui) {
    const std::string_view name = ouiName(oui);
    std::string text = ouiText(oui);
    if (!name.empty()) text += " (" + str(name) + ")";
    // The shown text adds the vendor name where one is known, while the value keeps the bare OUI
    // text.
    f.add("oui", "Vendor (OUI)", "IEEE OUI", text, ouiText(oui));
}

// metadataFlag decides whether this adds the 3D_Meta_present row. The HDMI Forum layout adds that
// row itself before calling, so it passes false to avoid a second row with the same key.
void stereoFields(Fields &f, const Stereo3dFields &s, bool metadataFlag) {
    f.code("structure_3d", "3D structure", "3D_Structure", s.structure, [](auto v) {
        // Structure 15 gets its own words before the name table is consulted.
        return v == 15 ? str("not in use (15)") : named(stereoStructureName(v), v);
    });
    f.code("ext_data_3d", "3D sub-sampling", "3D_Ext_Data", s.extData,
           [](auto v) { return named(stereoExtDataName(v), v); });
    if (metadataFlag)
        f.flag("metadata_present_3d", "3D metadata", "3D_Meta_present", s.metadataPresent,
               "present", "not present");
    f.code("metadata_type_3d", "3D metadata type", "3D_Metadata_type", s.metadataType,
           [](auto v) { return named(stereoMetadataTypeName(v), v); });
    f.code("metadata_length_3d", "3D metadata length", "3D_Metadata_Length", s.metadataLength,
           [](auto v) { return number(v); });
    if (!s.metadata.empty()) f.bytes("metadata_3d", "3D metadata", "3D_Metadata", s.metadata);
}

void hdmiVsiFields(Fields &f, const HdmiVsiFields &v) {
    ouiField(f, kOuiHdmi);
    f.code("hdmi_video_format", "HDMI video format", "HDMI_Video_Format", v.videoFormat,
           [](auto c) { return named(hdmiVideoFormatName(c), c); });
    f.code("hdmi_vic", "HDMI VIC", "HDMI_VIC", v.hdmiVic, [](auto c) {
        const std::string_view name = hdmiVicName(c);
        return name.empty() ? reserved(c) : str(name) + " (HDMI VIC " + number(c) + ")";
    });
    stereoFields(f, v.stereo, true);
}

void forumVsiFields(Fields &f, const ForumVsiFields &v) {
    ouiField(f, kOuiHdmiForum);
    f.code("version", "Version", "Version", v.version, [](auto c) { return number(c); });
    f.code("ccbpc", "Colour content bits per component", "CCBPC", v.ccbpc, [](auto c) {
        if (c == 0) return str("no indication");
        // Codes 1 to 9 mean code + 7 bits, so 1 gives 8 bits and 9 gives 16. Codes 10 and up are
        // reserved, and 0 gives no indication.
        return c <= 9 ? number(c + 7) + " bits" : reserved(c);
    });
    f.flag("allm", "Auto low-latency mode", "ALLM", v.allm, "on", "off");
    f.flag("valid_3d", "3D", "3D_Valid", v.valid3d, "present", "not present");
    f.flag("additional_info_present_3d", "3D additional information", "3D_AdditionalInfo_present",
           v.additionalInfoPresent, "present", "not present");
    f.flag("disparity_present_3d", "3D disparity data", "3D_DisparityData_present",
           v.disparityPresent, "present", "not present");
    f.flag("metadata_present_3d", "3D metadata", "3D_Meta_present", v.stereo.metadataPresent,
           "present", "not present");
    stereoFields(f, v.stereo, false);
    f.flag("dual_view_3d", "3D dual view", "3D_DualView", v.dualView);
    f.code("view_dependency_3d", "3D view dependency", "3D_ViewDependency", v.viewDependency,
           [](auto c) { return str(viewDependencyName(c)); });
    f.code("preferred_2d_view", "Preferred 2D view", "3D_Preferred2DView", v.preferred2dView,
           [](auto c) { return str(preferred2dViewName(c)); });
    f.code("disparity_version", "3D disparity data version", "3D_DisparityData_version",
           v.disparityVersion, [](auto c) { return number(c); });
    f.code("disparity_length", "3D disparity data length", "3D_DisparityData_length",
           v.disparityLength, [](auto c) { return number(c); });
    if (!v.disparity.empty()) {
        f.bytes("disparity_data", "3D disparity data", "3D_DisparityData", v.disparity);
    }
}

// --- Summary and change items ------------------------------------------------------------

struct Item {
    std::string label;
    std::string text;
    std::string unit;
};

// The range that applies: Q for RGB, YQ for YCbCr.
std::optional<std::string> effectiveRange(const AviFields &a) {
    // Colour format 0 takes Q and every other format takes YQ. A missing field or an unnamed code
    // gives no range at all.
    if (!a.colourFormat) return std::nullopt;
    if (*a.colourFormat == 0) {
        if (!a.rgbRange || rgbRangeName(*a.rgbRange).empty()) return std::nullopt;
        return str(rgbRangeName(*a.rgbRange));
    }
    if (!a.yccRange || yccRangeName(*a.yccRange).empty()) return std::nullopt;
    return str(yccRangeName(*a.yccRange));
}

std::optional<std::string> effectiveColorimetry(const AviFields &a) {
    if (!a.colorimetry) return std::nullopt;
    // C 0 and any other code give nothing. C 3 defers to EC, and EC 7 defers further to ACE,
    // showing "additional colorimetry" when ACE is absent.
    switch (*a.colorimetry) {
        case 1:
            return str("BT.601");
        case 2:
            return str("BT.709");
        case 3:
            if (!a.extendedColorimetry) return std::nullopt;
            if (*a.extendedColorimetry == 7) {
                if (!a.additionalColorimetry) return str("additional colorimetry");
                return named(additionalColorimetryName(*a.additionalColorimetry),
                             *a.additionalColorimetry);
            }
            return str(extendedColorimetryShort(*a.extendedColorimetry));
        default:
            return std::nullopt;
    }
}

std::optional<std::string> effectiveContent(const AviFields &a) {
    if (!a.itContent || !a.contentType) return std::nullopt;
    // With ITC clear the content type reads "no data" whatever CN holds; both fields must be
    // present for any item.
    if (!*a.itContent) return str("no data");
    return str(contentTypeName(*a.contentType));
}

template <typename T, typename Words>
void item(std::vector<Item> &items, std::string_view label, const std::optional<T> &v, Words words,
          std::string_view unit = {}) {
    // Only a present value adds an item, so an absent field later reads as "no longer given" in a
    // change list.
    if (v) items.push_back({str(label), words(*v), str(unit)});
}

void aviItems(std::vector<Item> &items, const AviFields &a) {
    item(items, "format", a.vic, [](auto v) {
        const std::string_view name = videoCodeName(v);
        // VIC 0 reads "none". A code without a name keeps its number, without the field row's
        // "reserved" mark.
        return v == 0 ? str("none") : name.empty() ? "VIC " + number(v) : str(name);
    });
    item(items, "colour format", a.colourFormat,
         [](auto v) { return named(colourFormatName(v), v); });
    item(items, "range", effectiveRange(a), [](auto v) { return v; });
    item(items, "colorimetry",
         a.colorimetry ? effectiveColorimetry(a).value_or("none") : std::optional<std::string>{},
         [](auto v) { return v; });
    item(items, "picture aspect", a.pictureAspect,
         [](auto v) { return named(pictureAspectName(v), v); });
    // The item exists whenever A0 was decoded. It reads "not given" when A0 is clear or R is
    // missing.
    if (a.activeFormatPresent) {
        item(items, "active format",
             std::optional<std::string>(
                 *a.activeFormatPresent && a.activeFormat
                     ? named(activeFormatName(*a.activeFormat), *a.activeFormat)
                     : str("not given")),
             [](auto v) { return v; });
    }
    item(items, "content type", effectiveContent(a), [](auto v) { return v; });
    item(items, "scan", a.scanInfo, [](auto v) { return named(scanInfoName(v), v); });
    item(items, "pixel repetition", a.pixelRepetition, [](auto v) { return number(v); });
    item(items, "scaling", a.scaling, [](auto v) { return str(scalingName(v)); });
}

void hdrItems(std::vector<Item> &items, const HdrFields &h) {
    item(items, "EOTF", h.eotf, [](auto v) { return named(eotfShort(v), v); });
    const MasteringColours m = masteringColours(h);
    if (m.complete) {
        std::string primaries = primariesText(m);
        // Custom primaries carry their coordinates in colour order, e.g. "custom (R 0.68,0.32 G
        // 0.265,0.69 B 0.15,0.06)". The spaces in kLetters separate the three pairs.
        if (m.primariesGiven && !m.set) {
            primaries += " (";
            static constexpr std::array<std::string_view, 3> kLetters{"R ", " G ", " B "};
            for (std::size_t role = 0; role < 3; ++role) {
                const auto &p = *h.primaries[m.roles[role]];
                primaries += str(kLetters[role]) + coordinateText(p.x) + "," + coordinateText(p.y);
            }
            primaries += ")";
        }
        items.push_back({"primaries", primaries, {}});
        std::string white = whiteText(m);
        if (m.whiteGiven && !m.whiteName) {
            white += " (" + coordinateText(h.white->x) + "," + coordinateText(h.white->y) + ")";
        }
        items.push_back({"white point", white, {}});
    }
    item(
        items, "max luminance", h.maxLuminance,
        [](auto v) { return v == 0 ? str("unknown") : number(v); }, kCdm2);
    item(
        items, "min luminance", h.minLuminance, [](auto v) { return scaled(v, 4); }, kCdm2);
    item(
        items, "MaxCLL", h.maxCll, [](auto v) { return v == 0 ? str("unknown") : number(v); },
        kCdm2);
    item(
        items, "MaxFALL", h.maxFall, [](auto v) { return v == 0 ? str("unknown") : number(v); },
        kCdm2);
}

// "2.0", "5.1", "7.1": the channel count with the LFE channel split off when the
// allocation has one.
std::string channelLayout(std::uint8_t cc, std::optional<std::uint8_t> ca) {
    // cc holds the channel count minus 1. The LFE split is applied only for CA codes up to 0x31:
    // six channels with an LFE give "5.1", without one "6.0". Any other CA gives the bare count,
    // as "6 ch".
    const int channels = cc + 1;
    if (ca && *ca <= 0x31) {
        const int lfe = speakerAllocationHasLfe(*ca) ? 1 : 0;
        return number(channels - lfe) + "." + number(lfe);
    }
    return number(channels) + " ch";
}

void audioItems(std::vector<Item> &items, const AudioFields &a) {
    item(items, "coding", a.codingType, [](auto v) { return str(audioCodingName(v)); });
    item(items, "channels", a.channelCount,
         [](auto v) { return v == 0 ? str("refer to stream header") : number(v + 1); });
    item(items, "sampling frequency", a.sampleFrequency,
         [](auto v) { return str(sampleFrequencyName(v)); });
    item(items, "sample size", a.sampleSize, [](auto v) { return str(sampleSizeName(v)); });
    item(items, "speakers", a.channelAllocation, [](auto v) { return allocationText(v); });
    item(
        items, "level shift", a.levelShift, [](auto v) { return number(v); }, "dB");
    item(items, "down-mix", a.downmixInhibit,
         [](bool v) { return str(v ? "prohibited" : "permitted"); });
}

void spdItems(std::vector<Item> &items, const SpdFields &s) {
    // Vendor and product are pushed even when empty, so a name that appears or vanishes shows as a
    // changed text rather than a new or gone item.
    items.push_back({"vendor", escaped(s.vendor), {}});
    items.push_back({"product", escaped(s.product), {}});
    item(items, "source type", s.sourceInfo, [](auto v) { return named(sourceInfoName(v), v); });
}

std::string stereoText(const Stereo3dFields &s) {
    if (!s.structure) return "3D";
    if (*s.structure == 15) return "3D not in use";
    return "3D " + named(stereoStructureName(*s.structure), *s.structure);
}

void hdmiVsiItems(std::vector<Item> &items, const HdmiVsiFields &v) {
    item(items, "video format", v.videoFormat, [&](auto c) {
        if (c == 1) {
            // Format 1 without a decoded HDMI_VIC still names the format; a code with no name
            // shows only its number.
            if (!v.hdmiVic) return str("HDMI VIC");
            const std::string_view name = hdmiVicName(*v.hdmiVic);
            return "HDMI VIC " + number(*v.hdmiVic) + (name.empty() ? "" : " (" + str(name) + ")");
        }
        if (c == 2) return stereoText(v.stereo);
        return named(hdmiVideoFormatName(c), c);
    });
}

void forumVsiItems(std::vector<Item> &items, const ForumVsiFields &v) {
    item(items, "ALLM", v.allm, [](bool on) { return str(on ? "on" : "off"); });
    item(items, "CCBPC", v.ccbpc, [](auto c) {
        if (c == 0) return str("no indication");
        return c <= 9 ? number(c + 7) + " bits" : reserved(c);
    });
    item(items, "3D", v.valid3d, [&](bool on) { return on ? stereoText(v.stereo) : str("none"); });
}

std::vector<Item> items(const InfoframeDecode &d) {
    std::vector<Item> out;
    // The checksum item appears only when the checksum could be checked.
    if (d.header && d.header->checksumOk) {
        out.push_back({"checksum", *d.header->checksumOk ? "right" : "wrong", {}});
    }
    // The monostate alternative adds nothing, so a decode without a payload has at most the
    // checksum item.
    std::visit(
        [&](const auto &p) {
            using T = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<T, AviFields>) {
                aviItems(out, p);
            } else if constexpr (std::is_same_v<T, HdrFields>) {
                hdrItems(out, p);
            } else if constexpr (std::is_same_v<T, SpdFields>) {
                spdItems(out, p);
            } else if constexpr (std::is_same_v<T, AudioFields>) {
                audioItems(out, p);
            } else if constexpr (std::is_same_v<T, HdmiVsiFields>) {
                hdmiVsiItems(out, p);
            } else if constexpr (std::is_same_v<T, ForumVsiFields>) {
                forumVsiItems(out, p);
            } else if constexpr (std::is_same_v<T, VendorFields>) {
                out.push_back({"payload", infoframeHex(p.payload), {}});
            } else if constexpr (std::is_same_v<T, RawFields>) {
                out.push_back({"payload", infoframeHex(p.payload), {}});
            }
        },
        d.payload);
    return out;
}

std::string aviSummary(const AviFields &a) {
    std::vector<std::string> parts;
    if (a.colourFormat) parts.push_back(named(colourFormatName(*a.colourFormat), *a.colourFormat));
    if (const auto range = effectiveRange(a)) parts.push_back(*range + " range");
    if (const auto c = effectiveColorimetry(a)) parts.push_back(*c);
    std::string text;
    // The parts are joined by kDot and empty parts never occur; no present part gives an empty
    // summary.
    for (const auto &p : parts) text += (text.empty() ? "" : str(kDot)) + p;
    return text;
}

std::string hdrSummary(const HdrFields &h) {
    if (!h.eotf) return {};
    switch (*h.eotf) {
        case 2: {
            std::string text = "PQ (HDR10)";
            // Only PQ carries the mastering and content levels, and each zero (unknown) value is
            // left out: "PQ (HDR10) 1000 cd/m² MaxCLL 1000 MaxFALL 400".
            if (h.maxLuminance && *h.maxLuminance != 0) {
                text += " " + number(*h.maxLuminance) + " " + str(kCdm2);
            }
            if (h.maxCll && *h.maxCll != 0) text += " MaxCLL " + number(*h.maxCll);
            if (h.maxFall && *h.maxFall != 0) text += " MaxFALL " + number(*h.maxFall);
            return text;
        }
        case 0:
        case 1:
        case 3:
            return str(eotfShort(*h.eotf));
        default:
            return "EOTF " + reserved(*h.eotf);
    }
}

std::string audioSummary(const AudioFields &a) {
    std::vector<std::string> known;
    std::vector<std::string> fromStream;
    if (a.codingType) {
        // A zero code means the stream header carries the value, and those fields are gathered
        // apart from the known ones. CT 15 names its coding by CXT when CXT was decoded.
        if (*a.codingType == 0) {
            fromStream.push_back("coding");
        } else if (*a.codingType == 15 && a.codingExtension) {
            known.push_back(
                named(audioCodingExtensionName(*a.codingExtension), *a.codingExtension));
        } else {
            known.push_back(str(audioCodingName(*a.codingType)));
        }
    }
    if (a.channelCount) {
        if (*a.channelCount == 0) {
            fromStream.push_back("channels");
        } else {
            known.push_back(channelLayout(*a.channelCount, a.channelAllocation));
        }
    }
    if (a.sampleFrequency) {
        if (*a.sampleFrequency == 0) {
            fromStream.push_back("rate");
        } else {
            known.push_back(str(sampleFrequencyName(*a.sampleFrequency)));
        }
    }
    std::string text;
    for (const auto &k : known) text += (text.empty() ? "" : " ") + k;
    if (!fromStream.empty()) {
        std::string rest;
        // The stream-header fields are joined as a list: one name alone, two by " and ", three as
        // "coding, channels and rate".
        for (std::size_t i = 0; i < fromStream.size(); ++i) {
            if (i > 0) rest += i + 1 == fromStream.size() ? " and " : ", ";
            rest += fromStream[i];
        }
        // With nothing known the summary names the fields alone, as "audio coding, channels and
        // rate from the stream header".
        if (text.empty()) return "audio " + rest + " from the stream header";
        text += " (" + rest + " from the stream header)";
    }
    return text;
}

std::string spdSummary(const SpdFields &s) {
    std::string text = escaped(s.vendor);
    const std::string product = escaped(s.product);
    if (!product.empty()) text += (text.empty() ? "" : " ") + product;
    return text;
}

std::string hdmiVsiSummary(const HdmiVsiFields &v) {
    std::vector<Item> it;
    hdmiVsiItems(it, v);
    // The summary reuses the one video-format item. A format of 0 gives an empty summary, and an
    // absent format leaves no item.
    if (it.empty() || v.videoFormat == 0) return {};
    return it.front().text;
}

std::string forumVsiSummary(const ForumVsiFields &v) {
    std::vector<std::string> parts;
    if (v.allm.value_or(false)) parts.push_back("ALLM");
    // Only ALLM on, a CCBPC code from 1 to 9 and 3D set add parts, so an all-off frame gives an
    // empty summary.
    if (v.ccbpc && *v.ccbpc >= 1 && *v.ccbpc <= 9)
        parts.push_back(number(*v.ccbpc + 7) + "-bit content");
    if (v.valid3d.value_or(false)) parts.push_back(stereoText(v.stereo));
    std::string text;
    for (const auto &p : parts) text += (text.empty() ? "" : str(kDot)) + p;
    return text;
}

std::string findingSubjectOr(const InfoframeFinding &f, std::string_view otherwise) {
    return f.subject.empty() ? str(otherwise) : str(f.subject);
}

}  // namespace

std::vector<InfoframeField> infoframeFields(const InfoframeDecode &decode) {
    std::vector<InfoframeField> out;
    Fields f(out);
    std::visit(
        [&](const auto &p) {
            using T = std::decay_t<decltype(p)>;
            // Each payload kind appends its rows in a fixed order. The monostate alternative adds
            // none, so an empty decode gives an empty list.
            if constexpr (std::is_same_v<T, AviFields>) {
                aviFields(f, p);
            } else if constexpr (std::is_same_v<T, HdrFields>) {
                hdrFields(f, p);
            } else if constexpr (std::is_same_v<T, SpdFields>) {
                spdFields(f, p);
            } else if constexpr (std::is_same_v<T, AudioFields>) {
                audioFields(f, p);
            } else if constexpr (std::is_same_v<T, HdmiVsiFields>) {
                hdmiVsiFields(f, p);
            } else if constexpr (std::is_same_v<T, ForumVsiFields>) {
                forumVsiFields(f, p);
            } else if constexpr (std::is_same_v<T, VendorFields>) {
                ouiField(f, p.oui);
                // The OUI row comes before the bytes after the OUI.
                f.bytes("payload", "Payload", "PB4..", p.payload);
            } else if constexpr (std::is_same_v<T, RawFields>) {
                f.bytes("payload", "Payload", "PB1..", p.payload);
            }
        },
        decode.payload);
    return out;
}

std::vector<InfoframeField> infoframeHeaderFields(const InfoframeDecode &decode) {
    std::vector<InfoframeField> out;
    if (!decode.header) return out;
    const InfoframeHeader &h = *decode.header;
    Fields f(out);
    const std::string_view typeName = infoframeTypeName(h.type);
    f.add("type", "Type", "InfoFrame Type",
          hexByte(h.type) + (typeName.empty() ? "" : " (" + str(typeName) + ")"),
          std::int64_t{h.type});
    f.add("version", "Version", "InfoFrame Version", number(h.version), std::int64_t{h.version});
    f.add("length", "Length", "Length of InfoFrame", number(h.length) + " bytes",
          std::int64_t{h.length});
    std::string verdict;
    // An absent verdict means the payload was too short to check. The right value is read only in
    // the wrong case, where it is expected to be set.
    if (!h.checksumOk) {
        verdict = hexByte(h.storedChecksum) + " (not checked: payload bytes missing)";
    } else if (*h.checksumOk) {
        verdict = hexByte(h.storedChecksum) + " (right)";
    } else {
        verdict =
            hexByte(h.storedChecksum) + " (wrong, should be " + hexByte(*h.rightChecksum) + ")";
    }
    f.add("checksum", "Checksum", "Checksum", verdict, std::int64_t{h.storedChecksum});
    // The yes/no row exists only when a verdict exists.
    if (h.checksumOk)
        f.add("checksum_ok", "Checksum right", "Checksum", *h.checksumOk ? "yes" : "no",
              *h.checksumOk);
    return out;
}

std::string infoframeKindLabel(const InfoframeDecode &decode) {
    return std::visit(
        [&](const auto &p) -> std::string {
            using T = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<T, AviFields>) return "AVI";
            if constexpr (std::is_same_v<T, HdrFields>) return "HDR";
            if constexpr (std::is_same_v<T, SpdFields>) return "SPD";
            if constexpr (std::is_same_v<T, AudioFields>) return "Audio";
            if constexpr (std::is_same_v<T, HdmiVsiFields>) return "HDMI VSI";
            if constexpr (std::is_same_v<T, ForumVsiFields>) return "HDMI Forum VSI";
            if constexpr (std::is_same_v<T, VendorFields>) {
                const std::string_view name = ouiName(p.oui);
                return name.empty() ? "VSI" : str(name) + " VSI";
            }
            // An undecoded payload still takes its label from the header type when the type is one
            // of the five named here.
            if constexpr (std::is_same_v<T, RawFields>) {
                if (!decode.header) return "Infoframe";
                switch (decode.header->type) {
                    case kTypeAvi:
                        return "AVI";
                    case kTypeHdr:
                        return "HDR";
                    case kTypeSpd:
                        return "SPD";
                    case kTypeAudio:
                        return "Audio";
                    case kTypeVendor:
                        return "VSI";
                    default:
                        return "Infoframe";
                }
            }
            return "Infoframe";
        },
        decode.payload);
}

std::string infoframeTitle(const InfoframeDecode &decode) {
    // The state is checked before the header, so an empty or all-zero frame never reads as an
    // incomplete header.
    if (decode.state == InfoframeState::Empty) return "No infoframe bytes";
    if (decode.state == InfoframeState::NotReceived) return "Infoframe not received";
    if (!decode.header) return "Infoframe (header incomplete)";
    const InfoframeHeader &h = *decode.header;
    const std::string version = " v" + number(h.version);
    return std::visit(
        [&](const auto &p) -> std::string {
            using T = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<T, AviFields>) return "AVI infoframe" + version;
            if constexpr (std::is_same_v<T, HdrFields>) {
                return "Dynamic Range and Mastering infoframe" + version;
            }
            if constexpr (std::is_same_v<T, SpdFields>) {
                return "Source Product Description infoframe" + version;
            }
            if constexpr (std::is_same_v<T, AudioFields>) return "Audio infoframe" + version;
            if constexpr (std::is_same_v<T, HdmiVsiFields>) {
                return "HDMI vendor-specific infoframe" + version;
            }
            if constexpr (std::is_same_v<T, ForumVsiFields>) {
                return "HDMI Forum vendor-specific infoframe" + version;
            }
            if constexpr (std::is_same_v<T, VendorFields>) {
                const std::string_view name = ouiName(p.oui);
                return (name.empty() ? str("Vendor-specific") : str(name) + " vendor-specific") +
                       " infoframe" + version + " (OUI " + ouiText(p.oui) + ")";
            }
            // Reached for the raw payload and for a decode whose payload is monostate. The type
            // name from the header is used, or the type in hex when it has none.
            const std::string_view name = infoframeTypeName(h.type);
            if (name.empty()) return "Infoframe type " + hexByte(h.type) + version;
            return str(name) + " infoframe" + version;
        },
        decode.payload);
}

std::string findingText(const InfoframeFinding &f) {
    // a and b hold the numbers each code needs, such as the stored and right checksum, or the
    // named and present lengths. subject names the field where the finding gives one.
    switch (f.code) {
        case FindingCode::Empty:
            return "No bytes.";
        case FindingCode::NotReceived:
            return "Not received: every byte is zero.";
        case FindingCode::HeaderTruncated:
            return "Only " + number(f.a) +
                   " bytes: too few for the header (type, version, length, checksum).";
        case FindingCode::ChecksumWrong:
            return "Checksum " + hexByte(unsigned(f.a)) + " is wrong; the right value is " +
                   hexByte(unsigned(f.b)) + ".";
        case FindingCode::LengthPastEnd:
            return "The length byte names " + number(f.a) + " payload bytes but only " +
                   number(f.b) + " are present; the missing ones are not shown.";
        case FindingCode::TooShort:
            return "Length " + number(f.a) + " is too short: the fields need " + number(f.b) +
                   " payload bytes.";
        case FindingCode::TooLong:
            return "Length " + number(f.a) + " is more than the " + number(f.b) +
                   " payload bytes this infoframe defines; the bytes after them are ignored.";
        case FindingCode::UnknownVersion:
            // One code words three cases. A subject names a field that must be 1. Otherwise an
            // error means the payload fell back to bytes, and anything less severe means the OUI
            // still decoded it.
            if (!f.subject.empty()) {
                return str(f.subject) + " is " + number(f.a) + ", not 1.";
            }
            if (f.severity == FindingSeverity::Error) {
                return "Version " + number(f.a) +
                       " is not one the decoder knows; the payload is shown as bytes.";
            }
            return "Version " + number(f.a) + " is not 1; the payload is decoded by its OUI.";
        case FindingCode::UnknownType: {
            const std::string_view name = infoframeTypeName(static_cast<std::uint8_t>(f.a));
            return "Type " + hexByte(unsigned(f.a)) + (name.empty() ? "" : " (" + str(name) + ")") +
                   " is not decoded; the payload is shown as bytes.";
        }
        case FindingCode::UnknownOui:
            return "OUI " + ouiText(static_cast<std::uint32_t>(f.a)) +
                   " is not known; the payload is shown as bytes.";
        case FindingCode::ReservedBits:
            return "Reserved bits are set in " + findingSubjectOr(f, "a payload byte") + " (" +
                   hexByte(unsigned(f.a)) + ").";
        case FindingCode::ReservedValue:
            return findingSubjectOr(f, "A field") + " = " + number(f.a) + " is a reserved value.";
        case FindingCode::NeedsVersion:
            return findingSubjectOr(f, "A field") + " = " + number(f.a) + " needs version " +
                   number(f.b) + " of this infoframe.";
        case FindingCode::NonPrintable:
            return findingSubjectOr(f, "A name") + " has a non-printable character at position " +
                   number(f.a) + " (" + hexByte(unsigned(f.b)) + ").";
        case FindingCode::NonZeroPadding:
            return findingSubjectOr(f, "A name") + " has non-zero bytes after its end.";
        case FindingCode::AboveOne:
            // a is a coordinate code, doubled and scaled like coordinateText, so code 50001 reads
            // "1.00002".
            return findingSubjectOr(f, "A coordinate") + " = " + scaled(2 * f.a, 5) +
                   " is above 1.0.";
        case FindingCode::Inconsistent:
            // The subject tells the two comparisons apart. Anything but "MaxFALL" is read as the
            // minimum against the maximum luminance, with the minimum in 0.0001 cd/m² units.
            if (f.subject == "MaxFALL") {
                return "MaxFALL (" + number(f.a) + " " + str(kCdm2) + ") is above MaxCLL (" +
                       number(f.b) + " " + str(kCdm2) + ").";
            }
            return "The minimum mastering luminance (" + scaled(f.a, 4) + " " + str(kCdm2) +
                   ") is not below the maximum (" + number(f.b) + " " + str(kCdm2) + ").";
    }
    return {};
}

// Two lower-case hexadecimal digits per byte joined by colons, e.g. "87:01:1a"; an empty span
// gives an empty string.
std::string infoframeHex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) text.push_back(':');
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return text;
}

std::string infoframeSummary(const InfoframeDecode &decode) {
    return std::visit(
        [](const auto &p) -> std::string {
            using T = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<T, AviFields>) return aviSummary(p);
            if constexpr (std::is_same_v<T, HdrFields>) return hdrSummary(p);
            if constexpr (std::is_same_v<T, SpdFields>) return spdSummary(p);
            if constexpr (std::is_same_v<T, AudioFields>) return audioSummary(p);
            if constexpr (std::is_same_v<T, HdmiVsiFields>) return hdmiVsiSummary(p);
            if constexpr (std::is_same_v<T, ForumVsiFields>) return forumVsiSummary(p);
            // An undecoded payload, or no payload at all, gives an empty summary; another vendor's
            // payload gives the vendor's name where known.
            if constexpr (std::is_same_v<T, VendorFields>) return str(ouiName(p.oui));
            return {};
        },
        decode.payload);
}

std::vector<std::string> infoframeChanges(const InfoframeDecode &before,
                                          const InfoframeDecode &after) {
    std::vector<std::string> lines;
    const bool had = before.state == InfoframeState::Present;
    const bool has = after.state == InfoframeState::Present;
    // Only the Present state counts as having an infoframe, so a move between empty and not
    // received reports nothing.
    if (!had && !has) return lines;
    if (!has) {
        lines.push_back(infoframeKindLabel(before) + ": no longer received");
        return lines;
    }
    const std::string label = infoframeKindLabel(after);
    if (!had) {
        const std::string summary = infoframeSummary(after);
        lines.push_back(label + ": received" + (summary.empty() ? "" : " (" + summary + ")"));
        return lines;
    }
    // A change of kind, or of vendor under the same kind, is reported as one line such as "AVI →
    // HDR" instead of comparing items that would not match.
    if (before.payload.index() != after.payload.index() || infoframeKindLabel(before) != label) {
        lines.push_back(infoframeKindLabel(before) + str(kArrow) + label);
        return lines;
    }
    const std::vector<Item> was = items(before);
    const std::vector<Item> now = items(after);
    // Lines follow the new list's order, then the items that vanished. A new label reads "label
    // text unit". A changed one reads "label old → new unit", e.g. "HDR: max luminance 1000 → 4000
    // cd/m²".
    for (const Item &n : now) {
        const auto old =
            std::find_if(was.begin(), was.end(), [&](const Item &w) { return w.label == n.label; });
        if (old == was.end()) {
            lines.push_back(label + ": " + n.label + " " + n.text +
                            (n.unit.empty() ? "" : " " + n.unit));
            continue;
        }
        if (old->text == n.text && old->unit == n.unit) continue;
        std::string from = old->text;
        // The old unit is repeated only when the units differ, so the shared unit is written once,
        // after the new value.
        if (old->unit != n.unit && !old->unit.empty()) from += " " + old->unit;
        lines.push_back(label + ": " + n.label + " " + from + str(kArrow) + n.text +
                        (n.unit.empty() ? "" : " " + n.unit));
    }
    for (const Item &w : was) {
        const bool gone =
            std::none_of(now.begin(), now.end(), [&](const Item &n) { return n.label == w.label; });
        // An item present before but absent now, e.g. a field cut off by a shorter length, reads
        // "label no longer given".
        if (gone) lines.push_back(label + ": " + w.label + " no longer given");
    }
    return lines;
}

}  // namespace brimel
