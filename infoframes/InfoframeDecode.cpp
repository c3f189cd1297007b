// Infoframe decoding: header and checksum, then one reader per kind, collecting findings.
#include "infoframes/InfoframeDecode.h"

#include <algorithm>
#include <array>

namespace brimel {

namespace {

// Names of the payload bytes, for findings about reserved bits.
constexpr std::array<std::string_view, kInfoframeMaxPayload + 1> kPbNames{
    "PB0",  "PB1",  "PB2",  "PB3",  "PB4",  "PB5",  "PB6",  "PB7",  "PB8",  "PB9",
    "PB10", "PB11", "PB12", "PB13", "PB14", "PB15", "PB16", "PB17", "PB18", "PB19",
    "PB20", "PB21", "PB22", "PB23", "PB24", "PB25", "PB26", "PB27"};

// Read access to the payload bytes by their number in the standards (PB1 is the first
// payload byte). A byte outside the payload reads as absent.
class Payload {
public:
    // Keeps a non-owning view of the payload, so the bytes it views must outlive this object and
    // every Payload made from it by first().
    explicit Payload(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t size() const { return bytes_.size(); }
    std::span<const std::uint8_t> all() const { return bytes_; }

    // Numbers bytes from 1, so PB0 (the checksum) can never be read here. With a 13-byte payload,
    // pb(13) reads bytes_[12] and pb(14) is absent.
    std::optional<std::uint8_t> pb(std::size_t n) const {
        if (n < 1 || n > bytes_.size()) return std::nullopt;
        return bytes_[n - 1];
    }
    // Shifts, then masks. For example, bits(1, 5, 0x07) on PB1 = 0x40 gives (0x40 >> 5) & 7 = 2.
    // An absent byte gives an absent field rather than zero.
    std::optional<std::uint8_t> bits(std::size_t n, unsigned shift, unsigned mask) const {
        const auto v = pb(n);
        if (!v) return std::nullopt;
        return static_cast<std::uint8_t>((*v >> shift) & mask);
    }
    // Tests one bit of PBn, counted from bit 0 (the least significant). It is absent when PBn is
    // outside the payload.
    std::optional<bool> bit(std::size_t n, unsigned bitIndex) const {
        const auto v = pb(n);
        if (!v) return std::nullopt;
        return ((*v >> bitIndex) & 1u) != 0;
    }
    // Little-endian 16-bit value in PBn (low) and PBn+1 (high).
    std::optional<std::uint16_t> le16(std::size_t n) const {
        // Both bytes must be present. PB19 = 0xE8 and PB20 = 0x03 give 0x03E8 = 1000. If only the
        // low byte arrived, the value is absent rather than 0xE8.
        const auto lo = pb(n);
        const auto hi = pb(n + 1);
        if (!lo || !hi) return std::nullopt;
        return static_cast<std::uint16_t>(*lo | (*hi << 8));
    }
    // Takes four bytes: x in PBn..PBn+1 and y in PBn+2..PBn+3. If any of them is missing, the
    // whole point is absent.
    std::optional<ChromaticityCode> chromaticity(std::size_t n) const {
        const auto x = le16(n);
        const auto y = le16(n + 2);
        if (!x || !y) return std::nullopt;
        return ChromaticityCode{*x, *y};
    }
    // PBfrom .. PBfrom+count-1, as far as present.
    std::vector<std::uint8_t> range(std::size_t from, std::size_t count) const {
        // A start past the payload yields an empty vector, and the count is clipped to what
        // remains. With a 10-byte payload, range(6, 5) takes min(5, 10 - 5) = 5 bytes, PB6..PB10.
        // With 8 bytes it takes PB6..PB8.
        if (from < 1 || from > bytes_.size()) return {};
        const std::size_t n = std::min(count, bytes_.size() - (from - 1));
        const auto first = bytes_.subspan(from - 1, n);
        return {first.begin(), first.end()};
    }
    // The payload limited to its first `n` bytes.
    Payload first(std::size_t n) const { return Payload(bytes_.first(std::min(n, bytes_.size()))); }

private:
    // A view of only the payload bytes present; it never includes the header.
    std::span<const std::uint8_t> bytes_;
};

// Appends findings to the decode result and gives each reader the parsed header. It holds
// references to both, so it must not outlive the InfoframeDecode or the header it was built from.
class Decoder {
public:
    Decoder(InfoframeDecode &d, const InfoframeHeader &h) : d_(d), h_(h) {}

