// The signal details window as the main window offers it: Tools -> "Signal details…" opens
// it without a frame on the wire; each tick that shows a signal (and only a tick, and only
// while it is open) refreshes it; it checks the signal against the EDID the window last
// read from the Brimel; Copy puts its text on the clipboard. Texts are compared exactly.
#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>

#include "GuiTestKit.h"
#include "app/SignalDetailsLink.h"
#include "app/SignalDetailsWindow.h"
#include "emulator/DemoDevice.h"

using brimel::Bytes;
using brimel::SignalScenario;

namespace {

// The settings-block read that opens every tick, and so the first of tickFrames().
const Bytes kSettingsRead = bytes({0x11, 0x3E, 0xE1});

// Shown before the first tick after the window opens, including after it has been closed and
// opened again.
const QString kWaiting = QStringLiteral("Waiting for the next status read (every 5 seconds)\u2026");
const QString kDemoSummary = QString::fromUtf8(
    "3840x2160p60 · YCbCr 4:2:2 up to 12-bit · limited range · BT.2020 · PQ (HDR10) 1000 cd/m² "
    "MaxCLL 1000 MaxFALL 400 · HDCP 2.2 · audio coding, channels and rate from the stream header");
// The EDID check's text when the signal needs nothing the EDID lacks.
const QString kAgrees = QStringLiteral("The source sends nothing the EDID does not declare.");
// The demo's signal against the factory EDID (built-in table 14: 4K30, no HDR block).
const QString kDemoAgainstFactory = QStringLiteral(
    "The source sends VIC 97 (3840x2160p60), which the EDID does not list.\n"
    "The source sends BT.2020 YCbCr colorimetry, which the EDID does not declare (its "
    "colorimetry data block has no BT2020YCC).\n"
    "The source sends the EOTF PQ (SMPTE ST 2084), which the EDID does not declare (it has no "
    "HDR static metadata data block).");

// The demo's HDR panel: each value label by its field key.
const std::vector<std::pair<const char *, QString>> kDemoHdrValues{
    {"hdr.length", QStringLiteral("26 bytes")},
    {"hdr.checksum", QStringLiteral("0x74 (right)")},
    {"hdr.eotf", QStringLiteral("SMPTE ST 2084 (PQ)")},
    {"hdr.metadata_type", QStringLiteral("type 1")},
    {"hdr.colour_space", QStringLiteral("Display P3 (P3-D65)")},
    {"hdr.primaries", QStringLiteral("P3")},
    {"hdr.primaries_order", QStringLiteral("G, B, R")},
    {"hdr.red_x", QStringLiteral("0.68")},
    {"hdr.red_y", QStringLiteral("0.32")},
    {"hdr.green_x", QStringLiteral("0.265")},
    {"hdr.green_y", QStringLiteral("0.69")},
    {"hdr.blue_x", QStringLiteral("0.15")},
    {"hdr.blue_y", QStringLiteral("0.06")},
    {"hdr.white_point", QStringLiteral("D65")},
    {"hdr.white_x", QStringLiteral("0.3127")},
    {"hdr.white_y", QStringLiteral("0.329")},
    {"hdr.max_luminance", QString::fromUtf8("1000 cd/m²")},
    {"hdr.min_luminance", QString::fromUtf8("0.005 cd/m²")},
    {"hdr.max_cll", QString::fromUtf8("1000 cd/m²")},
    {"hdr.max_fall", QString::fromUtf8("400 cd/m²")},
};
// The HDR panel as Copy gives it.
const QString kDemoHdrText = QString::fromUtf8(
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
    "03:90:01\n");

// The demo device; `mode` is the EDID mode the Brimel starts in (1 the display's EDID, 2
// the factory EDID), which decides the EDID the start-up read brings.
void startDemo(GuiRig &rig, std::uint8_t mode = 1) {
    // The device is set up before rig.start(), so the start-up reads already see the chosen mode.
    brimel::setUpDemoDevice(rig.device);
    rig.device.settings[2] = mode;
    rig.start();
    // Clears the start-up frames, status and dialogs, so each test sees only what follows.
    rig.takeFrames();
    rig.status.clear();
    rig.dialogs.shown.clear();
}

// Triggering the Tools action again returns the same window (see opensFromToolsWithoutAFrame).
SignalDetailsWindow &openDetails(GuiRig &rig) {
    rig.window().findChild<QAction *>(QStringLiteral("actionSignalDetails"))->trigger();
    return *rig.window().signalDetails().detailsWindow();
}

QString text(QWidget &w, const char *name) {
    auto *label = w.findChild<QLabel *>(QString::fromLatin1(name));
    // A missing label ends the run with its name, rather than failing at a null label.
    if (!label) qFatal("no label %s", name);
    return label->text();
}

// The frames of one tick while a signal is shown: the settings read, then the status frames.
std::vector<Bytes> tickFrames() {
    std::vector<Bytes> frames{kSettingsRead};
    frames.insert(frames.end(), statusShownFrames().begin(), statusShownFrames().end());
    return frames;
}

}  // namespace

