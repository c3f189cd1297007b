// Status record, infoframe records and name record into the status frame's texts.
#include "status/StatusDecode.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "infoframes/InfoframeWords.h"
#include "status/SignalStatus.h"
#include "status/StatusLayout.h"
#include "status/VideoFormatName.h"

namespace brimel {

namespace {

namespace sb = statusbyte;
namespace ib = infoframebyte;

// Colour space values as they stand after masking with 0x60, the Y bits of AVI data byte 1;
// colourWords also reads 0x00 as RGB and 0x40 as 4:4:4.
constexpr std::uint8_t kYcc422 = 0x20;
constexpr std::uint8_t kYcc420 = 0x60;

// Widget names with the captions their texts begin with, handed out by statusCaptions. Only 13 of
// the 20 widgets in inSetOrder have one: the sink-limited label and the six dump boxes have none.
constexpr std::array<StatusCaption, 13> kCaptions{{
    {"label_video_format", "Input :"},
    {"label_video_outformat", "Output :"},
    {"lblCsc", "In Color Space:"},
    {"lblCscO", "Out Color Space:"},
    {"lblPixelClock", "Input Pixel Clock:"},
    {"lblHdcpIn", "Input Encryption:"},
    {"lblDcIn", "Input Deep Color:"},
    {"lblHdrInput", "HDR Input:"},
    {"lblOutPixelClock", "Output Pixel Clock:"},
    {"lblHdcpOut", "Output Encryption:"},
    {"lblDcOut", "Output Deep Color:"},
    {"lblSpdIf", "Source Name:"},
    {"lblMonitorName", "Display Name:"},
}};

// A record limited to its full length; bytes past the end of what arrived read as 0.
class Record {
public:
    // Keeps only the first fullLength bytes of what arrived, so size() never exceeds the record's
    // length and an overlong read adds nothing; a shorter read keeps its own size.
    Record(std::span<const std::uint8_t> bytes, std::size_t fullLength)
        : bytes_(bytes.first(std::min(bytes.size(), fullLength))) {}
    // Reads past the kept bytes yield 0, so a short or empty record decodes as zeros; e.g. a
    // 10-byte status record reads its State byte (27) as 0 and is not shown.
    std::uint8_t operator[](std::size_t i) const { return i < bytes_.size() ? bytes_[i] : 0; }
    std::size_t size() const { return bytes_.size(); }

private:
    std::span<const std::uint8_t> bytes_;
};

// printf into a bounded buffer. Every text here is far below its size.
[[gnu::format(printf, 1, 2)]] std::string format(const char *fmt, ...) {
    char buffer[256];
    va_list args;
    va_start(args, fmt);
    // vsnprintf returns the length the whole text would have had; clamping it to 255 below keeps
    // the string to what fit in the buffer, and a negative result gives an empty string.
    const int n = std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    if (n < 0) return {};
    return std::string(buffer, std::min(static_cast<std::size_t>(n), sizeof buffer - 1));
}

// Returns null for Other, so callers must test the result before printing it.
const char *stereoText(Stereo3dFormat f) {
    switch (f) {
        case Stereo3dFormat::FramePacked:
            return "Frame Packed 3D,";
        case Stereo3dFormat::TopBottom:
            return "Top/Bottom 3D,";
        case Stereo3dFormat::SideBySide:
            return "Side-by-side 3D,";
        case Stereo3dFormat::Other:
            break;
    }
    return nullptr;
}

// e.g. a top/bottom input gives "Input : <name> Top/Bottom 3D,"; no 3D, or Other, gives just
// "Input : <name>".
std::string inputFormatText(const SignalStatus &s) {
    const std::string name(videoFormatDisplayName(s.inputVic));
    // A 3D structure without a text of its own gives the plain form.
    if (s.input3d && stereoText(*s.input3d))
        return format("Input : %s %s", name.c_str(), stereoText(*s.input3d));
    return format("Input : %s", name.c_str());
}

std::string outputFormatText(const SignalStatus &s) {
    const std::string name(videoFormatDisplayName(s.outputVic));
    std::string text = format("Output : %s", name.c_str());
    // Downscaled wins when the record sets both flags, as in outputPixelClock, which also tests it
    // first.
    if (s.downscaled) {
        text = format("%s [downscaled]", text.c_str());
    } else if (s.upscaled) {
        text = format("%s [upscaled]", text.c_str());
    }
    return text;
}

// A caption extended by its words, or the caption alone.
std::string captioned(const char *caption, const std::optional<std::string> &words) {
    // e.g. ("Input Deep Color:", "10-bit") gives "Input Deep Color: 10-bit"; without words only
    // the caption, with no trailing blank.
    return words ? format("%s %s", caption, words->c_str()) : std::string(caption);
}

std::string hdcpInText(std::uint8_t code) {
    // The input's text has two blanks before HDCP 2.2, the output's base a trailing one.
    switch (hdcpVersion(code)) {
        case HdcpVersion::V14:
            return "Input Encryption: HDCP 1.4";
        case HdcpVersion::V22:
            return "Input Encryption:  HDCP 2.2";
        case HdcpVersion::None:
            return "Input Encryption: None";
        case HdcpVersion::Unknown:
            break;
    }
    // An Unknown code leaves the caption with nothing after it.
    return "Input Encryption:";
}

std::string hdcpOutText(std::uint8_t code) {
    switch (hdcpVersion(code)) {
        case HdcpVersion::V14:
            return "Output Encryption:  HDCP 1.4";
        case HdcpVersion::V22:
            return "Output Encryption:  HDCP 2.2";
        case HdcpVersion::None:
            return "Output Encryption:  None";
        case HdcpVersion::Unknown:
            break;
    }
    return "Output Encryption: ";
}

// Deep colour words by code; `zeroWords` for code 0 when the colour space is 4:2:2,
// which carries up to 12 bits at the 8-bit clock.
std::optional<std::string> deepColourWords(std::uint8_t code, bool zeroIs422,
                                           const char *zeroWords) {
    // Codes above 3, including the as-input code 4, give no words; callers resolve 4 to the
    // input's code before calling.
    switch (code) {
        case 0:
            return zeroIs422 ? zeroWords : "8-bit";
        case 1:
            return "10-bit";
        case 2:
            return "12-bit";
        case 3:
            return "16-bit";
        default:
            return std::nullopt;
    }
}

// Both helpers go through double and truncate toward zero, dropping fractional kHz; e.g.
// times(148501, 1.25) is 185626.25 and yields 185626.
long times(long c, double factor) {
    return static_cast<long>(static_cast<double>(c) * factor);
}
long dividedBy(long c, double divisor) {
    return static_cast<long>(static_cast<double>(c) / divisor);
}

// Deep colour conversion of the clock; codes outside 0..3 (input) or 0..4 (output)
// and output 4 (same as input) leave it unchanged.
long convertDeepColour(long c, std::uint8_t in, std::uint8_t out) {
    // e.g. in 0 to out 1 turns 148500 into 185625; in 1 to out 2 multiplies by 1.5/1.25, turning
    // 185625 into 222750; in 3 to out 0 halves.
    if (in > 3 || out > 3 || in == out) return c;
    switch (in) {
        case 0:
            if (out == 1) return times(c, 1.25);
            if (out == 2) return times(c, 1.5);
            // Out can only be 3 here, since out > 3 and out == in were ruled out above.
            return c * 2;
        case 1:
            if (out == 0) return dividedBy(c, 1.25);
            if (out == 2) return static_cast<long>(static_cast<double>(c) * 1.5 / 1.25);
            // Out is 3 here; the doubling is done in integers before the division.
            return dividedBy(c * 2, 1.25);
        case 2:
            if (out == 0) return dividedBy(c, 1.5);
            if (out == 1) return static_cast<long>(static_cast<double>(c) * 1.25 / 1.5);
            return dividedBy(c * 2, 1.5);
        default:
            // The default branch covers only input code 3, given the guard above.
            if (out == 0) return c / 2;
            if (out == 1) return static_cast<long>(static_cast<double>(c) * 1.25 / 2);
            return static_cast<long>(static_cast<double>(c) * 1.5 / 2);
    }
}

}  // namespace

// Returns the static table, so the reference stays valid for the program's life.
const std::array<StatusCaption, 13> &statusCaptions() {
    return kCaptions;
}

// Pairs each widget name with its kind and this display's text, 20 entries; the six infoframe
// dumps go to text boxes, the rest to labels. The order differs from the caption table's.
std::array<StatusText, 20> StatusDisplay::inSetOrder() const {
    constexpr StatusWidget L = StatusWidget::Label;
    constexpr StatusWidget T = StatusWidget::TextBox;
    return {{
        {"label_video_format", L, inputFormat},
        {"label_video_outformat", L, outputFormat},
        {"lblCsc", L, inColour},
        {"lblCscO", L, outColour},
        {"lblPixelClock", L, pixelClock},
        {"lblOutPixelClock", L, outPixelClock},
        {"lblSinkLimited", L, sinkLimited},
        {"lblSpdIf", L, sourceName},
        {"SPDtext", T, spdDump},
        {"HDVSItext", T, hdmiVsiDump},
        {"AUDtext", T, audioDump},
        {"HDMIVSItext", T, forumVsiDump},
        {"AVItext", T, aviDump},
        {"HDRtext", T, hdrDump},
        {"lblHdrInput", L, hdrInput},
        {"lblHdcpIn", L, hdcpIn},
        {"lblHdcpOut", L, hdcpOut},
        {"lblDcIn", L, deepColourIn},
        {"lblDcOut", L, deepColourOut},
        {"lblMonitorName", L, displayName},
    }};
}

// A status record too short to hold the State byte reads it as 0 and counts as not shown.
bool statusShown(std::span<const std::uint8_t> status) {
    const Record st(status, kStatusRecordSize);
    return st[sb::State] == statuscode::StateShown || st[sb::State] == statuscode::StateShownToo;
}

// Order matters: deep colour conversion first, then the 4:2:0 halving or doubling, then 4:2:2 may
// discard both and start again from the input clock, and scaling by 4 comes last.
long outputPixelClock(const ClockInputs &in) {
    long c = static_cast<long>(in.inputClock);
    c = convertDeepColour(c, in.inputDeepColour, in.outputDeepColour);
    // e.g. 297000 kHz 8-bit RGB in, 4:2:0 out at 8 bits, gives 148500; a 4:2:0 input going out as
    // anything else doubles.
    if (in.outputColourSpace == kYcc420 && in.inputColourSpace != kYcc420) c = c / 2;
    if (in.inputColourSpace == kYcc420 && in.outputColourSpace != kYcc420) c = c * 2;
    // e.g. input 371250 at deep colour 1 going out as 4:2:2 gives 297000 whatever the output deep
    // colour code; the 4:2:0 steps above are undone too.
    if (in.outputColourSpace == kYcc422) {
        // 4:2:2 carries up to 12 bits at the 8-bit clock: start again from the input.
        c = static_cast<long>(in.inputClock);
        switch (in.inputDeepColour) {
            case 1:
                c = dividedBy(c, 1.25);
                break;
            case 2:
                c = dividedBy(c, 1.5);
                break;
            case 3:
                c = c / 2;
                break;
            default:
                break;
        }
    }
    // Downscaled takes precedence when both flags are set; e.g. 594000 downscaled gives 148500.
    if (in.downscaled) {
        c = c / 4;
    } else if (in.upscaled) {
        c = c * 4;
    }
    return c;
}

std::string outputPixelClockText(long clock, std::uint8_t outputColourSpace,
                                 std::uint8_t outputDeepColour) {
    // The limit is checked first, so an over-limit 4:2:2 16-bit output is reported as over the
    // limit; parseSignalStatus sets output422At16Bit only when under it, keeping the two in step.
    // 640000 itself is under.
    if (clock > 640000) {
        return format("<font color='red'>Output Pixel Clock: %ld [over HDMI2.0 limit]</font>",
                      clock);
    }
    if (outputColourSpace == kYcc422 && outputDeepColour == 3) {
        return "<font color='red'>Output Pixel Clock: N/A [422 16bit not supported]</font>";
    }
    return format("Output Pixel Clock: %ld", clock);
}

// Type, version and a non-zero length must all match; a record too short to hold them reads zeros,
// which match none of the non-zero types parseSignalStatus asks for.
bool infoframeAccepted(std::span<const std::uint8_t> record, std::uint8_t type,
                       std::uint8_t version) {
    const Record r(record, kInfoframeRecordSize);
    return r[ib::Type] == type && r[ib::Version] == version && r[ib::Length] != 0;
}

std::string infoframeDump(std::span<const std::uint8_t> record) {
    const Record r(record, kInfoframeRecordSize);
    // The dump covers the four header bytes from Type (type, version, length, checksum) plus
    // Length payload bytes; e.g. a length of 13 gives 17 bytes.
    const std::size_t wanted = static_cast<std::size_t>(r[ib::Length]) + 4;
    // Only what arrived counts: a full 33-byte record holds 31 bytes from Type on, so a length
    // above 27 can never be dumped in full.
    const std::size_t held = r.size() > ib::Type ? r.size() - ib::Type : 0;
    const std::size_t count = std::min(wanted, held);
    std::string text;
    // Each byte is two lowercase hex digits joined by colons, e.g. 0x12 then 0x0a give "12:0a".
    // The text is rebuilt through format each turn; its 256-byte buffer holds the at most 92
    // characters of 31 bytes.
    for (std::size_t i = 0; i < count; ++i) {
        text =
            i == 0 ? format("%02x", r[ib::Type]) : format("%s:%02x", text.c_str(), r[ib::Type + i]);
    }
    // A record that ended before its declared length gets kDumpTruncatedMark after the bytes it
    // had.
    if (count < wanted) text += kDumpTruncatedMark;
    return text;
}

std::string displayNameText(std::span<const std::uint8_t> nameRecord) {
    const Record r(nameRecord, kNameRecordSize);
    std::string name;
    // Stops at a line feed, which ends a shorter EDID name, at a zero byte, or after the 13
    // characters; bytes that did not arrive read as zero and end the name too.
    for (std::size_t i = namebyte::Text; i < kNameRecordSize && r[i] != 0x0A && r[i] != 0; ++i) {
        name.push_back(static_cast<char>(r[i]));
    }
    return name;
}

// Any code other than the three known ones maps to Unknown, which the panel texts show as a bare
// caption.
HdcpVersion hdcpVersion(std::uint8_t code) {
    switch (code) {
        case statuscode::Hdcp14:
            return HdcpVersion::V14;
        case statuscode::Hdcp22:
            return HdcpVersion::V22;
        case statuscode::HdcpNone:
            return HdcpVersion::None;
        default:
            return HdcpVersion::Unknown;
    }
}

// Every field is read through Record, so missing bytes decode as zeros rather than failing; e.g.
// an empty status record gives VIC 0, no scaling, clock 0 and not shown.
SignalStatus parseSignalStatus(const StatusRecords &records, bool matrixEnabled) {
    const Record st(records.status, kStatusRecordSize);
    const Record avi(records.avi, kInfoframeRecordSize);
    SignalStatus s;
    s.shown = statusShown(records.status);
    s.matrixEnabled = matrixEnabled;
    s.inputVic = st[sb::InputVic];
    s.outputVic = st[sb::OutputVic];
    // The whole byte must equal 0x40; any other bits set in it mean no 3D is reported.
    if (st[sb::InputHdmiFormat] == statuscode::Hdmi3dFormat) {
        // The 3D byte is compared whole, so only exactly 0x00, 0x60 and 0x80 get a structure of
        // their own; any other value is Other.
        switch (st[sb::Input3d]) {
            case statuscode::FramePacking:
                s.input3d = Stereo3dFormat::FramePacked;
                break;
            case statuscode::TopAndBottom:
                s.input3d = Stereo3dFormat::TopBottom;
                break;
            case statuscode::SideBySideHalf:
                s.input3d = Stereo3dFormat::SideBySide;
                break;
            default:
                s.input3d = Stereo3dFormat::Other;
                break;
        }
    }
    s.downscaled = st[sb::Downscaled] != 0;
    s.upscaled = st[sb::Upscaled] != 0;
    // The input colour space comes from the AVI record whether or not it is accepted.
    s.inputColour = {static_cast<std::uint8_t>(avi[ib::Payload] & 0x60),
                     static_cast<std::uint8_t>(avi[ib::Payload + 1] & 0xC0),
                     static_cast<std::uint8_t>(avi[ib::Payload + 2] & 0x70),
                     static_cast<std::uint8_t>(avi[ib::Payload + 2] & 0x0C)};
    // The matrix makes the output RGB.
    s.outputColour = {
        static_cast<std::uint8_t>(matrixEnabled ? 0x00 : st[sb::OutputColourFormat] & 0x60),
        static_cast<std::uint8_t>(st[sb::OutputColorimetry] & 0xC0),
        static_cast<std::uint8_t>(st[sb::OutputRange] & 0x70),
        static_cast<std::uint8_t>(st[sb::OutputRange] & 0x0C)};
    // Three bytes, lowest first; e.g. 0x08, 0x88, 0x04 make 0x048808, 297000 kHz.
    s.inputClockKhz =
        st[sb::InputClock] | (st[sb::InputClock + 1] << 8) | (st[sb::InputClock + 2] << 16);
    s.inputDeepColour = st[sb::InputDeepColour];
    s.outputDeepColour = st[sb::OutputDeepColour];
    s.downscaledDeepColour = st[sb::DownscaledDeepColour];
    // Uses the colour spaces masked above, so kYcc420 and kYcc422 compare against the Y bits
    // alone.
    s.outputClockKhz =
        outputPixelClock({s.inputClockKhz, s.inputDeepColour, s.outputDeepColour,
                          s.inputColour.space, s.outputColour.space, s.downscaled, s.upscaled});
    // The same limit as outputPixelClockText.
    s.outputOverLimit = s.outputClockKhz > 640000;
    s.output422At16Bit =
        !s.outputOverLimit && s.outputColour.space == kYcc422 && s.outputDeepColour == 3;
    s.hdcpInCode = st[sb::HdcpIn];
    s.hdcpOutCode = st[sb::HdcpOut];
    s.sinkLimited = st[sb::SinkLimited] != 0;
    const auto record = [](std::span<const std::uint8_t> bytes, std::uint8_t type,
                           std::uint8_t version) {
        const Record r(bytes, kInfoframeRecordSize);
        InfoframeRecord out;
        // Copies from Type onward, so bytes[0] is the type and bytes[4] payload byte 1;
        // hdrEotfWords and sourceNameWords index by that.
        for (std::size_t i = ib::Type; i < r.size(); ++i) out.bytes.push_back(r[i]);
        out.accepted = infoframeAccepted(bytes, type, version);
        // Decoded whether or not the record is accepted; signalSummary goes by the decode's own
        // state, the panel texts by accepted.
        out.decode = decodeInfoframe(out.bytes);
        return out;
    };
    s.spd = record(records.spd, 0x83, 0x01);
    s.hdr = record(records.hdr, 0x87, 0x01);
    // Both vendor-specific records are checked against the same type and version, so acceptance
    // alone does not tell them apart.
    s.hdmiVsi = record(records.hdmiVsi, 0x81, 0x00);
    s.forumVsi = record(records.forumVsi, 0x81, 0x00);
    s.audio = record(records.audio, 0x84, 0x01);
    s.avi = record(records.avi, 0x82, 0x02);
    s.displayName = displayNameText(records.name);
    return s;
}

std::string colourWords(const ColourFields &c) {
    std::string text;
    // The space is the masked Y bits: 0x00 RGB, 0x20 4:2:2, 0x40 4:4:4, and anything else,
    // including 0x60, 4:2:0.
    switch (c.space) {
        case 0x00:
            // A range of 0x04 reads 16-235 and any other, including 0x00, reads 0-255; the YCbCr
            // spaces ignore the range.
            text = c.rgbRange == 0x04 ? "RGB 16-235" : "RGB 0-255";
            break;
        case 0x20:
            text = "YCbCr 4:2:2";
            break;
        case 0x40:
            text = "YCbCr 4:4:4";
            break;
        default:
            text = "YCbCr 4:2:0";
            break;
    }
    // e.g. {0x40, 0x80, …} gives "YCbCr 4:4:4 ITU-R BT.709"; colorimetry 0x00 adds nothing.
    switch (c.colorimetry) {
        case 0x40:
            return text + " SMPTE 170M";
        case 0x80:
            return text + " ITU-R BT.709";
        case 0xC0:
            break;
        default:
            return text;
    }
    // Only colorimetry 0xC0 reaches here; the extended field then picks the name, and 0x70 leaves
    // just "Extended".
    text += " Extended";
    switch (c.extended) {
        case 0x00:
            return text + " xvYCC601";
        case 0x10:
            return text + " xvYCC709";
        case 0x20:
            return text + " sYCC601";
        case 0x30:
            return text + " AdobeYCC601";
        case 0x40:
            return text + " AdobeRGB";
        case 0x50:
            return text + " ITU-R BT.2020 YcCbcCrc";
        case 0x60:
            return text + " ITU-R BT.2020";
        default:
            return text;
    }
}

// Input code 0 with a 4:2:2 input reads "up to 12-bit", since 4:2:2 at the 8-bit clock carries up
// to 12 bits.
std::optional<std::string> inputDeepColourWords(const SignalStatus &s) {
    return deepColourWords(s.inputDeepColour, s.inputColour.space == kYcc422, "up to 12-bit");
}

std::optional<std::string> outputDeepColourWords(const SignalStatus &s) {
    const bool in422 = s.inputColour.space == kYcc422;
    // While downscaling the downscaled code rules and the output code is ignored; its code 0 reads
    // "8-bit" unless it is the as-input code resolved to input 0 with a 4:2:2 input, which reads
    // "12-bit".
    if (s.downscaled) {
        if (s.downscaledDeepColour == statuscode::DeepColourAsInput)
            return deepColourWords(s.inputDeepColour, in422, "12-bit");
        return deepColourWords(s.downscaledDeepColour, false, "");
    }
    // The as-input code 4 resolves to the input's code and the input's 4:2:2 test; otherwise the
    // output's own code and colour space decide.
    if (s.outputDeepColour == statuscode::DeepColourAsInput)
        return deepColourWords(s.inputDeepColour, in422, "up to 12-bit");
    return deepColourWords(s.outputDeepColour, s.outputColour.space == kYcc422, "up to 12-bit");
}

std::optional<std::string> hdrEotfWords(const SignalStatus &s) {
    if (!s.hdr.accepted) return std::nullopt;
    // bytes[4] is payload byte 1; a record too short for it reads 0, "Not Active". Values above 2
    // give no words.
    switch (s.hdr.bytes.size() > 4 ? s.hdr.bytes[4] : 0) {
        case 0:
            return "Not Active";
        case 1:
            return "HDR Luminance Range";
        case 2:
            return "SMPTE ST 2084";
        default:
            return std::nullopt;
    }
}

std::optional<std::string> sourceNameWords(const SignalStatus &s) {
    if (!s.spd.accepted) return std::nullopt;
    // Vendor name (8 bytes) and product description (16 bytes), each up to a zero byte.
    const auto field = [&](std::size_t first, std::size_t count) {
        std::string text;
        for (std::size_t i = first; i < first + count && i < s.spd.bytes.size() && s.spd.bytes[i];
             ++i)
            text.push_back(static_cast<char>(s.spd.bytes[i]));
        return text;
    };
    // Offsets 4 and 12 are payload bytes 1 and 9 in the copied bytes. The blank is added even when
    // a field is empty, so a missing product leaves a trailing blank; statusFacts trims it.
    return field(4, 8) + " " + field(12, 16);
}

// The pointers are into s and are valid only while s lives.
std::vector<NamedInfoframe> namedInfoframes(const SignalStatus &s) {
    return {{"spd", "SPD", &s.spd},
            {"hdr", "HDR", &s.hdr},
            {"hdmi_vsi", "HDMI VSI", &s.hdmiVsi},
            {"forum_vsi", "Forum VSI", &s.forumVsi},
            {"audio", "Audio", &s.audio},
            {"avi", "AVI", &s.avi}};
}

std::string signalSummary(const SignalStatus &s) {
    if (!s.shown) return "no signal";
    constexpr const char *kDot = " · ";
    std::vector<std::string> pieces;
    const std::string_view format = videoFormatDisplayName(s.inputVic);
    // A VIC with no name falls back to its number, e.g. VIC 0 gives "VIC 0".
    pieces.push_back(format.empty() ? "VIC " + std::to_string(s.inputVic) : std::string(format));
    // The colour as the source's AVI infoframe words it, the bit depth after its format.
    const std::string depth = inputDeepColourWords(s).value_or("");
    // Only a present AVI decode supplies the colour text; otherwise the masked input colour fields
    // are worded.
    std::string avi = s.avi.decode.state == InfoframeState::Present ? infoframeSummary(s.avi.decode)
                                                                    : colourWords(s.inputColour);
    if (!depth.empty()) {
        // The depth goes after the first part of the AVI text: "X · Y" becomes "X 10-bit · Y", and
        // a text with no dot, e.g. "RGB 0-255", becomes "RGB 0-255 10-bit".
        const auto dot = avi.find(kDot);
        avi.insert(dot == std::string::npos ? avi.size() : dot, " " + depth);
    }
    if (!avi.empty()) pieces.push_back(avi);
    if (s.hdr.decode.state == InfoframeState::Present) {
        const std::string hdr = infoframeSummary(s.hdr.decode);
        if (!hdr.empty()) pieces.push_back(hdr);
    }
    // An Unknown HDCP code adds no piece.
    switch (hdcpVersion(s.hdcpInCode)) {
        case HdcpVersion::V14:
            pieces.push_back("HDCP 1.4");
            break;
        case HdcpVersion::V22:
            pieces.push_back("HDCP 2.2");
            break;
        case HdcpVersion::None:
            pieces.push_back("no HDCP");
            break;
        case HdcpVersion::Unknown:
            break;
    }
    if (s.audio.decode.state == InfoframeState::Present) {
        const std::string audio = infoframeSummary(s.audio.decode);
        if (!audio.empty()) pieces.push_back(audio);
    }
    std::string line;
    // e.g. pieces A, B and C give "A · B · C".
    for (const std::string &p : pieces) line += (line.empty() ? "" : kDot) + p;
    return line;
}

StatusDisplay decodeStatus(const StatusRecords &records, bool matrixEnabled) {
    // Parses once; every text below comes from that SignalStatus, while the dumps reread the raw
    // records.
    const SignalStatus s = parseSignalStatus(records, matrixEnabled);
    StatusDisplay d;
    d.inputFormat = inputFormatText(s);
    d.outputFormat = outputFormatText(s);
    d.inColour = "In Color Space: " + colourWords(s.inputColour);
    d.outColour = "Out Color Space: " + colourWords(s.outputColour);
    d.pixelClock = format("Input Pixel Clock: %ld", static_cast<long>(s.inputClockKhz));
    d.outPixelClock =
        outputPixelClockText(s.outputClockKhz, s.outputColour.space, s.outputDeepColour);
    d.sinkLimited = s.sinkLimited ? "[Sink EDID limited]" : "";
    // The SPD dump is set only here, so a refused SPD record leaves spdDump empty, as dumpIf does
    // for the others.
    if (const auto source = sourceNameWords(s)) {
        d.sourceName = "Source Name: " + *source;
        d.spdDump = infoframeDump(records.spd);
    } else {
        d.sourceName = "Source Name: no info received";
    }
    const auto dumpIf = [](const InfoframeRecord &r, std::span<const std::uint8_t> record) {
        return r.accepted ? infoframeDump(record) : std::string();
    };
    d.hdmiVsiDump = dumpIf(s.hdmiVsi, records.hdmiVsi);
    d.audioDump = dumpIf(s.audio, records.audio);
    d.forumVsiDump = dumpIf(s.forumVsi, records.forumVsi);
    d.aviDump = dumpIf(s.avi, records.avi);
    // An accepted HDR record whose EOTF byte is above 2 shows "HDR input: " with nothing after it.
    if (s.hdr.accepted) {
        d.hdrDump = infoframeDump(records.hdr);
        // "HDR input: " and then " SMPTE ST 2084": two blanks between them.
        const auto eotf = hdrEotfWords(s);
        d.hdrInput = eotf ? "HDR input:  " + *eotf : "HDR input: ";
    } else {
        d.hdrInput = "HDR Input: Not Active";
    }
    d.hdcpIn = hdcpInText(s.hdcpInCode);
    d.hdcpOut = hdcpOutText(s.hdcpOutCode);
    d.deepColourIn = captioned("Input Deep Color:", inputDeepColourWords(s));
    d.deepColourOut = captioned("Output Deep Color:", outputDeepColourWords(s));
    // An empty name still shows the caption.
    d.displayName = "Display Name: " + s.displayName;
    return d;
}

namespace {

// Trims blanks only, not other whitespace; e.g. "  ab  " gives "ab", and all blanks give an empty
// string.
std::string trimmed(std::string text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    // find_last_not_of cannot fail here, since a non-blank exists.
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

// The same parse as decodeStatus, worded without the captions, markup and extra blanks the panel
// texts carry.
StatusFacts statusFacts(const StatusRecords &records, bool matrixEnabled) {
    const SignalStatus s = parseSignalStatus(records, matrixEnabled);
    StatusFacts f;
    f.inputCode = s.inputVic;
    f.inputFormat = std::string(videoFormatDisplayName(s.inputVic));
    // Other gives no 3D words, as in the panel text.
    if (s.input3d) {
        switch (*s.input3d) {
            case Stereo3dFormat::FramePacked:
                f.input3d = "frame packed";
                break;
            case Stereo3dFormat::TopBottom:
                f.input3d = "top/bottom";
                break;
            case Stereo3dFormat::SideBySide:
                f.input3d = "side-by-side";
                break;
            case Stereo3dFormat::Other:
                break;
        }
    }
    f.outputCode = s.outputVic;
    f.outputFormat = std::string(videoFormatDisplayName(s.outputVic));
    // Downscaled wins as in the output format text; neither flag leaves scaling untouched.
    if (s.downscaled)
        f.scaling = "downscaled";
    else if (s.upscaled)
        f.scaling = "upscaled";
    f.inputColour = colourWords(s.inputColour);
    f.outputColour = colourWords(s.outputColour);
    f.inputClockKhz = s.inputClockKhz;
    f.outputClockKhz = s.outputClockKhz;
    f.outputOverLimit = s.outputOverLimit;
    f.output422At16BitUnsupported = s.output422At16Bit;
    // Unknown codes give nullopt.
    const auto hdcpWords = [](std::uint8_t code) -> std::optional<std::string> {
        switch (hdcpVersion(code)) {
            case HdcpVersion::V14:
                return "1.4";
            case HdcpVersion::V22:
                return "2.2";
            case HdcpVersion::None:
                return "none";
            case HdcpVersion::Unknown:
                break;
        }
        return std::nullopt;
    };
    f.hdcpIn = hdcpWords(s.hdcpInCode);
    f.hdcpOut = hdcpWords(s.hdcpOutCode);
    f.deepColourIn = inputDeepColourWords(s);
    f.deepColourOut = outputDeepColourWords(s);
    if (s.hdr.accepted) {
        const auto eotf = hdrEotfWords(s);
        // No words for the EOTF give "unknown" and "Not Active" is lowered to "not active"; a
        // refused HDR record leaves hdrInput untouched.
        f.hdrInput = !eotf ? std::string("unknown") : *eotf == "Not Active" ? "not active" : *eotf;
    }
    f.sinkLimited = s.sinkLimited;
    // Trimming drops the joining blank when vendor or product is empty.
    if (const auto source = sourceNameWords(s)) f.sourceName = trimmed(*source);
    f.displayName = s.displayName;
    // Each dump is empty for a refused record.
    const auto dump = [](const InfoframeRecord &r, std::span<const std::uint8_t> record) {
        return r.accepted ? infoframeDump(record) : std::string();
    };
    f.spd = dump(s.spd, records.spd);
    f.hdr = dump(s.hdr, records.hdr);
    f.hdmiVsi = dump(s.hdmiVsi, records.hdmiVsi);
    f.forumVsi = dump(s.forumVsi, records.forumVsi);
    f.audio = dump(s.audio, records.audio);
    f.avi = dump(s.avi, records.avi);
    return f;
}

}  // namespace brimel
