// The signal details of the demo's signal and of faulty records: the summary, the EDID
// check, the panels and the clipboard text, with exact texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "edid/BuiltinEdids.h"
#include "emulator/SignalScenario.h"
#include "status/SignalDetails.h"
#include "status/StatusLayout.h"

namespace brimel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The records a tick reads for `scenario`, with `change` applied to them.
struct Records {
    // Each field holds one status register's reply for the scenario, and the constructor
    // dereferences every reply, so each of these reads must give a value. Tests then change single
    // bytes of a field, as the checksum test does with `hdr`.
    Bytes status, spd, hdr, hdmiVsi, forumVsi, audio, avi, name;
    explicit Records(const SignalScenario &s)
        : status(*statusRegisterReply(s, 0x06)),
          spd(*statusRegisterReply(s, 0x15)),
          hdr(*statusRegisterReply(s, 0x1E)),
          hdmiVsi(*statusRegisterReply(s, 0x1F)),
          forumVsi(*statusRegisterReply(s, 0x25)),
          audio(*statusRegisterReply(s, 0x26)),
          avi(*statusRegisterReply(s, 0x27)),
          name(*statusRegisterReply(s, 0x35)) {}
    // The records go to the parser in the same order as the fields are declared, so a record
    // edited in its field is parsed in its own slot.
    SignalStatus parsed() const {
        return parseSignalStatus({status, spd, hdr, hdmiVsi, forumVsi, audio, avi, name}, false);
    }
};

// Starts from a zero-filled image and copies the built-in table only when `builtinEdid` finds one.
// The summary is made from what `edidPresentedBytes` gives for that image.
EdidSummary table(int item) {
    EdidImage image{};
    const auto t = builtinEdid(item);
    if (t) std::copy(t->begin(), t->end(), image.begin());
    return summarizeEdid(edidPresentedBytes(image));
}

// The lines of `text` from the one starting with `first` up to the next empty line.
std::string section(const std::string &text, const std::string &first) {
    // Searching for a newline before `first` matches only at the start of a line, and never on the
    // first line of the text. Example: in "A\nB: x\n\nC", `first` "B" is found at 1, the blank
    // line at 6, and substr(2, 5) gives "B: x\n", with the closing newline kept.
    const auto start = text.find("\n" + first);
    if (start == std::string::npos) return {};
    // The search starts just after the found newline, so the match itself is not taken for the
    // end. With no blank line after it, the section runs to the end of the text.
    const auto end = text.find("\n\n", start + 1);
    return text.substr(start + 1, end == std::string::npos ? std::string::npos : end - start);
}

// The whole one-line summary expected for the demo. It is compared both with `d.summary` and with
// everything before the first blank line of the text.
const char *const kDemoSummary =
    "3840x2160p60 · YCbCr 4:2:2 up to 12-bit · limited range · BT.2020 · PQ (HDR10) 1000 cd/m² "
    "MaxCLL 1000 MaxFALL 400 · HDCP 2.2 · audio coding, channels and rate from the stream header";

// Ends in a newline because `section` keeps the newline of a panel's last line. There is no Note
// line, which the test below also checks on its own.
const char *const kDemoHdrPanel =
    "HDR: Dynamic Range and Mastering infoframe v1\n"
    "  Length (Length of InfoFrame): 26 bytes\n"
    "  Checksum: 0x74 (right)\n"
    "  Transfer function (EOTF): SMPTE ST 2084 (PQ)\n"
    "  Static metadata descriptor (Static_Metadata_Descriptor_ID): type 1\n"
    "  Mastering display colour space (display_primaries, white_point): Display P3 (P3-D65)\n"
    "  Mastering display primaries (display_primaries): P3\n"
    "  Order of the primaries as sent (display_primaries[0..2]): G, B, R\n"
    "  Red primary x (display_primaries_x[2]): 0.68\n"
    "  Red primary y (display_primaries_y[2]): 0.32\n"
    "  Green primary x (display_primaries_x[0]): 0.265\n"
    "  Green primary y (display_primaries_y[0]): 0.69\n"
    "  Blue primary x (display_primaries_x[1]): 0.15\n"
    "  Blue primary y (display_primaries_y[1]): 0.06\n"
    "  Mastering display white point (white_point): D65\n"
    "  White point x (white_point_x): 0.3127\n"
    "  White point y (white_point_y): 0.329\n"
    "  Maximum mastering luminance (max_display_mastering_luminance): 1000 cd/m²\n"
    "  Minimum mastering luminance (min_display_mastering_luminance): 0.005 cd/m²\n"
    "  Maximum content light level (MaxCLL): 1000 cd/m²\n"
    "  Maximum frame-average light level (MaxFALL): 400 cd/m²\n"
    "  Bytes: 87:01:1a:74:02:00:c2:33:c4:86:4c:1d:b8:0b:d0:84:80:3e:13:3d:42:40:e8:03:32:00:e8:"
    "03:90:01\n";

