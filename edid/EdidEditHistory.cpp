// The edit list of the EDID editor: apply on a copy, undo by replaying the later edits.
#include "edid/EdidEditHistory.h"

#include <algorithm>
#include <utility>

namespace brimel {

// Members initialise in declaration order, so current_ copies the moved-in model only when start_
// is declared before it.
EdidEditHistory::EdidEditHistory(EdidModel start) : start_(std::move(start)), current_(start_) {}

// The edit runs on a copy, so a failed edit or one that changes nothing leaves current_ untouched
// and adds no entry. The entry keeps the model as it was before the edit.
EditOutcome EdidEditHistory::apply(const EdidEdit &edit) {
    EdidModel trial = current_;
    EditOutcome outcome = edit.apply(trial, EdidEditContext{&start_});
    if (!outcome.done || outcome.changes.empty()) return outcome;
    entries_.push_back(EdidHistoryEntry{edit, outcome.changes, std::move(current_)});
    current_ = std::move(trial);
    return outcome;
}

// Removes the entry at `index` and every later entry, restores the model from before it and
// replays the later edits in order through apply. Those that now fail come back as "text:
// message", while those that now change nothing disappear unreported. An index out of range
// changes nothing.
std::vector<std::string> EdidEditHistory::undo(std::size_t index) {
    std::vector<std::string> dropped;
    if (index >= entries_.size()) return dropped;
    // The later entries are moved out before the resize, because the replay pushes new entries
    // onto entries_.
    std::vector<EdidHistoryEntry> later(
        std::make_move_iterator(entries_.begin() + static_cast<long>(index) + 1),
        std::make_move_iterator(entries_.end()));
    current_ = std::move(entries_[index].before);
    entries_.resize(index);
    for (const EdidHistoryEntry &entry : later) {
        const EditOutcome outcome = apply(entry.edit);
        if (!outcome.done) dropped.push_back(entry.edit.text + ": " + outcome.message);
    }
    return dropped;
}

}  // namespace brimel
