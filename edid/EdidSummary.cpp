// The at-a-glance summary of an EDID image (base block, checksums, first CTA-861 extension),
// read through the EDID model's parsers and worded as short lines.
#include "edid/EdidSummary.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <string_view>
#include <utility>

#include "edid/BaseBlock.h"
#include "edid/CtaExtension.h"
#include "edid/EdidWords.h"
#include "edid/VideoTimings.h"

namespace brimel {
namespace {

using Bytes = std::span<const std::uint8_t>;

// Only the low 8 bits are printed, so any int gives exactly two hex digits: 0x1A3 prints as
// "0xA3". The buffer fits "0x", two digits and the terminator.
std::string hexByte(int value) {
    std::array<char, 8> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "0x%02X", static_cast<unsigned>(value & 0xFF));
    return buffer.data();
}

// Always two decimals, so a refresh of 60 prints as "60.00" and 148.5 MHz as "148.50".
std::string fixed2(double value) {
    std::array<char, 32> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%.2f", value);
    return buffer.data();
}

// The separator goes only between parts: {"16","24"} with "/" gives "16/24", and an empty vector
// gives an empty string.
std::string join(const std::vector<std::string> &parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

// --- Base block ---------------------------------------------------------------------------------

constexpr std::size_t kDescriptorStart = 54;

// The height is the frame's line count as DetailedTiming::frameLines() reports it, the same
// measure vicTiming uses for VICs.
EdidDetailedTiming summaryTiming(const DetailedTiming &d) {
    EdidDetailedTiming t;
    t.pixelClockKhz = d.pixelClockKhz();
    t.width = d.hActive;
    t.interlaced = d.interlaced();
    t.height = d.frameLines();
    t.refreshHz = d.refreshHz();
    return t;
}

// A short input is read as a base block padded with zeros; only the fields whose bytes were
// given are reported.
void summarizeBase(Bytes bytes, EdidSummary &s) {
    // An input shorter than the header can never count as valid, even if the bytes it has match.
    s.headerValid = bytes.size() >= kEdidHeader.size() &&
                    std::equal(kEdidHeader.begin(), kEdidHeader.end(), bytes.begin());
    // parseBaseBlock always gets a full zero-filled 128-byte block. Bytes past 128 are not read
    // here; they belong to extension blocks.
    std::array<std::uint8_t, 128> block{};
    std::copy(bytes.begin(),
              bytes.begin() + static_cast<long>(std::min<std::size_t>(bytes.size(), 128)),
              block.begin());
    const BaseBlock base = parseBaseBlock(block);
    // given(k) is true when byte index k exists in the input. For example, the product code needs
    // bytes 10 and 11, so it needs at least 12 bytes.
    const auto given = [&](std::size_t lastByte) { return lastByte < bytes.size(); };
    if (given(9)) s.manufacturer = manufacturerLetters(base.manufacturerId);
    if (given(11)) s.productCode = base.productCode;
    if (given(18)) s.version = base.version;
    if (given(19)) s.revision = base.revision;
    if (given(126)) s.extensionCount = block[126];
    // Each descriptor is read only if all its bytes were given. The loop stops at the first one
    // cut short, so a zero-padded slot is never reported.
    for (std::size_t n = 0; n < kDescriptorCount; ++n) {
        if (!given(kDescriptorStart + (n + 1) * kDescriptorSize - 1)) break;
        const Descriptor &d = base.descriptors[n];
        // Only the first descriptor slot can supply the preferred timing; detailed timings in
        // later slots are ignored here.
        if (const auto *t = std::get_if<DetailedTiming>(&d); t && n == 0) {
            s.preferredTiming = summaryTiming(*t);
        }
        const auto *text = std::get_if<TextDescriptor>(&d);
        // The first name descriptor wins, because monitorName is already set when a later one is
        // reached.
        if (text && text->tag == kDescriptorName && !s.monitorName) {
            s.monitorName = descriptorText(text->data);
        }
    }
}

// --- CTA-861 extension -----------------------------------------------------------------------

VideoFormat videoFormat(std::uint8_t code) {
    VideoFormat f;
    // Codes 129 to 192 are VICs 1 to 64 marked native; every other code is shown as the VIC
    // itself (a reserved code has no timing).
    const auto svd = decodeSvd(code);
    f.vic = svd ? svd->vic : code;
    f.native = svd && svd->native;
    // A reserved or unknown VIC leaves timing empty. highestFormats skips such formats, so
    // formatText and betterFormat only ever see formats that have one.
    f.timing = vicTiming(f.vic);
    return f;
}

AudioFormat audioFormat(const ShortAudioDescriptor &sad) {
    AudioFormat a;
    a.code = sad.format();
    a.channels = sad.channels();
    // The extension type is read only for the extended format code. For every other code,
    // audioFormatName gets the default extendedCode.
    if (a.code == kAudioExtended) a.extendedCode = sad.extensionType();
    a.name = audioFormatName(a.code, a.extendedCode);
    a.sampleRatesHz = audioSampleRatesHz(sad.rates());
    // For LPCM, bits 0 to 2 of the third byte flag 16, 20 and 24-bit samples. Byte 0x05 gives {16,
    // 24}.
    if (a.code == kAudioLpcm) {
        for (auto [bit, bits] : {std::pair{0, 16}, std::pair{1, 20}, std::pair{2, 24}}) {
            if ((sad.bytes[2] >> bit) & 1) a.sampleSizesBits.push_back(bits);
        }
    } else if (a.code >= 2 && a.code <= 8) {
        // For codes 2 to 8, the third byte is a maximum bit rate in 8 kbps steps: 80 gives 640
        // kbps.
        a.maxBitRateKbps = 8 * sad.bytes[2];
    }
    return a;
}

std::string addressText(std::uint16_t a) {
    return std::to_string(a >> 12) + "." + std::to_string((a >> 8) & 0xF) + "." +
           std::to_string((a >> 4) & 0xF) + "." + std::to_string(a & 0xF);
}

HdmiVsdb hdmiSummary(const HdmiVsdbBlock &b) {
    HdmiVsdb h;
    h.physicalAddress = addressText(b.physicalAddress);
    // Without a capability byte, every flag keeps the value HdmiVsdb is constructed with.
    if (b.capabilities) {
        const std::uint8_t c = *b.capabilities;
        h.supportsAi = (c & kHdmiAi) != 0;
        h.deepColor48 = (c & kHdmiDc48) != 0;
        h.deepColor36 = (c & kHdmiDc36) != 0;
        h.deepColor30 = (c & kHdmiDc30) != 0;
        h.deepColorY444 = (c & kHdmiDcY444) != 0;
        h.dviDual = (c & kHdmiDviDual) != 0;
    }
    // The clock byte counts in 5 MHz steps, and zero means not given: 60 gives 300 MHz.
    if (b.maxTmdsClock && *b.maxTmdsClock != 0) h.maxTmdsClockMhz = 5 * *b.maxTmdsClock;
    // The byte after the clock says which optional parts follow: the two latency pairs,
    // then the video section (a flags byte, the lengths byte, then HDMI_VIC_LEN codes).
    const std::vector<std::uint8_t> &r = b.rest;
    // Bit 0x20 of the first byte says the video section is present; without it no HDMI VICs are
    // listed.
    if (r.empty() || (r[0] & 0x20) == 0) return h;
    std::size_t at = 1;
    // Bits 0x80 and 0x40 each put a two-byte latency pair before the video flags byte. With r[0] =
    // 0xE0, at is 5 and the lengths byte is r[6].
    if (r[0] & 0x80) at += 2;
    if (r[0] & 0x40) at += 2;
    const std::size_t lengths = at + 1;
    if (lengths >= r.size()) return h;
    // The top three bits of the lengths byte give HDMI_VIC_LEN. With r[6] = 0x40, the count is 2
    // and r[7], r[8] are taken.
    const std::size_t count = r[lengths] >> 5;
    // The loop also stops at the end of rest, so a count larger than the bytes present yields only
    // the codes actually there.
    for (std::size_t i = lengths + 1; i < r.size() && i <= lengths + count; ++i)
        h.hdmiVics.push_back(r[i]);
    return h;
}

HfVsdb hfSummary(const HdmiForumBlock &b) {
    HfVsdb h;
    h.version = b.version;
    // Same 5 MHz steps as the HDMI VSDB clock; zero leaves the rate empty.
    if (b.maxTmdsRate && *b.maxTmdsRate != 0) h.maxTmdsCharacterRateMhz = 5 * *b.maxTmdsRate;
    // A missing features byte counts as no SCDC.
    h.scdcPresent = (b.features.value_or(0) & kHfScdcPresent) != 0;
    if (b.frlAndDeepColor) {
        const std::uint8_t v = *b.frlAndDeepColor;
        // The maximum FRL rate is the upper nibble: 0x63 gives 6.
        h.maxFrlRate = v >> 4;
        h.deepColor420_48 = (v & kHfDc48_420) != 0;
        h.deepColor420_36 = (v & kHfDc36_420) != 0;
        h.deepColor420_30 = (v & kHfDc30_420) != 0;
    }
    return h;
}

HdrStaticMetadata hdrSummary(const HdrStaticBlock &b) {
    HdrStaticMetadata h;
    h.sdrGamma = (b.eotfs & kEotfSdr) != 0;
    h.hdrGamma = (b.eotfs & kEotfHdrGamma) != 0;
    h.smpteSt2084 = (b.eotfs & kEotfPq) != 0;
    h.hlg = (b.eotfs & kEotfHlg) != 0;
    if (b.descriptorTypes) {
        // Bit n-1 marks static metadata type n, so 0x01 lists only type 1.
        for (int type = 1; type <= 8; ++type) {
            if ((*b.descriptorTypes >> (type - 1)) & 1) h.metadataTypes.push_back(type);
        }
    }
    return h;
}

// Orders candidates for a highest format: progressive first, then the higher refresh rate,
// then a format not limited to 4:2:0.
bool betterFormat(const VideoFormat &a, const VideoFormat &b) {
    // True when a should replace b. If all three tests tie it returns false, so the format met
    // first is kept. Both formats must have a timing.
    if (a.timing->interlaced != b.timing->interlaced) return !a.timing->interlaced;
    if (a.timing->refreshHz != b.timing->refreshHz) {
        return a.timing->refreshHz > b.timing->refreshHz;
    }
    return !a.y420Only && b.y420Only;
}

// Keeps only formats with the greatest line count, one per width, widest first. Example:
// 4096x2160p50 and 3840x2160p60 give both, 4096 first. Formats without timing are skipped, so with
// no timed format the result is empty.
std::vector<VideoFormat> highestFormats(const std::vector<VideoFormat> &formats) {
    int lines = 0;
    for (const VideoFormat &f : formats) {
        if (f.timing) lines = std::max(lines, f.timing->height);
    }
    std::map<int, VideoFormat, std::greater<>> byWidth;
    for (const VideoFormat &f : formats) {
        if (!f.timing || f.timing->height != lines) continue;
        // The first format of a width is stored; a later one of the same width replaces it only if
        // betterFormat prefers it.
        const auto [it, inserted] = byWidth.emplace(f.timing->width, f);
        if (!inserted && betterFormat(f, it->second)) it->second = f;
    }
    std::vector<VideoFormat> out;
    for (const auto &[width, f] : byWidth) out.push_back(f);
    return out;
}

// The header fields of a block as its bytes give them.
CtaDataBlock blockHeader(const DataBlock &block, int offset) {
    // The tag is the top three bits of the first byte and the length the low five. The extended
    // tag and OUI are read only when the length covers their bytes.
    const std::vector<std::uint8_t> bytes = dataBlockBytes(block);
    CtaDataBlock h;
    h.offset = offset;
    h.tag = bytes[0] >> 5;
    h.length = bytes[0] & 0x1F;
    if (h.tag == kTagExtended && h.length >= 1) h.extendedTag = bytes[1];
    if (h.tag == kTagVendor && h.length >= 3) {
        // The OUI bytes are little-endian: bytes 03 0C 00 give 0x000C03.
        h.oui = static_cast<std::uint32_t>(bytes[1] | (bytes[2] << 8) | (bytes[3] << 16));
    }
    h.name = dataBlockName(block);
    return h;
}

CtaSummary summarizeCta(const CtaExtension &ext, const CtaParseNotes &notes, int blockIndex) {
    CtaSummary c;
    c.blockIndex = blockIndex;
    c.revision = ext.revision;
    c.underscan = ext.underscan;
    c.basicAudio = ext.basicAudio;
    c.ycbcr444 = ext.ycbcr444;
    c.ycbcr422 = ext.ycbcr422;
    c.nativeDetailedTimings = ext.nativeDtds;
    std::size_t offset = kCtaContentStart;
    for (const DataBlock &b : ext.dataBlocks) offset += dataBlockSize(b);
    // An offset kept by the parser wins. Otherwise it is the content start plus the sizes of all
    // data blocks, including opaque ones.
    c.detailedTimingOffset = ext.keptDtdOffset.value_or(static_cast<std::uint8_t>(offset));
    if (c.revision < 3) return c;  // data blocks came with revision 3
    c.dataBlocksCut = notes.dataBlocksCut;

    std::vector<const Y420MapBlock *> capabilityMaps;
    std::vector<VideoFormat> y420Only;
    offset = kCtaContentStart;
    for (const DataBlock &block : ext.dataBlocks) {
        // The offset is advanced before the opaque check, so skipped blocks still move later
        // blocks' reported offsets.
        const int at = static_cast<int>(offset);
        offset += dataBlockSize(block);
        if (std::holds_alternative<OpaqueBlock>(block)) continue;
        c.dataBlocks.push_back(blockHeader(block, at));
        const CtaDataBlock &header = c.dataBlocks.back();
        if (const auto *v = std::get_if<VideoBlock>(&block)) {
            for (std::uint8_t code : v->svds) c.videoFormats.push_back(videoFormat(code));
        } else if (const auto *a = std::get_if<AudioBlock>(&block)) {
            for (const ShortAudioDescriptor &sad : a->descriptors)
                c.audio.push_back(audioFormat(sad));
        } else if (const auto *s = std::get_if<SpeakerBlock>(&block); s && !c.speakerAllocation) {
            c.speakerAllocation = static_cast<int>(s->allocation());
            c.speakers = speakerNames(s->allocation());
        } else if (const auto *h = std::get_if<HdmiVsdbBlock>(&block); h && !c.hdmi) {
            c.hdmi = hdmiSummary(*h);
        } else if (const auto *f = std::get_if<HdmiForumBlock>(&block); f && !c.hf) {
            c.hf = hfSummary(*f);
        } else if (header.oui == kOuiHdmi && !c.hdmi) {
            c.hdmi = HdmiVsdb{};  // too short for its address
        } else if (header.oui == kOuiHdmiForum && !c.hf) {
            c.hf = HfVsdb{};  // too short for its version
        } else if (const auto *v = std::get_if<VideoCapabilityBlock>(&block);
                   v && !c.videoCapability) {
            c.videoCapability = v->flags;
        } else if (const auto *col = std::get_if<ColorimetryBlock>(&block); col && !c.colorimetry) {
            // The second flags byte goes into the high 8 bits: 0x81 and 0x01 give 0x0181; a
            // missing second byte counts as zero.
            c.colorimetry = col->colorimetry | (col->more.value_or(0) << 8);
            c.colorimetryNames = colorimetryNames(static_cast<std::uint16_t>(*c.colorimetry));
        } else if (const auto *hdr = std::get_if<HdrStaticBlock>(&block); hdr && !c.hdr) {
            c.hdr = hdrSummary(*hdr);
        } else if (header.extendedTag == kExtHdrStatic && !c.hdr) {
            c.hdr = HdrStaticMetadata{};  // no EOTF byte
        } else if (const auto *y = std::get_if<Y420VideoBlock>(&block)) {
            for (std::uint8_t code : y->svds) {
                VideoFormat f = videoFormat(code);
                f.y420Only = true;
                y420Only.push_back(f);
            }
        } else if (const auto *m = std::get_if<Y420MapBlock>(&block)) {
            capabilityMaps.push_back(m);
        }
    }

    // A capability map's bits follow the video data blocks' formats in order; an empty
    // map marks all of them.
    for (const Y420MapBlock *map : capabilityMaps) {
        const std::vector<std::uint8_t> &bits = map->bitmap;
        for (std::size_t i = 0; i < c.videoFormats.size(); ++i) {
            // Format i uses bit i%8 of byte i/8, so index 9 is byte 1, bit 1. Formats past the end
            // of a non-empty bitmap stay unmarked.
            if (bits.empty() || (i / 8 < bits.size() && ((bits[i / 8] >> (i % 8)) & 1))) {
                c.videoFormats[i].y420Also = true;
            }
        }
    }
    // Appended after the map pass so the map indexes above stay aligned; vicList and
    // highestFormats then see both kinds.
    c.videoFormats.insert(c.videoFormats.end(), y420Only.begin(), y420Only.end());
    c.highestFormats = highestFormats(c.videoFormats);

    // The HF-VSDB rate is preferred over the HDMI VSDB clock when both are given.
    if (c.hf && c.hf->maxTmdsCharacterRateMhz) {
        c.maxTmdsRateMhz = c.hf->maxTmdsCharacterRateMhz;
        c.maxTmdsRateSource = TmdsRateSource::HfVsdb;
    } else if (c.hdmi && c.hdmi->maxTmdsClockMhz) {
        c.maxTmdsRateMhz = c.hdmi->maxTmdsClockMhz;
        c.maxTmdsRateSource = TmdsRateSource::HdmiVsdb;
    }
    return c;
}

// --- Lines -----------------------------------------------------------------------------------

std::string audioText(const AudioFormat &a) {
    std::string text = a.name + " " + std::to_string(a.channels) + " ch";
    // Sample rates and sizes are shown only for code 1; other formats show just the name and
    // channel count.
    if (a.code == 1) {
        if (!a.sampleRatesHz.empty()) text += " " + sampleRatesText(a.sampleRatesHz);
        std::vector<std::string> sizes;
        for (int bits : a.sampleSizesBits) sizes.push_back(std::to_string(bits));
        if (!sizes.empty()) text += " " + join(sizes, "/") + "-bit";
    }
    return text;
}

std::string formatText(const VideoFormat &f) {
    // Dereferences timing unchecked; it is called only for highestFormats entries, which all have
    // one.
    const VicTiming &t = *f.timing;
    std::string text = std::to_string(t.width) + "x" + std::to_string(t.height) +
                       (t.interlaced ? "i " : " ") + std::to_string(t.refreshHz) + " Hz";
    if (f.y420Only) text += " (4:2:0 only)";
    return text;
}

// Empty when nothing is picked so callers can drop the line; otherwise it looks like "VIC 16, 97".
std::string vicList(const std::vector<VideoFormat> &formats, bool (*pick)(const VideoFormat &)) {
    std::vector<std::string> vics;
    for (const VideoFormat &f : formats) {
        if (pick(f)) vics.push_back(std::to_string(f.vic));
    }
    return vics.empty() ? std::string() : "VIC " + join(vics, ", ");
}

// Lists the depths in a fixed order: 30 and 36 give "30/36-bit", none gives an empty string.
std::string deepColorBits(bool b30, bool b36, bool b48) {
    std::vector<std::string> bits;
    if (b30) bits.emplace_back("30");
    if (b36) bits.emplace_back("36");
    if (b48) bits.emplace_back("48");
    return bits.empty() ? std::string() : join(bits, "/") + "-bit";
}

void ctaLines(const CtaSummary &c, std::vector<std::string> &lines) {
    lines.push_back("CTA-861 extension: revision " + std::to_string(c.revision));
    std::vector<std::string> names;
    for (const CtaDataBlock &b : c.dataBlocks) {
        // Drops the first " Data Block" from each name to keep the list short.
        std::string name = b.name;
        const std::string_view suffix = " Data Block";
        const std::size_t at = name.find(suffix);
        if (at != std::string::npos) name.erase(at, suffix.size());
        names.push_back(name);
    }
    lines.push_back("Data blocks: " + (names.empty() ? std::string("none") : join(names, ", ")));
    if (c.dataBlocksCut) {
        lines.push_back("Data blocks cut short: the detailed timings start at byte " +
                        std::to_string(c.detailedTimingOffset));
    }

    // The count covers only formats from video data blocks: 10 of those plus 2 appended 4:2:0-only
    // formats give "10 VICs".
    const auto fromVdb = [](const VideoFormat &f) { return !f.y420Only; };
    std::size_t listed = 0;
    for (const VideoFormat &f : c.videoFormats) listed += fromVdb(f) ? 1 : 0;
    std::string video =
        "Video formats: " + std::to_string(listed) + (listed == 1 ? " VIC" : " VICs");
    const std::string native =
        vicList(c.videoFormats, [](const VideoFormat &f) { return f.native; });
    if (!native.empty()) video += ", native " + native;
    lines.push_back(video);
    const std::string only =
        vicList(c.videoFormats, [](const VideoFormat &f) { return f.y420Only; });
    if (!only.empty()) lines.push_back("4:2:0 only: " + only);
    const std::string also =
        vicList(c.videoFormats, [](const VideoFormat &f) { return f.y420Also; });
    if (!also.empty()) lines.push_back("4:2:0 also: " + also);
    if (!c.highestFormats.empty()) {
        std::vector<std::string> highest;
        for (const VideoFormat &f : c.highestFormats) highest.push_back(formatText(f));
        lines.push_back("Highest formats: " + join(highest, ", "));
    }

    // If the rate comes from the HF-VSDB and the HDMI VSDB also has a clock, both are shown, e.g.
    // "600 MHz (HF-VSDB), HDMI VSDB 300 MHz".
    if (!c.hdmi && !c.hf) {
        lines.emplace_back("HDMI: no vendor-specific data block");
    } else if (!c.maxTmdsRateMhz) {
        lines.emplace_back("Max TMDS rate: not given");
    } else {
        const bool hf = c.maxTmdsRateSource == TmdsRateSource::HfVsdb;
        std::string tmds = "Max TMDS rate: " + std::to_string(*c.maxTmdsRateMhz) + " MHz (" +
                           (hf ? "HF-VSDB" : "HDMI VSDB") + ")";
        if (hf && c.hdmi && c.hdmi->maxTmdsClockMhz) {
            tmds += ", HDMI VSDB " + std::to_string(*c.hdmi->maxTmdsClockMhz) + " MHz";
        }
        lines.push_back(tmds);
    }
    if (c.hdmi) {
        const HdmiVsdb &h = *c.hdmi;
        std::string deep = deepColorBits(h.deepColor30, h.deepColor36, h.deepColor48);
        // The YCbCr 4:4:4 note is added only when some depth is listed.
        if (deep.empty()) {
            deep = "none";
        } else if (h.deepColorY444) {
            deep += " (also YCbCr 4:4:4)";
        }
        // HF-VSDB 4:2:0 depths appear only inside this line, so with an HF-VSDB but no HDMI VSDB
        // there is no deep colour line.
        if (c.hf) {
            const std::string y420 =
                deepColorBits(c.hf->deepColor420_30, c.hf->deepColor420_36, c.hf->deepColor420_48);
            if (!y420.empty()) deep += ", 4:2:0 " + y420;
        }
        lines.push_back("Deep colour: " + deep);
    }

    if (!c.hdr) {
        lines.emplace_back("HDR: none");
    } else {
        const HdrStaticMetadata &h = *c.hdr;
        std::vector<std::string> eotfs;
        if (h.sdrGamma) eotfs.emplace_back("traditional gamma SDR");
        if (h.hdrGamma) eotfs.emplace_back("traditional gamma HDR");
        if (h.smpteSt2084) eotfs.emplace_back("SMPTE ST 2084");
        if (h.hlg) eotfs.emplace_back("HLG");
        std::string hdr = "HDR: " + (eotfs.empty() ? std::string("no EOTF") : join(eotfs, ", "));
        std::vector<std::string> types;
        for (int t : h.metadataTypes) types.push_back(std::to_string(t));
        if (!types.empty()) hdr += "; static metadata type " + join(types, ", ");
        lines.push_back(hdr);
    }
    // A colorimetry block with no known flags is reported differently from having no block at all.
    if (c.colorimetry) {
        lines.push_back("Colorimetry: " + (c.colorimetryNames.empty()
                                               ? std::string("no colorimetry flags")
                                               : join(c.colorimetryNames, ", ")));
    } else {
        lines.emplace_back("Colorimetry: no data block");
    }

    std::vector<std::string> audio;
    for (const AudioFormat &a : c.audio) audio.push_back(audioText(a));
    lines.push_back("Audio: " + (audio.empty() ? std::string("none") : join(audio, ", ")));
    // The speaker line appears only when a speaker allocation block was found.
    if (c.speakerAllocation) {
        lines.push_back("Speakers: " +
                        (c.speakers.empty() ? std::string("none") : join(c.speakers, ", ")));
    }
}

}  // namespace

std::optional<VicTiming> vicTiming(int vic) {
    const auto t = ctaVicTiming(vic);
    if (!t) return std::nullopt;
    // The height is frameLines(), matching summaryTiming; a VIC that ctaVicTiming does not know
    // yields nothing.
    return VicTiming{t->hActive, t->frameLines(), t->interlaced, t->refreshHz};
}

EdidSummary summarizeEdid(std::span<const std::uint8_t> bytes) {
    EdidSummary s;
    s.size = bytes.size();
    summarizeBase(bytes, s);
    // Only whole 128-byte blocks get a checksum entry: 300 bytes give two, and the trailing 44
    // bytes are ignored.
    const std::size_t complete = bytes.size() / kEdidBlockSize;
    for (std::size_t n = 0; n < complete; ++n) {
        const auto block = bytes.subspan(n * kEdidBlockSize).first<kEdidBlockSize>();
        const int right = EdidChkSum(block);
        // The stored checksum is the block's last byte; the correct one comes from EdidChkSum.
        const int stored = block[kEdidBlockSize - 1];
        s.blocks.push_back({static_cast<int>(n), block[0], right == stored, stored, right});
        // Block 0 is never taken as an extension. Only the first CTA-861 extension is summarized;
        // later ones get checksum entries only.
        if (n > 0 && block[0] == kCtaExtensionTag && !s.cta) {
            CtaParseNotes notes;
            const CtaExtension ext = parseCtaExtension(block, &notes);
            s.cta = summarizeCta(ext, notes, static_cast<int>(n));
        }
    }
    return s;
}

std::vector<std::string> edidSummaryLines(const EdidSummary &s) {
    std::vector<std::string> lines;
    // A size line appears only for sizes other than one or two blocks: 384 gives "Size: 384
    // bytes", and 200 adds the note about whole blocks.
    if (s.size != 2 * kEdidBlockSize && s.size != kEdidBlockSize) {
        lines.push_back("Size: " + std::to_string(s.size) + " bytes" +
                        (s.size % kEdidBlockSize != 0 ? ", not whole 128-byte blocks" : ""));
    }
    if (!s.headerValid) {
        lines.emplace_back("Not an EDID image: the header 00 FF FF FF FF FF FF 00 is missing");
    } else if (s.version && s.revision) {
        std::string line = "EDID " + std::to_string(*s.version) + "." + std::to_string(*s.revision);
        if (s.extensionCount) {
            line += ", " + std::to_string(*s.extensionCount) +
                    (*s.extensionCount == 1 ? " extension block" : " extension blocks");
        }
        lines.push_back(line);
    }
    std::vector<std::string> wrong;
    for (const EdidBlockSummary &b : s.blocks) {
        if (!b.checksumOk) {
            wrong.push_back("block " + std::to_string(b.index) + " wrong (" +
                            hexByte(b.storedChecksum) + ", should be " + hexByte(b.rightChecksum) +
                            ")");
        }
    }
    if (s.blocks.empty()) {
        lines.emplace_back("Checksums: no complete block");
    } else {
        lines.push_back("Checksums: " + (wrong.empty() ? std::string("right") : join(wrong, "; ")));
    }
    // Without a header, only the size, header and checksum lines are reported.
    if (!s.headerValid) return lines;

    if (s.manufacturer && s.productCode) {
        std::array<char, 8> product{};
        // The product code is printed as four hex digits, e.g. 0x00A1.
        std::snprintf(product.data(), product.size(), "0x%04X",
                      static_cast<unsigned>(*s.productCode));
        lines.push_back("Manufacturer: " + *s.manufacturer + ", product " + product.data());
    }
    lines.push_back("Name: " + (s.monitorName ? *s.monitorName : std::string("none")));
    if (s.preferredTiming) {
        const EdidDetailedTiming &t = *s.preferredTiming;
        lines.push_back("Preferred timing: " + std::to_string(t.width) + "x" +
                        std::to_string(t.height) + (t.interlaced ? "i " : " ") +
                        fixed2(t.refreshHz) + " Hz, " + fixed2(t.pixelClockKhz / 1000.0) + " MHz");
    } else {
        lines.emplace_back("Preferred timing: none");
    }
    if (s.cta) {
        ctaLines(*s.cta, lines);
    } else {
        lines.emplace_back("CTA-861 extension: none");
    }
    return lines;
}

std::span<const std::uint8_t> edidPresentedBytes(const EdidImage &image) {
    // Byte 126 is the extension count; zero presents one 128-byte block, and any other value
    // presents kEdidSize bytes.
    const std::size_t size = image[126] == 0 ? kEdidBlockSize : kEdidSize;
    return std::span<const std::uint8_t>(image).first(size);
}

}  // namespace brimel