TEST(SignalDetails, TheDemoAgainstTheFactoryEdid) {
    // Table 14's summary is taken as the presented EDID. The demo has three mismatches against it,
    // so the state is Mismatches and there are three lines.
    const EdidSummary factory = table(14);
    const SignalDetails d = signalDetails(Records(demoScenario()).parsed(), &factory);
    EXPECT_EQ(d.summary, kDemoSummary);
    EXPECT_EQ(d.edidState, EdidCheckState::Mismatches);
    ASSERT_EQ(d.edidLines.size(), 3u);

    const std::string text = signalDetailsText(d);
    // The summary comes first in the text, and the first blank line ends it.
    EXPECT_EQ(text.substr(0, text.find("\n\n")), kDemoSummary);
    EXPECT_EQ(section(text, kEdidCheckHeading),
              "Against the EDID the Brimel presents:\n"
              "  The source sends VIC 97 (3840x2160p60), which the EDID does not list.\n"
              "  The source sends BT.2020 YCbCr colorimetry, which the EDID does not declare "
              "(its colorimetry data block has no BT2020YCC).\n"
              "  The source sends the EOTF PQ (SMPTE ST 2084), which the EDID does not declare "
              "(it has no HDR static metadata data block).\n");
    EXPECT_EQ(section(text, "HDR: "), kDemoHdrPanel);
    // The six records in the status frame's order, an absent one said so.
    std::vector<std::string> headings;
    // The panels are compared in their given order, by name joined to title, so both the order and
    // the wording are fixed here.
    for (const SignalDetailsPanel &p : d.panels) headings.push_back(p.name + ": " + p.panel.title);
    EXPECT_EQ(headings, (std::vector<std::string>{
                            "SPD: Source Product Description infoframe v1",
                            "HDR: Dynamic Range and Mastering infoframe v1",
                            "HDMI VSI: HDMI vendor-specific infoframe v1",
                            "Forum VSI: Infoframe not received",
                            "Audio: Audio infoframe v1",
                            "AVI: AVI infoframe v2",
                        }));
    // A record that is not received keeps only its title and one note, with no rows and no Bytes
    // line.
    EXPECT_EQ(section(text, "Forum VSI: "),
              "Forum VSI: Infoframe not received\n  Note: Not received: every byte is zero.\n");
    // The demo's HDMI VSI says version 1, which the status frame's rule leaves out.
    EXPECT_NE(section(text, "HDMI VSI: ").find(std::string("  Note: ") + kNotInStatusFrame),
              std::string::npos);
    // The HDR checksum is right in the demo, so that panel has no note at all.
    EXPECT_EQ(section(text, "HDR: ").find("Note:"), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
}

// With no EDID summary the check is not run and gives exactly the `kEdidNotRead` line. Table 2
// declares all that the demo sends, so it gives the Agrees state and one sentence.
TEST(SignalDetails, EdidCheckStates) {
    const SignalStatus demo = Records(demoScenario()).parsed();
    const SignalDetails unread = signalDetails(demo, nullptr);
    EXPECT_EQ(unread.edidState, EdidCheckState::NotChecked);
    EXPECT_EQ(unread.edidLines, std::vector<std::string>{kEdidNotRead});
    const EdidSummary full = table(2);
    const SignalDetails agrees = signalDetails(demo, &full);
    EXPECT_EQ(agrees.edidState, EdidCheckState::Agrees);
    EXPECT_EQ(section(signalDetailsText(agrees), kEdidCheckHeading),
              "Against the EDID the Brimel presents:\n"
              "  The source sends nothing the EDID does not declare.\n");
    // The check does not move the rest.
    EXPECT_EQ(unread.panels, agrees.panels);
    // The panels and summary must be equal with and without an EDID, so the check only fills the
    // EDID state and lines.
    EXPECT_EQ(unread.summary, agrees.summary);
}

TEST(SignalDetails, AWrongChecksumIsAnAlertAndAnError) {
    Records r(demoScenario());
    // The demo's right checksum is 0x74, as its panel shows, so writing 0x75 makes it wrong by
    // one.
    r.hdr[infoframebyte::Checksum] = 0x75;
    const SignalDetails d = signalDetails(r.parsed(), nullptr);
    // Index 1 is the HDR panel, by the order the first test checks.
    const InfoframePanel &hdr = d.panels[1].panel;
    ASSERT_GE(hdr.rows.size(), 2u);
    // The last member marks the row as an alert. Only the checksum row, row 1, carries it; row 0
    // does not.
    EXPECT_EQ(hdr.rows[1],
              (PanelRow{"checksum", "Checksum", "Checksum", "0x75 (wrong, should be 0x74)", true}));
    EXPECT_FALSE(hdr.rows[0].alert);
    EXPECT_EQ(hdr.findings,
              (std::vector<PanelFinding>{
                  {FindingSeverity::Error, "Checksum 0x75 is wrong; the right value is 0x74."}}));
    const std::string panel = section(signalDetailsText(d), "HDR: ");
    // In the text the row keeps the same value wording, and the finding appears as an "Error:"
    // line.
    EXPECT_NE(panel.find("\n  Checksum: 0x75 (wrong, should be 0x74)\n"), std::string::npos);
    EXPECT_NE(panel.find("\n  Error: Checksum 0x75 is wrong; the right value is 0x74.\n"),
              std::string::npos);
    // The rows are still those of the demo's HDR metadata.
    EXPECT_EQ(hdr.rows.size(),
              signalDetails(Records(demoScenario()).parsed(), nullptr).panels[1].panel.rows.size());
}

// Made from the details before, only the records that changed are worded again; the
// result is what the status gives on its own.
TEST(SignalDetails, UnchangedRecordsKeepTheirPanels) {
    const SignalStatus first = Records(demoScenario()).parsed();
    SignalScenario brighter = demoScenario();
    brighter.hdr->maxCll = 4000;
    const SignalStatus second = Records(brighter).parsed();
    const EdidSummary factory = table(14);
    const SignalDetails d1 = signalDetails(first, &factory);
    const SignalDetailsBefore before{first, d1};
    // Passing the details made before must give the same result as working from the status alone.
    EXPECT_EQ(signalDetails(second, &factory, &before), signalDetails(second, &factory));

    // Details marked where they came from: the unchanged records' panels are the marked
    // ones, the HDR record's is new.
    SignalDetails marked = d1;
    // Overwriting every title marks which panels are taken over from `before` and which are made
    // again.
    for (SignalDetailsPanel &p : marked.panels) p.panel.title = "kept";
    const SignalDetailsBefore markedBefore{first, marked};
    const SignalDetails d2 = signalDetails(second, &factory, &markedBefore);
    ASSERT_EQ(d2.panels.size(), 6u);
    for (const SignalDetailsPanel &p : d2.panels)
        EXPECT_EQ(p.panel.title == "kept", p.key != std::string("hdr")) << p.key;
    // The rebuilt HDR rows match those made with no EDID at all, so rows do not depend on the
    // EDID.
    EXPECT_EQ(d2.panels[1].panel.rows, signalDetails(second, nullptr).panels[1].panel.rows);
}

TEST(SignalDetails, NoSignal) {
    SignalScenario s = demoScenario();
    // A status state of 0 gives the summary "no signal".
    s.statusState = 0;
    const SignalDetails d = signalDetails(Records(s).parsed(), nullptr);
    EXPECT_EQ(d.summary, "no signal");
    const EdidSummary factory = table(14);
    // Even with table 14 given, a status with no signal is not checked, and the line says so with
    // `kEdidNoSignal`.
    const SignalDetails checked = signalDetails(Records(s).parsed(), &factory);
    EXPECT_EQ(checked.edidState, EdidCheckState::NotChecked);
    EXPECT_EQ(checked.edidLines, std::vector<std::string>{kEdidNoSignal});
}

TEST(InfoframePanel, PlainText) {
    // Each row is key, label, name, value and alert. The name is added in parentheses only when it
    // is not empty and differs from the label, so "Checksum" and "Free text" show without it.
    const InfoframePanel panel{
        "AVI infoframe v2",
        {{"vic", "Video format", "VIC", "1920x1080p60 (VIC 16)", false},
         {"checksum", "Checksum", "Checksum", "0x00 (wrong, should be 0x12)", true},
         {"x", "Free text", "", "a value", false}},
        {{FindingSeverity::Warning, "Something unusual."}, {FindingSeverity::Info, "A note."}},
        "82:02"};
    // Warning findings print as "Warning:", Info findings as "Note:", and the bytes come last on
    // their own line.
    EXPECT_EQ(infoframePanelText(panel, "AVI"),
              "AVI: AVI infoframe v2\n"
              "  Video format (VIC): 1920x1080p60 (VIC 16)\n"
              "  Checksum: 0x00 (wrong, should be 0x12)\n"
              "  Free text: a value\n"
              "  Warning: Something unusual.\n"
              "  Note: A note.\n"
              "  Bytes: 82:02\n");
    // Without a panel name the title starts the text, and empty bytes give no Bytes line.
    EXPECT_EQ(infoframePanelText(InfoframePanel{"Infoframe not received", {}, {}, ""}),
              "Infoframe not received\n");
}

}  // namespace
}  // namespace brimel
