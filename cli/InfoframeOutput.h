// An infoframe's meaning as brimelctl prints it: a block of words for people, an object
// with the typed fields, the findings and the raw bytes for JSON.
#pragma once

#include <string>

#include "cli/Context.h"
#include "infoframes/InfoframeDecode.h"

namespace brimel::cli {

// {"received", "title", "type", "version", "length", "checksum": {"stored", "right", "ok"},
//  "fields": {key: {"value", "text", "unit"?}}, "findings": [{"severity", "code", "text"}],
//  "bytes": "87:01:..."}; with `accepted` when the device's status display takes it.
Json infoframeJson(const InfoframeDecode &decode, std::optional<bool> accepted = std::nullopt);

// "HDR: Dynamic Range and Mastering infoframe v1", then one line per field
// ("  Transfer function (EOTF): SMPTE ST 2084 (PQ)"), the findings ("  ! ..."), and the
// bytes; "HDR: not received" for a zero record.
std::string infoframeBlock(const std::string &label, const InfoframeDecode &decode);

}  // namespace brimel::cli