    // Appends one finding. The numbers a and b carry the value found and, where there is one, the
    // value expected or the limit. Each call site chooses their meaning.
    void add(FindingSeverity severity, FindingCode code, std::string_view subject = {}, long a = 0,
             long b = 0) {
        d_.findings.push_back({severity, code, subject, a, b});
    }
    // Reports only the masked bits, and only when the byte is present and some of them are set.
    // For PB1 = 0x0A with mask 0xF8, the finding carries 0x08. The bound on kPbNames keeps the
    // name lookup inside the table.
    void reservedBits(const Payload &p, std::size_t n, unsigned mask) {
        const auto v = p.pb(n);
        if (v && (*v & mask) != 0 && n < kPbNames.size()) {
            add(FindingSeverity::Warning, FindingCode::ReservedBits, kPbNames[n], *v & mask);
        }
    }
    // Makes no finding when the field is absent, so a truncated payload yields a size finding
    // rather than a reserved-value one.
    void reservedValue(std::string_view field, std::optional<std::uint8_t> v, bool reserved) {
        if (v && reserved) add(FindingSeverity::Warning, FindingCode::ReservedValue, field, *v);
    }
    // The fields of the kind need `min` payload bytes; the kind defines at most `max`.
    void checkLength(std::size_t min, std::size_t max) {
        // Judges the length declared in the header, not the bytes actually held; a missing tail is
        // reported elsewhere as LengthPastEnd. Too short is an Error because fields are missing,
        // while too long is only a Warning.
        if (h_.length < min) {
            add(FindingSeverity::Error, FindingCode::TooShort, {}, h_.length,
                static_cast<long>(min));
        } else if (h_.length > max) {
            add(FindingSeverity::Warning, FindingCode::TooLong, {}, h_.length,
                static_cast<long>(max));
        }
    }
    // The caller picks the severity: Error where an unknown version stops the decode and the
    // payload stays raw, Warning for vendor frames, whose layout follows from the OUI instead.
    void unknownVersion(FindingSeverity severity) {
        add(severity, FindingCode::UnknownVersion, {}, h_.version);
    }

