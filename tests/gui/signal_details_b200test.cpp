// The signal details and the infoframe composer in brimel-200: the same Tools entries, the
// demo's signal after a tick, the composer's HDR10 text sent by that form's Send HDR, and
// the live decode with its Autofill CRC box.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTextEdit>

#include "GuiTestKit.h"
#include "app/InfoframeComposerWindow.h"
#include "app/SignalDetailsLink.h"
#include "app/SignalDetailsWindow.h"
#include "emulator/DemoDevice.h"

using brimel::Bytes;

// The helper label() returns the text of the QLabel whose object name is `name`. The test slot
// below checks the Tools menu, the details window after one tick, then the composer, the Send HDR
// frames and the live decode.
class SignalDetailsB200Test : public QObject {
    Q_OBJECT

    static QString label(QWidget &w, const char *name) {
        return w.findChild<QLabel *>(QLatin1String(name))->text();
    }

private slots:
    void detailsAndComposerInTheDenseForm() {
        GuiRig rig;
        brimel::setUpDemoDevice(rig.device);
        // With this setting the start-up EDID read brings the factory EDID, so the details
        // window's EDID check has findings to report.
        rig.device.settings[2] = 2;  // the factory EDID
        MainWindow &w = rig.start();
        // Drops the start-up frames so the count after the tick covers that tick alone.
        rig.takeFrames();

        QStringList tools;
        for (QAction *a : w.findChild<QMenu *>(QStringLiteral("menuTools"))->actions())
            tools << a->text();
        // The order of the Tools entries is compared exactly, not only their presence.
        QCOMPARE(tools, (QStringList{"EDID details\u2026", "EDID editor\u2026",
                                     "Signal details\u2026", "Infoframe composer\u2026"}));

        w.findChild<QAction *>(QStringLiteral("actionSignalDetails"))->trigger();
        // The details window exists as soon as the action has been triggered, so it can be taken
        // before any tick.
        SignalDetailsWindow &details = *w.signalDetails().detailsWindow();
        tick(w);
        // The tick sends one frame more than statusShownFrames() holds.
        QCOMPARE(rig.takeFrames().size(), 1 + statusShownFrames().size());
        QCOMPARE(label(details, "summary"),
                 QString::fromUtf8("3840x2160p60 · YCbCr 4:2:2 up to 12-bit · limited range · "
                                   "BT.2020 · PQ (HDR10) 1000 cd/m² MaxCLL 1000 MaxFALL 400 · "
                                   "HDCP 2.2 · audio coding, channels and rate from the stream "
                                   "header"));
        QCOMPARE(label(details, "hdr.max_fall"), QString::fromUtf8("400 cd/m²"));
        QVERIFY(label(details, "edidCheck")
                    .startsWith(QStringLiteral("The source sends VIC 97 (3840x2160p60), which the "
                                               "EDID does not list.\n")));

        details.findChild<QPushButton *>(QStringLiteral("compose"))->click();
        InfoframeComposerWindow &composer = *w.signalDetails().composerWindow();
        // The composer's HDR fields by object name. The loop below sets a combo box where one has
        // that name and otherwise types into the line edit of that name.
        const std::pair<const char *, const char *> hdr10[] = {
            {"hdr.eotf", "pq"},
            {"hdr.primaries", "bt2020"},
            {"hdr.white", "d65"},
            {"hdr.max-luminance", "1000"},
            {"hdr.min-luminance", "0.005"},
            {"hdr.maxcll", "1000"},
            {"hdr.maxfall", "400"},
        };
        for (const auto &[key, value] : hdr10) {
            // findText picks the entry by its shown text, so a value with no matching entry would
            // select index -1.
            if (auto *choice = composer.findChild<QComboBox *>(QLatin1String(key)))
                choice->setCurrentIndex(choice->findText(QLatin1String(value)));
            else
                composer.findChild<QLineEdit *>(QLatin1String(key))->setText(QLatin1String(value));
        }
        // hdrPut puts the composed bytes into the main window's HDRCustomText box as
        // colon-separated hex.
        composer.findChild<QPushButton *>(QStringLiteral("hdrPut"))->click();
        auto *text = rig.control<QTextEdit>("HDRCustomText");
        QCOMPARE(text->toPlainText(),
                 QStringLiteral("87:01:1a:91:02:00:48:8a:08:39:34:21:aa:9b:96:19:fc:08:13:3d:42:40:"
                                "e8:03:32:00:e8:03:90:01"));
        // The live line repeats the box's bytes unchanged while Autofill CRC is off.
        QCOMPARE(label(composer, "hdrLive"),
                 QStringLiteral("Send HDR sends now (Autofill CRC off): 87:01:1a:91:02:00:48:8a:08:"
                                "39:34:21:aa:9b:96:19:fc:08:13:3d:42:40:e8:03:32:00:e8:03:90:01"));
        // Clears the frames so far, so the next comparison sees only what ButWriteIF sends.
        rig.takeFrames();
        {
            // The capture lives only for the braces around the click.
            StdoutCapture out;
            rig.control<QPushButton>("ButWriteIF")->click();
        }
        // The expected write is three leading bytes followed by the 30 bytes of the text box, in
        // the same order.
        const Bytes data =
            bytes({0x10, 0x1E, 0xE5, 0x87, 0x01, 0x1A, 0x91, 0x02, 0x00, 0x48, 0x8A,
                   0x08, 0x39, 0x34, 0x21, 0xAA, 0x9B, 0x96, 0x19, 0xFC, 0x08, 0x13,
                   0x3D, 0x42, 0x40, 0xE8, 0x03, 0x32, 0x00, 0xE8, 0x03, 0x90, 0x01});
        // Send HDR sends exactly two frames: the data write, then one four-byte frame.
        QCOMPARE(rig.takeFrames(), (std::vector<Bytes>{data, bytes({0x10, 0x1E, 0xB3, 0x20})}));

        // The text is changed before the box is ticked, so the live line must follow both the text
        // and the checkbox.
        text->setPlainText(QStringLiteral("87:01:1a:00:02"));
        rig.control<QCheckBox>("cbHdrCRC")->setChecked(true);
        // With Autofill CRC on, the fourth byte, 00 in the text, shows as 5c in the live line. The
        // other four bytes stay as typed.
        QCOMPARE(label(composer, "hdrLive"),
                 QStringLiteral("Send HDR sends now (Autofill CRC on): 87:01:1a:5c:02"));
    }
};

int main(int argc, char **argv) {
    // A QApplication is needed because the test builds widgets and windows.
    QApplication app(argc, argv);
    SignalDetailsB200Test t;
    return QTest::qExec(&t, argc, argv);
}

#include "signal_details_b200test.moc"
