// EDID content from files and standard input: the window's reading rules, a strict
// hexadecimal check with positions, and the checks of what a source would be shown.
#include "edid/EdidInput.h"

#include <algorithm>

#include "edid/EdidFile.h"

namespace brimel {

namespace {

// Only ASCII digits and the letters A to F in either case count, so a byte above 0x7F is never
// taken as a digit.
bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// A character for a message: printable ASCII in quotes, a few by name, any other byte as
// its code.
std::string shown(char c) {
    // The unsigned copy keeps bytes above 0x7F out of the printable range and gives the table
    // index. For example, 'G' shows as 'G' in quotes, a tab shows as "a tab", and 0xC3 shows as
    // "byte 0xc3" with lowercase digits.
    const auto u = static_cast<unsigned char>(c);
    if (c == ' ') return "a blank";
    if (c == '\n') return "a line feed";
    if (c == '\t') return "a tab";
    if (u > 0x20 && u < 0x7F) return std::string("'") + c + "'";
    static const char *const digits = "0123456789abcdef";
    return std::string("byte 0x") + digits[u >> 4] + digits[u & 0x0F];
}

// Two characters for a message; a byte that is not printable ASCII shows as '?'.
std::string shownPair(std::string_view pair) {
    std::string s;
    for (char c : pair) {
        const auto u = static_cast<unsigned char>(c);
        s += u > 0x20 && u < 0x7F ? c : '?';
    }
    return s;
}

}  // namespace

// A carriage return followed by a line feed consumes both characters. For example, "0A\r\n0B\r0C"
// becomes "0A\n0B\n0C", so later positions are counted in lines of the text as shown.
std::string edidTextAsShown(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out.push_back('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (static_cast<unsigned char>(c) == 0xA0) {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string edidTextProblem(std::string_view text) {
    // Everything from the first NUL on is dropped before any check, so bytes after it are neither
    // counted nor reported.
    if (const auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
    if (text.size() > kEdidTextMax)
        return "the text has " + std::to_string(text.size()) + " characters; at most " +
               std::to_string(kEdidTextMax) + " (256 values) are taken";
    std::size_t line = 1;
    std::size_t lineStart = 0;
    std::size_t values = 0;
    // Each value takes exactly three positions: two digits and one separator. A second blank or a
    // blank line therefore lands where a value must start and gets its own message. For "0A  0B",
    // p = 3 is the extra blank, reported at column 4.
    for (std::size_t p = 0; p < text.size(); p += 3) {
        const std::string where =
            "line " + std::to_string(line) + ", column " + std::to_string(p - lineStart + 1);
        const std::string_view pair = text.substr(p, 2);
        if (pair.size() < 2 || !isHexDigit(pair[0]) || !isHexDigit(pair[1])) {
            if (!pair.empty() && (pair[0] == ' ' || pair[0] == '\n'))
                return where + ": " + shown(pair[0]) +
                       " where a value must start (one blank or one line end between values)";
            return where + ": '" + shownPair(pair) + "' is not two hexadecimal digits";
        }
        // The count is raised before the separator is looked at, so the 257th value is reported at
        // its own line and column.
        if (++values > kEdidSize) return where + ": more than 256 values";
        if (p + 2 < text.size()) {
            const char separator = text[p + 2];
            if (separator != ' ' && separator != '\n')
                return "line " + std::to_string(line) + ", column " +
                       std::to_string(p + 2 - lineStart + 1) + ": " + shown(separator) +
                       " after a value (only one blank or a line end may follow it)";
            // After a line feed the next value starts a new line, so its column counts again from
            // 1.
            if (separator == '\n') {
                ++line;
                lineStart = p + 3;
            }
        }
    }
    return {};
}

// The steps run in this order: empty content is refused, the binary or text form is chosen, the
// size limit for that form is applied, and then the text is normalised, checked strictly, and
// finally parsed.
EdidInput readEdidInput(std::span<const std::uint8_t> content) {
    EdidInput in;
    if (content.empty()) {
        in.problem = "it is empty";
        return in;
    }
    if (isBinaryEdidFile(content)) {
        // A binary file shorter than 256 bytes is taken as it is. `given` records its real length,
        // so edidPresentationProblem can later refuse a length other than 128 or 256.
        if (content.size() > kEdidSize) {
            in.problem = "it holds more than 256 bytes; an EDID here is one or two 128-byte blocks";
            return in;
        }
        in.image = edidImageFromFile(content);
        in.given = content.size();
        return in;
    }
    in.text = true;
    // The limit applies to the raw content, before line ends are folded, so a CR LF pair counts as
    // two bytes here.
    if (content.size() > kEdidFileReadMax) {
        in.problem = "Hex Format Error: the text is longer than 1024 bytes";
        return in;
    }
    const std::string text = edidTextAsShown(edidTextFromFile(content));
    if (std::string problem = edidTextProblem(text); !problem.empty()) {
        in.problem = "Hex Format Error: " + problem;
        return in;
    }
    const int count = EdidTextToBytes(text, in.image);
    if (count < 0) {  // edidTextProblem refuses everything the parser refuses
        in.problem = "Hex Format Error";
        return in;
    }
    in.given = static_cast<std::size_t>(count);
    return in;
}

// The checks run in this order: the byte count, the fixed eight-byte header, and then byte 126 of
// the base block, which is the number of extension blocks it announces. Only the first problem
// found is returned.
std::string edidPresentationProblem(const EdidImage &image, std::size_t given,
                                    std::string_view holder) {
    const std::string who(holder);
    if (given != kEdidBlockSize && given != kEdidSize)
        return who + " holds " + std::to_string(given) +
               " bytes; an EDID is 128 bytes (a base block) or 256 (with one extension block)";
    constexpr std::uint8_t kHeader[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    if (!std::equal(std::begin(kHeader), std::end(kHeader), image.begin()))
        return "not an EDID: the header 00 FF FF FF FF FF FF 00 is missing";
    const int extensions = image[126];
    if (extensions > 1)
        return "the base block announces " + std::to_string(extensions) +
               " extension blocks; the Brimel presents a base block and at most one extension";
    if (extensions == 1 && given == kEdidBlockSize)
        return "the base block announces 1 extension block but " + who + " holds only 128 bytes";
    // An extension block that is announced and given but holds only zero bytes is refused.
    if (extensions == 1 && std::all_of(image.begin() + kEdidBlockSize, image.end(),
                                       [](std::uint8_t b) { return b == 0; }))
        return "the base block announces 1 extension block but the second block is all zeros";
    return {};
}

}  // namespace brimel
