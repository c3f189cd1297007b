// Base64 of RFC 4648 (standard alphabet, padded): how the owner protocol carries
// arbitrary bytes inside its JSON lines.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brimel::service {

std::string base64Encode(std::span<const std::uint8_t> bytes);

// Only the one text base64Encode makes of some bytes is taken: a length that is a multiple
// of four, padding only at the end, no other characters (no line breaks or spaces), and
// the unused bits of the last group zero. Nothing for anything else.
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text);

}  // namespace brimel::service
