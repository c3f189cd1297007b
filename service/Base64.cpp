// Base64 encoding and strict decoding for the owner protocol.
#include "service/Base64.h"

#include <array>

namespace brimel::service {

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each character's six bits, or -1 for a character outside the alphabet.
constexpr std::array<std::int8_t, 256> decodeTable() {
    std::array<std::int8_t, 256> table{};
    // The zero-filled table is set to -1 everywhere first, so only the 64 alphabet characters get
    // values 0 to 63; '=' stays at -1, which is how the decoder refuses padding in a digit
    // position.
    for (auto &entry : table) entry = -1;
    for (std::size_t i = 0; i < kAlphabet.size(); ++i)
        table[static_cast<std::uint8_t>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}

// Built at compile time, since decodeTable is constexpr.
constexpr std::array<std::int8_t, 256> kDecode = decodeTable();

}  // namespace

std::string base64Encode(std::span<const std::uint8_t> bytes) {
    std::string text;
    // Every group of up to three bytes becomes four characters: 5 bytes reserve (5 + 2) / 3 * 4 =
    // 8.
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes form 24 bits, read as four six-bit indices from the top: bytes 0x00 0x00
        // 0x01 give group 1 and the text "AAAB".
        const std::uint32_t group =
            (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        text += kAlphabet[(group >> 18) & 0x3F];
        text += kAlphabet[(group >> 12) & 0x3F];
        text += kAlphabet[(group >> 6) & 0x3F];
        text += kAlphabet[group & 0x3F];
    }
    // rest is 0, 1 or 2; with 0 nothing is padded.
    const std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        // One byte fills 8 bits, so two characters carry it (the second with four zero bits) and
        // two '=' fill the group.
        const std::uint32_t group = std::uint32_t{bytes[i]} << 16;
        text += kAlphabet[(group >> 18) & 0x3F];
        text += kAlphabet[(group >> 12) & 0x3F];
        text += "==";
    } else if (rest == 2) {
        const std::uint32_t group =
            (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
        text += kAlphabet[(group >> 18) & 0x3F];
        text += kAlphabet[(group >> 12) & 0x3F];
        text += kAlphabet[(group >> 6) & 0x3F];
        text += '=';
    }
    return text;
}

std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text) {
    // An empty text passes both checks and decodes to no bytes.
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    // Padding is counted only at the very end; a '=' anywhere else fails the table lookup below.
    if (!text.empty() && text.back() == '=')
        padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;

    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        // Only the last group can have fewer than four digits.
        const std::size_t digits = last ? 4 - padding : 4;
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            std::uint32_t six = 0;
            if (k < digits) {
                const std::int8_t value = kDecode[static_cast<std::uint8_t>(text[i + k])];
                if (value < 0) return std::nullopt;  // also '=' before the end
                six = static_cast<std::uint32_t>(value);
            }
            // Padded positions shift in zero bits, so the group always holds 24 bits.
            group = (group << 6) | six;
        }
        // The bits below the last byte the padding leaves must be zero, so each byte
        // string has exactly one text.
        if (digits == 2 && (group & 0xFFFF) != 0) return std::nullopt;
        if (digits == 3 && (group & 0xFF) != 0) return std::nullopt;
        // Two digits give one byte, three give two, four give three: "AA==" yields the single byte
        // 0, while "AB==" is refused above because its second digit sets bit 12.
        bytes.push_back(static_cast<std::uint8_t>(group >> 16));
        if (digits >= 3) bytes.push_back(static_cast<std::uint8_t>(group >> 8));
        if (digits == 4) bytes.push_back(static_cast<std::uint8_t>(group));
    }
    return bytes;
}

}  // namespace brimel::service