class SignalDetailsTest : public QObject {
    Q_OBJECT

private slots:
    // Opening the window must send nothing, change nothing in the status bar, show no dialog and
    // reuse the one window.
    void opensFromToolsWithoutAFrame() {
        GuiRig rig;
        startDemo(rig);
        MainWindow &w = rig.window();
        QAction *action = w.findChild<QAction *>(QStringLiteral("actionSignalDetails"));
        QVERIFY(action);
        QCOMPARE(action->text(), QStringLiteral("Signal details\u2026"));
        // Taken before opening, so the last check can show the message is unchanged.
        const QString status = w.statusBar()->currentMessage();
        SignalDetailsWindow &details = openDetails(rig);
        QVERIFY(details.isVisible());
        QVERIFY(details.isWindow());
        QCOMPARE(details.windowModality(), Qt::NonModal);
        QCOMPARE(details.parentWidget(), &w);
        QCOMPARE(details.windowTitle(), QStringLiteral("Signal details"));
        // Nothing is shown before a tick brings the status.
        QCOMPARE(text(details, "summary"), kWaiting);
        // isVisibleTo(&details) checks the panel's own visibility within the window, whether or
        // not the window is shown.
        QVERIFY(
            !details.findChild<QGroupBox *>(QStringLiteral("panel_hdr"))->isVisibleTo(&details));
        // The second trigger must not create another window; the pointer is compared next.
        action->trigger();
        QCOMPARE(w.signalDetails().detailsWindow(), &details);
        QVERIFY(rig.takeFrames().empty());
        QVERIFY(rig.status.empty());
        QVERIFY(rig.dialogs.shown.isEmpty());
        QCOMPARE(w.statusBar()->currentMessage(), status);
    }

    void showsTheDemoAfterATick() {
        GuiRig rig;
        startDemo(rig);
        SignalDetailsWindow &details = openDetails(rig);
        tick(rig.window());
        // The tick sends exactly the usual frames; the open window adds none.
        QCOMPARE(rig.takeFrames(), tickFrames());
        QCOMPARE(text(details, "summary"), kDemoSummary);
        QCOMPARE(text(details, "edidCheck"), kAgrees);
        auto *hdr = details.findChild<QGroupBox *>(QStringLiteral("panel_hdr"));
        QCOMPARE(hdr->title(), QStringLiteral("HDR: Dynamic Range and Mastering infoframe v1"));
        for (const auto &[name, value] : kDemoHdrValues) QCOMPARE(text(details, name), value);
        // The label wraps after 16 bytes (16 then 14, 30 in all), while Copy puts them on one
        // line. The third and fourth bytes, 1a and 74, match the 26 bytes and 0x74 the length and
        // checksum labels show.
        QCOMPARE(text(details, "hdr.bytes"),
                 QStringLiteral("87:01:1a:74:02:00:c2:33:c4:86:4c:1d:b8:0b:d0:84\n"
                                "80:3e:13:3d:42:40:e8:03:32:00:e8:03:90:01"));
        // With a right checksum the panel has no finding label at all.
        QVERIFY(details.findChildren<QLabel *>(QStringLiteral("hdr.finding")).isEmpty());
        // The six panels in the status frame's order.
        QStringList titles;
        // Each panel's group box is named "panel_" plus its key. A missing one would be
        // dereferenced as null.
        for (const char *key : {"spd", "hdr", "hdmi_vsi", "forum_vsi", "audio", "avi"})
            titles << details.findChild<QGroupBox *>(QStringLiteral("panel_") + QLatin1String(key))
                          ->title();
        QCOMPARE(titles, (QStringList{"SPD: Source Product Description infoframe v1",
                                      "HDR: Dynamic Range and Mastering infoframe v1",
                                      "HDMI VSI: HDMI vendor-specific infoframe v1",
                                      "Forum VSI: Infoframe not received",
                                      "Audio: Audio infoframe v1", "AVI: AVI infoframe v2"}));
        QCOMPARE(text(details, "avi.vic"), QStringLiteral("3840x2160p60 (VIC 97)"));
        QCOMPARE(text(details, "spd.vendor"), QStringLiteral("KESTREL"));
    }

