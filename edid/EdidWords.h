// The words of the EDID model: names of blocks, formats, speakers and colorimetry, and what two
// EDIDs declare differently, as a source acts on it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "edid/DataBlock.h"
#include "edid/DetailedTiming.h"
#include "edid/EdidModel.h"
#include "infoframes/InfoframeNames.h"  // ouiText

namespace brimel {

// The name of a data block from its tag, extended tag (tag 7) and OUI (tag 3 and extended
// tag 1), e.g. "Video Data Block", "Vendor-Specific Data Block (HDMI)",
// "Vendor-Specific Video Data Block (Dolby Vision)".
std::string dataBlockName(int tag, std::optional<int> extendedTag,
                          std::optional<std::uint32_t> oui);
std::string dataBlockName(const DataBlock &block);

// "LPCM", "AC-3", ..., "MAT", "DST", "WMA Pro"; for code 15 the extension type's name.
std::string audioFormatName(int code, int extensionType);

// "LPCM 2 ch 32–192 kHz 16/20/24-bit", "AC-3 6 ch", "DTS-HD 8 ch".
std::string audioDescriptorText(const ShortAudioDescriptor &sad);

// Sample rates of a descriptor's rate bits, in Hz, ascending.
std::vector<int> audioSampleRatesHz(std::uint8_t rateBits);
// "32–192 kHz" for three or more neighbouring rates, else each rate: "44.1/48 kHz".
std::string sampleRatesText(const std::vector<int> &ratesHz);

// The names of the set bits: speakers of the allocation ("FL/FR", "LFE1", ...), and of the
// colorimetry block's two bytes, first byte lowest ("xvYCC601", ..., "BT2020RGB", "DCI-P3").
std::vector<std::string> speakerNames(std::uint32_t allocation);
std::vector<std::string> colorimetryNames(std::uint16_t bits);

// "VIC 97 3840x2160p60"; "VIC 220" for a code without a known timing.
std::string vicText(int vic);

// "3840x2160 60.00 Hz, 594.00 MHz"; "1920x1080i 60.00 Hz, 74.25 MHz".
std::string detailedTimingText(const DetailedTiming &timing);

// Desired luminance of the HDR static metadata block, in cd/m²: the maximum and the frame
// average from their code values (50 x 2^(code / 32)), the minimum from its code and the
// maximum's luminance.
double hdrMaxLuminance(std::uint8_t code);
double hdrMinLuminance(std::uint8_t code, double maxLuminance);

// The maximum TMDS rate a source may use, in MHz: the HDMI Forum block's character rate when
// it gives one, else the HDMI block's clock; nothing when neither gives one.
std::optional<int> effectiveMaxTmdsMhz(const EdidModel &model);

// What an EDID declares, as lines a source acts on, and what changed between two EDIDs:
//   display name "BRIMEL" → "LIVINGROOM"
//   max TMDS rate 600 → 300 MHz
//   VIC 97 3840x2160p60 removed
//   HDR: PQ removed
//   audio: DTS-HD 8 ch removed
// Empty when both declare the same.
std::vector<std::string> edidMeaningDiff(const EdidModel &before, const EdidModel &after);

}  // namespace brimel
