// Builds the status, infoframe and display-name records of a signal scenario.
#include "emulator/SignalScenario.h"

#include <algorithm>
#include <numeric>
#include <span>

#include "device/Commands.h"
#include "status/StatusLayout.h"

namespace brimel {

namespace {

namespace sb = statusbyte;
namespace ib = infoframebyte;

// Shifts a value, enum or integer, into its bit field of a byte by going through unsigned; bits
// that land above bit 7 are cut off. Example: bits(ColourFormat::YCbCr422, 5) gives 0x20.
std::uint8_t bits(auto value, int shift) {
    return static_cast<std::uint8_t>(static_cast<unsigned>(value) << shift);
}
// Splits a 16-bit value into its halves for little-endian output. Example: 1000 (0x03E8) gives lo
// 0xE8 and hi 0x03.
std::uint8_t lo(std::uint16_t v) {
    return static_cast<std::uint8_t>(v & 0xFF);
}
std::uint8_t hi(std::uint16_t v) {
    return static_cast<std::uint8_t>(v >> 8);
}

// A record holding one infoframe: echo, byte 1, header, checksum, payload.
InfoframeReply infoframeRecord(std::uint8_t type, std::uint8_t version,
                               std::span<const std::uint8_t> payload) {
    InfoframeReply r{};
    r[0] = cmd::Register;
    r[1] = kRegisterReplyByte1;
    // A payload longer than the record holds is cut to PayloadMax, and the length byte gives the
    // cut count, so the checksum still covers only what was stored.
    const std::size_t n = std::min(payload.size(), ib::PayloadMax);
    const auto length = static_cast<std::uint8_t>(n);
    r[ib::Type] = type;
    r[ib::Version] = version;
    r[ib::Length] = length;
    std::copy_n(payload.begin(), n, r.begin() + ib::Payload);
    // All bytes of the infoframe, checksum included, sum to zero modulo 256.
    const unsigned sum = std::accumulate(payload.begin(), payload.begin() + static_cast<long>(n),
                                         static_cast<unsigned>(type + version + length));
    // Example: AVI type 0x82, version 0x02 and length 13 sum to 0x91; with an all-zero payload the
    // checksum is 0x100 - 0x91 = 0x6F. A sum whose low byte is 0 gives 0x100, which the cast turns
    // into 0.
    r[ib::Checksum] = static_cast<std::uint8_t>(0x100 - (sum & 0xFF));
    return r;
}

// Only the echo and byte 1 are set. The type, length and payload bytes stay zero, which is how an
// absent infoframe reads.
InfoframeReply emptyRecord() {
    InfoframeReply r{};
    r[0] = cmd::Register;
    r[1] = kRegisterReplyByte1;
    return r;
}

// Picture aspect (AVI M field): 1 for the 4:3 forms, 2 for 16:9, 0 where the code
// itself says 64:27 or 256:135.
std::uint8_t pictureAspect(std::uint8_t code) {
    constexpr std::array<std::uint8_t, 23> k4by3{1,  2,  6,  8,  10, 12, 14, 17, 21, 23, 25, 27,
                                                 29, 35, 37, 42, 44, 48, 50, 52, 54, 56, 58};
    if (std::find(k4by3.begin(), k4by3.end(), code) != k4by3.end()) return 1;
    // VIC 97 falls through to 2 (16:9); VIC 1 is in the 4:3 list and gives 1.
    if ((code >= 65 && code <= 92) || code >= 98) return 0;
    return 2;
}

InfoframeReply aviRecord(const SignalScenario &s) {
    if (!s.aviPresent) return emptyRecord();
    const ColourSignal &c = s.input;
    const bool ycc = c.format != ColourFormat::Rgb;
    std::array<std::uint8_t, 13> pb{};
    // Y goes in bits 6..5 and 0x10 sets A0. Example: YCbCr422 gives 0x20 | 0x10 = 0x30.
    pb[0] = static_cast<std::uint8_t>(bits(c.format, 5) | 0x10);  // Y, active format present
    // For the demo scenario: C Extended (3) gives 0xC0, M for VIC 97 gives 0x20, R gives 0x08, so
    // the byte is 0xE8.
    pb[1] = static_cast<std::uint8_t>(bits(c.colorimetry, 6) | bits(pictureAspect(s.inputCode), 4) |
                                      0x08);  // C, M, R = same as picture
    // EC goes in bits 6..4 and Q in bits 3..2. For the demo, BT.2020 (6) and Limited (1) give 0x60
    // | 0x04 = 0x64.
    pb[2] = static_cast<std::uint8_t>(bits(c.extended, 4) | bits(c.range, 2));
    // Only the low seven bits of the code are kept in this byte.
    pb[3] = static_cast<std::uint8_t>(s.inputCode & 0x7F);
    // YQ: limited for YCbCr unless the source says full range.
    pb[4] = ycc && c.range == QuantRange::Full ? 0x40 : 0x00;
    return infoframeRecord(0x82, 0x02, pb);
}

InfoframeReply spdRecord(const SignalScenario &s) {
    if (!s.spdVendor) return emptyRecord();
    // Vendor text fills bytes 0..7 and product text bytes 8..23; shorter text leaves zero bytes
    // and longer text is cut.
    std::array<std::uint8_t, 25> pb{};
    std::copy_n(s.spdVendor->begin(), std::min<std::size_t>(s.spdVendor->size(), 8), pb.begin());
    std::copy_n(s.spdProduct.begin(), std::min<std::size_t>(s.spdProduct.size(), 16),
                pb.begin() + 8);
    pb[24] = s.spdSourceInfo;
    return infoframeRecord(0x83, 0x01, pb);
}

InfoframeReply hdrRecord(const SignalScenario &s) {
    if (!s.hdr) return emptyRecord();
    const HdrMetadata &m = *s.hdr;
    std::array<std::uint8_t, 26> pb{};
    pb[0] = m.eotf & 0x07;
    pb[1] = 0x00;  // static metadata type 1
    // Bytes 0 and 1 are the EOTF and the metadata type, so the sixteen-bit values start at 2. Each
    // put16 call advances i by two.
    std::size_t i = 2;
    const auto put16 = [&](std::uint16_t v) {
        pb[i++] = lo(v);
        pb[i++] = hi(v);
    };
    // Three primaries (12 bytes), the white point (4) and four luminance values (8), after the
    // first 2 bytes, fill the 26-byte payload exactly.
    for (const auto &xy : m.primaries) {
        put16(xy[0]);
        put16(xy[1]);
    }
    put16(m.whitePoint[0]);
    put16(m.whitePoint[1]);
    put16(m.maxMasteringLuminance);
    put16(m.minMasteringLuminance);
    put16(m.maxCll);
    put16(m.maxFall);
    return infoframeRecord(0x87, 0x01, pb);
}

InfoframeReply audioRecord(const SignalScenario &s) {
    if (!s.audio) return emptyRecord();
    const AudioInfo &a = *s.audio;
    std::array<std::uint8_t, 10> pb{};
    // CC holds the channel count minus one in three bits: 8 channels give 7, 2 give 1. A count of
    // 0 stays 0, meaning refer to the stream header.
    const std::uint8_t cc =
        a.channels == 0 ? 0 : static_cast<std::uint8_t>((a.channels - 1) & 0x07);
    pb[0] = static_cast<std::uint8_t>(bits(a.codingType & 0x0F, 4) | cc);
    pb[1] = bits(a.sampleFrequency & 0x07, 2);
    // Data byte 3 (pb[2]) stays zero; the speaker allocation goes in data byte 4.
    pb[3] = a.speakerAllocation;
    return infoframeRecord(0x84, 0x01, pb);
}

// HDMI vendor-specific infoframe (IEEE OUI 00-0C-03), carrying the 3D structure.
InfoframeReply hdmiVsifRecord(const SignalScenario &s) {
    // A 3D signal forces this infoframe even when hdmiVsif is false.
    const bool stereo = s.stereo != Stereo3d::None;
    if (!s.hdmiVsif && !stereo) return emptyRecord();
    // The OUI is written lowest byte first. The next byte, 0x00, means no extra video format
    // unless 3D overwrites it.
    std::vector<std::uint8_t> pb{0x03, 0x0C, 0x00, 0x00, 0x00};
    if (stereo) {
        pb[3] = 0x40;  // HDMI_Video_Format = 3D
        // 3D_Structure goes in bits 7..4. Example: TopAndBottom (6) gives 0x60.
        pb[4] = bits(s.stereo, 4);
        // Only side-by-side half gets the extra byte, so its payload is six bytes instead of five.
        if (s.stereo == Stereo3d::SideBySideHalf) pb.push_back(0x00);  // 3D_Ext_Data
    }
    return infoframeRecord(0x81, s.vendorInfoframeVersion, pb);
}

// HDMI Forum vendor-specific infoframe (IEEE OUI C4-5D-D8).
InfoframeReply forumVsifRecord(const SignalScenario &s) {
    if (!s.forumVsif) return emptyRecord();
    // The OUI is lowest byte first, then version 1, then the flag byte taken from the scenario.
    const std::array<std::uint8_t, 5> pb{0xD8, 0x5D, 0xC4, 0x01, *s.forumVsif};
    return infoframeRecord(0x81, s.vendorInfoframeVersion, pb);
}

}  // namespace

StatusReply statusReply(const SignalScenario &s) {
    StatusReply r{};
    r[0] = cmd::Register;
    r[1] = kRegisterReplyByte1;
    const bool stereo = s.stereo != Stereo3d::None;
    // Stereo3d::None is 0xFF, so it is tested first rather than shifted; a 3D format shifts
    // exactly as in the vendor infoframe's PB5.
    r[sb::Input3d] = stereo ? bits(s.stereo, 4) : 0x00;
    r[sb::InputVic] = s.inputCode;
    r[sb::Downscaled] = s.scaling == Scaling::Down ? 1 : 0;
    r[sb::DownscaledDeepColour] = s.downscaledDeepColour;
    r[sb::Upscaled] = s.scaling == Scaling::Up ? 1 : 0;
    r[sb::OutputDeepColour] = s.outputDeepColour;
    // The 24-bit kHz clock is stored little-endian. Example: 594000 (0x091050) gives 0x50, 0x10,
    // 0x09.
    r[sb::InputClock] = static_cast<std::uint8_t>(s.inputClock & 0xFF);
    r[sb::InputClock + 1] = static_cast<std::uint8_t>((s.inputClock >> 8) & 0xFF);
    r[sb::InputClock + 2] = static_cast<std::uint8_t>((s.inputClock >> 16) & 0xFF);
    // The output colour fields use the same bit positions as AVI data bytes 1 to 3.
    r[sb::OutputColourFormat] = bits(s.output.format, 5);
    r[sb::OutputColorimetry] = bits(s.output.colorimetry, 6);
    r[sb::OutputRange] =
        static_cast<std::uint8_t>(bits(s.output.extended, 4) | bits(s.output.range, 2));
    r[sb::HdcpIn] = static_cast<std::uint8_t>(s.hdcpIn);
    r[sb::HdcpOut] = static_cast<std::uint8_t>(s.hdcpOut);
    r[sb::InputDeepColour] = s.inputDeepColour;
    r[sb::InputHdmiFormat] = stereo ? statuscode::Hdmi3dFormat : 0x00;
    r[sb::OutputVic] = s.outputCode;
    r[sb::SinkLimited] = s.sinkLimited ? 1 : 0;
    r[sb::State] = s.statusState;
    return r;
}

// An index outside the six infoframe registers gives the empty record, not an error.
InfoframeReply infoframeReply(const SignalScenario &s, std::uint8_t index) {
    switch (index) {
        case regread::SpdInfoframe:
            return spdRecord(s);
        case regread::HdrInfoframe:
            return hdrRecord(s);
        case regread::VendorInfoframe1:
            return hdmiVsifRecord(s);
        case regread::VendorInfoframe2:
            return forumVsifRecord(s);
        case regread::AudioInfoframe:
            return audioRecord(s);
        case regread::AviInfoframe:
            return aviRecord(s);
        default:
            return emptyRecord();
    }
}

NameReply displayNameReply(const SignalScenario &s) {
    NameReply r{};
    r[0] = cmd::Register;
    r[1] = kRegisterReplyByte1;
    // EDID display name descriptor text: 13 bytes, a shorter name ended by a line
    // feed and padded with blanks.
    const std::size_t n = std::min(s.displayName.size(), namebyte::TextLength);
    // The text area is blanked first, so after a short name the line feed is followed by blanks.
    // Example: "UHD OLED 65" (11 characters) gets 0x0A at offset 11 and a blank at 12. A
    // 13-character name fills the area with no line feed.
    std::fill(r.begin() + namebyte::Text, r.end(), 0x20);
    std::copy_n(s.displayName.begin(), n, r.begin() + namebyte::Text);
    if (n < namebyte::TextLength) r[namebyte::Text + n] = 0x0A;
    return r;
}

std::optional<std::vector<std::uint8_t>> statusRegisterReply(const SignalScenario &s,
                                                             std::uint8_t index) {
    // Unlike infoframeReply, an index the status display does not read gives nothing, so callers
    // can tell unknown registers apart.
    switch (index) {
        case regread::SignalStatus: {
            const StatusReply r = statusReply(s);
            return std::vector<std::uint8_t>(r.begin(), r.end());
        }
        case regread::SpdInfoframe:
        case regread::HdrInfoframe:
        case regread::VendorInfoframe1:
        case regread::VendorInfoframe2:
        case regread::AudioInfoframe:
        case regread::AviInfoframe: {
            const InfoframeReply r = infoframeReply(s, index);
            return std::vector<std::uint8_t>(r.begin(), r.end());
        }
        case regread::DisplayName: {
            const NameReply r = displayNameReply(s);
            return std::vector<std::uint8_t>(r.begin(), r.end());
        }
        default:
            return std::nullopt;
    }
}

SignalScenario demoScenario() {
    SignalScenario s;
    // 3840x2160p60 HDR10 in YCbCr 4:2:2 (up to 12 bits at the 8-bit clock), BT.2020,
    // limited range, HDCP 2.2, passed through unchanged to a named display.
    s.inputCode = 97;
    s.outputCode = 97;
    // 594000 kHz is 594 MHz, the 8-bit clock of 3840x2160p60.
    s.inputClock = 594000;
    s.inputDeepColour = 0;
    // 4 means the output keeps the input's depth.
    s.outputDeepColour = 4;
    s.downscaledDeepColour = 4;
    s.input = {ColourFormat::YCbCr422, Colorimetry::Extended, ExtendedColorimetry::Bt2020,
               QuantRange::Limited};
    s.output = s.input;
    s.hdcpIn = HdcpState::Hdcp22;
    s.hdcpOut = HdcpState::Hdcp22;
    s.statusState = 8;
    s.spdVendor = "KESTREL";
    s.spdProduct = "UHD Player X1";
    s.spdSourceInfo = 0x0A;  // Blu-ray disc
    // Mastered on a P3-D65 display of 1000 cd/m2 (primaries green, blue, red).
    HdrMetadata hdr;
    hdr.eotf = 2;
    // Values are in 0.00002 units, so 13250 is x = 0.265.
    hdr.primaries = {{{13250, 34500}, {7500, 3000}, {34000, 16000}}};
    hdr.whitePoint = {15635, 16450};
    hdr.maxMasteringLuminance = 1000;
    // In 0.0001 cd/m2 units, 50 is 0.005 cd/m2.
    hdr.minMasteringLuminance = 50;
    hdr.maxCll = 1000;
    hdr.maxFall = 400;
    s.hdr = hdr;
    // Zero channels, coding type and sample frequency make every audio field read as "refer to
    // stream header".
    s.audio = AudioInfo{0, 0, 0, 0};  // bitstream audio: everything from the stream header
    s.hdmiVsif = true;
    s.displayName = "UHD OLED 65";
    return s;
}

}  // namespace brimel
