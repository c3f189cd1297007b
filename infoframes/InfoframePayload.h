// The typed payloads of the infoframes the decoder knows, field by field as the bytes
// carry them. A field whose bytes lie past the payload that is present stays empty.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "infoframes/InfoframeNames.h"  // the OUIs

namespace brimel {

// Infoframe type codes (header byte 0).
inline constexpr std::uint8_t kTypeVendor = 0x81;
inline constexpr std::uint8_t kTypeAvi = 0x82;
inline constexpr std::uint8_t kTypeSpd = 0x83;
inline constexpr std::uint8_t kTypeAudio = 0x84;
inline constexpr std::uint8_t kTypeMpegSource = 0x85;
inline constexpr std::uint8_t kTypeNtscVbi = 0x86;
inline constexpr std::uint8_t kTypeHdr = 0x87;

// AVI infoframe, versions 2 to 4. Codes as the bits carry them.
struct AviFields {
    std::optional<std::uint8_t> colourFormat;         // Y, PB1 bits 7..5
    std::optional<bool> activeFormatPresent;          // A0, PB1 bit 4
    std::optional<std::uint8_t> barInfo;              // B, PB1 bits 3..2
    std::optional<std::uint8_t> scanInfo;             // S, PB1 bits 1..0
    std::optional<std::uint8_t> colorimetry;          // C, PB2 bits 7..6
    std::optional<std::uint8_t> pictureAspect;        // M, PB2 bits 5..4
    std::optional<std::uint8_t> activeFormat;         // R, PB2 bits 3..0
    std::optional<bool> itContent;                    // ITC, PB3 bit 7
    std::optional<std::uint8_t> extendedColorimetry;  // EC, PB3 bits 6..4
    std::optional<std::uint8_t> rgbRange;             // Q, PB3 bits 3..2
    std::optional<std::uint8_t> scaling;              // SC, PB3 bits 1..0
    std::optional<std::uint8_t> vic;                  // VIC, PB4 (7 bits defined in version 2)
    std::optional<std::uint8_t> yccRange;             // YQ, PB5 bits 7..6
    std::optional<std::uint8_t> contentType;          // CN, PB5 bits 5..4
    std::optional<std::uint8_t> pixelRepetition;      // PR, PB5 bits 3..0
    std::optional<std::uint16_t> barTop;              // ETB, PB6..PB7: last line of the top bar
    std::optional<std::uint16_t> barBottom;           // SBB, PB8..PB9: first line of the bottom bar
    std::optional<std::uint16_t> barLeft;             // ELB, PB10..PB11: last pixel of the left bar
    std::optional<std::uint16_t> barRight;  // SRB, PB12..PB13: first pixel of the right bar
    // Version 4 only.
    std::optional<std::uint8_t> additionalColorimetry;  // ACE, PB14 bits 7..4
    std::optional<std::uint8_t> frameRate;     // FR, PB14 bits 3..0 and PB15 bit 6 (length 15)
    std::optional<std::uint8_t> resolutionId;  // RID, PB15 bits 5..0 (length 15)
};

// A chromaticity coordinate pair in the wire's units of 0.00002.
struct ChromaticityCode {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    friend bool operator==(const ChromaticityCode &, const ChromaticityCode &) = default;
};

// Dynamic Range and Mastering infoframe with static metadata type 1. 16-bit values
// are little-endian on the wire.
struct HdrFields {
    std::optional<std::uint8_t> eotf;          // PB1 bits 2..0
    std::optional<std::uint8_t> descriptorId;  // Static_Metadata_Descriptor_ID, PB2 bits 2..0
    // display_primaries 0, 1 and 2 in the order they were sent (PB3..PB14).
    std::array<std::optional<ChromaticityCode>, 3> primaries;
    std::optional<ChromaticityCode> white;      // PB15..PB18
    std::optional<std::uint16_t> maxLuminance;  // PB19..PB20, 1 cd/m2 units
    std::optional<std::uint16_t> minLuminance;  // PB21..PB22, 0.0001 cd/m2 units
    std::optional<std::uint16_t> maxCll;        // PB23..PB24, cd/m2, 0 = unknown
    std::optional<std::uint16_t> maxFall;       // PB25..PB26, cd/m2, 0 = unknown
    // PB3.. as sent when the descriptor is not type 1 (its layout is not known).
    std::vector<std::uint8_t> otherDescriptor;
};

// Source Product Description infoframe. The names are the bytes as sent (those present).
struct SpdFields {
    std::vector<std::uint8_t> vendor;        // PB1..PB8
    std::vector<std::uint8_t> product;       // PB9..PB24
    std::optional<std::uint8_t> sourceInfo;  // PB25
};

// Audio infoframe.
struct AudioFields {
    std::optional<std::uint8_t> codingType;         // CT, PB1 bits 7..4
    std::optional<std::uint8_t> channelCount;       // CC, PB1 bits 2..0 (channels - 1, 0 = stream)
    std::optional<std::uint8_t> sampleFrequency;    // SF, PB2 bits 4..2
    std::optional<std::uint8_t> sampleSize;         // SS, PB2 bits 1..0
    std::optional<std::uint8_t> codingExtension;    // CXT, PB3 bits 4..0
    std::optional<std::uint8_t> channelAllocation;  // CA, PB4
    std::optional<bool> downmixInhibit;             // DM_INH, PB5 bit 7
    std::optional<std::uint8_t> levelShift;         // LSV, PB5 bits 6..3 (dB)
    std::optional<std::uint8_t> lfePlaybackLevel;   // LFEPBL, PB5 bits 1..0
    std::vector<std::uint8_t> tail;  // PB6.. as present (speaker mask or channel index for CA
                                     // 0xFE and 0xFF, otherwise zero)
};

// The 3D fields the two HDMI vendor-specific infoframes share.
struct Stereo3dFields {
    std::optional<std::uint8_t> structure;       // 3D_Structure
    std::optional<std::uint8_t> extData;         // 3D_Ext_Data (structures 8..15)
    std::optional<bool> metadataPresent;         // 3D_Meta_present
    std::optional<std::uint8_t> metadataType;    // 3D_Metadata_type
    std::optional<std::uint8_t> metadataLength;  // 3D_Metadata_Length
    std::vector<std::uint8_t> metadata;          // 3D metadata bytes as present
};

// HDMI vendor-specific infoframe (OUI 00-0C-03, HDMI 1.4b).
struct HdmiVsiFields {
    std::optional<std::uint8_t> videoFormat;  // HDMI_Video_Format, PB4 bits 7..5
    std::optional<std::uint8_t> hdmiVic;      // HDMI_VIC, PB5 (video format 1)
    Stereo3dFields stereo;                    // video format 2: PB5 on
};

// HDMI Forum vendor-specific infoframe (OUI C4-5D-D8, HDMI 2.x).
struct ForumVsiFields {
    std::optional<std::uint8_t> version;  // PB4
    std::optional<std::uint8_t> ccbpc;    // Colour content bits per component, PB5 bits 7..4
    std::optional<bool> allm;             // Auto low-latency mode, PB5 bit 1
    std::optional<bool> valid3d;          // 3D_Valid, PB5 bit 0
    // With 3D_Valid: PB6 flags, then the optional parts in this order.
    std::optional<bool> additionalInfoPresent;     // 3D_AdditionalInfo_present, PB6 bit 3
    std::optional<bool> disparityPresent;          // 3D_DisparityData_present, PB6 bit 2
    std::optional<bool> dualView;                  // 3D_DualView
    std::optional<std::uint8_t> viewDependency;    // 3D_ViewDependency
    std::optional<std::uint8_t> preferred2dView;   // 3D_Preferred2DView
    std::optional<std::uint8_t> disparityVersion;  // 3D_DisparityData_version
    std::optional<std::uint8_t> disparityLength;   // 3D_DisparityData_length
    std::vector<std::uint8_t> disparity;           // disparity data as present
    Stereo3dFields stereo;                         // 3D_Meta_present is PB6 bit 1
};

// A vendor-specific infoframe of another OUI: the payload after the OUI, as bytes.
struct VendorFields {
    std::uint32_t oui = 0;
    std::vector<std::uint8_t> payload;
};

// An infoframe whose type or version the decoder does not read: the payload as bytes.
struct RawFields {
    std::vector<std::uint8_t> payload;
};

// Nothing (no header), or one of the kinds above. The HDMI and HDMI Forum
// vendor-specific infoframes carry their OUI implicitly.
using InfoframePayload = std::variant<std::monostate, AviFields, HdrFields, SpdFields, AudioFields,
                                      HdmiVsiFields, ForumVsiFields, VendorFields, RawFields>;

}  // namespace brimel
