// Where things stand in the device's status record (register 0x06), its infoframe
// records and its name record, and the codes they carry. The status decoder reads by
// these names and the emulator writes by them, so the two share one layout.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brimel {

// The status record (28 bytes; byte 0 the echo).
namespace statusbyte {
inline constexpr std::size_t Input3d = 2;               // 3D structure in bits 7..4
inline constexpr std::size_t InputVic = 3;              // CTA-861 video format code
inline constexpr std::size_t Downscaled = 4;            // non-zero: the output is downscaled
inline constexpr std::size_t DownscaledDeepColour = 5;  // deep colour code while downscaling
inline constexpr std::size_t Upscaled = 6;              // non-zero: the output is upscaled
inline constexpr std::size_t OutputDeepColour = 8;      // deep colour code
inline constexpr std::size_t InputClock = 9;            // 3 bytes, kHz, lowest first
inline constexpr std::size_t OutputColourFormat = 13;   // as AVI data byte 1: Y in bits 6..5
inline constexpr std::size_t OutputColorimetry = 14;    // as AVI data byte 2: C in bits 7..6
inline constexpr std::size_t OutputRange = 15;          // as AVI data byte 3: EC 6..4, Q 3..2
inline constexpr std::size_t HdcpIn = 16;               // HDCP code
inline constexpr std::size_t HdcpOut = 17;
inline constexpr std::size_t InputDeepColour = 18;  // deep colour code (0 to 3)
inline constexpr std::size_t InputHdmiFormat = 20;  // 0x40: a 3D format is indicated
inline constexpr std::size_t OutputVic = 21;
inline constexpr std::size_t SinkLimited = 26;  // non-zero: the display's EDID limits
inline constexpr std::size_t State = 27;        // the status is shown for 8 and 10
}  // namespace statusbyte

// Codes of the status record.
namespace statuscode {
inline constexpr std::uint8_t Hdcp14 = 0x14;
inline constexpr std::uint8_t Hdcp22 = 0x22;
inline constexpr std::uint8_t HdcpNone = 0x55;
inline constexpr std::uint8_t Hdmi3dFormat = 0x40;  // HDMI_Video_Format 3D, in bits 7..5
inline constexpr std::uint8_t FramePacking = 0x00;  // 3D structures, in bits 7..4
inline constexpr std::uint8_t TopAndBottom = 0x60;
inline constexpr std::uint8_t SideBySideHalf = 0x80;
inline constexpr std::uint8_t DeepColourAsInput = 4;  // output deep colour: same as the input
inline constexpr std::uint8_t StateShown = 8;
inline constexpr std::uint8_t StateShownToo = 10;
}  // namespace statuscode

// An infoframe record (33 bytes): echo, an unused byte, then the infoframe.
namespace infoframebyte {
inline constexpr std::size_t Type = 2;
inline constexpr std::size_t Version = 3;
inline constexpr std::size_t Length = 4;
inline constexpr std::size_t Checksum = 5;
inline constexpr std::size_t Payload = 6;  // payload byte 1
inline constexpr std::size_t PayloadMax = 27;
}  // namespace infoframebyte

// The name record (15 bytes): echo, an unused byte, then the 13 characters of an EDID
// display name descriptor (a shorter name ended by a line feed).
namespace namebyte {
inline constexpr std::size_t Text = 2;
inline constexpr std::size_t TextLength = 13;
}  // namespace namebyte

}  // namespace brimel
