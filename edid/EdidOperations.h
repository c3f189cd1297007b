// The table of EDID edits by name: argument syntax, one-line help and a strict parser each, so
// a front end can offer one option per operation and refuse a bad argument before it acts.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "edid/EdidEdits.h"
#include "edid/EdidModel.h"

namespace brimel {

// A parsed operation, ready to apply to a model.
struct EdidEdit {
    std::string text;  // "name=LIVINGROOM", as given
    std::function<EditOutcome(EdidModel &, const EdidEditContext &)> apply;
};

struct EdidEditParse {
    std::optional<EdidEdit> edit;
    // Why the text is refused: what is wrong and how to write it, e.g.
    // "add-vic: \"300\" is not a VIC: give 1 to 127 or 193 to 219, or a name such as
    // 3840x2160p60".
    std::string error;
};

struct EdidOperation {
    std::string_view name;    // "add-vic"
    std::string_view syntax;  // "VIC|NAME"
    std::string_view help;    // one line
    EdidEditParse (*parse)(std::string_view argument);
};

// Every operation, in the order a help text lists them.
std::span<const EdidOperation> edidOperations();

// The operation called `name`; nothing for an unknown name.
const EdidOperation *findEdidOperation(std::string_view name);

// Parses "NAME=ARGUMENT" (the whole text of one operation).
EdidEditParse parseEdidEdit(std::string_view text);

}  // namespace brimel