    // Only a tick refreshes the window, and only while it is open.
    void followsTheTicksWhileOpen() {
        GuiRig rig;
        startDemo(rig);
        SignalDetailsWindow &details = openDetails(rig);
        // Counts the refreshed signal, so the test can prove when a refresh did and did not
        // happen.
        QSignalSpy refreshed(&details, &SignalDetailsWindow::refreshed);
        tick(rig.window());
        QCOMPARE(refreshed.count(), 1);

        SignalScenario brighter = brimel::demoScenario();
        brighter.hdr->maxCll = 4000;
        rig.device.setScenario(brighter);
        // A new scenario on the device alone changes nothing shown; only the next tick reads it.
        QCOMPARE(text(details, "hdr.max_cll"), QString::fromUtf8("1000 cd/m²"));
        tick(rig.window());
        QCOMPARE(refreshed.count(), 2);
        QCOMPARE(text(details, "hdr.max_cll"), QString::fromUtf8("4000 cd/m²"));
        QVERIFY(text(details, "summary").contains(QStringLiteral("MaxCLL 4000")));

        // Closed: the ticks pass it by.
        details.close();
        // EOTF 3 shows as HLG (BT.2100) once a tick reads it, as the end of this test checks.
        SignalScenario hlg = brimel::demoScenario();
        hlg.hdr->eotf = 3;
        rig.device.setScenario(hlg);
        tick(rig.window());
        // The tick ran while the window was closed, so there was no third refresh.
        QCOMPARE(refreshed.count(), 2);
        // The closed window keeps the labels of its last refresh, PQ, although the device now
        // sends HLG.
        QCOMPARE(text(details, "hdr.eotf"), QStringLiteral("SMPTE ST 2084 (PQ)"));

        // Opened again it waits for the next tick, which brings the signal of now.
        openDetails(rig);
        // Reopening resets the summary to the waiting text, although the panels still hold the old
        // values.
        QCOMPARE(text(details, "summary"), kWaiting);
        tick(rig.window());
        QCOMPARE(refreshed.count(), 3);
        QCOMPARE(text(details, "hdr.eotf"), QStringLiteral("HLG (BT.2100)"));
    }

    // The same ticks send the same frames with the window open or closed.
    void sendsNoFrameOfItsOwn() {
        // Each call builds a fresh rig. With open set, it opens both the details window and the
        // infoframe composer.
        const auto framesOfTicks = [](bool open) {
            GuiRig rig;
            startDemo(rig);
            if (open) {
                openDetails(rig);
                rig.window()
                    .findChild<QAction *>(QStringLiteral("actionInfoframeComposer"))
                    ->trigger();
            }
            for (int i = 0; i < 3; ++i) {
                tick(rig.window());
                SignalScenario s = brimel::demoScenario();
                // Each scenario applies to the next tick: tick 0 has the demo's own state, tick 1
                // has state 8 and tick 2 has state 0. The change after the last tick sends
                // nothing.
                s.statusState = i == 1 ? 0 : 8;
                rig.device.setScenario(s);
            }
            // Copy is clicked as well, to show it sends no frame.
            if (open) {
                rig.window()
                    .signalDetails()
                    .detailsWindow()
                    ->findChild<QPushButton *>(QStringLiteral("copy"))
                    ->click();
            }
            return rig.takeFrames();
        };
        const std::vector<Bytes> closed = framesOfTicks(false);
        // The three ticks send two full ticks' worth of frames plus two more. The run with both
        // windows open must send the very same frames, in the same order.
        QCOMPARE(closed.size(), 2 * tickFrames().size() + 2);
        QCOMPARE(framesOfTicks(true), closed);
    }

