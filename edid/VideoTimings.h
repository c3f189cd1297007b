// The video timings an EDID edit can name: every CTA-861 video identification code (VIC) and
// the common VESA DMT modes, with the full parameters a detailed timing descriptor needs.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace brimel {

// One video timing. Vertical values are per field for an interlaced timing.
struct VideoTiming {
    int hActive = 0;
    int hFrontPorch = 0;
    int hSyncWidth = 0;
    int hBackPorch = 0;
    int vActive = 0;
    int vFrontPorch = 0;
    int vSyncWidth = 0;
    int vBackPorch = 0;
    int pixelClockKhz = 0;
    bool hSyncPositive = true;
    bool vSyncPositive = true;
    bool interlaced = false;
    int refreshHz = 0;  // nominal frame rate (field rate for an interlaced timing)
    int aspectH = 16;   // picture aspect ratio
    int aspectV = 9;

    int hTotal() const { return hActive + hFrontPorch + hSyncWidth + hBackPorch; }
    int vBlank() const { return vFrontPorch + vSyncWidth + vBackPorch; }
    // Lines per frame as a source counts them (both fields of an interlaced timing).
    int frameLines() const { return interlaced ? 2 * vActive : vActive; }
};

// The timing of a CTA-861 VIC: 1 to 127 and 193 to 219; nothing for a reserved code.
std::optional<VideoTiming> ctaVicTiming(int vic);

// "3840x2160p60", "1920x1080i60": frame size, 'p' or 'i', nominal rate; "VIC 0" style text
// is never returned: a reserved code gives an empty string.
std::string vicName(int vic);

// The lowest VIC whose vicName() is `name` (case-insensitive), e.g. 97 for "3840x2160p60".
std::optional<int> vicByName(std::string_view name);

// A VESA DMT mode: its DMT ID, its name ("1920x1080@60", "1920x1200@60RB") and its timing.
struct DmtMode {
    int id = 0;
    std::string_view name;
    VideoTiming timing;
};

// The DMT modes this program knows, ordered by ID.
std::span<const DmtMode> dmtModes();

// The DMT mode named `name` (case-insensitive).
std::optional<DmtMode> dmtByName(std::string_view name);

}  // namespace brimel
