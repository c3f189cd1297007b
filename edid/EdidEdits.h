// Edits of the EDID model as small named operations: each takes effect only when the result
// fits, otherwise it is refused saying why (and how many bytes are missing); nothing is cut.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "edid/DetailedTiming.h"
#include "edid/EdidModel.h"

namespace brimel {

struct EditOutcome {
    bool done = false;
    // Refused: what is wrong, e.g. "the extension block is full: 3 bytes missing".
    // Done: what a source now sees differently, the lines joined by "; " ("no change" when
    // the edit changed nothing).
    std::string message;
    int bytesMissing = 0;              // refused for want of room
    std::vector<std::string> changes;  // done: the meaning diff of the edit
};

// What some edits need besides the model: the EDID the editing started from (to restore its
// audio).
struct EdidEditContext {
    const EdidModel *source = nullptr;
};

// --- Identity ---------------------------------------------------------------------------------

// Why `text` cannot be a display name or serial string (`what`): empty, over 13 characters,
// or not printable ASCII; empty when it can.
std::string descriptorTextProblem(std::string_view what, std::string_view text);

// The display name (0xFC) and serial string (0xFF): 1 to 13 printable ASCII characters,
// written with a line feed and blank padding. Takes the descriptor that holds one already,
// else the first dummy (0x10) descriptor.
EditOutcome setDisplayName(EdidModel &model, std::string_view name);
EditOutcome setSerialString(EdidModel &model, std::string_view serial);
EditOutcome setProductCode(EdidModel &model, std::uint16_t code);
EditOutcome setSerialNumber(EdidModel &model, std::uint32_t number);

// --- Timings and formats ----------------------------------------------------------------------

// Makes `timing` the first descriptor (the preferred timing). A detailed timing there is
// replaced (its image size kept); any other descriptor there moves down one place into the
// first dummy descriptor, which must exist.
EditOutcome setPreferredTiming(EdidModel &model, const DetailedTiming &timing);

// Appends the VIC to the last video data block (creating one when there is none).
EditOutcome addVic(EdidModel &model, int vic);
// Removes the VIC from every video data block and YCbCr 4:2:0 video data block, keeping the
// capability map's bits on the formats that stay.
EditOutcome removeVic(EdidModel &model, int vic);
// Marks the VIC native (VICs 1 to 64 only) and clears the flag on every other; nothing clears
// every flag.
EditOutcome setNativeVic(EdidModel &model, std::optional<int> vic);

enum class Y420Support { Off, Also, Only };
// Also: listed in a video data block with its capability map bit set; Only: listed in the
// YCbCr 4:2:0 video data block (and no longer in a video data block); Off: neither (a format
// that was 4:2:0-only is removed).
EditOutcome setY420(EdidModel &model, int vic, Y420Support support);

// --- Limits -----------------------------------------------------------------------------------

// Sets the maximum TMDS rate a source may use (25 to 600 MHz, in steps of 5):
//  - the HDMI VSDB's clock is min(rate, 340 MHz), except above 340 MHz when the HDMI Forum
//    block gives a rate above 340 MHz already: the HDMI VSDB's clock (what a source reading
//    only that block may use) is then kept;
//  - above 340 MHz the HDMI Forum block's character rate is the rate (a block is created after
//    the HDMI VSDB, with SCDC, when there is none); at or below 340 MHz its rate is cleared to
//    0 and its maximum FRL rate to 0 (an HDMI 2.1 fixed-rate link carries more than such a
//    sink takes);
//  - video formats whose TMDS clock exceeds the rate go: a video data block format that also
//    takes 4:2:0 and fits in 4:2:0 becomes 4:2:0-only, others are removed; 4:2:0-only formats
//    that do not fit are removed;
//  - detailed timings whose pixel clock exceeds the rate go: the preferred one is replaced by
//    the largest remaining format that fits (refused when none does), others in the base block
//    become dummy descriptors, those of the extension are removed;
//  - the range limits' maximum pixel clock is lowered to the rate when above it.
// Needs an HDMI VSDB.
EditOutcome setMaxTmdsRate(EdidModel &model, int mhz);

// Deep colour of the HDMI VSDB: `bits` of kHdmiDc30/36/48 and kHdmiDcY444 (Y444 needs one of
// the others). The 4:2:0 deep colour of the HDMI Forum block: kHfDc30/36/48_420.
EditOutcome setDeepColor(EdidModel &model, std::uint8_t bits);
EditOutcome setDeepColor420(EdidModel &model, std::uint8_t bits);

// --- Colour and HDR ---------------------------------------------------------------------------

// The EOTFs of the HDR static metadata block (kEotfSdr, kEotfHdrGamma, kEotfPq, kEotfHlg);
// the block is created (static metadata type 1) when there is none. 0 is refused: use
// removeHdr.
EditOutcome setHdrEotfs(EdidModel &model, std::uint8_t eotfs);
EditOutcome removeHdr(EdidModel &model);
// The desired content luminance codes (max, max frame-average, min); nothing drops them.
struct HdrLuminance {
    std::uint8_t max = 0;
    std::uint8_t frameAverage = 0;
    std::uint8_t min = 0;
};
EditOutcome setHdrLuminance(EdidModel &model, std::optional<HdrLuminance> codes);

// The colorimetry block's bits, first byte lowest (see colorimetryNames); the block is created
// when there is none and removed when no bit is left.
EditOutcome setColorimetry(EdidModel &model, std::uint16_t bits);

// QY and QS of the video capability block, creating it when needed.
EditOutcome setQuantizationSelectable(EdidModel &model, bool selectable);

// --- Audio ------------------------------------------------------------------------------------

enum class AudioPreset { Lpcm20, Lpcm51, Lpcm71, Source, None };
// Lpcm20/51/71: one LPCM descriptor (2, 6, 8 channels, 32 to 192 kHz, 16/20/24 bits) and the
// matching speakers; Source: the audio and speaker blocks and the basic audio flag of the
// context's source EDID; None: no audio.
EditOutcome setAudioPreset(EdidModel &model, AudioPreset preset, const EdidEditContext &context);
// Adds a descriptor of `format` (code 2 to 14) with its usual rates, and `channels` (0: the
// usual count); removes every descriptor of a format (LPCM only with audio=none). Either way
// the speaker allocation follows the largest channel count.
EditOutcome addAudioFormat(EdidModel &model, int format, int channels);
EditOutcome removeAudioFormat(EdidModel &model, int format);

// --- Blocks -----------------------------------------------------------------------------------

// Removes every vendor-specific video data block of the OUI (kOuiDolby, kOuiHdr10Plus).
EditOutcome removeVendorVideoBlock(EdidModel &model, std::uint32_t oui);

}  // namespace brimel
