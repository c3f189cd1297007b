// Where brimelctl's edid commands get an EDID (the Brimel, the display, a built-in table, a
// file or standard input) and how they upload one; shared by the commands that read, decode,
// edit and compare EDIDs.
#pragma once

#include <string>

#include "cli/CommandLine.h"
#include "cli/Context.h"
#include "edid/EdidInput.h"
#include "edid/EdidText.h"

namespace brimel::cli {

struct EdidOrigin {
    enum class Kind { Device, Display, Builtin, File } kind = Kind::Device;
    int table = 0;
    std::string file;
};

inline const ValueSpec kEdidSourceValue{"SOURCE", ValueKind::EdidSource, {}};
inline constexpr const char *kEdidSourceHelp =
    "Where the EDID comes from: device (the EDID the Brimel presents), display (the connected "
    "display's), builtin:N (built-in table N, 2 to 25) or a file (binary or hex text; '-': "
    "standard input)";

// device, display, builtin:N or a file; `what` names the option in a refusal.
EdidOrigin parseEdidSource(const std::string &what, const std::string &text);
// "device", "display", "builtin:5", the file's name or "standard input".
std::string edidSourceName(const EdidOrigin &src);

// Built-in table `item` (2 to 25) as a 256-byte image, and its name without its number.
EdidImage tableImage(int item);
std::string tableName(int item);

// An EDID file or standard input, read as the window loads a file and its text box holds the
// text, with the hexadecimal checked strictly (exit 9 for what is not one); with `present`,
// also checked for what a source would be shown (unless `force`).
EdidInput loadEdidInput(Context &ctx, const std::string &file, bool present, bool force);
EdidImage loadEdid(Context &ctx, const std::string &file, bool present, bool force);

// The EDID the Brimel presents, or the display's, read in 16 chunks.
EdidImage readFromBrimel(Context &ctx, bool display);
// The image of any source; files are best read before anything is sent (loadEdid).
EdidImage sourceImage(Context &ctx, const EdidOrigin &src);

// Uploads `image` as table 1 and selects it, repairing wrong checksums; says whether the
// EDID mode presents it.
Output uploadEdidCommand(Context &ctx, EdidImage image, bool fix);

}  // namespace brimel::cli
