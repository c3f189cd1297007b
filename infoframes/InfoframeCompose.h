// Composition of the two infoframes a user sends, custom HDR (Dynamic Range and
// Mastering) and custom AVI, from values: the exact inverse of the decoder, values taken
// from a received infoframe, and one table of text fields for every front end.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "infoframes/ColourPrimaries.h"
#include "infoframes/InfoframeDecode.h"
#include "infoframes/InfoframeText.h"

namespace brimel {

// Bytes of a composed infoframe: HDR version 1 with its 26-byte payload, AVI version 2
// or 3 with its 13-byte payload. Both fit their custom text box (31 and 17 bytes).
inline constexpr std::size_t kComposedHdrSize = 30;
inline constexpr std::size_t kComposedAviSize = 17;

// Values of a Dynamic Range and Mastering infoframe with static metadata type 1. Real
// values go to the wire rounded to the nearest unit (halves away from zero): 0.00002 for
// x and y, 1 cd/m² for the maximum luminance, MaxCLL and MaxFALL, 0.0001 cd/m² for the
// minimum luminance.
struct HdrValues {
    std::uint8_t eotf = 2;          // 0 SDR gamma, 1 HDR gamma, 2 PQ, 3 HLG
    std::uint8_t descriptorId = 0;  // 0: static metadata type 1, the only one defined
    PrimaryTriple primaries = primariesOf(PrimarySet::Bt2020);  // red, green, blue
    Chromaticity white = whiteOf(WhitePoint::D65);
    double maxLuminance = 1000.0;  // cd/m², 0..65535, 0 = unknown
    double minLuminance = 0.005;   // cd/m², 0..6.5535
    double maxCll = 0.0;           // cd/m², 0..65535, 0 = unknown
    double maxFall = 0.0;          // cd/m², 0..65535, 0 = unknown
    friend bool operator==(const HdrValues &, const HdrValues &) = default;
};

// Values of an AVI infoframe, as the fields' codes (see AviFields). Everything a
// version 2 or 3 infoframe carries; what needs version 4 is refused.
struct AviValues {
    std::uint8_t colourFormat = 0;         // Y: 0 RGB, 1 YCbCr 4:2:2, 2 YCbCr 4:4:4, 3 YCbCr 4:2:0
    bool activeFormatPresent = false;      // A0
    std::uint8_t barInfo = 0;              // B
    std::uint8_t scanInfo = 0;             // S
    std::uint8_t colorimetry = 0;          // C
    std::uint8_t pictureAspect = 0;        // M
    std::uint8_t activeFormat = 8;         // R (8: same as picture)
    bool itContent = false;                // ITC
    std::uint8_t extendedColorimetry = 0;  // EC
    std::uint8_t rgbRange = 0;             // Q
    std::uint8_t scaling = 0;              // SC
    std::uint8_t vic = 0;                  // VIC; 128 and above make the infoframe version 3
    std::uint8_t yccRange = 0;             // YQ
    std::uint8_t contentType = 0;          // CN
    std::uint8_t pixelRepetition = 0;      // PR
    std::uint16_t barTop = 0;
    std::uint16_t barBottom = 0;
    std::uint16_t barLeft = 0;
    std::uint16_t barRight = 0;
    friend bool operator==(const AviValues &, const AviValues &) = default;
};

// Why values were refused: the field (its key in the field table) and a sentence that
// says what was wrong and what to give instead.
struct ComposeError {
    std::string field;
    std::string message;
    friend bool operator==(const ComposeError &, const ComposeError &) = default;
};

struct ComposedInfoframe {
    std::vector<std::uint8_t> bytes;  // type, version, length, checksum, payload
    std::optional<ComposeError> error;
    bool ok() const { return !error; }
};

ComposedInfoframe composeHdr(const HdrValues &values);
ComposedInfoframe composeAvi(const AviValues &values);

// Values taken from a decoded infoframe, to compose from what a source sends now. The
// primaries come back as red, green, blue whatever order they were sent in. Refused when
// the infoframe is not of the kind, incomplete, or holds what the composer refuses.
template <typename Values>
struct StartValues {
    Values values;
    std::optional<ComposeError> error;
    bool ok() const { return !error; }
};
StartValues<HdrValues> hdrValuesFrom(const InfoframeDecode &decode);
StartValues<AviValues> aviValuesFrom(const InfoframeDecode &decode);

// One text field of a composer: a command-line option (--key) or a window control each.
struct ComposeField {
    std::string_view key;       // "max-luminance"
    std::string_view name;      // "Maximum mastering luminance"
    std::string_view accepted;  // what the text may be: "0..65535 cd/m² (0 = unknown)"
    std::span<const std::string_view> choices;  // the names accepted; empty for numbers only
};
std::span<const ComposeField> composeFields(InfoframeKind kind);

// Sets the field `key` from `text` (names case-insensitive, numbers in decimal with a
// point). The values are left as they were when the text is refused.
std::optional<ComposeError> setHdrField(HdrValues &values, std::string_view key,
                                        std::string_view text);
std::optional<ComposeError> setAviField(AviValues &values, std::string_view key,
                                        std::string_view text);
// A field's current value as a text the setter accepts ("pq", "bt2020", "1000").
std::string hdrFieldText(const HdrValues &values, std::string_view key);
std::string aviFieldText(const AviValues &values, std::string_view key);

}  // namespace brimel
