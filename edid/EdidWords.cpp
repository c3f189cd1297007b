// Names and texts of the EDID model's parts, and its meaning as facts compared between two
// EDIDs.
#include "edid/EdidWords.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <string_view>
#include <unordered_set>

namespace brimel {
namespace {

std::string join(const std::vector<std::string> &parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

std::string fixed(double value, int decimals) {
    std::array<char, 48> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%.*f", decimals, value);
    return buffer.data();
}

template <std::size_t N>
std::vector<std::string> bitNames(std::uint32_t value, const std::array<const char *, N> &names) {
    std::vector<std::string> out;
    for (std::size_t bit = 0; bit < N; ++bit) {
        if ((value >> bit) & 1 && names[bit][0] != '\0') out.emplace_back(names[bit]);
    }
    return out;
}

constexpr std::array<int, 7> kSampleRatesHz = {32000, 44100, 48000, 88200, 96000, 176400, 192000};

constexpr std::array<const char *, 24> kSpeakerNames = {
    "FL/FR",     "LFE1", "FC",        "BL/BR",     "BC",   "FLC/FRC", "RLC/RRC", "FLW/FRW",
    "TpFL/TpFR", "TpC",  "TpFC",      "LS/RS",     "LFE2", "TpBC",    "SiL/SiR", "TpSiL/TpSiR",
    "TpBL/TpBR", "BtFC", "BtFL/BtFR", "TpLS/TpRS", "",     "",        "",        ""};

// Byte 3 bit 4 is the default RGB colorimetry, bit 5 sRGB, bit 6 ICtCp and bit 7 the
// P3 D65 RGB of SMPTE ST 2113, which CTA-861-G named DCI-P3.
constexpr std::array<const char *, 16> kColorimetryNames = {
    "xvYCC601",   "xvYCC709",  "sYCC601", "opYCC601", "opRGB", "BT2020cYCC",
    "BT2020YCC",  "BT2020RGB", "",        "",         "",      "",
    "defaultRGB", "sRGB",      "ICtCp",   "DCI-P3"};

std::string kiloHertz(int hz) {
    const int whole = hz / 1000, tenths = (hz % 1000) / 100;
    return tenths == 0 ? std::to_string(whole)
                       : std::to_string(whole) + "." + std::to_string(tenths);
}

}  // namespace

// "32–192 kHz" for three or more neighbouring rates of the descriptor's list, else each rate.
std::string sampleRatesText(const std::vector<int> &rates) {
    if (rates.empty()) return {};
    bool neighbours = rates.size() >= 3;
    for (std::size_t i = 1; i < rates.size() && neighbours; ++i) {
        const auto at = std::find(kSampleRatesHz.begin(), kSampleRatesHz.end(), rates[i]);
        neighbours = at != kSampleRatesHz.begin() && *(at - 1) == rates[i - 1];
    }
    if (neighbours) return kiloHertz(rates.front()) + "\u2013" + kiloHertz(rates.back()) + " kHz";
    std::vector<std::string> parts;
    for (int r : rates) parts.push_back(kiloHertz(r));
    return join(parts, "/") + " kHz";
}

std::string ouiText(std::uint32_t oui) {
    std::array<char, 16> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%02X-%02X-%02X", (oui >> 16) & 0xFF,
                  (oui >> 8) & 0xFF, oui & 0xFF);
    return buffer.data();
}

std::string dataBlockName(int tag, std::optional<int> extendedTag,
                          std::optional<std::uint32_t> oui) {
    static const std::map<int, const char *> kTags = {
        {1, "Audio Data Block"},
        {2, "Video Data Block"},
        {4, "Speaker Allocation Data Block"},
        {5, "VESA Display Transfer Characteristics Data Block"},
        {6, "Video Format Data Block"},
    };
    static const std::map<int, const char *> kExtendedTags = {
        {0, "Video Capability Data Block"},
        {1, "Vendor-Specific Video Data Block"},
        {2, "VESA Video Display Device Data Block"},
        {3, "VESA Video Timing Block Extension"},
        {5, "Colorimetry Data Block"},
        {6, "HDR Static Metadata Data Block"},
        {7, "HDR Dynamic Metadata Data Block"},
        {8, "Native Video Resolution Data Block"},
        {13, "Video Format Preference Data Block"},
        {14, "YCbCr 4:2:0 Video Data Block"},
        {15, "YCbCr 4:2:0 Capability Map Data Block"},
        {17, "Vendor-Specific Audio Data Block"},
        {18, "HDMI Audio Data Block"},
        {19, "Room Configuration Data Block"},
        {20, "Speaker Location Data Block"},
        {32, "InfoFrame Data Block"},
        {34, "DisplayID Type VII Video Timing Data Block"},
        {35, "DisplayID Type VIII Video Timing Data Block"},
        {42, "DisplayID Type X Video Timing Data Block"},
        {120, "HDMI Forum EDID Extension Override Data Block"},
        {121, "HDMI Forum Sink Capability Data Block"},
    };
    if (tag == kTagVendor) {
        if (oui == kOuiHdmi) return "Vendor-Specific Data Block (HDMI)";
        if (oui == kOuiHdmiForum) return "Vendor-Specific Data Block (HDMI Forum)";
        if (!oui) return "Vendor-Specific Data Block";
        return "Vendor-Specific Data Block, OUI " + ouiText(*oui);
    }
    if (tag == kTagExtended) {
        if (!extendedTag) return "Extended Tag Data Block without its code";
        if (*extendedTag == kExtVendorVideo && oui) {
            if (oui == kOuiDolby) return "Vendor-Specific Video Data Block (Dolby Vision)";
            if (oui == kOuiHdr10Plus) return "Vendor-Specific Video Data Block (HDR10+)";
            return "Vendor-Specific Video Data Block, OUI " + ouiText(*oui);
        }
        const auto found = kExtendedTags.find(*extendedTag);
        if (found != kExtendedTags.end()) return found->second;
        return "Data Block with extended tag " + std::to_string(*extendedTag);
    }
    const auto found = kTags.find(tag);
    if (found != kTags.end()) return found->second;
    return "Data Block with tag " + std::to_string(tag);
}

std::string dataBlockName(const DataBlock &block) {
    const std::vector<std::uint8_t> bytes = dataBlockBytes(block);
    if (bytes.empty()) return "Data Block without bytes";
    const int tag = bytes[0] >> 5;
    const std::size_t length = std::min<std::size_t>(bytes[0] & 0x1F, bytes.size() - 1);
    std::optional<int> ext;
    std::optional<std::uint32_t> oui;
    std::size_t ouiAt = 1;
    if (tag == kTagExtended && length >= 1) {
        ext = bytes[1];
        ouiAt = 2;
    }
    if ((tag == kTagVendor || ext == kExtVendorVideo) && length + 1 >= ouiAt + 3) {
        oui = static_cast<std::uint32_t>(bytes[ouiAt] | (bytes[ouiAt + 1] << 8) |
                                         (bytes[ouiAt + 2] << 16));
    }
    return dataBlockName(tag, ext, oui);
}

std::string audioFormatName(int code, int extensionType) {
    static const std::array<const char *, 15> kNames = {
        "",      "LPCM", "AC-3",   "MPEG-1", "MP3", "MPEG-2", "AAC LC", "DTS",
        "ATRAC", "DSD",  "E-AC-3", "DTS-HD", "MAT", "DST",    "WMA Pro"};
    static const std::map<int, const char *> kExtended = {
        {4, "MPEG-4 HE AAC"},
        {5, "MPEG-4 HE AAC v2"},
        {6, "MPEG-4 AAC LC"},
        {7, "DRA"},
        {8, "MPEG-4 HE AAC + MPEG Surround"},
        {10, "MPEG-4 AAC LC + MPEG Surround"},
        {11, "MPEG-H 3D Audio"},
        {12, "AC-4"},
        {13, "L-PCM 3D Audio"},
    };
    if (code >= 1 && code <= 14) return kNames[static_cast<std::size_t>(code)];
    if (code == kAudioExtended) {
        const auto found = kExtended.find(extensionType);
        if (found != kExtended.end()) return found->second;
        return "audio extension type " + std::to_string(extensionType);
    }
    return "audio format code " + std::to_string(code);
}

std::vector<int> audioSampleRatesHz(std::uint8_t rateBits) {
    std::vector<int> rates;
    for (std::size_t bit = 0; bit < kSampleRatesHz.size(); ++bit) {
        if ((rateBits >> bit) & 1) rates.push_back(kSampleRatesHz[bit]);
    }
    return rates;
}

std::string audioDescriptorText(const ShortAudioDescriptor &sad) {
    const int code = sad.format();
    std::string text = audioFormatName(code, code == kAudioExtended ? sad.extensionType() : 0) +
                       " " + std::to_string(sad.channels()) + " ch";
    if (code == kAudioLpcm) {
        const std::vector<int> rates = audioSampleRatesHz(sad.rates());
        if (!rates.empty()) text += " " + sampleRatesText(rates);
        std::vector<std::string> sizes;
        for (auto [bit, bits] : {std::pair{0, 16}, std::pair{1, 20}, std::pair{2, 24}}) {
            if ((sad.bytes[2] >> bit) & 1) sizes.push_back(std::to_string(bits));
        }
        if (!sizes.empty()) text += " " + join(sizes, "/") + "-bit";
    }
    return text;
}

std::vector<std::string> speakerNames(std::uint32_t allocation) {
    return bitNames(allocation, kSpeakerNames);
}

std::vector<std::string> colorimetryNames(std::uint16_t bits) {
    return bitNames(bits, kColorimetryNames);
}

std::string vicText(int vic) {
    const std::string name = vicName(vic);
    return "VIC " + std::to_string(vic) + (name.empty() ? "" : " " + name);
}

std::string detailedTimingText(const DetailedTiming &t) {
    return std::to_string(t.hActive) + "x" + std::to_string(t.frameLines()) +
           (t.interlaced() ? "i " : " ") + fixed(t.refreshHz(), 2) + " Hz, " +
           fixed(t.pixelClockKhz() / 1000.0, 2) + " MHz";
}

double hdrMaxLuminance(std::uint8_t code) {
    return 50.0 * std::pow(2.0, code / 32.0);
}

double hdrMinLuminance(std::uint8_t code, double maxLuminance) {
    const double ratio = code / 255.0;
    return maxLuminance * ratio * ratio / 100.0;
}

std::optional<int> effectiveMaxTmdsMhz(const EdidModel &model) {
    if (!model.cta) return std::nullopt;
    std::optional<int> hdmi, hf;
    for (const DataBlock &block : model.cta->dataBlocks) {
        if (const auto *h = std::get_if<HdmiVsdbBlock>(&block); h && !hdmi) {
            hdmi = 5 * h->maxTmdsClock.value_or(0);
        } else if (const auto *f = std::get_if<HdmiForumBlock>(&block); f && !hf) {
            hf = f->maxTmdsRate ? 5 * *f->maxTmdsRate : 0;
        }
    }
    if (hf && *hf != 0) return hf;
    if (hdmi && *hdmi != 0) return hdmi;
    return std::nullopt;
}

// --- Meaning ----------------------------------------------------------------------------------

namespace {

struct Fact {
    std::string key;    // what is compared: a scalar's name, or a set's name
    std::string value;  // a scalar's value, or one member of a set
    bool member = false;
};

class Facts {
public:
    void scalar(std::string key, std::string value) {
        facts.push_back({std::move(key), std::move(value), false});
    }
    void member(std::string set, std::string item) {
        if (!members.insert(set + '\n' + item).second) return;
        facts.push_back({std::move(set), std::move(item), true});
    }
    std::vector<Fact> facts;

private:
    std::unordered_set<std::string> members;
};

std::string quoted(const std::string &text) {
    return "\"" + text + "\"";
}

std::string hex4(unsigned value) {
    std::array<char, 8> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "0x%04X", value & 0xFFFF);
    return buffer.data();
}

const char *frlText(int code) {
    static const std::array<const char *, 7> kRates = {"none",
                                                       "3 Gbit/s on 3 lanes",
                                                       "6 Gbit/s on 3 lanes",
                                                       "6 Gbit/s on 4 lanes",
                                                       "8 Gbit/s on 4 lanes",
                                                       "10 Gbit/s on 4 lanes",
                                                       "12 Gbit/s on 4 lanes"};
    return code >= 0 && code < 7 ? kRates[static_cast<std::size_t>(code)] : "reserved";
}

void baseFacts(const BaseBlock &base, Facts &f) {
    f.scalar("manufacturer", manufacturerLetters(base.manufacturerId));
    f.scalar("product code", hex4(base.productCode));
    if (base.serialNumber != 0) f.scalar("serial number", std::to_string(base.serialNumber));
    bool first = true;
    for (const Descriptor &d : base.descriptors) {
        if (const auto *t = std::get_if<TextDescriptor>(&d)) {
            const std::string text = quoted(descriptorText(t->data));
            if (t->tag == kDescriptorName) f.scalar("display name", text);
            if (t->tag == kDescriptorSerial) f.scalar("serial string", text);
            if (t->tag == kDescriptorString) f.member("data string", text);
        } else if (const auto *timing = std::get_if<DetailedTiming>(&d)) {
            if (first) {
                f.scalar("preferred timing", detailedTimingText(*timing));
            } else {
                f.member("detailed timing", detailedTimingText(*timing));
            }
        }
        first = false;
    }
}

std::string blockLabel(const DataBlock &block) {
    if (const auto *v = std::get_if<VendorBlock>(&block)) {
        if (v->oui == kOuiDolby && v->video) return "Dolby Vision";
        if (v->oui == kOuiHdr10Plus && v->video) return "HDR10+";
    }
    return dataBlockName(block);
}

void ctaFacts(const CtaExtension &cta, std::optional<int> maxTmdsMhz, Facts &f) {
    f.scalar("CTA-861 extension", "revision " + std::to_string(cta.revision));
    if (cta.underscan) f.member("CTA-861", "underscan");
    if (cta.basicAudio) f.member("CTA-861", "basic audio");
    if (cta.ycbcr444) f.member("CTA-861", "YCbCr 4:4:4");
    if (cta.ycbcr422) f.member("CTA-861", "YCbCr 4:2:2");
    for (const DetailedTiming &t : cta.dtds) f.member("detailed timing", detailedTimingText(t));

    std::vector<Svd> listed;  // video data blocks, in order: the capability map's positions
    std::vector<int> only;
    std::vector<const Y420MapBlock *> maps;
    for (const DataBlock &block : cta.dataBlocks) {
        if (const auto *v = std::get_if<VideoBlock>(&block)) {
            for (std::uint8_t code : v->svds)
                listed.push_back(decodeSvd(code).value_or(Svd{code, false}));
        } else if (const auto *y = std::get_if<Y420VideoBlock>(&block)) {
            for (std::uint8_t code : y->svds)
                only.push_back(decodeSvd(code).value_or(Svd{code, false}).vic);
        } else if (const auto *m = std::get_if<Y420MapBlock>(&block)) {
            maps.push_back(m);
        }
    }
    for (const Svd &s : listed) f.member("VIC", vicText(s.vic));
    for (int vic : only) f.member("VIC", vicText(vic));
    for (const Svd &s : listed) {
        if (s.native) f.member("native", vicText(s.vic));
    }
    for (int vic : only) f.member("4:2:0 only", vicText(vic));
    for (std::size_t i = 0; i < listed.size(); ++i) {
        for (const Y420MapBlock *m : maps) {
            const bool marked = m->bitmap.empty() ||
                                (i / 8 < m->bitmap.size() && ((m->bitmap[i / 8] >> (i % 8)) & 1));
            if (marked) f.member("4:2:0 also", vicText(listed[i].vic));
        }
    }

    if (maxTmdsMhz) f.scalar("max TMDS rate", std::to_string(*maxTmdsMhz) + " MHz");
    bool haveHdmi = false, haveHf = false, haveHdr = false, haveColor = false;
    bool haveVcdb = false, haveSpeakers = false;
    for (const DataBlock &block : cta.dataBlocks) {
        if (const auto *h = std::get_if<HdmiVsdbBlock>(&block); h && !haveHdmi) {
            haveHdmi = true;
            const unsigned a = h->physicalAddress;
            f.scalar("physical address",
                     std::to_string(a >> 12) + "." + std::to_string((a >> 8) & 0xF) + "." +
                         std::to_string((a >> 4) & 0xF) + "." + std::to_string(a & 0xF));
            const std::uint8_t caps = h->capabilities.value_or(0);
            if (caps & kHdmiDc30) f.member("deep colour", "30-bit");
            if (caps & kHdmiDc36) f.member("deep colour", "36-bit");
            if (caps & kHdmiDc48) f.member("deep colour", "48-bit");
            if (caps & kHdmiDcY444) f.member("deep colour", "YCbCr 4:4:4");
            if (caps & kHdmiAi) f.member("HDMI", "supports AI");
            if (caps & kHdmiDviDual) f.member("HDMI", "DVI dual link");
        } else if (const auto *hf = std::get_if<HdmiForumBlock>(&block); hf && !haveHf) {
            haveHf = true;
            const std::uint8_t features = hf->features.value_or(0);
            const std::pair<std::uint8_t, const char *> kFeatures[] = {
                {kHfScdcPresent, "SCDC"},
                {kHfRrCapable, "read requests"},
                {kHfCableStatus, "cable status"},
                {kHfCcbpci, "CCBPCI"},
                {kHfLte340Scramble, "scrambling at 340 Mcsc and below"},
                {kHfIndependentView, "3D independent view"},
                {kHfDualView, "3D dual view"},
                {kHf3dOsdDisparity, "3D OSD disparity"}};
            for (const auto &[bit, name] : kFeatures) {
                if (features & bit) f.member("HDMI Forum", name);
            }
            const std::uint8_t frl = hf->frlAndDeepColor.value_or(0);
            if (frl & kHfUhdVic) f.member("HDMI Forum", "UHD VIC");
            if (frl & kHfDc30_420) f.member("deep colour", "4:2:0 30-bit");
            if (frl & kHfDc36_420) f.member("deep colour", "4:2:0 36-bit");
            if (frl & kHfDc48_420) f.member("deep colour", "4:2:0 48-bit");
            if (frl >> 4) f.scalar("max FRL rate", frlText(frl >> 4));
        } else if (const auto *hdr = std::get_if<HdrStaticBlock>(&block); hdr && !haveHdr) {
            haveHdr = true;
            const std::pair<std::uint8_t, const char *> kEotfs[] = {{kEotfSdr, "SDR"},
                                                                    {kEotfHdrGamma, "HDR gamma"},
                                                                    {kEotfPq, "PQ"},
                                                                    {kEotfHlg, "HLG"}};
            for (const auto &[bit, name] : kEotfs) {
                if (hdr->eotfs & bit) f.member("HDR", name);
            }
            if (hdr->maxLuminance && *hdr->maxLuminance) {
                f.scalar("HDR desired max luminance",
                         fixed(hdrMaxLuminance(*hdr->maxLuminance), 1) + " cd/m\u00B2");
            }
            if (hdr->maxFrameAverage && *hdr->maxFrameAverage) {
                f.scalar("HDR desired frame-average luminance",
                         fixed(hdrMaxLuminance(*hdr->maxFrameAverage), 1) + " cd/m\u00B2");
            }
            if (hdr->minLuminance && *hdr->minLuminance && hdr->maxLuminance) {
                f.scalar(
                    "HDR desired min luminance",
                    fixed(hdrMinLuminance(*hdr->minLuminance, hdrMaxLuminance(*hdr->maxLuminance)),
                          4) +
                        " cd/m\u00B2");
            }
        } else if (const auto *c = std::get_if<ColorimetryBlock>(&block); c && !haveColor) {
            haveColor = true;
            for (const std::string &name : colorimetryNames(
                     static_cast<std::uint16_t>(c->colorimetry | (c->more.value_or(0) << 8)))) {
                f.member("colorimetry", name);
            }
        } else if (const auto *v = std::get_if<VideoCapabilityBlock>(&block); v && !haveVcdb) {
            haveVcdb = true;
            if (v->flags & kVcdbQs) f.member("quantization", "RGB range selectable");
            if (v->flags & kVcdbQy) f.member("quantization", "YCbCr range selectable");
        } else if (const auto *a = std::get_if<AudioBlock>(&block)) {
            for (const ShortAudioDescriptor &sad : a->descriptors) {
                f.member("audio", audioDescriptorText(sad));
            }
        } else if (const auto *s = std::get_if<SpeakerBlock>(&block); s && !haveSpeakers) {
            haveSpeakers = true;
            for (const std::string &name : speakerNames(s->allocation()))
                f.member("speakers", name);
        } else if (std::holds_alternative<VendorBlock>(block) ||
                   std::holds_alternative<OtherBlock>(block)) {
            f.member("block", blockLabel(block));
        }
    }
}

std::vector<Fact> meaningFacts(const EdidModel &model) {
    Facts f;
    baseFacts(model.base, f);
    if (model.cta) ctaFacts(*model.cta, effectiveMaxTmdsMhz(model), f);
    return f.facts;
}

// "600 MHz" and "300 MHz" → "600 → 300 MHz": a number and a unit shared by both values.
std::string change(const std::string &before, const std::string &after) {
    const auto numberAndUnit = [](const std::string &v) -> std::optional<std::string> {
        const std::size_t space = v.find(' ');
        if (space == std::string::npos || space == 0) return std::nullopt;
        for (std::size_t i = 0; i < space; ++i) {
            if (!(std::isdigit(static_cast<unsigned char>(v[i])) || v[i] == '.'))
                return std::nullopt;
        }
        return v.substr(space);
    };
    const auto unitBefore = numberAndUnit(before), unitAfter = numberAndUnit(after);
    if (unitBefore && unitBefore == unitAfter) {
        return before.substr(0, before.size() - unitBefore->size()) + " \u2192 " + after;
    }
    return before + " \u2192 " + after;
}

}  // namespace

