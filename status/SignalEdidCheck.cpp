// What the source sends against what the presented EDID declares (CTA-861 data blocks,
// the HDMI and HDMI Forum vendor-specific blocks).
#include "status/SignalEdidCheck.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "status/VideoFormatName.h"

namespace brimel {

namespace {

// Y of the AVI infoframe.
constexpr std::uint8_t kYcc422 = 1;
// These Y codes index colourFormatWords; 0 is RGB.
constexpr std::uint8_t kYcc444 = 2;
constexpr std::uint8_t kYcc420 = 3;
// C of the AVI infoframe: the colorimetry is in EC.
constexpr std::uint8_t kExtendedColorimetry = 3;

// The 4K formats an HDMI block lists by HDMI_VIC 1 to 4, as CTA-861 VICs.
constexpr std::array<int, 4> kHdmiVicFormats{95, 94, 93, 98};

// Gives "VIC n", with the display name added in parentheses only when videoFormatDisplayName has
// one for that number.
std::string vicWords(int vic) {
    const std::string_view name = videoFormatDisplayName(static_cast<std::uint16_t>(vic));
    std::string text = "VIC " + std::to_string(vic);
    if (!name.empty()) text.append(" (").append(name) += ")";
    return text;
}

std::string_view colourFormatWords(std::uint8_t y) {
    switch (y) {
        case 0:
            return "RGB";
        case kYcc422:
            return "YCbCr 4:2:2";
        case kYcc444:
            return "YCbCr 4:4:4";
        case kYcc420:
            return "YCbCr 4:2:0";
        default:
            return "another colour format";
    }
}

// Builds the common sentence shape: "The source sends <what>, which the EDID does not declare
// (<why>)."
std::string notDeclared(std::string_view what, std::string_view why) {
    return std::string("The source sends ").append(what) + ", which the EDID does not declare (" +
           std::string(why) + ").";
}

// "A", "A and B".
std::string joined(const std::vector<std::string_view> &names) {
    // Every separator goes before its name. For three names, i=1 gives ", " and i=2 (the last)
    // gives " and ", so the result is "A, B and C". An empty list gives an empty string.
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
        text.append(names[i]);
    }
    return text;
}

// only420 starts true, so it means something only when listed is true. checkVideoFormat tests
// listed first.
struct VicListing {
    bool listed = false;
    bool only420 = true;  // every listing of the VIC is a 4:2:0-only one
    bool any420 = false;  // 4:2:0-only or marked by a capability map
};

VicListing vicListing(const EdidSummary &edid, int vic) {
    // Without a CTA-861 extension nothing is listed.
    VicListing l;
    if (!edid.cta) return l;
    for (const VideoFormat &f : edid.cta->videoFormats) {
        if (f.vic != vic) continue;
        l.listed = true;
        l.only420 = l.only420 && f.y420Only;
        // A VIC can appear several times. It counts as 4:2:0-only only if every occurrence is
        // y420Only, and it counts as 4:2:0-capable if any occurrence is either kind.
        l.any420 = l.any420 || f.y420Only || f.y420Also;
    }
    if (edid.cta->hdmi) {
        for (int code : edid.cta->hdmi->hdmiVics) {
            // HDMI_VIC codes 1 to 4 map through the table at code-1; for example, code 3 becomes
            // VIC 93. Other codes are ignored. A listing in the HDMI block is a full-format
            // listing, so it clears only420.
            if (code >= 1 && code <= 4 && kHdmiVicFormats[std::size_t(code - 1)] == vic) {
                l.listed = true;
                l.only420 = false;
            }
        }
    }
    return l;
}

void checkVideoFormat(const EdidSummary &edid, int vic, std::uint8_t y,
                      std::vector<std::string> &out) {
    // VIC 0 skips every format check here, including the 4:2:0 one.
    if (vic == 0) return;
    const VicListing l = vicListing(edid, vic);
    if (!l.listed) {
        out.push_back("The source sends " + vicWords(vic) + ", which the EDID does not list.");
    } else if (l.only420 && y != kYcc420) {
        out.push_back("The source sends " + vicWords(vic) + " in " +
                      std::string(colourFormatWords(y)) +
                      ", which the EDID lists for YCbCr 4:2:0 only.");
    }
    // This test is independent of the two above. An unlisted VIC sent as 4:2:0 therefore gets both
    // the "does not list" sentence and this one.
    if (y == kYcc420 && !l.any420) {
        out.push_back(notDeclared("YCbCr 4:2:0 at " + vicWords(vic),
                                  "it lists VIC " + std::to_string(vic) +
                                      " neither as 4:2:0-only nor in a 4:2:0 capability map"));
    }
}

void checkYcbcrFlags(const EdidSummary &edid, std::uint8_t y, std::vector<std::string> &out) {
    // Only 4:4:4 and 4:2:2 have flags of their own here. RGB needs none, and 4:2:0 is judged per
    // VIC in checkVideoFormat.
    if (y != kYcc444 && y != kYcc422) return;
    // Without a CTA extension the format counts as undeclared, and the reason says the extension
    // is missing rather than naming a flag.
    const bool declared = edid.cta && (y == kYcc444 ? edid.cta->ycbcr444 : edid.cta->ycbcr422);
    if (declared) return;
    const std::string format(colourFormatWords(y));
    out.push_back(
        notDeclared(format, edid.cta ? "the " + format + " flag of its CTA-861 extension is not set"
                                     : "it has no CTA-861 extension"));
}

void checkDeepColour(const EdidSummary &edid, std::uint8_t code, std::uint8_t y,
                     std::vector<std::string> &out) {
    // 4:2:2 carries up to 12 bits at the 8-bit clock: no deep colour mode to declare.
    if (code < 1 || code > 3 || y == kYcc422 || y > kYcc420) return;
    static constexpr std::array<std::string_view, 3> kDepth{"10-bit", "12-bit", "16-bit"};
    // For example, code 2 with Y 2 gives "12-bit YCbCr 4:4:4".
    const std::string what =
        std::string(kDepth[code - 1u]) + " " + std::string(colourFormatWords(y));
    const std::optional<CtaSummary> &cta = edid.cta;
    // Deep colour for 4:2:0 is declared only by the HDMI Forum block's DC_*_420 flags, never by
    // the HDMI block. So this path returns without the checks below.
    if (y == kYcc420) {
        static constexpr std::array<std::string_view, 3> kFlag{"DC_30bit_420", "DC_36bit_420",
                                                               "DC_48bit_420"};
        if (!cta || !cta->hf) {
            out.push_back(notDeclared(what, "it has no HDMI Forum vendor-specific data block"));
            return;
        }
        const std::array<bool, 3> has{cta->hf->deepColor420_30, cta->hf->deepColor420_36,
                                      cta->hf->deepColor420_48};
        if (!has[code - 1u]) {
            out.push_back(notDeclared(what, "its HDMI Forum vendor-specific data block has no " +
                                                std::string(kFlag[code - 1u])));
        }
        return;
    }
    static constexpr std::array<std::string_view, 3> kFlag{"DC_30bit", "DC_36bit", "DC_48bit"};
    if (!cta || !cta->hdmi) {
        out.push_back(notDeclared(what, "it has no HDMI vendor-specific data block"));
        return;
    }
    const std::array<bool, 3> has{cta->hdmi->deepColor30, cta->hdmi->deepColor36,
                                  cta->hdmi->deepColor48};
    std::vector<std::string_view> missing;
    if (!has[code - 1u]) missing.push_back(kFlag[code - 1u]);
    // For 4:4:4 the HDMI block needs both the depth flag and DC_Y444, while RGB needs only the
    // depth flag. For example, code 1 at 4:4:4 with neither flag set yields "has no DC_30bit and
    // DC_Y444" in one sentence.
    if (y == kYcc444 && !cta->hdmi->deepColorY444) missing.push_back("DC_Y444");
    if (!missing.empty()) {
        out.push_back(
            notDeclared(what, "its HDMI vendor-specific data block has no " + joined(missing)));
    }
}

void checkColorimetry(const EdidSummary &edid, const AviFields &avi, std::uint8_t y,
                      std::vector<std::string> &out) {
    // Checked only when C says extended and the AVI decode supplied an EC value.
    if (avi.colorimetry != kExtendedColorimetry || !avi.extendedColorimetry) return;
    struct Extended {
        std::string_view words;
        int bit;  // in the colorimetry data block's first byte
    };
    // EC 0 to 6; EC 6 is declared for RGB and for YCbCr by bits of their own.
    static constexpr std::array<Extended, 6> kExtended{{
        {"xvYCC601 colorimetry", 0},
        {"xvYCC709 colorimetry", 1},
        {"sYCC601 colorimetry", 2},
        {"opYCC601 colorimetry", 3},
        {"opRGB colorimetry", 4},
        {"BT.2020 cYCC colorimetry", 5},
    }};
    static constexpr std::array<std::string_view, 8> kBitNames{
        "xvYCC601", "xvYCC709",   "sYCC601",   "opYCC601",
        "opRGB",    "BT2020cYCC", "BT2020YCC", "BT2020RGB"};
    // EC 0 to 5 come straight from the table. For EC 6 the bit depends on Y: bit 7 for RGB, bit 6
    // otherwise. EC 7 and above return with no sentence. The chosen bit also indexes kBitNames,
    // which keeps the word and the flag name in step.
    const std::uint8_t ec = *avi.extendedColorimetry;
    Extended e{};
    if (ec < kExtended.size()) {
        e = kExtended[ec];
    } else if (ec == 6) {
        e = y == 0 ? Extended{"BT.2020 RGB colorimetry", 7}
                   : Extended{"BT.2020 YCbCr colorimetry", 6};
    } else {
        return;  // the additional colorimetry of version 4
    }
    const std::optional<CtaSummary> &cta = edid.cta;
    if (!cta || !cta->colorimetry) {
        out.push_back(notDeclared(e.words, "it has no colorimetry data block"));
    } else if (((*cta->colorimetry >> e.bit) & 1) == 0) {
        out.push_back(notDeclared(e.words, "its colorimetry data block has no " +
                                               std::string(kBitNames[std::size_t(e.bit)])));
    }
}

void checkHdr(const EdidSummary &edid, const HdrFields &hdr, std::vector<std::string> &out) {
    // Only EOTF values 0 to 3 have words and flags; an absent or larger EOTF is not checked.
    if (!hdr.eotf || *hdr.eotf > 3) return;
    static constexpr std::array<std::string_view, 4> kEotf{
        "traditional gamma (SDR luminance range)", "traditional gamma (HDR luminance range)",
        "PQ (SMPTE ST 2084)", "HLG"};
    const std::string what = "the EOTF " + std::string(kEotf[*hdr.eotf]);
    const std::optional<CtaSummary> &cta = edid.cta;
    if (!cta || !cta->hdr) {
        out.push_back(notDeclared(what, "it has no HDR static metadata data block"));
        return;
    }
    const std::array<bool, 4> has{cta->hdr->sdrGamma, cta->hdr->hdrGamma, cta->hdr->smpteSt2084,
                                  cta->hdr->hlg};
    // The has array is ordered like kEotf, so the EOTF value indexes both.
    if (!has[*hdr.eotf]) {
        out.push_back(notDeclared(what, "its HDR static metadata data block does not list it"));
    }
    const auto &types = cta->hdr->metadataTypes;
    // The descriptor id is checked separately from the EOTF: id 0 must appear as metadata type 1
    // in the block's list.
    if (hdr.descriptorId == 0 && std::find(types.begin(), types.end(), 1) == types.end()) {
        out.push_back(notDeclared("static metadata type 1",
                                  "its HDR static metadata data block does not list it"));
    }
}

}  // namespace

// The checks append in a fixed order, so the sentences come out in the order the header promises.
std::vector<std::string> signalEdidMismatches(const SignalStatus &status, const EdidSummary &edid) {
    std::vector<std::string> out;
    if (!status.shown) return out;
    // Without an AVI infoframe the source sends RGB with no colorimetry to declare.
    const auto *avi = std::get_if<AviFields>(&status.avi.decode.payload);
    // Without an AVI infoframe, or without a Y field in it, Y is taken as 0 (RGB). That makes the
    // YCbCr and deep colour checks behave as for RGB.
    const std::uint8_t y = avi && avi->colourFormat ? *avi->colourFormat : 0;
    checkVideoFormat(edid, status.inputVic, y, out);
    checkYcbcrFlags(edid, y, out);
    checkDeepColour(edid, status.inputDeepColour, y, out);
    // Colorimetry needs the AVI fields. The HDR check runs only when the HDR record decoded to
    // HdrFields.
    if (avi) checkColorimetry(edid, *avi, y, out);
    if (const auto *hdr = std::get_if<HdrFields>(&status.hdr.decode.payload))
        checkHdr(edid, *hdr, out);
    return out;
}

}  // namespace brimel
