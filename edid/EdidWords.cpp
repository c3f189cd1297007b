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

// Puts the separator only between neighbouring parts, so a single part comes back unchanged and an
// empty list gives an empty string.
std::string join(const std::vector<std::string> &parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

// Formats with a fixed number of decimals through printf's "%.*f", e.g. fixed(59.94, 1) gives
// "59.9" and fixed(594.0, 2) gives "594.00".
std::string fixed(double value, int decimals) {
    std::array<char, 48> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%.*f", decimals, value);
    return buffer.data();
}

// Names each set bit of value whose entry in names is not empty, lowest bit first; bits at or
// above N are never looked at.
template <std::size_t N>
std::vector<std::string> bitNames(std::uint32_t value, const std::array<const char *, N> &names) {
    std::vector<std::string> out;
    for (std::size_t bit = 0; bit < N; ++bit) {
        if ((value >> bit) & 1 && names[bit][0] != '\0') out.emplace_back(names[bit]);
    }
    return out;
}

// Bit i of a short audio descriptor's rate byte stands for entry i, so this order is both the bit
// order and ascending, which sampleRatesText relies on to find neighbours.
constexpr std::array<int, 7> kSampleRatesHz = {32000, 44100, 48000, 88200, 96000, 176400, 192000};

// Entry i names bit i of the speaker allocation, first byte lowest; the last four entries are
// empty, so those bits never produce a name.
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

// Rounds down to tenths of a kilohertz and drops a zero tenth: 44100 gives "44.1", 48000 gives
// "48", 176400 gives "176.4".
std::string kiloHertz(int hz) {
    const int whole = hz / 1000, tenths = (hz % 1000) / 100;
    return tenths == 0 ? std::to_string(whole)
                       : std::to_string(whole) + "." + std::to_string(tenths);
}

}  // namespace

