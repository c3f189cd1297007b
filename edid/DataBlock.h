// The data blocks of a CTA-861 extension as typed values (video, audio, speakers, HDMI, colour,
// HDR, 4:2:0, vendor blocks), and any other block kept byte for byte.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "infoframes/InfoframeNames.h"  // the OUIs

namespace brimel {

// Tag codes (bits 7-5 of a block's first byte) and extended tag codes.
inline constexpr int kTagAudio = 1;
inline constexpr int kTagVideo = 2;
inline constexpr int kTagVendor = 3;
inline constexpr int kTagSpeaker = 4;
inline constexpr int kTagExtended = 7;
inline constexpr int kExtVideoCapability = 0;
inline constexpr int kExtVendorVideo = 1;
inline constexpr int kExtColorimetry = 5;
inline constexpr int kExtHdrStatic = 6;
inline constexpr int kExtY420Video = 14;
inline constexpr int kExtY420CapabilityMap = 15;
inline constexpr int kExtHfEeodb = 0x78;
inline constexpr int kExtHfScdb = 0x79;

// A block holds at most 31 bytes after its first byte.
inline constexpr std::size_t kMaxDataBlockPayload = 31;

// --- Video ----------------------------------------------------------------------------------

// A short video descriptor's meaning (CTA-861 revision 3 on): codes 1-127 are VICs 1-127,
// codes 129-192 VICs 1-64 marked native, codes 193-253 VICs 193-253.
struct Svd {
    int vic = 0;
    bool native = false;
    bool operator==(const Svd &) const = default;
};
// Nothing for the reserved codes 0, 128, 254 and 255.
std::optional<Svd> decodeSvd(std::uint8_t code);
// Nothing when the VIC has no code (0, 128 to 192, above 253) or native is asked for a VIC
// above 64.
std::optional<std::uint8_t> svdCode(int vic, bool native);

struct VideoBlock {
    std::vector<std::uint8_t> svds;  // as coded
    bool operator==(const VideoBlock &) const = default;
};

// The YCbCr 4:2:0 video data block: formats a sink takes in 4:2:0 sampling only.
struct Y420VideoBlock {
    std::vector<std::uint8_t> svds;
    bool operator==(const Y420VideoBlock &) const = default;
};

// The YCbCr 4:2:0 capability map: bit i (bit i % 8 of byte i / 8) marks the i-th short video
// descriptor of the video data blocks, in order, as taking 4:2:0 as well. An empty map marks
// all of them.
struct Y420MapBlock {
    std::vector<std::uint8_t> bitmap;
    bool operator==(const Y420MapBlock &) const = default;
};

// --- Audio ----------------------------------------------------------------------------------

// Audio format codes.
inline constexpr int kAudioLpcm = 1;
inline constexpr int kAudioExtended = 15;

struct ShortAudioDescriptor {
    std::array<std::uint8_t, 3> bytes{};
    int format() const { return (bytes[0] >> 3) & 0x0F; }
    int channels() const { return (bytes[0] & 0x07) + 1; }
    std::uint8_t rates() const { return bytes[1] & 0x7F; }  // 32, 44.1, 48, 88.2, 96, 176.4, 192
    // Format 15 only: the audio coding extension type.
    int extensionType() const { return bytes[2] >> 3; }
    bool operator==(const ShortAudioDescriptor &) const = default;
};

struct AudioBlock {
    std::vector<ShortAudioDescriptor> descriptors;
    std::vector<std::uint8_t> rest;  // one or two bytes after the last whole descriptor
    bool operator==(const AudioBlock &) const = default;
};

// The speaker allocation: normally three bytes, first byte lowest.
struct SpeakerBlock {
    std::vector<std::uint8_t> bytes;
    std::uint32_t allocation() const;
    bool operator==(const SpeakerBlock &) const = default;
};

// --- HDMI -----------------------------------------------------------------------------------

// Byte 6 of the HDMI vendor-specific data block.
inline constexpr std::uint8_t kHdmiAi = 0x80;
inline constexpr std::uint8_t kHdmiDc48 = 0x40;
inline constexpr std::uint8_t kHdmiDc36 = 0x20;
inline constexpr std::uint8_t kHdmiDc30 = 0x10;
inline constexpr std::uint8_t kHdmiDcY444 = 0x08;
inline constexpr std::uint8_t kHdmiDviDual = 0x01;

// The HDMI vendor-specific data block (OUI 00-0C-03). Fields after the physical address are
// present when the block is long enough to hold them.
struct HdmiVsdbBlock {
    std::uint16_t physicalAddress = 0x1000;    // A.B.C.D, A in the high nibble
    std::optional<std::uint8_t> capabilities;  // AI, DC_48/36/30bit, DC_Y444, DVI_Dual
    std::optional<std::uint8_t> maxTmdsClock;  // 5 MHz units; 0 when not given
    std::vector<std::uint8_t> rest;            // latency and content flags, latencies, 3D, ...
    bool operator==(const HdmiVsdbBlock &) const = default;
};

// Byte 6 (features) and byte 7 of the HDMI Forum block.
inline constexpr std::uint8_t kHfScdcPresent = 0x80;
inline constexpr std::uint8_t kHfRrCapable = 0x40;
inline constexpr std::uint8_t kHfCableStatus = 0x20;
inline constexpr std::uint8_t kHfCcbpci = 0x10;
inline constexpr std::uint8_t kHfLte340Scramble = 0x08;
inline constexpr std::uint8_t kHfIndependentView = 0x04;
inline constexpr std::uint8_t kHfDualView = 0x02;
inline constexpr std::uint8_t kHf3dOsdDisparity = 0x01;
inline constexpr std::uint8_t kHfFrlMask = 0xF0;
inline constexpr std::uint8_t kHfUhdVic = 0x08;
inline constexpr std::uint8_t kHfDc48_420 = 0x04;
inline constexpr std::uint8_t kHfDc36_420 = 0x02;
inline constexpr std::uint8_t kHfDc30_420 = 0x01;

// The HDMI Forum vendor-specific data block (OUI C4-5D-D8) or its sink capability data block
// form (extended tag 0x79, two reserved bytes in place of the OUI); the same fields follow.
struct HdmiForumBlock {
    bool scdb = false;
    std::array<std::uint8_t, 2> scdbReserved{};
    std::uint8_t version = 1;
    std::optional<std::uint8_t> maxTmdsRate;      // 5 MHz units; 0: at most 340 MHz
    std::optional<std::uint8_t> features;         // SCDC_Present ... 3D_OSD_Disparity
    std::optional<std::uint8_t> frlAndDeepColor;  // Max_FRL_Rate, UHD_VIC, DC_48/36/30_420
    std::vector<std::uint8_t> rest;               // FAPA, ALLM, VRR, DSC, ...
    bool operator==(const HdmiForumBlock &) const = default;
};

// --- Colour and HDR -------------------------------------------------------------------------

// The colorimetry data block: byte 2 (xvYCC601 ... BT2020RGB) and byte 3 (gamut metadata
// profiles in bits 0-3, ST2113RGB, ICtCp, DCI-P3 in bits 5-7).
struct ColorimetryBlock {
    std::uint8_t colorimetry = 0;
    std::optional<std::uint8_t> more;
    std::vector<std::uint8_t> rest;
    bool operator==(const ColorimetryBlock &) const = default;
};

// EOTF bits of the HDR static metadata block.
inline constexpr std::uint8_t kEotfSdr = 0x01;
inline constexpr std::uint8_t kEotfHdrGamma = 0x02;
inline constexpr std::uint8_t kEotfPq = 0x04;
inline constexpr std::uint8_t kEotfHlg = 0x08;

struct HdrStaticBlock {
    std::uint8_t eotfs = 0;
    std::optional<std::uint8_t> descriptorTypes;  // bit 0: static metadata type 1
    std::optional<std::uint8_t> maxLuminance;     // desired content luminance code values
    std::optional<std::uint8_t> maxFrameAverage;
    std::optional<std::uint8_t> minLuminance;
    std::vector<std::uint8_t> rest;
    bool operator==(const HdrStaticBlock &) const = default;
};

inline constexpr std::uint8_t kVcdbQy = 0x80;
inline constexpr std::uint8_t kVcdbQs = 0x40;

// The video capability data block: QY, QS, and the PT, IT and CE overscan behaviours.
struct VideoCapabilityBlock {
    std::uint8_t flags = 0;
    std::vector<std::uint8_t> rest;
    bool operator==(const VideoCapabilityBlock &) const = default;
};

// --- Everything else ------------------------------------------------------------------------

// A vendor-specific data block (tag 3) or vendor-specific video data block (extended tag 1)
// of any other OUI, such as Dolby Vision (00-D0-46) or HDR10+ (90-84-8B).
struct VendorBlock {
    bool video = false;
    std::uint32_t oui = 0;
    std::vector<std::uint8_t> payload;  // after the OUI
    bool operator==(const VendorBlock &) const = default;
};

// A block of any other tag, or one too short for its type, kept as read.
struct OtherBlock {
    std::uint8_t tag = 0;
    std::optional<std::uint8_t> extendedTag;  // tag 7 with at least one byte
    std::vector<std::uint8_t> payload;        // after the tag (and the extended tag)
    bool operator==(const OtherBlock &) const = default;
};

// Bytes that do not form a block: a block whose length runs past the end of the data block
// collection (its first byte and everything to that end), or the collection of an extension
// older than revision 3. Written back exactly as read.
struct OpaqueBlock {
    std::vector<std::uint8_t> bytes;
    bool operator==(const OpaqueBlock &) const = default;
};

using DataBlock = std::variant<VideoBlock, AudioBlock, SpeakerBlock, HdmiVsdbBlock, HdmiForumBlock,
                               ColorimetryBlock, HdrStaticBlock, VideoCapabilityBlock,
                               Y420VideoBlock, Y420MapBlock, VendorBlock, OtherBlock, OpaqueBlock>;

// Reads one block: `bytes` is its first byte and the payload that byte's length gives.
DataBlock parseDataBlock(std::span<const std::uint8_t> bytes);

// The block's bytes, its first byte included. For any block other than an OpaqueBlock the
// length in the first byte is the payload's (a payload over 31 bytes does not fit: see
// dataBlockPayloadSize).
std::vector<std::uint8_t> dataBlockBytes(const DataBlock &block);
// The same bytes, appended to `out`.
void appendDataBlockBytes(const DataBlock &block, std::vector<std::uint8_t> &out);

// The bytes after the first byte (for an OpaqueBlock, all of them but the first).
std::size_t dataBlockPayloadSize(const DataBlock &block);
std::size_t dataBlockSize(const DataBlock &block);

}  // namespace brimel
