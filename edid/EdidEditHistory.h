// The edits made to one EDID, in order, each undoable: the model before every edit is kept, and
// undoing one replays the edits made after it on that model (dropping those it now refuses).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "edid/EdidDecode.h"
#include "edid/EdidModel.h"
#include "edid/EdidOperations.h"

namespace brimel {

struct EdidHistoryEntry {
    EdidEdit edit;                     // its text is "max-tmds=300"
    std::vector<std::string> changes;  // what a source sees differently after it
    EdidModel before;                  // the model the edit was applied to
};

class EdidEditHistory {
public:
    explicit EdidEditHistory(EdidModel start);

    // The EDID the editing started from, and the one after the last edit.
    const EdidModel &start() const { return start_; }
    const EdidModel &current() const { return current_; }
    const std::vector<EdidHistoryEntry> &entries() const { return entries_; }

    // Applies `edit` to a copy of the current model. Done with changes: the copy becomes the
    // current model and the edit is listed. Refused, or done without a change: nothing changes
    // and nothing is listed.
    EditOutcome apply(const EdidEdit &edit);

    // Undoes entry `index`: the model goes back to the one before it and the later edits are
    // applied again in order. Those refused now are dropped; for each the result holds
    // "TEXT: MESSAGE" (e.g. "add-vic=97: the extension block is full: 3 bytes missing").
    // An index past the list does nothing.
    std::vector<std::string> undo(std::size_t index);

private:
    EdidModel start_;
    EdidModel current_;
    std::vector<EdidHistoryEntry> entries_;
};

}  // namespace brimel