    const InfoframeHeader &header() const { return h_; }

private:
    InfoframeDecode &d_;
    const InfoframeHeader &h_;
};

// Keeps every payload byte present, undecoded, for kinds or versions whose layout is not read.
RawFields rawOf(const Payload &p) {
    return RawFields{p.range(1, p.size())};
}

// --- AVI ---------------------------------------------------------------------------

bool activeFormatReserved(std::uint8_t r) {
    // Treats active format codes 0, 1, 5, 6, 7 and 12 as reserved.
    return r <= 1 || (r >= 5 && r <= 7) || r == 12;
}
bool vicReserved(std::uint8_t vic) {
    // Treats VIC values 128..192 and 220..255 as reserved.
    return (vic >= 128 && vic <= 192) || vic >= 220;
}

InfoframePayload decodeAvi(Decoder &dec, const Payload &all) {
    const std::uint8_t version = dec.header().version;
    // Only versions 2, 3 and 4 are read. Any other version leaves the payload raw, with an Error
    // finding.
    if (version < 2 || version > 4) {
        dec.unknownVersion(FindingSeverity::Error);
        return rawOf(all);
    }
    // Versions 2 and 3 need exactly 13 bytes. Version 4 needs 14 and allows up to 15, the last of
    // which holds the frame rate and resolution.
    const std::size_t min = version == 4 ? 14 : 13;
    const std::size_t max = version == 4 ? 15 : 13;
    dec.checkLength(min, max);
    // Bytes beyond the kind's maximum are never read, so a too-long frame decodes the same as a
    // well-sized one, apart from its TooLong warning.
    const Payload p = all.first(max);

    AviFields f;
    // PB1 holds Y in bits 5..7, A0 in bit 4, B in bits 2..3 and S in bits 0..1.
    f.colourFormat = p.bits(1, 5, 0x07);
    f.activeFormatPresent = p.bit(1, 4);
    f.barInfo = p.bits(1, 2, 0x03);
    f.scanInfo = p.bits(1, 0, 0x03);
    f.colorimetry = p.bits(2, 6, 0x03);
    f.pictureAspect = p.bits(2, 4, 0x03);
    f.activeFormat = p.bits(2, 0, 0x0F);
    f.itContent = p.bit(3, 7);
    f.extendedColorimetry = p.bits(3, 4, 0x07);
    f.rgbRange = p.bits(3, 2, 0x03);
    f.scaling = p.bits(3, 0, 0x03);
    f.vic = p.pb(4);
    f.yccRange = p.bits(5, 6, 0x03);
    f.contentType = p.bits(5, 4, 0x03);
    f.pixelRepetition = p.bits(5, 0, 0x0F);
    f.barTop = p.le16(6);
    f.barBottom = p.le16(8);
    f.barLeft = p.le16(10);
    f.barRight = p.le16(12);
    if (version == 4) {
        f.additionalColorimetry = p.bits(14, 4, 0x0F);
        // Checks the declared length. When the frame is cut short despite a length of 15, bits()
        // finds PB15 absent and the fields stay unset.
        if (dec.header().length >= 15) {
            const auto frLow = p.bits(14, 0, 0x0F);
            const auto frHigh = p.bits(15, 6, 0x01);
            // The frame rate is five bits: four low bits from PB14 and one high bit from PB15 bit
            // 6. For example, frLow = 0x5 and frHigh = 1 give 0x15 = 21.
            if (frLow && frHigh) f.frameRate = static_cast<std::uint8_t>(*frLow | (*frHigh << 4));
            f.resolutionId = p.bits(15, 0, 0x3F);
            dec.reservedBits(p, 15, 0x80);
        } else {
            // Without PB15 there is no frame rate to carry.
            dec.reservedBits(p, 14, 0x0F);
        }
    }

    // Y values 4..6 are reserved in every version. Y = 7 is valid only from version 4, so an
    // earlier frame gets a NeedsVersion finding instead.
    const auto y = f.colourFormat;
    dec.reservedValue("Y", y, y && *y >= 4 && *y <= 6);
    if (y && *y == 7 && version < 4) {
        dec.add(FindingSeverity::Warning, FindingCode::NeedsVersion, "Y", *y, 4);
    }
    dec.reservedValue("S", f.scanInfo, f.scanInfo == 3);
    dec.reservedValue("M", f.pictureAspect, f.pictureAspect == 3);
    // R is checked only when A0 says an active format is present. Otherwise its bits carry no
    // meaning.
    if (f.activeFormatPresent.value_or(false)) {
        dec.reservedValue("R", f.activeFormat,
                          f.activeFormat && activeFormatReserved(*f.activeFormat));
    }
    // The extended colorimetry code EC only applies when C is 3.
    const bool extended = f.colorimetry == 3;
    if (extended && f.extendedColorimetry == 7 && version < 4) {
        dec.add(FindingSeverity::Warning, FindingCode::NeedsVersion, "EC", 7, 4);
    }
    dec.reservedValue("Q", f.rgbRange, f.rgbRange == 3);
    if (f.vic) {
        // A VIC of 128 or more cannot be carried in version 2. A reserved VIC is reported
        // separately, so one value can produce two findings.
        if (version == 2 && *f.vic >= 128) {
            dec.add(FindingSeverity::Warning, FindingCode::NeedsVersion, "VIC", *f.vic, 3);
        }
        dec.reservedValue("VIC", f.vic, vicReserved(*f.vic));
    }
    // YQ codes 2 and 3 are reserved, and pixel repetition codes 10..15 are reserved.
    dec.reservedValue("YQ", f.yccRange, f.yccRange && *f.yccRange >= 2);
    dec.reservedValue("PR", f.pixelRepetition, f.pixelRepetition && *f.pixelRepetition >= 10);
    // ACE is read only for version 4. In earlier versions it stays absent, and reservedValue then
    // reports nothing.
    if (extended && f.extendedColorimetry == 7) {
        dec.reservedValue("ACE", f.additionalColorimetry,
                          f.additionalColorimetry && *f.additionalColorimetry >= 3);
    }
    return f;
}

// --- Dynamic Range and Mastering ------------------------------------------------------

constexpr std::size_t kHdrLength = 26;
// 50000 × 0.00002 = 1.0, so any coded coordinate above 50000 lies outside the chromaticity
// diagram.
constexpr std::uint16_t kChromaticityOne = 50000;  // 1.0 in units of 0.00002

InfoframePayload decodeHdr(Decoder &dec, const Payload &all) {
    // Only version 1 is read. Any other version leaves the payload raw, with an Error finding.
    if (dec.header().version != 1) {
        dec.unknownVersion(FindingSeverity::Error);
        return rawOf(all);
    }
    HdrFields f;
    // The EOTF occupies the low three bits of PB1 and the descriptor ID the low three of PB2. The
    // upper five bits of each are reserved, and EOTF codes 4..7 are reserved values.
    f.eotf = all.bits(1, 0, 0x07);
    dec.reservedBits(all, 1, 0xF8);
    f.descriptorId = all.bits(2, 0, 0x07);
    dec.reservedBits(all, 2, 0xF8);
    dec.reservedValue("EOTF", f.eotf, f.eotf && *f.eotf >= 4);

    // Only descriptor 0 has a known layout. For any other, only the two leading bytes are
    // required, and PB3 onwards is kept as bytes, up to the largest payload an infoframe may
    // carry.
    if (f.descriptorId && *f.descriptorId != 0) {
        // Another descriptor: its layout is not known, so its bytes stay bytes.
        dec.reservedValue("Static_Metadata_Descriptor_ID", f.descriptorId, true);
        dec.checkLength(2, kInfoframeMaxPayload);
        f.otherDescriptor = all.first(kInfoframeMaxPayload).range(3, kInfoframeMaxPayload);
        return f;
    }
    // Static metadata type 1 is exactly 26 bytes. Anything shorter gets an Error and anything
    // longer a Warning, and only the first 26 are read.
    dec.checkLength(kHdrLength, kHdrLength);
    const Payload p = all.first(kHdrLength);
    // The primaries start at PB3, PB7 and PB11 and the white point at PB15, four bytes each. The
    // four luminances follow as 16-bit pairs from PB19 to PB26.
    for (std::size_t i = 0; i < 3; ++i) f.primaries[i] = p.chromaticity(3 + 4 * i);
    f.white = p.chromaticity(15);
    f.maxLuminance = p.le16(19);
    f.minLuminance = p.le16(21);
    f.maxCll = p.le16(23);
    f.maxFall = p.le16(25);

    static constexpr std::array<std::string_view, 8> kCoordinateNames{
        "display_primaries_x[0]", "display_primaries_y[0]", "display_primaries_x[1]",
        "display_primaries_y[1]", "display_primaries_x[2]", "display_primaries_y[2]",
        "white_point_x",          "white_point_y"};
    // Point i pairs with names 2i (x) and 2i+1 (y). The white point, at index 3, therefore maps to
    // white_point_x and white_point_y.
    const std::array<std::optional<ChromaticityCode>, 4> points{f.primaries[0], f.primaries[1],
                                                                f.primaries[2], f.white};
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!points[i]) continue;
        if (points[i]->x > kChromaticityOne) {
            dec.add(FindingSeverity::Warning, FindingCode::AboveOne, kCoordinateNames[2 * i],
                    points[i]->x);
        }
        if (points[i]->y > kChromaticityOne) {
            dec.add(FindingSeverity::Warning, FindingCode::AboveOne, kCoordinateNames[2 * i + 1],
                    points[i]->y);
        }
    }
    // MaxFALL, the frame average, above MaxCLL, the brightest pixel, is contradictory. A MaxCLL of
    // 0 means unknown, so no comparison is made then.
    if (f.maxCll && f.maxFall && *f.maxCll != 0 && *f.maxFall > *f.maxCll) {
        dec.add(FindingSeverity::Warning, FindingCode::Inconsistent, "MaxFALL", *f.maxFall,
                *f.maxCll);
    }
    // The minimum is in units of 0.0001 cd/m2, the maximum in units of 1 cd/m2.
    if (f.maxLuminance && f.minLuminance && *f.maxLuminance != 0 &&
        static_cast<long>(*f.minLuminance) >= static_cast<long>(*f.maxLuminance) * 10000) {
        // The minimum must stay below the maximum once both are in 0.0001 cd/m² units. With a
        // maximum of 6 the threshold is 60000, so a coded minimum of 60000 (6.0 cd/m²) is
        // reported. A maximum of 0 (unknown) skips the check.
        dec.add(FindingSeverity::Warning, FindingCode::Inconsistent,
                "min_display_mastering_luminance", *f.minLuminance, *f.maxLuminance);
    }
    return f;
}

// --- Source Product Description ----------------------------------------------------

constexpr std::size_t kSpdLength = 25;

// Characters before the terminating zero must be printable ASCII; bytes after it zero.
void checkName(Decoder &dec, std::string_view field, const std::vector<std::uint8_t> &name) {
    // The first zero ends the name. Without one, the whole field counts as characters. Only the
    // first non-printable byte is reported, with its 1-based position.
    const auto end = std::find(name.begin(), name.end(), 0);
    for (auto it = name.begin(); it != end; ++it) {
        if (*it < 0x20 || *it > 0x7E) {
            dec.add(FindingSeverity::Warning, FindingCode::NonPrintable, field,
                    static_cast<long>(it - name.begin()) + 1, *it);
            break;
        }
    }
    // Every byte after the terminator must be zero. When the name has no terminator, there is no
    // padding to check.
    if (std::any_of(end, name.end(), [](std::uint8_t c) { return c != 0; })) {
        dec.add(FindingSeverity::Warning, FindingCode::NonZeroPadding, field);
    }
}

// SPD is read only in version 1, and it needs exactly 25 bytes: vendor name in PB1..PB8, product
// description in PB9..PB24, source information in PB25, whose codes from 0x0E up are reserved.
InfoframePayload decodeSpd(Decoder &dec, const Payload &all) {
    if (dec.header().version != 1) {
        dec.unknownVersion(FindingSeverity::Error);
        return rawOf(all);
    }
    dec.checkLength(kSpdLength, kSpdLength);
    const Payload p = all.first(kSpdLength);
    SpdFields f;
    f.vendor = p.range(1, 8);
    f.product = p.range(9, 16);
    f.sourceInfo = p.pb(25);
    checkName(dec, "Vendor Name", f.vendor);
    checkName(dec, "Product Description", f.product);
    dec.reservedValue("Source Information", f.sourceInfo, f.sourceInfo && *f.sourceInfo >= 0x0E);
    return f;
}

// --- Audio ---------------------------------------------------------------------------

constexpr std::size_t kAudioLength = 10;

// Audio is read only in version 1, with exactly 10 bytes. PB1..PB5 hold the coded fields and
// PB6..PB10 are kept as raw tail bytes.
InfoframePayload decodeAudio(Decoder &dec, const Payload &all) {
    if (dec.header().version != 1) {
        dec.unknownVersion(FindingSeverity::Error);
        return rawOf(all);
    }
    dec.checkLength(kAudioLength, kAudioLength);
    const Payload p = all.first(kAudioLength);
    AudioFields f;
    f.codingType = p.bits(1, 4, 0x0F);
    f.channelCount = p.bits(1, 0, 0x07);
    f.sampleFrequency = p.bits(2, 2, 0x07);
    f.sampleSize = p.bits(2, 0, 0x03);
    f.codingExtension = p.bits(3, 0, 0x1F);
    f.channelAllocation = p.pb(4);
    f.downmixInhibit = p.bit(5, 7);
    f.levelShift = p.bits(5, 3, 0x0F);
    f.lfePlaybackLevel = p.bits(5, 0, 0x03);
    f.tail = p.range(6, 5);
    dec.reservedBits(p, 1, 0x08);
    dec.reservedBits(p, 2, 0xE0);
    dec.reservedBits(p, 3, 0xE0);
    dec.reservedBits(p, 5, 0x04);

    const auto ca = f.channelAllocation;
    // PB6 to PB10 carry a speaker mask (CA 0xFE) or channel index (CA 0xFF), else zero.
    if (ca && *ca < 0xFE) {
        for (std::size_t n = 6; n <= kAudioLength; ++n) dec.reservedBits(p, n, 0xFF);
    }
    dec.reservedValue("CA", ca, ca && *ca > 0x31 && *ca < 0xFE);
    // Coding extension 9 and codes 14 and above are reserved, and so is LFE playback level 3.
    dec.reservedValue("CXT", f.codingExtension,
                      f.codingExtension && (*f.codingExtension == 9 || *f.codingExtension >= 14));
    dec.reservedValue("LFEPBL", f.lfePlaybackLevel, f.lfePlaybackLevel == 3);
    return f;
}

// --- Vendor-specific -----------------------------------------------------------------

void checkStereoStructure(Decoder &dec, const Stereo3dFields &s) {
    const auto st = s.structure;
    // 3D_Structure 7 and 9..15 are reserved, extension data 8..15 is reserved, and any metadata
    // type other than 0 is reserved.
    dec.reservedValue("3D_Structure", st, st && (*st == 7 || *st >= 9));
    dec.reservedValue("3D_Ext_Data", s.extData, s.extData && *s.extData >= 8);
    dec.reservedValue("3D_Metadata_type", s.metadataType, s.metadataType && *s.metadataType != 0);
}

// Reads 3D_Metadata_type and length at PBn and the metadata after them; returns the number
// of the byte after the metadata.
std::size_t readMetadata(const Payload &p, std::size_t n, Stereo3dFields &s) {
    // PBn holds the type in bits 5..7 and a length of 0..31 in bits 0..4. With n = 7 and length 3,
    // the metadata is PB8..PB10 and the result is 11. The result counts the declared length even
    // if range() was clipped.
    s.metadataType = p.bits(n, 5, 0x07);
    s.metadataLength = p.bits(n, 0, 0x1F);
    const std::size_t length = s.metadataLength.value_or(0);
    s.metadata = p.range(n + 1, length);
    return n + 1 + length;
}

// PB1..PB3 hold the OUI and PB4 the video format. The variable need tracks the number of the last
// byte the fields present require, so one length check at the end covers every branch.
InfoframePayload decodeHdmiVsi(Decoder &dec, const Payload &p) {
    HdmiVsiFields f;
    std::size_t need = 4;
    f.videoFormat = p.bits(4, 5, 0x07);
    dec.reservedBits(p, 4, 0x1F);
    // Format 1 carries an HDMI_VIC in PB5, where 0 and values above 4 are reserved.
    if (f.videoFormat == 1) {
        need = 5;
        f.hdmiVic = p.pb(5);
        dec.reservedValue("HDMI_VIC", f.hdmiVic, f.hdmiVic && (*f.hdmiVic == 0 || *f.hdmiVic > 4));
    } else if (f.videoFormat == 2) {
        need = 5;
        f.stereo.structure = p.bits(5, 4, 0x0F);
        f.stereo.metadataPresent = p.bit(5, 3);
        dec.reservedBits(p, 5, 0x07);
        std::size_t next = 6;
        // Structures 8 and above add an extension data byte at PB6, which pushes everything after
        // it along by one.
        if (f.stereo.structure && *f.stereo.structure >= 8) {
            need = 6;
            f.stereo.extData = p.bits(6, 4, 0x0F);
            dec.reservedBits(p, 6, 0x0F);
            next = 7;
        }
        if (f.stereo.metadataPresent.value_or(false)) {
            need = next;
            // The -1 turns "byte after the metadata" into "last metadata byte". For example, next
            // = 6 with length 2 returns 9, so need becomes 8. If PBnext itself is absent, need
            // stays at next and the frame is reported as too short.
            if (p.pb(next)) need = readMetadata(p, next, f.stereo) - 1;
        }
        checkStereoStructure(dec, f.stereo);
    } else if (f.videoFormat) {
        dec.reservedValue("HDMI_Video_Format", f.videoFormat, *f.videoFormat != 0);
    }
    // Compared with the declared length, so a frame whose tail is missing has already been
    // reported as LengthPastEnd instead.
    if (dec.header().length < need) {
        dec.add(FindingSeverity::Error, FindingCode::TooShort, {}, dec.header().length,
                static_cast<long>(need));
    }
    return f;
}

// PB4 holds a version, where anything other than 1 is only a Warning. PB5 holds CCBPC, ALLM and
// the 3D-valid flag, and CCBPC codes 10..15 are reserved.
InfoframePayload decodeForumVsi(Decoder &dec, const Payload &p) {
    ForumVsiFields f;
    std::size_t need = 5;
    f.version = p.pb(4);
    if (f.version && *f.version != 1) {
        dec.add(FindingSeverity::Warning, FindingCode::UnknownVersion, "Version (PB4)", *f.version);
    }
    f.ccbpc = p.bits(5, 4, 0x0F);
    f.allm = p.bit(5, 1);
    f.valid3d = p.bit(5, 0);
    dec.reservedBits(p, 5, 0x0C);
    dec.reservedValue("CCBPC", f.ccbpc, f.ccbpc && *f.ccbpc >= 10);
    // The 3D fields are read in the order the flags in PB6 enable them. Each optional block takes
    // the next byte number, so one absent block shifts the later ones forward.
    if (f.valid3d.value_or(false)) {
        need = 6;
        f.stereo.structure = p.bits(6, 4, 0x0F);
        f.additionalInfoPresent = p.bit(6, 3);
        f.disparityPresent = p.bit(6, 2);
        f.stereo.metadataPresent = p.bit(6, 1);
        dec.reservedBits(p, 6, 0x01);
        std::size_t next = 7;
        if (f.stereo.structure && *f.stereo.structure >= 8) {
            need = next;
            f.stereo.extData = p.bits(next, 4, 0x0F);
            dec.reservedBits(p, next, 0x0F);
            ++next;
        }
        if (f.additionalInfoPresent.value_or(false)) {
            need = next;
            f.dualView = p.bit(next, 4);
            f.viewDependency = p.bits(next, 2, 0x03);
            f.preferred2dView = p.bits(next, 0, 0x03);
            dec.reservedBits(p, next, 0xE0);
            ++next;
        }
        // The disparity header byte is followed by length bytes. For next = 7 and length 4, the
        // data is PB8..PB11, need becomes 11, and the following block starts at 12.
        if (f.disparityPresent.value_or(false)) {
            f.disparityVersion = p.bits(next, 5, 0x07);
            f.disparityLength = p.bits(next, 0, 0x1F);
            const std::size_t length = f.disparityLength.value_or(0);
            f.disparity = p.range(next + 1, length);
            need = next + length;
            next += 1 + length;
        }
        if (f.stereo.metadataPresent.value_or(false)) {
            need = next;
            if (p.pb(next)) need = readMetadata(p, next, f.stereo) - 1;
        }
        checkStereoStructure(dec, f.stereo);
    }
    if (dec.header().length < need) {
        dec.add(FindingSeverity::Error, FindingCode::TooShort, {}, dec.header().length,
                static_cast<long>(need));
    }
    return f;
}

InfoframePayload decodeVendor(Decoder &dec, const Payload &all) {
    // The payload's layout follows from the OUI, so a version other than 1 is told but
    // does not stop the decode.
    if (dec.header().version != 1) dec.unknownVersion(FindingSeverity::Warning);
    // Vendor frames are read up to the largest payload. The declared length is checked against
    // that same limit just below, since no per-OUI limit applies here.
    const Payload p = all.first(kInfoframeMaxPayload);
    if (dec.header().length > kInfoframeMaxPayload) {
        dec.add(FindingSeverity::Warning, FindingCode::TooLong, {}, dec.header().length,
                static_cast<long>(kInfoframeMaxPayload));
    }
    // The OUI is PB1..PB3, least significant byte first.
    const auto oui = vendorOui(p.all());
    if (!oui) {
        // A missing OUI means fewer than three bytes are held. TooShort is added only if the
        // declared length is also under 3; otherwise LengthPastEnd has already explained the
        // missing bytes.
        if (dec.header().length < 3) {
            dec.add(FindingSeverity::Error, FindingCode::TooShort, {}, dec.header().length, 3);
        }
        return rawOf(p);
    }
    switch (*oui) {
        case kOuiHdmi:
            return decodeHdmiVsi(dec, p);
        case kOuiHdmiForum:
            return decodeForumVsi(dec, p);
        case kOuiDolby:
        case kOuiHdr10Plus:
            // These two OUIs are recognised but their bodies are not parsed. The bytes after the
            // OUI are kept, with no finding.
            return VendorFields{*oui, p.range(4, p.size())};
        default:
            dec.add(FindingSeverity::Info, FindingCode::UnknownOui, {}, static_cast<long>(*oui));
            return VendorFields{*oui, p.range(4, p.size())};
    }
}

InfoframePayload decodeOther(Decoder &dec, const Payload &all) {
    // An unknown type is only Info. Its payload is kept raw, with a TooLong warning if the
    // declared length exceeds the largest payload.
    dec.add(FindingSeverity::Info, FindingCode::UnknownType, {}, dec.header().type);
    if (dec.header().length > kInfoframeMaxPayload) {
        dec.add(FindingSeverity::Warning, FindingCode::TooLong, {}, dec.header().length,
                static_cast<long>(kInfoframeMaxPayload));
    }
    return rawOf(all);
}

}  // namespace

