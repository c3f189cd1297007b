// The editor's edit list: a refused or empty edit leaves everything alone, undo replays the
// later edits and drops (naming) those refused now; new conformity failures against a start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edid/EdidDecode.h"
#include "edid/EdidEditHistory.h"
#include "edid/EdidModel.h"
#include "edid/EdidOperations.h"
#include "tests/unit/EdidTestData.h"

namespace brimel {
namespace {

using testdata::Bytes;

// The built-in table is parsed into a model; value() throws when the parse gives no model, so a
// table that fails to parse stops the test rather than yielding an empty model.
EdidModel tableModel(int item) {
    return parseEdid(testdata::tableBytes(item)).model.value();
}

// A text the parser refuses fails the current test with the text and the parser's error, so
// callers pass only edit texts meant to parse.
EdidEdit op(const std::string &text) {
    EdidEditParse parse = parseEdidEdit(text);
    EXPECT_TRUE(parse.edit) << text << ": " << parse.error;
    return *parse.edit;
}

Bytes bytesOf(const EdidModel &model) {
    return serialiseEdid(model).bytes;
}

// The model the edits give applied straight to `start`, without the history.
EdidModel applied(EdidModel start, const std::vector<std::string> &edits) {
    // Every edit gets a context pointing at this untouched copy of the start, so later edits see
    // the original as their source, not the model being changed.
    const EdidModel source = start;
    for (const std::string &text : edits) {
        EXPECT_TRUE(op(text).apply(start, EdidEditContext{&source}).done) << text;
    }
    return start;
}

TEST(EdidEditHistory, EditsAreListedWithTheirMeaningAndGiveTheDirectResult) {
    EdidEditHistory history(tableModel(2));
    const EditOutcome name = history.apply(op("name=LIVINGROOM"));
    ASSERT_TRUE(name.done);
    ASSERT_TRUE(history.apply(op("max-tmds=300")).done);
    ASSERT_TRUE(history.apply(op("audio=lpcm-2.0")).done);

    // Each entry keeps its edit's text and the changes its outcome reported, and the history's
    // current model must match the same edits applied directly.
    ASSERT_EQ(history.entries().size(), 3u);
    EXPECT_EQ(history.entries()[0].edit.text, "name=LIVINGROOM");
    EXPECT_EQ(history.entries()[0].changes, name.changes);
    EXPECT_EQ(history.entries()[1].edit.text, "max-tmds=300");
    EXPECT_EQ(history.entries()[2].edit.text, "audio=lpcm-2.0");
    EXPECT_EQ(
        bytesOf(history.current()),
        bytesOf(applied(tableModel(2), {"name=LIVINGROOM", "max-tmds=300", "audio=lpcm-2.0"})));
    EXPECT_EQ(history.start(), tableModel(2));
    // An entry's before is the model just ahead of its edit: entry 1 sees only name=LIVINGROOM
    // applied.
    EXPECT_EQ(history.entries()[1].before, applied(tableModel(2), {"name=LIVINGROOM"}));
}

TEST(EdidEditHistory, RefusedAndEmptyEditsChangeNothingAndAreNotListed) {
    EdidEditHistory history(tableModel(4));  // no HDR block
    ASSERT_TRUE(history.apply(op("name=DEN")).done);
    const EdidModel before = history.current();

    // Table 4 has no HDR block, so the luminance edit is refused with the reason as its message.
    const EditOutcome refused = history.apply(op("hdr-luminance=1000,400,0.05"));
    EXPECT_FALSE(refused.done);
    EXPECT_EQ(refused.message, "the EDID has no HDR static metadata block (set hdr= first)");
    // Setting the name it already has succeeds with no changes, and like the refusal it adds no
    // entry.
    const EditOutcome same = history.apply(op("name=DEN"));
    EXPECT_TRUE(same.done);
    EXPECT_TRUE(same.changes.empty());

    EXPECT_EQ(history.current(), before);
    ASSERT_EQ(history.entries().size(), 1u);
}

TEST(EdidEditHistory, UndoReplaysTheLaterEdits) {
    struct Case {
        std::vector<std::string> edits;
        std::size_t undone;
    };
    // The second field is the index of the edit undone; the expected result is the remaining edits
    // applied straight to the start, e.g. undoing index 1 of the first case leaves name=A then
    // audio=lpcm-2.0.
    const std::vector<Case> cases = {
        {{"name=A", "max-tmds=300", "audio=lpcm-2.0"}, 0},
        {{"name=A", "max-tmds=300", "audio=lpcm-2.0"}, 1},
        {{"name=A", "max-tmds=300", "audio=lpcm-2.0"}, 2},
        {{"hdr=none", "deep-color=none", "remove-vic=97"}, 1},
    };
    for (const Case &c : cases) {
        EdidEditHistory history(tableModel(2));
        for (const std::string &text : c.edits) ASSERT_TRUE(history.apply(op(text)).done) << text;
        std::vector<std::string> kept = c.edits;
        kept.erase(kept.begin() + static_cast<long>(c.undone));

        // An empty result means every later edit replayed without being refused.
        EXPECT_TRUE(history.undo(c.undone).empty());

        EXPECT_EQ(bytesOf(history.current()), bytesOf(applied(tableModel(2), kept)))
            << c.edits[c.undone];
        std::vector<std::string> listed;
        for (const EdidHistoryEntry &e : history.entries()) listed.push_back(e.edit.text);
        EXPECT_EQ(listed, kept);
    }
    EdidEditHistory all(tableModel(2));
    ASSERT_TRUE(all.apply(op("max-tmds=300")).done);
    // Undoing the only entry returns the exact start bytes and empties the list.
    all.undo(0);
    EXPECT_EQ(bytesOf(all.current()), testdata::tableBytes(2));
    EXPECT_TRUE(all.entries().empty());
    all.undo(5);  // nothing listed: nothing happens
    EXPECT_EQ(bytesOf(all.current()), testdata::tableBytes(2));
}

TEST(EdidEditHistory, UndoDropsALaterEditRefusedNowAndSaysWhy) {
    EdidEditHistory history(tableModel(4));  // no HDR block
    // The luminance edit needs the HDR block this first edit creates.
    ASSERT_TRUE(history.apply(op("hdr=sdr,pq")).done);
    ASSERT_TRUE(history.apply(op("hdr-luminance=1000,400,0.05")).done);
    ASSERT_TRUE(history.apply(op("name=DEN")).done);

    // Undoing entry 0 removes that block, so the replayed luminance edit is refused and dropped,
    // reported as its text, a colon and the reason, while name=DEN replays.
    EXPECT_EQ(history.undo(0),
              (std::vector<std::string>{"hdr-luminance=1000,400,0.05: the EDID has no HDR static "
                                        "metadata block (set hdr= first)"}));
    ASSERT_EQ(history.entries().size(), 1u);
    EXPECT_EQ(history.entries()[0].edit.text, "name=DEN");
    EXPECT_EQ(bytesOf(history.current()), bytesOf(applied(tableModel(4), {"name=DEN"})));
}

TEST(EdidEditHistory, NewFailuresAreThoseTheStartDidNotHave) {
    EdidConformity before;
    // Failures are matched on heading and text together: the same text under another heading
    // counts as new, while a differing detail list does not.
    before.failures = {{"EDID", "Old failure.", {}},
                       {"Block 1, CTA-861 Extension Block", "Same text.", {}}};
    EdidConformity after;
    after.failures = {{"Block 0, Base EDID", "Same text.", {}},  // same text, other heading
                      {"EDID", "Old failure.", {"a detail"}},
                      {"EDID", "New failure.", {}}};
    const std::vector<EdidFinding> fresh = newEdidFailures(before, after);
    EXPECT_EQ(fresh, (std::vector<EdidFinding>{{"Block 0, Base EDID", "Same text.", {}},
                                               {"EDID", "New failure.", {}}}));
    // Swapping the arguments, only the block 1 failure is absent from the other list, giving one.
    EXPECT_TRUE(newEdidFailures(after, before).size() == 1);
    // A failure listed once before and twice after: one is new.
    after.failures = {{"EDID", "Old failure.", {}}, {"EDID", "Old failure.", {}}};
    // Matching counts occurrences, so a failure listed once before and twice after yields one new
    // copy.
    EXPECT_EQ(newEdidFailures(before, after),
              (std::vector<EdidFinding>{{"EDID", "Old failure.", {}}}));
}

}  // namespace
}  // namespace brimel
