// The device's signal status decoded once into values: the status record, the six
// infoframe records with the device's acceptance rule, the display name. The window's
// status texts, the command line's text and JSON and the signal details are all made
// from this (words in StatusDecode and the details' own files), never from the bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "infoframes/InfoframeDecode.h"
#include "status/StatusDecode.h"

namespace brimel {

// A colour space as the status record and the AVI infoframe lay it out.
struct ColourFields {
    std::uint8_t space = 0;        // Y << 5: 0x00 RGB, 0x20 4:2:2, 0x40 4:4:4, 0x60 4:2:0
    std::uint8_t colorimetry = 0;  // C << 6: 0x40 SMPTE 170M, 0x80 BT.709, 0xC0 extended
    std::uint8_t extended = 0;     // EC << 4 (0x00 .. 0x70)
    std::uint8_t rgbRange = 0;     // Q << 2: 0x04 limited, 0x08 full
};

enum class HdcpVersion : std::uint8_t { Unknown, V14, V22, None };
enum class Stereo3dFormat : std::uint8_t { FramePacked, TopBottom, SideBySide, Other };

// One infoframe record: the infoframe's bytes from its type on (at most the 31 the record
// holds), and whether the device's rule accepts it (type and version as expected, a
// length byte that is not zero).
struct InfoframeRecord {
    std::vector<std::uint8_t> bytes;
    bool accepted = false;
    InfoframeDecode decode;  // what the bytes say, accepted or not
};

struct SignalStatus {
    bool shown = false;  // status byte 27 is 8 or 10
    std::uint8_t inputVic = 0;
    std::uint8_t outputVic = 0;
    std::optional<Stereo3dFormat> input3d;  // when the input's HDMI format says 3D
    bool downscaled = false;
    bool upscaled = false;
    ColourFields inputColour;   // from the AVI record, accepted or not
    ColourFields outputColour;  // from the status record; RGB while the matrix is on
    std::uint32_t inputClockKhz = 0;
    long outputClockKhz = 0;
    bool outputOverLimit = false;       // above HDMI 2.0's 640000 kHz
    bool output422At16Bit = false;      // 4:2:2 at 16 bits, which the device cannot send
    std::uint8_t inputDeepColour = 0;   // code 0..3 (other values as received)
    std::uint8_t outputDeepColour = 0;  // code 0..4
    std::uint8_t downscaledDeepColour = 0;
    std::uint8_t hdcpInCode = 0;
    std::uint8_t hdcpOutCode = 0;
    bool sinkLimited = false;
    bool matrixEnabled = false;
    InfoframeRecord spd, hdr, hdmiVsi, forumVsi, audio, avi;
    std::string displayName;  // up to the first line feed or zero byte
};

SignalStatus parseSignalStatus(const StatusRecords &records, bool matrixEnabled);

HdcpVersion hdcpVersion(std::uint8_t code);

// Words shared by every front end. The colour space as the status frame words it after
// its caption ("RGB 0-255 ITU-R BT.709", "YCbCr 4:2:0 Extended ITU-R BT.2020").
std::string colourWords(const ColourFields &colour);
// "8-bit", "up to 12-bit", ...; nothing for a code without a text.
std::optional<std::string> inputDeepColourWords(const SignalStatus &s);
std::optional<std::string> outputDeepColourWords(const SignalStatus &s);
// The EOTF of an accepted HDR record as the status frame words it ("SMPTE ST 2084");
// nothing for a value without a text.
std::optional<std::string> hdrEotfWords(const SignalStatus &s);
// Vendor name and product description of an accepted SPD record.
std::optional<std::string> sourceNameWords(const SignalStatus &s);

// The signal in one line, in the words people use: "3840x2160p60 · YCbCr 4:2:0 10-bit ·
// limited range · BT.2020 · PQ (HDR10) 1000 cd/m² MaxCLL 1000 MaxFALL 400 · HDCP 2.2 ·
// LPCM 2.0 48 kHz"; "no signal" when the status is not shown.
std::string signalSummary(const SignalStatus &s);

// The six infoframe records in the order the status frame shows them, with their names
// ("SPD", "HDR", ...) and stable keys ("spd", "hdr", "hdmi_vsi", "forum_vsi", "audio",
// "avi").
struct NamedInfoframe {
    const char *key;
    const char *name;
    const InfoframeRecord *record;
};
std::vector<NamedInfoframe> namedInfoframes(const SignalStatus &s);

}  // namespace brimel