// Chosen so that header, checksum and payload bytes sum to 0 modulo 256. Type 0x82, version 2,
// length 13 with an all-zero payload sum to 0x91, giving 0x100 - 0x91 = 0x6F. A sum already at 0
// mod 256 gives 0, thanks to the final mask.
std::uint8_t infoframeChecksum(std::uint8_t type, std::uint8_t version, std::uint8_t length,
                               std::span<const std::uint8_t> payload) {
    unsigned sum = type + version + length;
    for (std::uint8_t b : payload) sum += b;
    return static_cast<std::uint8_t>((0x100u - (sum & 0xFFu)) & 0xFFu);
}

// Least significant byte first: bytes 0x11, 0x22, 0x33 give 0x332211. Fewer than three bytes give
// no OUI.
std::optional<std::uint32_t> vendorOui(std::span<const std::uint8_t> payload) {
    if (payload.size() < 3) return std::nullopt;
    return static_cast<std::uint32_t>(payload[0] | (payload[1] << 8) | (payload[2] << 16));
}

// Checks run in a fixed order: empty input, all-zero input, truncated header, then header, length
// and checksum, and last the per-kind reader. The first three return without a header or payload.
InfoframeDecode decodeInfoframe(std::span<const std::uint8_t> bytes) {
    InfoframeDecode d;
    if (bytes.empty()) {
        d.state = InfoframeState::Empty;
        d.findings.push_back({FindingSeverity::Error, FindingCode::Empty, {}, 0, 0});
        return d;
    }
    // An all-zero buffer is taken as nothing received, which is reported as Info rather than as a
    // malformed frame.
    if (std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; })) {
        d.state = InfoframeState::NotReceived;
        d.findings.push_back({FindingSeverity::Info, FindingCode::NotReceived, {}, 0, 0});
        return d;
    }
    d.state = InfoframeState::Present;
    if (bytes.size() < kInfoframeHeaderSize) {
        d.bytes.assign(bytes.begin(), bytes.end());
        d.findings.push_back({FindingSeverity::Error,
                              FindingCode::HeaderTruncated,
                              {},
                              static_cast<long>(bytes.size()),
                              0});
        return d;
    }

    InfoframeHeader h;
    h.type = bytes[0];
    h.version = bytes[1];
    h.length = bytes[2];
    h.storedChecksum = bytes[3];
    // Declared length and bytes held can differ. With a declared length of 13 and 10 bytes after
    // the header, payloadPresent is 10 and the readers see only those 10.
    const std::size_t held = bytes.size() - kInfoframeHeaderSize;
    h.payloadPresent = std::min<std::size_t>(h.length, held);
    const auto payload = bytes.subspan(kInfoframeHeaderSize, h.payloadPresent);
    // Bytes past the declared length are dropped from the kept copy. A short frame is kept as far
    // as it goes.
    d.bytes.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(kInfoframeHeaderSize +
                                                                              h.payloadPresent));
    // The checksum can only be computed over a complete payload. When bytes are missing,
    // rightChecksum and checksumOk stay unset rather than false.
    if (h.length > held) {
        d.findings.push_back({FindingSeverity::Error,
                              FindingCode::LengthPastEnd,
                              {},
                              h.length,
                              static_cast<long>(held)});
    } else {
        h.rightChecksum = infoframeChecksum(h.type, h.version, h.length, payload);
        h.checksumOk = h.storedChecksum == *h.rightChecksum;
        if (!*h.checksumOk) {
            d.findings.push_back({FindingSeverity::Error,
                                  FindingCode::ChecksumWrong,
                                  {},
                                  h.storedChecksum,
                                  *h.rightChecksum});
        }
    }
    // The header must be stored before the Decoder is built, because the Decoder keeps a reference
    // to this stored copy rather than to the local h.
    d.header = h;

    Decoder dec(d, *d.header);
    const Payload p(payload);
    // Dispatch is by type byte alone. Every reader receives the payload as held, and each limits
    // itself to its own length.
    switch (h.type) {
        case kTypeAvi:
            d.payload = decodeAvi(dec, p);
            break;
        case kTypeHdr:
            d.payload = decodeHdr(dec, p);
            break;
        case kTypeSpd:
            d.payload = decodeSpd(dec, p);
            break;
        case kTypeAudio:
            d.payload = decodeAudio(dec, p);
            break;
        case kTypeVendor:
            d.payload = decodeVendor(dec, p);
            break;
        default:
            d.payload = decodeOther(dec, p);
            break;
    }
    return d;
}

