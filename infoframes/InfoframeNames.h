// The names of the coded values of infoframe fields, as people and the standards call
// them. Each function gives an empty text for a reserved or unknown code, which the
// caller words as "reserved (n)".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brimel {

// IEEE organisationally unique identifiers that infoframes and EDID data blocks carry,
// as numbers (the bytes carry them least significant byte first).
inline constexpr std::uint32_t kOuiHdmi = 0x000C03;
inline constexpr std::uint32_t kOuiHdmiForum = 0xC45DD8;
inline constexpr std::uint32_t kOuiDolby = 0x00D046;
inline constexpr std::uint32_t kOuiHdr10Plus = 0x90848B;

// AVI infoframe.
std::string_view colourFormatName(std::uint8_t y);             // "YCbCr 4:2:0"
std::string_view barInfoName(std::uint8_t b);                  // "top and bottom bars"
std::string_view scanInfoName(std::uint8_t s);                 // "overscanned (television)"
std::string_view colorimetryName(std::uint8_t c);              // "BT.709"
std::string_view extendedColorimetryName(std::uint8_t ec);     // "BT.2020 RGB or YCbCr"
std::string_view extendedColorimetryShort(std::uint8_t ec);    // "BT.2020"
std::string_view additionalColorimetryName(std::uint8_t ace);  // "P3-D65 RGB (SMPTE ST 2113)"
std::string_view pictureAspectName(std::uint8_t m);            // "16:9"
std::string_view activeFormatName(std::uint8_t r);             // "16:9 (centre)"
std::string_view rgbRangeName(std::uint8_t q);                 // "limited"
std::string_view yccRangeName(std::uint8_t yq);                // "full"
std::string_view scalingName(std::uint8_t sc);                 // "horizontal"
std::string_view contentTypeName(std::uint8_t cn);             // "game"
// The format of a CTA-861 video identification code: the project's names for 1..107,
// CTA-861's for 108..127 and 193..219 ("7680x4320p60"); empty for 0 and reserved codes.
std::string_view videoCodeName(std::uint8_t vic);

// Dynamic Range and Mastering infoframe.
std::string_view eotfName(std::uint8_t eotf);   // "SMPTE ST 2084 (PQ)"
std::string_view eotfShort(std::uint8_t eotf);  // "PQ"

// SPD infoframe.
std::string_view sourceInfoName(std::uint8_t code);  // "Blu-ray Disc"

// Audio infoframe.
std::string_view audioCodingName(std::uint8_t ct);            // "LPCM"
std::string_view audioCodingExtensionName(std::uint8_t cxt);  // "MPEG-H 3D Audio"
std::string_view sampleFrequencyName(std::uint8_t sf);        // "48 kHz"
std::string_view sampleSizeName(std::uint8_t ss);             // "24 bit"
std::string_view lfePlaybackLevelName(std::uint8_t level);    // "+10 dB"
// The speakers of a channel allocation code 0x00..0x31, channel 1 first, with the
// speaker names of CTA-861-G ("FL FR LFE1 FC LS RS BL BR"); empty for other codes.
std::string speakerAllocationText(std::uint8_t ca);
// True when the allocation carries a low-frequency effects channel.
bool speakerAllocationHasLfe(std::uint8_t ca);

// HDMI vendor-specific infoframes.
std::string_view hdmiVideoFormatName(std::uint8_t format);     // "3D format"
std::string_view hdmiVicName(std::uint8_t hdmiVic);            // "3840x2160p30"
std::string_view stereoStructureName(std::uint8_t structure);  // "top-and-bottom"
std::string_view stereoExtDataName(std::uint8_t extData);
std::string_view stereoMetadataTypeName(std::uint8_t type);
std::string_view viewDependencyName(std::uint8_t code);
std::string_view preferred2dViewName(std::uint8_t code);
// The vendor of an OUI the project knows ("HDMI Licensing", "Dolby Vision"), else empty.
std::string_view ouiName(std::uint32_t oui);
// "00-0C-03".
std::string ouiText(std::uint32_t oui);

// Infoframe types ("AVI", "Dynamic Range and Mastering"), empty for others.
std::string_view infoframeTypeName(std::uint8_t type);

}  // namespace brimel
