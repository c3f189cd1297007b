// Reads a CTA-861 data block into its typed form and writes it back: every byte of the block
// is held by a field or by the bytes kept after the fields.
#include "edid/DataBlock.h"

namespace brimel {
namespace {

using Bytes = std::span<const std::uint8_t>;
using Out = std::vector<std::uint8_t>;

std::vector<std::uint8_t> copyOf(Bytes b) {
    return {b.begin(), b.end()};
}

// Example: bytes 0x03, 0x0C, 0x00 give 0x000C03.
std::uint32_t ouiOf(Bytes b) {  // three bytes, least significant first
    return static_cast<std::uint32_t>(b[0] | (b[1] << 8) | (b[2] << 16));
}

// The inverse of ouiOf: it writes the least significant byte first.
void putOui(Out &out, std::uint32_t oui) {
    for (int i = 0; i < 3; ++i) out.push_back(static_cast<std::uint8_t>((oui >> (8 * i)) & 0xFF));
}

void append(Out &out, const std::vector<std::uint8_t> &bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Writes the optional bytes in order up to the last one present; a missing one before a
// present one is written as 0.
void putOptionals(Out &out, std::initializer_list<std::optional<std::uint8_t>> values) {
    // The first pass finds the 1-based position of the last present value; 0 means none, and
    // nothing is written. For example, {5, none, 7} writes 5, 0, 7, while {5, none} writes only 5.
    std::size_t last = 0;
    std::size_t n = 0;
    for (const auto &v : values) {
        ++n;
        if (v) last = n;
    }
    n = 0;
    for (const auto &v : values) {
        if (++n > last) break;
        out.push_back(v.value_or(0));
    }
}

// The bytes of `body` from `index`, or nothing past its end.
std::optional<std::uint8_t> at(Bytes body, std::size_t index) {
    if (index >= body.size()) return std::nullopt;
    return body[index];
}

Bytes from(Bytes body, std::size_t index) {
    return index >= body.size() ? Bytes() : body.subspan(index);
}

// Needs at least the three OUI bytes; both callers check this. An HDMI block needs two more bytes
// for the physical address, and an HDMI Forum block one more for the version. Shorter ones, and
// every other OUI, become a VendorBlock with the bytes after the OUI.
DataBlock parseVendor(Bytes body, bool video) {
    const std::uint32_t oui = ouiOf(body);
    if (!video && oui == kOuiHdmi && body.size() >= 5) {
        HdmiVsdbBlock h;
        // The physical address is read high byte first, unlike the OUI.
        h.physicalAddress = static_cast<std::uint16_t>((body[3] << 8) | body[4]);
        h.capabilities = at(body, 5);
        h.maxTmdsClock = at(body, 6);
        // rest stays empty unless the body is longer than seven bytes, which means both optional
        // fields above are then present.
        h.rest = copyOf(from(body, 7));
        return h;
    }
    if (!video && oui == kOuiHdmiForum && body.size() >= 4) {
        HdmiForumBlock f;
        f.version = body[3];
        f.maxTmdsRate = at(body, 4);
        f.features = at(body, 5);
        f.frlAndDeepColor = at(body, 6);
        f.rest = copyOf(from(body, 7));
        return f;
    }
    VendorBlock v;
    v.video = video;
    v.oui = oui;
    v.payload = copyOf(body.subspan(3));
    return v;
}

// payload must not be empty; parseDataBlock checks this. Its first byte is the extended tag, and
// body is everything after it.
DataBlock parseExtended(std::uint8_t tag, Bytes payload) {
    const std::uint8_t ext = payload[0];
    const Bytes body = payload.subspan(1);
    // Keeps the tag and extended tag, so a block too short for its type, or of an unknown extended
    // tag, is written back as read.
    const auto other = [&] {
        OtherBlock o;
        o.tag = tag;
        o.extendedTag = ext;
        o.payload = copyOf(body);
        return o;
    };
    switch (ext) {
        case kExtVideoCapability:
            if (body.empty()) return other();
            return VideoCapabilityBlock{body[0], copyOf(body.subspan(1))};
        case kExtVendorVideo:
            if (body.size() < 3) return other();
            return parseVendor(body, true);
        case kExtColorimetry:
            if (body.empty()) return other();
            return ColorimetryBlock{body[0], at(body, 1), copyOf(from(body, 2))};
        case kExtHdrStatic: {
            if (body.empty()) return other();
            HdrStaticBlock h;
            h.eotfs = body[0];
            h.descriptorTypes = at(body, 1);
            h.maxLuminance = at(body, 2);
            h.maxFrameAverage = at(body, 3);
            h.minLuminance = at(body, 4);
            h.rest = copyOf(from(body, 5));
            return h;
        }
        case kExtY420Video:
            // No minimum length: an empty list is kept as empty.
            return Y420VideoBlock{copyOf(body)};
        case kExtY420CapabilityMap:
            return Y420MapBlock{copyOf(body)};
        case kExtHfScdb: {
            // Two reserved bytes and the version are required before the fields take the same
            // places as in the vendor form, one byte earlier than there.
            if (body.size() < 3) return other();
            HdmiForumBlock f;
            f.scdb = true;
            f.scdbReserved = {body[0], body[1]};
            f.version = body[2];
            f.maxTmdsRate = at(body, 3);
            f.features = at(body, 4);
            f.frlAndDeepColor = at(body, 5);
            f.rest = copyOf(from(body, 6));
            return f;
        }
        default:
            return other();
    }
}

}  // namespace

// Example: 144 gives VIC 16 marked native, 200 gives VIC 200 not native, and 192 is the last
// native code, giving VIC 64.
std::optional<Svd> decodeSvd(std::uint8_t code) {
    if (code == 0 || code == 128 || code >= 254) return std::nullopt;
    if (code > 128 && code <= 192) return Svd{code & 0x7F, true};
    return Svd{code, false};
}

// The inverse of decodeSvd. For example, VIC 16 native gives 144, and VIC 130 without native gives
// nothing, because 129 to 192 are native codes.
std::optional<std::uint8_t> svdCode(int vic, bool native) {
    if (native) {
        if (vic < 1 || vic > 64) return std::nullopt;
        return static_cast<std::uint8_t>(128 + vic);
    }
    if ((vic >= 1 && vic <= 127) || (vic >= 193 && vic <= 253)) {
        return static_cast<std::uint8_t>(vic);
    }
    return std::nullopt;
}

// Byte i lands in bits 8i to 8i+7. Bytes past the third are ignored, and an empty block gives 0.
std::uint32_t SpeakerBlock::allocation() const {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < bytes.size() && i < 3; ++i) {
        value |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
    }
    return value;
}

// bytes must hold at least the first byte. The tag is its top three bits; for example, 0xE5 is tag
// 7. The payload is taken as the whole rest of the span, not from the length bits.
DataBlock parseDataBlock(Bytes bytes) {
    const auto tag = static_cast<std::uint8_t>(bytes[0] >> 5);
    const Bytes payload = bytes.subspan(1);
    switch (tag) {
        case kTagVideo:
            return VideoBlock{copyOf(payload)};
        case kTagAudio: {
            AudioBlock a;
            std::size_t i = 0;
            // Whole three-byte descriptors only. For example, a 7-byte payload gives two
            // descriptors and a one-byte rest.
            for (; i + 3 <= payload.size(); i += 3) {
                a.descriptors.push_back({{payload[i], payload[i + 1], payload[i + 2]}});
            }
            a.rest = copyOf(payload.subspan(i));
            return a;
        }
        case kTagSpeaker:
            return SpeakerBlock{copyOf(payload)};
        case kTagVendor:
            if (payload.size() >= 3) return parseVendor(payload, false);
            break;
        case kTagExtended:
            if (!payload.empty()) return parseExtended(tag, payload);
            break;
        default:
            break;
    }
    // Reached for tags 0, 5 and 6, a vendor block under three bytes, and an empty tag-7 block.
    // extendedTag stays empty, so no extra byte is written back.
    OtherBlock o;
    o.tag = tag;
    o.payload = copyOf(payload);
    return o;
}

void appendDataBlockBytes(const DataBlock &block, std::vector<std::uint8_t> &out) {
    // Written with no header byte recomputed, since its first byte is part of the bytes kept.
    if (const auto *o = std::get_if<OpaqueBlock>(&block)) {
        append(out, o->bytes);
        return;
    }
    // The first byte is written once the payload's length is known.
    const std::size_t first = out.size();
    // A placeholder at index first, overwritten once the payload's length is known.
    out.push_back(0);
    // The default covers every extended-tag type, whose branches write their extended tag as the
    // first payload byte and leave tag alone.
    int tag = kTagExtended;
    std::visit(
        [&](const auto &b) {
            using T = std::decay_t<decltype(b)>;
            if constexpr (std::is_same_v<T, VideoBlock>) {
                tag = kTagVideo;
                append(out, b.svds);
            } else if constexpr (std::is_same_v<T, AudioBlock>) {
                tag = kTagAudio;
                for (const ShortAudioDescriptor &d : b.descriptors) {
                    out.insert(out.end(), d.bytes.begin(), d.bytes.end());
                }
                append(out, b.rest);
            } else if constexpr (std::is_same_v<T, SpeakerBlock>) {
                tag = kTagSpeaker;
                append(out, b.bytes);
            } else if constexpr (std::is_same_v<T, HdmiVsdbBlock>) {
                tag = kTagVendor;
                putOui(out, kOuiHdmi);
                out.push_back(static_cast<std::uint8_t>(b.physicalAddress >> 8));
                out.push_back(static_cast<std::uint8_t>(b.physicalAddress & 0xFF));
                // With no rest, trailing absent fields are left out. Otherwise both are written,
                // zero when absent, so rest lands again at the position it was read from.
                if (b.rest.empty()) {
                    putOptionals(out, {b.capabilities, b.maxTmdsClock});
                } else {
                    out.push_back(b.capabilities.value_or(0));
                    out.push_back(b.maxTmdsClock.value_or(0));
                    append(out, b.rest);
                }
            } else if constexpr (std::is_same_v<T, HdmiForumBlock>) {
                // The SCDB form keeps tag 7 and writes the extended tag and the reserved bytes
                // where the vendor form has the OUI.
                if (b.scdb) {
                    out.push_back(kExtHfScdb);
                    out.insert(out.end(), b.scdbReserved.begin(), b.scdbReserved.end());
                } else {
                    tag = kTagVendor;
                    putOui(out, kOuiHdmiForum);
                }
                out.push_back(b.version);
                if (b.rest.empty()) {
                    putOptionals(out, {b.maxTmdsRate, b.features, b.frlAndDeepColor});
                } else {
                    out.push_back(b.maxTmdsRate.value_or(0));
                    out.push_back(b.features.value_or(0));
                    out.push_back(b.frlAndDeepColor.value_or(0));
                    append(out, b.rest);
                }
            } else if constexpr (std::is_same_v<T, ColorimetryBlock>) {
                out.push_back(kExtColorimetry);
                out.push_back(b.colorimetry);
                if (b.rest.empty()) {
                    putOptionals(out, {b.more});
                } else {
                    out.push_back(b.more.value_or(0));
                    append(out, b.rest);
                }
            } else if constexpr (std::is_same_v<T, HdrStaticBlock>) {
                out.push_back(kExtHdrStatic);
                out.push_back(b.eotfs);
                if (b.rest.empty()) {
                    putOptionals(out, {b.descriptorTypes, b.maxLuminance, b.maxFrameAverage,
                                       b.minLuminance});
                } else {
                    for (const auto &v :
                         {b.descriptorTypes, b.maxLuminance, b.maxFrameAverage, b.minLuminance}) {
                        out.push_back(v.value_or(0));
                    }
                    append(out, b.rest);
                }
            } else if constexpr (std::is_same_v<T, VideoCapabilityBlock>) {
                out.push_back(kExtVideoCapability);
                out.push_back(b.flags);
                append(out, b.rest);
            } else if constexpr (std::is_same_v<T, Y420VideoBlock>) {
                out.push_back(kExtY420Video);
                append(out, b.svds);
            } else if constexpr (std::is_same_v<T, Y420MapBlock>) {
                out.push_back(kExtY420CapabilityMap);
                append(out, b.bitmap);
            } else if constexpr (std::is_same_v<T, VendorBlock>) {
                // The video form sits under tag 7 with extended tag 1 before the OUI, while the
                // plain form uses tag 3.
                if (b.video) {
                    out.push_back(kExtVendorVideo);
                } else {
                    tag = kTagVendor;
                }
                putOui(out, b.oui);
                append(out, b.payload);
            } else if constexpr (std::is_same_v<T, OtherBlock>) {
                tag = b.tag;
                if (b.extendedTag) out.push_back(*b.extendedTag);
                append(out, b.payload);
            }
        },
        block);
    // Only the low five bits of the length fit, so a payload of 32 would read as 0. fitOf refuses
    // such blocks before ctaExtensionBytes writes them.
    const std::size_t payload = out.size() - first - 1;
    out[first] = static_cast<std::uint8_t>(((tag & 0x07) << 5) | (payload & 0x1F));
}

std::vector<std::uint8_t> dataBlockBytes(const DataBlock &block) {
    std::vector<std::uint8_t> out;
    appendDataBlockBytes(block, out);
    return out;
}

// The size is found by serialising the block, so it always agrees with what appendDataBlockBytes
// writes.
std::size_t dataBlockSize(const DataBlock &block) {
    // Sizes are asked for often (offsets, room left): the bytes go to a buffer kept per thread.
    thread_local std::vector<std::uint8_t> scratch;
    // Clearing keeps the buffer's capacity, so repeated calls on one thread reuse its storage.
    scratch.clear();
    appendDataBlockBytes(block, scratch);
    return scratch.size();
}

std::size_t dataBlockPayloadSize(const DataBlock &block) {
    const std::size_t size = dataBlockSize(block);
    // Only an empty OpaqueBlock can give a size of 0. Every other block writes at least its first
    // byte.
    return size == 0 ? 0 : size - 1;
}

}  // namespace brimel