// Gives each finding code a stable lowercase key. A value outside the enumeration yields
// "unknown".
std::string_view findingCodeKey(FindingCode code) {
    switch (code) {
        case FindingCode::Empty:
            return "empty";
        case FindingCode::NotReceived:
            return "not-received";
        case FindingCode::HeaderTruncated:
            return "header-truncated";
        case FindingCode::ChecksumWrong:
            return "checksum-wrong";
        case FindingCode::LengthPastEnd:
            return "length-past-end";
        case FindingCode::TooShort:
            return "too-short";
        case FindingCode::TooLong:
            return "too-long";
        case FindingCode::UnknownVersion:
            return "unknown-version";
        case FindingCode::UnknownType:
            return "unknown-type";
        case FindingCode::UnknownOui:
            return "unknown-oui";
        case FindingCode::ReservedBits:
            return "reserved-bits";
        case FindingCode::ReservedValue:
            return "reserved-value";
        case FindingCode::NeedsVersion:
            return "needs-version";
        case FindingCode::NonPrintable:
            return "non-printable";
        case FindingCode::NonZeroPadding:
            return "non-zero-padding";
        case FindingCode::AboveOne:
            return "above-one";
        case FindingCode::Inconsistent:
            return "inconsistent";
    }
    return "unknown";
}

// Gives each severity a stable lowercase key. A value outside the enumeration falls back to
// "info".
std::string_view findingSeverityKey(FindingSeverity severity) {
    switch (severity) {
        case FindingSeverity::Error:
            return "error";
        case FindingSeverity::Warning:
            return "warning";
        case FindingSeverity::Info:
            return "info";
    }
    return "info";
}

}  // namespace brimel