    void saysWhyNoSignalIsShown() {
        GuiRig rig;
        startDemo(rig);
        SignalDetailsWindow &details = openDetails(rig);
        tick(rig.window());
        SignalScenario off = brimel::demoScenario();
        // Status state 3 is shown by its number in the summary and hides the panels.
        off.statusState = 3;
        rig.device.setScenario(off);
        tick(rig.window());
        QCOMPARE(text(details, "summary"),
                 QStringLiteral("No signal shown: the Brimel reports no signal to show (status "
                                "state 3)."));
        QVERIFY(
            !details.findChild<QGroupBox *>(QStringLiteral("panel_hdr"))->isVisibleTo(&details));
        // No status is kept when the device reports nothing to show.
        QVERIFY(!details.lastStatus());

        rig.device.setScenario(brimel::demoScenario());
        rig.device.faults.noReply = true;
        // Only a four-byte frame ending in 0xE0 0x06 goes unanswered. The summary then calls this
        // the failed status read, while the settings read still succeeds.
        rig.device.faults.applies = [](std::span<const std::uint8_t> f) {
            return f.size() == 4 && f[2] == 0xE0 && f[3] == 0x06;
        };
        tick(rig.window());
        QCOMPARE(text(details, "summary"),
                 QStringLiteral("No signal shown: the status read failed."));

        // Clears the fault before unplugging, so the next failure comes from the unplug alone.
        rig.device.faults = {};
        rig.device.unplug();
        tick(rig.window());  // the settings read fails: the window is disconnected
        tick(rig.window());
        QCOMPARE(text(details, "summary"),
                 QStringLiteral("No signal shown: the Brimel is not connected."));
        // Cleared first, so the text read back can only come from this Copy.
        QGuiApplication::clipboard()->clear();
        details.findChild<QPushButton *>(QStringLiteral("copy"))->click();
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("No signal shown: the Brimel is not connected.\n"));
    }

    // The check is against the EDID the main window last read from the Brimel (its start-up
    // read, a Read EDID), never the display's, and changes with the next tick.
    void checksAgainstThePresentedEdid() {
        // One run per case. A scenario of nullopt leaves the demo's own signal in place.
        struct Case {
            const char *what;
            std::uint8_t mode;
            std::optional<SignalScenario> scenario;
            QString expected;
        };
        // VIC 16 on input and output, no HDR record and BT.709 YCbCr 4:4:4: all of this is
        // declared by the factory EDID, so that case agrees.
        SignalScenario fullHd = brimel::demoScenario();
        fullHd.inputCode = fullHd.outputCode = 16;
        fullHd.hdr.reset();
        fullHd.input =
            fullHd.output = {brimel::ColourFormat::YCbCr444, brimel::Colorimetry::Bt709,
                             brimel::ExtendedColorimetry::XvYcc601, brimel::QuantRange::Limited};
        // Only the VIC and the format change. The demo's BT.2020 and PQ stay, which is why that
        // case lists three findings.
        SignalScenario y420 = brimel::demoScenario();
        y420.inputCode = y420.outputCode = 16;
        y420.input.format = y420.output.format = brimel::ColourFormat::YCbCr420;
        const Case cases[] = {
            {"the demo, the display's EDID", 1, std::nullopt, kAgrees},
            {"the demo, the factory EDID", 2, std::nullopt, kDemoAgainstFactory},
            {"1080p60 SDR 4:4:4, the factory EDID", 2, fullHd, kAgrees},
            {"1080p60 4:2:0 BT.2020 PQ, the factory EDID", 2, y420,
             QStringLiteral("The source sends YCbCr 4:2:0 at VIC 16 (1920x1080p60), which the "
                            "EDID does not declare (it lists VIC 16 neither as 4:2:0-only nor "
                            "in a 4:2:0 capability map).\n"
                            "The source sends BT.2020 YCbCr colorimetry, which the EDID does not "
                            "declare (its colorimetry data block has no BT2020YCC).\n"
                            "The source sends the EOTF PQ (SMPTE ST 2084), which the EDID does "
                            "not declare (it has no HDR static metadata data block).")},
        };
        for (const Case &c : cases) {
            GuiRig rig;
            startDemo(rig, c.mode);
            // The scenario is set before the window opens and the first tick, so that tick already
            // reads it.
            if (c.scenario) rig.device.setScenario(*c.scenario);
            SignalDetailsWindow &details = openDetails(rig);
            tick(rig.window());
            // QVERIFY2 names the failing case by its `what` text.
            QVERIFY2(text(details, "edidCheck") == c.expected, c.what);
        }

        // Read EDID in another mode: the next tick checks against what it brought.
        GuiRig rig;
        startDemo(rig, 1);
        SignalDetailsWindow &details = openDetails(rig);
        tick(rig.window());
        QCOMPARE(text(details, "edidCheck"), kAgrees);
        // The device now presents the factory EDID, but only a new Read EDID brings it to the
        // window.
        rig.device.settings[2] = 2;
        rig.control<QAbstractButton>("ButReadEDID")->click();
        // The read alone does not recheck the signal; the old result stays until the next tick.
        QCOMPARE(text(details, "edidCheck"), kAgrees);
        tick(rig.window());
        QCOMPARE(text(details, "edidCheck"), kDemoAgainstFactory);
        // The display's EDID (Read TV EDID) is not the one the source sees.
        rig.control<QAbstractButton>("pbReadTvEdid")->click();
        tick(rig.window());
        QCOMPARE(text(details, "edidCheck"), kDemoAgainstFactory);
    }

    void withoutAnEdidReadNothingIsChecked() {
        GuiRig rig;
        brimel::setUpDemoDevice(rig.device);
        // The start-up EDID read fails at its first chunk.
        rig.device.faults.noReply = true;
        rig.device.faults.applies = [](std::span<const std::uint8_t> f) {
            return f.size() >= 3 && f[2] == 0xB0 && f[0] == 0x11;
        };
        rig.start();
        // The fault is cleared after start, so only the start-up EDID read failed and the ticks
        // work.
        rig.device.faults = {};
        SignalDetailsWindow &details = openDetails(rig);
        tick(rig.window());
        QCOMPARE(text(details, "edidCheck"),
                 QStringLiteral("Not checked: the EDID has not been read from the Brimel (Read "
                                "EDID reads it)."));
        // The signal itself is still shown; only the EDID check is skipped.
        QCOMPARE(text(details, "summary"), kDemoSummary);
    }

    void aWrongChecksumShowsInRed() {
        GuiRig rig;
        startDemo(rig);
        SignalDetailsWindow &details = openDetails(rig);
        // The HDR record as the source sent it, with its checksum one off (the register's
        // data starts at the infoframe's type byte).
        rig.device.registerData[0x1E][3] ^= 0x01;
        tick(rig.window());
        auto *checksum = details.findChild<QLabel *>(QStringLiteral("hdr.checksum"));
        QCOMPARE(checksum->text(), QStringLiteral("0x75 (wrong, should be 0x74)"));
        // The wrong value is drawn in red, 0xC0 0x00 0x00, and the finding below uses the same
        // red.
        QCOMPARE(checksum->palette().color(QPalette::WindowText), QColor(0xC0, 0x00, 0x00));
        const auto findings = details.findChildren<QLabel *>(QStringLiteral("hdr.finding"));
        QCOMPARE(findings.size(), 1);
        QCOMPARE(findings[0]->text(),
                 QStringLiteral("Error: Checksum 0x75 is wrong; the right value is 0x74."));
        QCOMPARE(findings[0]->palette().color(QPalette::WindowText), QColor(0xC0, 0x00, 0x00));
        // In the copied text the finding sits under its panel, indented by two spaces.
        QVERIFY(details.copyText().contains(
            QStringLiteral("\n  Error: Checksum 0x75 is wrong; the right value is 0x74.\n")));
    }

    void copyPutsTheSummaryAndEveryPanelOnTheClipboard() {
        GuiRig rig;
        // Mode 2 (the factory EDID), so the copied text carries the check's findings.
        startDemo(rig, 2);
        SignalDetailsWindow &details = openDetails(rig);
        tick(rig.window());
        QGuiApplication::clipboard()->clear();
        details.findChild<QPushButton *>(QStringLiteral("copy"))->click();
        const QString copied = QGuiApplication::clipboard()->text();
        QCOMPARE(copied, details.copyText());
        // The copy starts with the summary, a blank line, the heading "Against the EDID the Brimel
        // presents:", and the findings with each line indented by two spaces. The SPD panel, first
        // of the six, follows after a blank line.
        QVERIFY(copied.startsWith(
            kDemoSummary +
            QStringLiteral("\n\nAgainst the EDID the Brimel "
                           "presents:\n  ") +
            QString(kDemoAgainstFactory).replace(QStringLiteral("\n"), QStringLiteral("\n  ")) +
            QStringLiteral("\n\nSPD: Source Product Description "
                           "infoframe v1\n")));
        // The HDR panel comes in full, framed by blank lines, exactly as kDemoHdrText gives it.
        QVERIFY(copied.contains(QStringLiteral("\n\n") + kDemoHdrText + QStringLiteral("\n")));
        for (const char *heading :
             {"\n\nHDMI VSI: HDMI vendor-specific infoframe v1\n",
              "\n\nForum VSI: Infoframe not received\n", "\n\nAudio: Audio infoframe v1\n",
              "\n\nAVI: AVI infoframe v2\n"})
            QVERIFY2(copied.contains(QLatin1String(heading)), heading);
        // The last panel is AVI, so the copy ends with the AVI bytes line.
        QVERIFY(copied.endsWith(
            QStringLiteral("  Bytes: 82:02:0d:92:30:e8:64:61:00:00:00:00:00:00:00:00:00\n")));
        // The only frames are those of the one tick; Copy sent none.
        QVERIFY(rig.takeFrames().size() == tickFrames().size());
    }
};

int main(int argc, char **argv) {
    // A QApplication is needed for the widgets and the clipboard.
    QApplication app(argc, argv);
    SignalDetailsTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "signal_details_test.moc"