std::vector<std::string> edidMeaningDiff(const EdidModel &before, const EdidModel &after) {
    using Key = std::pair<std::string, bool>;  // a fact's name, and whether it names a set
    std::vector<Key> keys;                     // in the order they first appear, before's first
    std::map<Key, std::vector<std::string>> values[2];
    int side = 0;
    for (const EdidModel *model : {&before, &after}) {
        for (Fact &f : meaningFacts(*model)) {
            Key key{f.key, f.member};
            if (!values[0].count(key) && !values[1].count(key)) keys.push_back(key);
            values[side][key].push_back(std::move(f.value));
        }
        ++side;
    }
    // Grouped as a reader looks for them, whatever the order of the blocks.
    static const std::vector<std::string> kOrder = {"manufacturer",
                                                    "product code",
                                                    "serial number",
                                                    "display name",
                                                    "serial string",
                                                    "data string",
                                                    "preferred timing",
                                                    "detailed timing",
                                                    "CTA-861 extension",
                                                    "CTA-861",
                                                    "VIC",
                                                    "native",
                                                    "4:2:0 only",
                                                    "4:2:0 also",
                                                    "max TMDS rate",
                                                    "physical address",
                                                    "deep colour",
                                                    "HDMI",
                                                    "HDMI Forum",
                                                    "max FRL rate",
                                                    "HDR",
                                                    "HDR desired max luminance",
                                                    "HDR desired frame-average luminance",
                                                    "HDR desired min luminance",
                                                    "colorimetry",
                                                    "quantization",
                                                    "audio",
                                                    "speakers",
                                                    "block"};
    const auto rank = [](const std::string &key) {
        return std::find(kOrder.begin(), kOrder.end(), key) - kOrder.begin();
    };
    std::stable_sort(keys.begin(), keys.end(),
                     [&](const Key &x, const Key &y) { return rank(x.first) < rank(y.first); });
    const std::vector<std::string> none;
    const auto of = [&](int s, const Key &key) -> const std::vector<std::string> & {
        const auto found = values[s].find(key);
        return found == values[s].end() ? none : found->second;
    };
    std::vector<std::string> lines;
    for (const Key &key : keys) {
        const std::vector<std::string> &va = of(0, key), &vb = of(1, key);
        if (!key.second) {
            const std::string &name = key.first;
            if (va.empty() && !vb.empty()) {
                lines.push_back(name + " " + vb.front() + " added");
            } else if (!va.empty() && vb.empty()) {
                lines.push_back(name + " " + va.front() + " removed");
            } else if (!va.empty() && va.front() != vb.front()) {
                lines.push_back(name + " " + change(va.front(), vb.front()));
            }
            continue;
        }
        const std::string prefix = key.first == "VIC" ? "" : key.first + ": ";
        const std::unordered_set<std::string> inA(va.begin(), va.end()), inB(vb.begin(), vb.end());
        for (const std::string &v : va) {
            if (!inB.count(v)) lines.push_back(prefix + v + " removed");
        }
        for (const std::string &v : vb) {
            if (!inA.count(v)) lines.push_back(prefix + v + " added");
        }
    }
    return lines;
}

}  // namespace brimel
