// The EDID model's JSON form: an export that reads as the EDID's meaning and imports back to
// the same bytes, and a strict import that names the place of any fault.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "edid/EdidModel.h"

namespace brimel {

inline constexpr std::string_view kEdidJsonFormat = "brimel-edid";
inline constexpr int kEdidJsonVersion = 1;

// The document, version 1. Every key is listed here; import refuses any other. Numbers are
// whole numbers unless said; "hex" is a string of two-digit hexadecimal bytes, blanks allowed
// between them ("00 D0 46").
//
//   {"format": "brimel-edid", "version": 1,
//    "base": BASE,
//    and at most one of:
//    "cta": CTA                       a CTA-861 extension block
//    "extension": {"bytes": hex (127 bytes), "checksum"?: n}
//                                     an extension of another kind, kept as bytes
//    "unannounced_block": hex (128)   block 1 of a 256-byte image whose base block announces
//                                     no extension}
//
// BASE: "manufacturer" (three letters A-Z, or "0x" and four hex digits for a code that is not
// three letters), "product_code" (0-65535), "serial_number" (0-4294967295), "week" (0-255;
// 255: "year" is a model year), "year" (1990-2245), "version", "revision", "video_input",
// "gamma", "features" (bytes 18, 19, 20, 23, 24 as numbers), "screen_size_cm" ([h, v]),
// "chromaticity" (hex, 10), "established_timings" (hex, 3), "standard_timings" (8 hex strings
// of 2 bytes), "descriptors" (4 DESCRIPTORs), and only when the image carried a value other
// than the one serialising computes: "extension_count" (byte 126) and "checksum" (byte 127).
//
// DESCRIPTOR, by "type":
//   "timing": "pixel_clock_khz" (10-655350, a multiple of 10), "h_active", "h_blank",
//     "v_active", "v_blank" (0-4095), "h_front_porch", "h_sync_width" (0-1023),
//     "v_front_porch", "v_sync_width" (0-63), "h_image_mm", "v_image_mm" (0-4095),
//     "h_border", "v_border" (0-255), "interlaced" (bool), "stereo" (0-7: bits 6, 5 and 0 of
//     byte 17), "sync" ("analog-composite", "bipolar-analog-composite", "digital-composite",
//     "digital-separate"), "h_sync_positive", "v_sync_positive" (bools: bits 1 and 2 of byte
//     17, the polarities of digital separate sync)
//   "name", "serial", "string": "text" (1-13 printable ASCII characters)
//   "range_limits": "v_min_hz", "v_max_hz", "h_min_khz", "h_max_khz", "max_clock_mhz" (a
//     multiple of 10), "offsets" (byte 4), "timing_support" (byte 10), "timing_parameters"
//     (hex, 7)
//   "descriptor": "bytes" (hex, 18): any descriptor, as it is
//
// CTA: "revision", "underscan", "basic_audio", "ycbcr444", "ycbcr422" (bools), "native_dtds"
// (0-15), "data_blocks" (DATA BLOCKs), "dtds" (timing DESCRIPTORs without "type"), and only
// when there is something to say: "padding" (hex: the bytes after the timings, written before
// zeros; only when not all zero), "dtd_offset" and "checksum" (bytes 2 and 127 when they are
// not what serialising computes).
//
// DATA BLOCK, by "type":
//   "video", "y420_video": "vics", each a VIC (1-127, 193-253), {"vic": 1-64, "native": true}
//     or {"code": 0, 128, 254 or 255} for a reserved code
//   "y420_map": "bitmap" (hex; empty: every format of the video blocks)
//   "audio": "descriptors", each {"format": "LPCM", "AC-3", "MPEG-1", "MP3", "MPEG-2",
//     "AAC LC", "DTS", "ATRAC", "DSD", "E-AC-3", "DTS-HD", "MAT", "DST" or "WMA Pro", or
//     "code": 0 or 15 instead; "channels" 1-8; "rates_khz" from 32, 44.1, 48, 88.2, 96, 176.4,
//     192; then LPCM "sizes_bits" from 16, 20, 24; AC-3 to ATRAC "max_kbps" (a multiple of 8
//     up to 2040); the others "byte3" (0-255)} or {"bytes": hex, 3}
//   "speakers": "speakers", names from "FL/FR", "LFE1", "FC", "BL/BR", "BC", "FLC/FRC",
//     "RLC/RRC", "FLW/FRW", "TpFL/TpFR", "TpC", "TpFC", "LS/RS", "LFE2", "TpBC", "SiL/SiR",
//     "TpSiL/TpSiR", "TpBL/TpBR", "BtFC", "BtFL/BtFR", "TpLS/TpRS"
//   "hdmi": "physical_address" ("1.0.0.0"), and as the block is long enough: "flags" (from
//     "Supports_AI", "DC_48bit", "DC_36bit", "DC_30bit", "DC_Y444", "DVI_Dual"),
//     "max_tmds_mhz" (0-1275, a multiple of 5), "extra" (hex: latency, content, 3D, ...)
//   "hdmi_forum": "form" ("vsdb" or "scdb"), "version", and as the block is long enough:
//     "max_tmds_mhz" (multiple of 5), "features" (from "SCDC_Present", "RR_Capable",
//     "Cable_Status", "CCBPCI", "LTE_340Mcsc_scramble", "Independent_View", "Dual_View",
//     "3D_OSD_Disparity"), "max_frl_rate" (0-15), "uhd_vic" (bool), "deep_color_420" (from
//     "DC_48bit_420", "DC_36bit_420", "DC_30bit_420"), "extra" (hex)
//   "colorimetry": "colorimetry" (from "xvYCC601", "xvYCC709", "sYCC601", "opYCC601", "opRGB",
//     "BT2020cYCC", "BT2020YCC", "BT2020RGB", "defaultRGB", "sRGB", "ICtCp", "DCI-P3"),
//     "gamut_metadata" (from "MD0" to "MD3")
//   "hdr_static": "eotfs" (from "sdr", "hdr-gamma", "pq", "hlg"), and as the block is long
//     enough: "metadata_types" (from 1 to 8), "max_luminance", "max_frame_average",
//     "min_luminance" (code values), "extra" (hex)
//   "video_capability": "qy", "qs" (bools), "s_pt", "s_it", "s_ce" (0-3), "extra" (hex)
//   "vendor", "vendor_video": "oui" ("00-D0-46"), "payload" (hex, after the OUI), and on
//     export "name" ("Dolby Vision", "HDR10+") for a known OUI
//   "other": "tag" (0-7), "extended_tag" (tag 7), "payload" (hex)
//   "raw": "bytes" (hex, the whole block with its first byte): any block, as it is; also
//     bytes that form no block (one whose length runs past the end of the collection, the
//     collection of a revision 1 or 2 extension)
//
// A part whose typed form would not give back its bytes (reserved bits set, an odd length) is
// exported as its bytes ("descriptor", "raw", {"bytes"}), so import of an export always gives
// the same bytes.

// The document, pretty-printed with `indent` blanks (a single line when negative).
std::string edidToJson(const EdidModel &model, int indent = 2);

struct EdidJsonImport {
    std::optional<EdidModel> model;
    // Where and what, e.g. "cta.data_blocks[3].vics[2]: 300 is not a VIC".
    std::string error;
};

// Reads a document strictly: the format and version, only the keys above, every value's type
// and range; and the result must serialise (no block over 31 bytes, no extension over 128).
EdidJsonImport edidFromJson(std::string_view text);

}  // namespace brimel
