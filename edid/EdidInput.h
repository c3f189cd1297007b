// An EDID handed to a front end as file content (a file or standard input): read by the
// window's rules for loading files and by what its text box does to a text, with the
// hexadecimal checked strictly, and checked for what a source would be shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "edid/EdidText.h"

namespace brimel {

struct EdidInput {
    EdidImage image{};      // the bytes given, 0x00 where nothing was given
    std::size_t given = 0;  // bytes of a binary file, values of a text
    bool text = false;      // read as hexadecimal text
    std::string problem;    // empty, or why nothing can be made of the content
};

// The text the window's EDID text box holds after a file's text was set into it and read
// back: every carriage return and line feed pair, and every lone carriage return, is one
// line feed; a no-break space (0xA0) is a blank.
std::string edidTextAsShown(std::string_view text);

// Why `text` (as the text box holds it) breaks the EDID text format, with where: a value
// that is not two hexadecimal digits, a separator other than one blank or a line end,
// more than 256 values, more than 1023 characters. Empty when it is well formed. Unlike the
// window's parser, a digit outside 0-9 and A-F is refused instead of read by its code.
std::string edidTextProblem(std::string_view text);

// Reads file content as the window's load does (binary when its first byte is 0x00, else
// text by the line-end rule and the text box), then parses it strictly. Content past what the
// window reads (256 bytes of a binary file, 1024 of a text) is refused, not ignored.
EdidInput readEdidInput(std::span<const std::uint8_t> content);

// Why the bytes given are not an EDID a source could be shown as they are, in a sentence
// that names `holder` ("tv.bin", "standard input"); empty when they are one. `given` is the
// count of bytes (or text values) the holder gave; 128 (a base block alone) and 256 (with one
// extension) are EDIDs. Checked: the count, the header, the extension count against the
// blocks given (the Brimel presents at most one extension), and an announced extension
// that is all zeros.
std::string edidPresentationProblem(const EdidImage &image, std::size_t given,
                                    std::string_view holder);

}  // namespace brimel