// "32–192 kHz" for three or more neighbouring rates of the descriptor's list, else each rate.
std::string sampleRatesText(const std::vector<int> &rates) {
    // An empty list gives an empty text; audioDescriptorText checks for rates before appending.
    if (rates.empty()) return {};
    // Each rate after the first must be the entry just after its predecessor in kSampleRatesHz:
    // {32000, 44100, 48000} gives "32–48 kHz", while {32000, 48000, 96000} fails at 48000, whose
    // neighbour is 44100, and gives "32/48/96 kHz"; one or two rates are always listed one by one.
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

// Vendor blocks are named by their OUI, extended-tag blocks by their code byte and, for
// vendor-specific video, also by OUI; any unknown code still gets a name carrying its number, so
// every block can be labelled.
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
        // Only a vendor-specific video block whose OUI could be read is named by that OUI; without
        // one it falls through to the table's generic name.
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

// Reads the header itself: the top three bits are the tag and the low five the payload length,
// clamped to the bytes actually present so no index below goes past the vector.
std::string dataBlockName(const DataBlock &block) {
    const std::vector<std::uint8_t> bytes = dataBlockBytes(block);
    if (bytes.empty()) return "Data Block without bytes";
    const int tag = bytes[0] >> 5;
    const std::size_t length = std::min<std::size_t>(bytes[0] & 0x1F, bytes.size() - 1);
    std::optional<int> ext;
    std::optional<std::uint32_t> oui;
    std::size_t ouiAt = 1;
    // An extended block's code is payload byte 1, which moves the OUI one byte later.
    if (tag == kTagExtended && length >= 1) {
        ext = bytes[1];
        ouiAt = 2;
    }
    // The OUI's three bytes must lie inside the clamped length, so a vendor block needs a length
    // of at least 3 and a vendor-specific video block at least 4; the bytes are little-endian, so
    // 03 0C 00 gives 0x000C03.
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
    // Codes 1 to 14 index the table directly; code 15 is named by its extension type; any other
    // code, 0 included, gets a generic text with its number.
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

// Wording is format name and channel count, plus for LPCM only its rates and the sample sizes of
// byte 2's low three bits, e.g. "LPCM 2 ch 32–48 kHz 16/24-bit"; the extension type is passed only
// for code 15, so no other code can pick up an extended name.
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

// A VIC without a name reads just "VIC 200"; a named one appends the name after a space.
std::string vicText(int vic) {
    const std::string name = vicName(vic);
    return "VIC " + std::to_string(vic) + (name.empty() ? "" : " " + name);
}

// Uses lines per frame for the height and marks interlace after it, e.g. "1920x1080i 60.00 Hz,
// 74.25 MHz" or "3840x2160 60.00 Hz, 594.00 MHz".
std::string detailedTimingText(const DetailedTiming &t) {
    return std::to_string(t.hActive) + "x" + std::to_string(t.frameLines()) +
           (t.interlaced() ? "i " : " ") + fixed(t.refreshHz(), 2) + " Hz, " +
           fixed(t.pixelClockKhz() / 1000.0, 2) + " MHz";
}

// 50 × 2^(code/32) cd/m²: code 0 gives 50, code 32 gives 100, code 96 gives 400.
double hdrMaxLuminance(std::uint8_t code) {
    return 50.0 * std::pow(2.0, code / 32.0);
}

// Scales the max luminance by (code/255)² / 100: with a max of 400, code 255 gives 4 cd/m² and
// code 51 gives 0.16.
double hdrMinLuminance(std::uint8_t code, double maxLuminance) {
    const double ratio = code / 255.0;
    return maxLuminance * ratio * ratio / 100.0;
}

// Looks only at the first HDMI block and the first HDMI Forum block, both counting in 5 MHz steps
// (a stored 120 gives 600 MHz); a Forum rate of 0 falls back to the HDMI clock, and nothing comes
// back when neither gives a non-zero rate.
std::optional<int> effectiveMaxTmdsMhz(const EdidModel &model) {
    if (!model.cta) return std::nullopt;
    std::optional<int> hdmi, hf;
    for (const DataBlock &block : model.cta->dataBlocks) {
        if (const auto *h = std::get_if<HdmiVsdbBlock>(&block); h && !hdmi) {
            // A missing clock byte counts as 0, which never wins below.
            hdmi = 5 * h->maxTmdsClock.value_or(0);
        } else if (const auto *f = std::get_if<HdmiForumBlock>(&block); f && !hf) {
            // A Forum block without its rate byte is recorded as 0, so it still stops later Forum
            // blocks from being read.
            hf = f->maxTmdsRate ? 5 * *f->maxTmdsRate : 0;
        }
    }
    if (hf && *hf != 0) return hf;
    if (hdmi && *hdmi != 0) return hdmi;
    return std::nullopt;
}

// --- Meaning ----------------------------------------------------------------------------------

namespace {

// Every fact's key, in the order of the difference's lines: grouped as a reader looks for
// them, whatever the order of the blocks.
enum Key : std::uint8_t {
    // The enumerators' order is the order of the difference's lines; a new key needs its name at
    // the same position in kKeyNames.
    kManufacturer,
    kProductCode,
    kSerialNumber,
    kDisplayName,
    kSerialString,
    kDataString,
    kPreferredTiming,
    kDetailedTiming,
    kCtaExtension,
    kCtaFlags,
    kVic,
    kNative,
    kY420Only,
    kY420Also,
    kMaxTmdsRate,
    kPhysicalAddress,
    kDeepColour,
    kHdmi,
    kHdmiForum,
    kMaxFrlRate,
    kHdr,
    kHdrMaxLuminance,
    kHdrFrameAverageLuminance,
    kHdrMinLuminance,
    kColorimetry,
    kQuantization,
    kAudio,
    kSpeakers,
    kBlock,
    // Not a real key: it sizes the per-key arrays and is the key of a Fact not yet filled in.
    kKeyCount
};
// Indexed by Key, so each entry must sit at its enumerator's position.
constexpr std::array<std::string_view, kKeyCount> kKeyNames = {
    "manufacturer",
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

// How a member of a set is worded: most by a fixed name, VICs and audio descriptors from their
// number or bytes (worded only when they make a line of the difference), a few by a text made
// at once.
enum class Wording { Name, Vic, Audio, Text };

// One thing an EDID declares: a named value ("display name") or a member of a named set
// ("HDR": "PQ"). Members compare by their identity, not by their words.
struct Fact {
    Key key = kKeyCount;
    // False for a named value, of which the difference compares only the first per key; true for a
    // member of a set.
    bool member = false;
    Wording wording = Wording::Name;
    std::uint32_t id = 0;   // the VIC, or the audio descriptor's three bytes
    std::string_view name;  // Wording::Name
    std::string text;       // a value, or Wording::Text
    // Leaves out key and member because callers compare only facts of one key; two members with
    // the same words but a different wording or id stay distinct.
    bool sameAs(const Fact &o) const {
        return wording == o.wording && id == o.id && name == o.name && text == o.text;
    }
    // Vic and Audio members are turned into text only here, from id, so facts that never make a
    // line are never worded.
    std::string words() const {
        switch (wording) {
            case Wording::Name:
                return std::string(name);
            case Wording::Vic:
                return vicText(static_cast<int>(id));
            case Wording::Audio:
                // Unpacks the three bytes in the order Facts::audio packed them, first byte
                // highest.
                return audioDescriptorText({{static_cast<std::uint8_t>(id >> 16),
                                             static_cast<std::uint8_t>((id >> 8) & 0xFF),
                                             static_cast<std::uint8_t>(id & 0xFF)}});
            case Wording::Text:
                return text;
        }
        return text;
    }
};

class Facts {
public:
    // 160 is only a starting capacity; more facts simply grow the vector.
    Facts() { facts.reserve(160); }
    // Scalars skip the duplicate check, so a second display name is kept too, but edidMeaningDiff
    // reads only the first fact of each scalar key.
    void scalar(Key key, std::string value) {
        Fact f;
        f.key = key;
        f.text = std::move(value);
        facts.push_back(std::move(f));
    }
    void name(Key set, std::string_view name) {
        Fact f;
        f.key = set;
        f.member = true;
        f.name = name;
        add(std::move(f));
    }
    void vic(Key set, int vic) {
        Fact f;
        f.key = set;
        f.member = true;
        f.wording = Wording::Vic;
        f.id = static_cast<std::uint32_t>(vic);
        add(std::move(f));
    }
    // Packs the descriptor's three bytes into id, so two descriptors with identical bytes are one
    // member wherever they are listed.
    void audio(const ShortAudioDescriptor &sad) {
        Fact f;
        f.key = kAudio;
        f.member = true;
        f.wording = Wording::Audio;
        f.id =
            static_cast<std::uint32_t>((sad.bytes[0] << 16) | (sad.bytes[1] << 8) | sad.bytes[2]);
        add(std::move(f));
    }
    void text(Key set, std::string text) {
        Fact f;
        f.key = set;
        f.member = true;
        f.wording = Wording::Text;
        f.text = std::move(text);
        add(std::move(f));
    }
    std::vector<Fact> facts;

private:
    // A set holds a member once (a VIC listed twice is one format).
    void add(Fact f) {
        // A linear scan over every fact so far, so adding n members costs on the order of n²
        // comparisons.
        for (const Fact &o : facts) {
            if (o.member && o.key == f.key && o.sameAs(f)) return;
        }
        facts.push_back(std::move(f));
    }
};

std::string quoted(const std::string &text) {
    return "\"" + text + "\"";
}

// Shows only the low 16 bits, always as four upper-case digits: 1 gives "0x0001".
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
    // Indexes by the 4-bit max FRL rate code; codes 7 to 15 read "reserved".
    return code >= 0 && code < 7 ? kRates[static_cast<std::size_t>(code)] : "reserved";
}

void baseFacts(const BaseBlock &base, Facts &f) {
    f.scalar(kManufacturer, manufacturerLetters(base.manufacturerId));
    f.scalar(kProductCode, hex4(base.productCode));
    // A serial number of 0 is left out, so it reads as absent in the difference.
    if (base.serialNumber != 0) f.scalar(kSerialNumber, std::to_string(base.serialNumber));
    // The preferred timing is the first descriptor only when that descriptor is a detailed timing,
    // since first is cleared after every descriptor of any kind; every other timing joins the
    // detailed timing set.
    bool first = true;
    for (const Descriptor &d : base.descriptors) {
        if (const auto *t = std::get_if<TextDescriptor>(&d)) {
            std::string text = quoted(descriptorText(t->data));
            // Name and serial string are scalars, while data strings form a set, so several of
            // them are compared member by member.
            if (t->tag == kDescriptorName) f.scalar(kDisplayName, std::move(text));
            if (t->tag == kDescriptorSerial) f.scalar(kSerialString, std::move(text));
            if (t->tag == kDescriptorString) f.text(kDataString, std::move(text));
        } else if (const auto *timing = std::get_if<DetailedTiming>(&d)) {
            if (first) {
                f.scalar(kPreferredTiming, detailedTimingText(*timing));
            } else {
                f.text(kDetailedTiming, detailedTimingText(*timing));
            }
        }
        first = false;
    }
}

void hdmiFacts(const HdmiVsdbBlock &h, Facts &f) {
    const unsigned a = h.physicalAddress;
    f.scalar(kPhysicalAddress, std::to_string(a >> 12) + "." + std::to_string((a >> 8) & 0xF) +
                                   "." + std::to_string((a >> 4) & 0xF) + "." +
                                   std::to_string(a & 0xF));
    // A block without its capability byte declares none of these features.
    const std::uint8_t caps = h.capabilities.value_or(0);
    if (caps & kHdmiDc30) f.name(kDeepColour, "30-bit");
    if (caps & kHdmiDc36) f.name(kDeepColour, "36-bit");
    if (caps & kHdmiDc48) f.name(kDeepColour, "48-bit");
    if (caps & kHdmiDcY444) f.name(kDeepColour, "YCbCr 4:4:4");
    if (caps & kHdmiAi) f.name(kHdmi, "supports AI");
    if (caps & kHdmiDviDual) f.name(kHdmi, "DVI dual link");
}

void forumFacts(const HdmiForumBlock &hf, Facts &f) {
    const std::uint8_t features = hf.features.value_or(0);
    static constexpr std::pair<std::uint8_t, std::string_view> kFeatures[] = {
        {kHfScdcPresent, "SCDC"},
        {kHfRrCapable, "read requests"},
        {kHfCableStatus, "cable status"},
        {kHfCcbpci, "CCBPCI"},
        {kHfLte340Scramble, "scrambling at 340 Mcsc and below"},
        {kHfIndependentView, "3D independent view"},
        {kHfDualView, "3D dual view"},
        {kHf3dOsdDisparity, "3D OSD disparity"}};
    for (const auto &[bit, name] : kFeatures) {
        if (features & bit) f.name(kHdmiForum, name);
    }
    // The high nibble is the max FRL rate code and the low bits are flags; a missing byte or a
    // rate code of 0 adds no rate fact.
    const std::uint8_t frl = hf.frlAndDeepColor.value_or(0);
    if (frl & kHfUhdVic) f.name(kHdmiForum, "UHD VIC");
    if (frl & kHfDc30_420) f.name(kDeepColour, "4:2:0 30-bit");
    if (frl & kHfDc36_420) f.name(kDeepColour, "4:2:0 36-bit");
    if (frl & kHfDc48_420) f.name(kDeepColour, "4:2:0 48-bit");
    if (frl >> 4) f.scalar(kMaxFrlRate, frlText(frl >> 4));
}

void hdrFacts(const HdrStaticBlock &hdr, Facts &f) {
    static constexpr std::pair<std::uint8_t, std::string_view> kEotfs[] = {
        {kEotfSdr, "SDR"}, {kEotfHdrGamma, "HDR gamma"}, {kEotfPq, "PQ"}, {kEotfHlg, "HLG"}};
    for (const auto &[bit, name] : kEotfs) {
        if (hdr.eotfs & bit) f.name(kHdr, name);
    }
    // Code 0 means no value is given and adds no fact.
    if (hdr.maxLuminance && *hdr.maxLuminance) {
        f.scalar(kHdrMaxLuminance, fixed(hdrMaxLuminance(*hdr.maxLuminance), 1) + " cd/m\u00B2");
    }
    if (hdr.maxFrameAverage && *hdr.maxFrameAverage) {
        f.scalar(kHdrFrameAverageLuminance,
                 fixed(hdrMaxLuminance(*hdr.maxFrameAverage), 1) + " cd/m\u00B2");
    }
    // The min is derived from the max luminance, so it needs a max code to be present; a max code
    // of 0 counts as 50 cd/m² here.
    if (hdr.minLuminance && *hdr.minLuminance && hdr.maxLuminance) {
        f.scalar(kHdrMinLuminance,
                 fixed(hdrMinLuminance(*hdr.minLuminance, hdrMaxLuminance(*hdr.maxLuminance)), 4) +
                     " cd/m\u00B2");
    }
}

// Gives Dolby Vision and HDR10+ video blocks short labels; every other block is named by
// dataBlockName from its bytes.
std::string blockLabel(const DataBlock &block) {
    if (const auto *v = std::get_if<VendorBlock>(&block)) {
        if (v->oui == kOuiDolby && v->video) return "Dolby Vision";
        if (v->oui == kOuiHdr10Plus && v->video) return "HDR10+";
    }
    return dataBlockName(block);
}

void ctaFacts(const CtaExtension &cta, std::optional<int> maxTmdsMhz, Facts &f) {
    f.scalar(kCtaExtension, "revision " + std::to_string(cta.revision));
    if (cta.underscan) f.name(kCtaFlags, "underscan");
    if (cta.basicAudio) f.name(kCtaFlags, "basic audio");
    if (cta.ycbcr444) f.name(kCtaFlags, "YCbCr 4:4:4");
    if (cta.ycbcr422) f.name(kCtaFlags, "YCbCr 4:2:2");
    for (const DetailedTiming &t : cta.dtds) f.text(kDetailedTiming, detailedTimingText(t));

    // The capability map's bit i refers to entry i of this list, counted across all video data
    // blocks in their order.
    std::vector<Svd> listed;  // video data blocks, in order: the capability map's positions
    std::vector<int> only;
    std::vector<const Y420MapBlock *> maps;
    for (const DataBlock &block : cta.dataBlocks) {
        if (const auto *v = std::get_if<VideoBlock>(&block)) {
            for (std::uint8_t code : v->svds) {
                // When decodeSvd gives nothing, the raw byte is kept as the VIC and marked not
                // native.
                listed.push_back(decodeSvd(code).value_or(Svd{code, false}));
            }
        } else if (const auto *y = std::get_if<Y420VideoBlock>(&block)) {
            for (std::uint8_t code : y->svds) {
                only.push_back(decodeSvd(code).value_or(Svd{code, false}).vic);
            }
        } else if (const auto *m = std::get_if<Y420MapBlock>(&block)) {
            maps.push_back(m);
        }
    }
    // The VIC set merges both lists, so a format in both is one member; native, 4:2:0-only and
    // 4:2:0-also are separate sets.
    for (const Svd &s : listed) f.vic(kVic, s.vic);
    for (int vic : only) f.vic(kVic, vic);
    for (const Svd &s : listed) {
        if (s.native) f.vic(kNative, s.vic);
    }
    for (int vic : only) f.vic(kY420Only, vic);
    for (std::size_t i = 0; i < listed.size(); ++i) {
        for (const Y420MapBlock *m : maps) {
            // An empty bitmap marks every listed format; otherwise bit i%8 of byte i/8 marks entry
            // i, and entries beyond the bitmap stay unmarked; a format marked by several maps is
            // folded into one member by add.
            const bool marked = m->bitmap.empty() ||
                                (i / 8 < m->bitmap.size() && ((m->bitmap[i / 8] >> (i % 8)) & 1));
            if (marked) f.vic(kY420Also, listed[i].vic);
        }
    }

    // Uses the rate chosen by effectiveMaxTmdsMhz, so a change of source that keeps the same
    // number gives no line.
    if (maxTmdsMhz) f.scalar(kMaxTmdsRate, std::to_string(*maxTmdsMhz) + " MHz");
    // Only the first block of each of these kinds is read and later ones are skipped, while the
    // descriptors of every audio block are collected and each vendor or other block adds its
    // label.
    bool haveHdmi = false, haveHf = false, haveHdr = false, haveColor = false;
    bool haveVcdb = false, haveSpeakers = false;
    for (const DataBlock &block : cta.dataBlocks) {
        if (const auto *h = std::get_if<HdmiVsdbBlock>(&block)) {
            if (!haveHdmi) hdmiFacts(*h, f);
            haveHdmi = true;
        } else if (const auto *hf = std::get_if<HdmiForumBlock>(&block)) {
            if (!haveHf) forumFacts(*hf, f);
            haveHf = true;
        } else if (const auto *hdr = std::get_if<HdrStaticBlock>(&block)) {
            if (!haveHdr) hdrFacts(*hdr, f);
            haveHdr = true;
        } else if (const auto *c = std::get_if<ColorimetryBlock>(&block)) {
            if (!haveColor) {
                // First byte in the low half and second byte, when present, in the high half,
                // matching kColorimetryNames' bit order.
                const auto bits =
                    static_cast<std::uint16_t>(c->colorimetry | (c->more.value_or(0) << 8));
                for (std::size_t bit = 0; bit < kColorimetryNames.size(); ++bit) {
                    if ((bits >> bit) & 1 && kColorimetryNames[bit][0] != '\0') {
                        f.name(kColorimetry, kColorimetryNames[bit]);
                    }
                }
            }
            haveColor = true;
        } else if (const auto *v = std::get_if<VideoCapabilityBlock>(&block)) {
            if (!haveVcdb) {
                if (v->flags & kVcdbQs) f.name(kQuantization, "RGB range selectable");
                if (v->flags & kVcdbQy) f.name(kQuantization, "YCbCr range selectable");
            }
            haveVcdb = true;
        } else if (const auto *a = std::get_if<AudioBlock>(&block)) {
            for (const ShortAudioDescriptor &sad : a->descriptors) f.audio(sad);
        } else if (const auto *s = std::get_if<SpeakerBlock>(&block)) {
            if (!haveSpeakers) {
                const std::uint32_t allocation = s->allocation();
                for (std::size_t bit = 0; bit < kSpeakerNames.size(); ++bit) {
                    if ((allocation >> bit) & 1 && kSpeakerNames[bit][0] != '\0') {
                        f.name(kSpeakers, kSpeakerNames[bit]);
                    }
                }
            }
            haveSpeakers = true;
        } else if (std::holds_alternative<VendorBlock>(block) ||
                   std::holds_alternative<OtherBlock>(block)) {
            // Labels form a set, so two blocks with the same label count as one member.
            f.text(kBlock, blockLabel(block));
        }
    }
}

std::vector<Fact> meaningFacts(const EdidModel &model) {
    Facts f;
    baseFacts(model.base, f);
    if (model.cta) ctaFacts(*model.cta, effectiveMaxTmdsMhz(model), f);
    // Base facts come first, but lines are grouped by key later, so this order matters only within
    // a key.
    return std::move(f.facts);
}

// "600 MHz" and "300 MHz" → "600 → 300 MHz": a number and a unit shared by both values.
std::string change(const std::string &before, const std::string &after) {
    const auto numberAndUnit = [](const std::string &v) -> std::optional<std::string> {
        const std::size_t space = v.find(' ');
        if (space == std::string::npos || space == 0) return std::nullopt;
        for (std::size_t i = 0; i < space; ++i) {
            if (!(std::isdigit(static_cast<unsigned char>(v[i])) || v[i] == '.')) {
                return std::nullopt;
            }
        }
        return v.substr(space);
    };
    const auto unitBefore = numberAndUnit(before), unitAfter = numberAndUnit(after);
    if (unitBefore && unitBefore == unitAfter) {
        // Drops the shared unit from the old value: "600 MHz" and "300 MHz" give "600 → 300 MHz".
        return before.substr(0, before.size() - unitBefore->size()) + " \u2192 " + after;
    }
    return before + " \u2192 " + after;
}

}  // namespace

std::vector<std::string> edidMeaningDiff(const EdidModel &before, const EdidModel &after) {
    // The pointers below point into a and b, which live until the function returns.
    const std::vector<Fact> a = meaningFacts(before), b = meaningFacts(after);
    std::array<std::vector<const Fact *>, kKeyCount> byKeyA, byKeyB;
    for (const Fact &f : a) byKeyA[f.key].push_back(&f);
    for (const Fact &f : b) byKeyB[f.key].push_back(&f);
    const auto contains = [](const std::vector<const Fact *> &list, const Fact &f) {
        return std::any_of(list.begin(), list.end(), [&](const Fact *o) { return o->sameAs(f); });
    };
    std::vector<std::string> lines;
    // Walks keys in enum order, so the lines follow Key's grouping rather than the order of the
    // blocks.
    for (std::size_t key = 0; key < kKeyCount; ++key) {
        const std::vector<const Fact *> &va = byKeyA[key], &vb = byKeyB[key];
        if (va.empty() && vb.empty()) continue;
        const std::string name(kKeyNames[key]);
        // Whether a key is a value or a set is read from the first fact present on either side.
        const bool member = (va.empty() ? vb : va).front()->member;
        if (!member) {
            // A value appears as "serial number 5 added" when only the new EDID has it; equal
            // texts give no line.
            if (va.empty()) {
                lines.push_back(name + " " + vb.front()->text + " added");
            } else if (vb.empty()) {
                lines.push_back(name + " " + va.front()->text + " removed");
            } else if (va.front()->text != vb.front()->text) {
                lines.push_back(name + " " + change(va.front()->text, vb.front()->text));
            }
            continue;
        }
        // VIC lines carry no prefix because vicText already begins with "VIC".
        const std::string prefix = key == kVic ? "" : name + ": ";
        // Within a set, removed members come before added ones, each in the order they were
        // collected; a member present on both sides gives no line.
        for (const Fact *f : va) {
            if (!contains(vb, *f)) lines.push_back(prefix + f->words() + " removed");
        }
        for (const Fact *f : vb) {
            if (!contains(va, *f)) lines.push_back(prefix + f->words() + " added");
        }
    }
    return lines;
}

}  // namespace brimel
