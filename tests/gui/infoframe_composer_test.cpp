// The infoframe composer as the main window offers it: values composed into the exact text
// of HDRCustomText / AVICustomText, which the unchanged Send buttons then send byte for
// byte; refused values put nothing in; "start from the source" takes what a tick brought;
// the live decode follows the text boxes and shows exactly what Send would send.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

#include "GuiTestKit.h"
#include "app/InfoframeComposerWindow.h"
#include "app/SignalDetailsLink.h"
#include "app/SignalDetailsWindow.h"
#include "emulator/DemoDevice.h"

using brimel::Bytes;

namespace {

// HDR10: PQ, BT.2020 (red, green, blue), D65, 1000 / 0.005 cd/m², MaxCLL 1000, MaxFALL 400.
const QString kHdr10Text = QStringLiteral(
    "87:01:1a:91:02:00:48:8a:08:39:34:21:aa:9b:96:19:fc:08:13:3d:42:40:e8:03:32:00:e8:03:90:01");
const Bytes kHdr10 = {0x87, 0x01, 0x1A, 0x91, 0x02, 0x00, 0x48, 0x8A, 0x08, 0x39,
                      0x34, 0x21, 0xAA, 0x9B, 0x96, 0x19, 0xFC, 0x08, 0x13, 0x3D,
                      0x42, 0x40, 0xE8, 0x03, 0x32, 0x00, 0xE8, 0x03, 0x90, 0x01};
// AVI v2: YCbCr 4:2:0, active format same as picture, BT.2020, 16:9, limited, VIC 97.
const QString kAvi420Text = QStringLiteral("82:02:0d:56:70:e8:60:61:00:00:00:00:00:00:00:00:00");
const Bytes kAvi420 = {0x82, 0x02, 0x0D, 0x56, 0x70, 0xE8, 0x60, 0x61, 0x00,
                       0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

struct Composer {
    GuiRig rig;
    InfoframeComposerWindow *window = nullptr;

    Composer() {
        brimel::setUpDemoDevice(rig.device);
        rig.start();
        rig.takeFrames();
        rig.status.clear();
        rig.window().findChild<QAction *>(QStringLiteral("actionInfoframeComposer"))->trigger();
        window = rig.window().signalDetails().composerWindow();
    }
    template <class T>
    T *child(const QString &name) {
        T *c = window->findChild<T *>(name);
        if (!c) qFatal("no %s", qPrintable(name));
        return c;
    }
    // Sets a field's control: a choice by its text, a number by typing it.
    void set(const char *key, const QString &value) {
        const QString name = QLatin1String(key);
        if (auto *choice = window->findChild<QComboBox *>(name)) {
            const int index = choice->findText(value);
            if (index >= 0)
                choice->setCurrentIndex(index);
            else
                choice->setEditText(value);
            return;
        }
        child<QLineEdit>(name)->setText(value);
    }
    QString label(const char *name) { return child<QLabel>(QLatin1String(name))->text(); }
    QTextEdit *box(const char *name) { return rig.control<QTextEdit>(name); }
    // Presses a Send button; the frames it sent.
    std::vector<Bytes> send(const char *button) {
        rig.takeFrames();
        StdoutCapture out;
        rig.control<QPushButton>(button)->click();
        out.finish();
        return rig.takeFrames();
    }
};

std::vector<Bytes> sentFrames(std::uint8_t command, std::uint8_t activation, const Bytes &data) {
    Bytes frame{0x10, static_cast<std::uint8_t>(data.size()), command};
    frame.insert(frame.end(), data.begin(), data.end());
    return {frame, bytes({0x10, static_cast<int>(data.size()), 0xB3, activation})};
}

}  // namespace

class InfoframeComposerTest : public QObject {
    Q_OBJECT

private slots:
    void hdr10IntoTheTextAndOutBySendHdr() {
        Composer c;
        QVERIFY(c.window->isVisible());
        QCOMPARE(c.window->parentWidget(), &c.rig.window());
        QCOMPARE(c.window->windowModality(), Qt::NonModal);
        QCOMPARE(c.window->windowTitle(), QStringLiteral("Infoframe composer"));
        c.set("hdr.eotf", QStringLiteral("pq"));
        c.set("hdr.primaries", QStringLiteral("bt2020"));
        c.set("hdr.white", QStringLiteral("d65"));
        c.set("hdr.max-luminance", QStringLiteral("1000"));
        c.set("hdr.min-luminance", QStringLiteral("0.005"));
        c.set("hdr.maxcll", QStringLiteral("1000"));
        c.set("hdr.maxfall", QStringLiteral("400"));
        QVERIFY(c.rig.takeFrames().empty());  // composing sends nothing
        c.child<QPushButton>(QStringLiteral("hdrPut"))->click();
        QCOMPARE(c.box("HDRCustomText")->toPlainText(), kHdr10Text);
        QVERIFY(c.rig.takeFrames().empty());
        // The Send button sends those bytes, with Autofill CRC on or off.
        for (bool autofill : {false, true}) {
            c.rig.control<QCheckBox>("cbHdrCRC")->setChecked(autofill);
            QCOMPARE(c.send("ButWriteIF"), sentFrames(0xE5, 0x20, kHdr10));
        }
        QCOMPARE(c.box("HDRCustomText")->toPlainText(), kHdr10Text);
    }

    void aviIntoTheTextAndOutBySendAvi() {
        Composer c;
        c.window->findChild<QTabWidget *>(QStringLiteral("kinds"))
            ->setCurrentIndex(InfoframeComposerWindow::kAviTab);
        c.set("avi.colour-format", QStringLiteral("ycbcr420"));
        c.set("avi.colorimetry", QStringLiteral("bt2020"));
        c.set("avi.rgb-range", QStringLiteral("default"));
        c.set("avi.ycc-range", QStringLiteral("limited"));
        c.set("avi.picture-aspect", QStringLiteral("16:9"));
        c.set("avi.active-format", QStringLiteral("same"));
        c.set("avi.content-type", QStringLiteral("none"));
        c.set("avi.vic", QStringLiteral("97"));
        c.child<QPushButton>(QStringLiteral("aviPut"))->click();
        QCOMPARE(c.box("AVICustomText")->toPlainText(), kAvi420Text);
        QCOMPARE(c.send("ButWriteAVI"), sentFrames(0xE6, 0x80, kAvi420));
    }

    void aRefusedValuePutsNothingIn() {
        struct Case {
            const char *key;
            QString value;
            const char *put;
            const char *box;
            QString message;
        };
        const Case cases[] = {
            {"hdr.maxcll", QStringLiteral("70000"), "hdrPut", "HDRCustomText",
             QString::fromUtf8(
                 "maxcll: 70000 is out of range; give 0..65535 cd/m² (0 = unknown).")},
            {"hdr.primaries", QStringLiteral("0.7,0.3,0.2"), "hdrPut", "HDRCustomText",
             QStringLiteral("primaries: '0.7,0.3,0.2' is not accepted; give bt709, p3, bt2020, or "
                            "red, green and blue x,y as six numbers 0..1 (rx,ry,gx,gy,bx,by).")},
            {"avi.vic", QStringLiteral("128"), "aviPut", "AVICustomText",
             QStringLiteral("vic: 128 is out of range; give 0 (none), 1..127 or 193..219.")},
        };
        for (const Case &k : cases) {
            Composer c;
            const QString before = c.box(k.box)->toPlainText();
            QVERIFY(c.child<QPushButton>(QLatin1String(k.put))->isEnabled());
            c.set(k.key, k.value);
            QCOMPARE(c.label((std::string(k.key) + ".error").c_str()), k.message);
            QVERIFY(!c.child<QPushButton>(QLatin1String(k.put))->isEnabled());
            c.child<QPushButton>(QLatin1String(k.put))->click();
            QCOMPARE(c.box(k.box)->toPlainText(), before);
            QVERIFY(c.rig.takeFrames().empty());
        }
    }

    // The error names its own field; a value taken again clears it.
    void theMessageSitsBesideItsField() {
        Composer c;
        c.set("hdr.min-luminance", QStringLiteral("7"));
        QCOMPARE(c.label("hdr.min-luminance.error"),
                 QStringLiteral("min-luminance: 7 is out of range; give 0..6.5535 cd/m² (steps of "
                                "0.0001)."));
        QCOMPARE(c.label("hdr.maxcll.error"), QString());
        c.set("hdr.min-luminance", QStringLiteral("0.0001"));
        QCOMPARE(c.label("hdr.min-luminance.error"), QString());
        QVERIFY(c.child<QPushButton>(QStringLiteral("hdrPut"))->isEnabled());
    }

    // Opened from the details window after a tick: the demo's HDR metadata (P3-D65 sent as
    // green, blue, red) comes back as values and goes out in red, green, blue order.
    void startsFromWhatTheSourceSendsNow() {
        GuiRig rig;
        brimel::setUpDemoDevice(rig.device);
        rig.start();
        rig.window().findChild<QAction *>(QStringLiteral("actionSignalDetails"))->trigger();
        SignalDetailsWindow &details = *rig.window().signalDetails().detailsWindow();
        tick(rig.window());
        details.findChild<QPushButton *>(QStringLiteral("compose"))->click();
        InfoframeComposerWindow &composer = *rig.window().signalDetails().composerWindow();
        QVERIFY(composer.isVisible());
        auto *start = composer.findChild<QPushButton *>(QStringLiteral("hdrStart"));
        QVERIFY(start->isEnabled());
        QCOMPARE(composer.findChild<QLabel *>(QStringLiteral("hdrStartNote"))->text(),
                 QString::fromUtf8("PQ (HDR10) 1000 cd/m² MaxCLL 1000 MaxFALL 400"));
        start->click();
        const std::pair<const char *, const char *> expected[] = {
            {"hdr.eotf", "pq"},
            {"hdr.primaries", "p3"},
            {"hdr.white", "d65"},
            {"hdr.max-luminance", "1000"},
            {"hdr.min-luminance", "0.005"},
            {"hdr.maxcll", "1000"},
            {"hdr.maxfall", "400"},
        };
        for (const auto &[key, value] : expected) {
            QWidget *w = composer.findChild<QWidget *>(QLatin1String(key));
            const QString shown = qobject_cast<QComboBox *>(w)
                                      ? qobject_cast<QComboBox *>(w)->currentText()
                                      : qobject_cast<QLineEdit *>(w)->text();
            QCOMPARE(shown, QLatin1String(value));
        }
        composer.findChild<QPushButton *>(QStringLiteral("hdrPut"))->click();
        QCOMPARE(rig.control<QTextEdit>("HDRCustomText")->toPlainText(),
                 QStringLiteral("87:01:1a:74:02:00:d0:84:80:3e:c2:33:c4:86:4c:1d:b8:0b:13:3d:42:40:"
                                "e8:03:32:00:e8:03:90:01"));

        // The AVI composer starts from the demo's AVI infoframe too.
        composer.findChild<QPushButton *>(QStringLiteral("aviStart"))->click();
        composer.findChild<QPushButton *>(QStringLiteral("aviPut"))->click();
        QCOMPARE(rig.control<QTextEdit>("AVICustomText")->toPlainText(),
                 QStringLiteral("82:02:0d:92:30:e8:64:61:00:00:00:00:00:00:00:00:00"));
    }

    void withNothingReceivedThereIsNothingToStartFrom() {
        Composer c;
        auto *start = c.child<QPushButton>(QStringLiteral("hdrStart"));
        QVERIFY(!start->isEnabled());
        QCOMPARE(c.label("hdrStartNote"),
                 QStringLiteral("Nothing received yet: the next status read brings what the "
                                "source sends."));
        // A tick while it is open brings the source's infoframes.
        tick(c.rig.window());
        QVERIFY(start->isEnabled());
        // Closed and opened again, what came before is old.
        c.window->close();
        c.rig.window().findChild<QAction *>(QStringLiteral("actionInfoframeComposer"))->trigger();
        QVERIFY(!start->isEnabled());
        // A source without HDR metadata.
        brimel::SignalScenario sdr = brimel::demoScenario();
        sdr.hdr.reset();
        c.rig.device.setScenario(sdr);
        tick(c.rig.window());
        QVERIFY(!start->isEnabled());
        QCOMPARE(c.label("hdrStartNote"), QStringLiteral("The source sends no HDR infoframe."));
        QVERIFY(c.child<QPushButton>(QStringLiteral("aviStart"))->isEnabled());
    }

    // The live decode shows what Send would send now, by the window's own parser, and Send
    // then sends exactly that.
    void liveDecodeFollowsTheTextBoxes() {
        Composer c;
        QTextEdit *hdr = c.box("HDRCustomText");
        auto *autofill = c.rig.control<QCheckBox>("cbHdrCRC");
        struct Case {
            QString typed;
            bool autofill;
            QString live;
            Bytes sent;  // empty: Send refuses the text
        };
        const Case cases[] = {
            {QStringLiteral("87:01:1a"),
             false,
             QStringLiteral("Send HDR sends now (Autofill CRC off): 87:01:1a"),
             {0x87, 0x01, 0x1A}},
            {QStringLiteral("87:01:1a"),
             true,
             QStringLiteral("Send HDR sends now (Autofill CRC on): 87:01:1a"),
             {0x87, 0x01, 0x1A}},
            {QStringLiteral("87:01:1a:00:02"),
             false,
             QStringLiteral("Send HDR sends now (Autofill CRC off): 87:01:1a:00:02"),
             {0x87, 0x01, 0x1A, 0x00, 0x02}},
            {QStringLiteral("87:01:1a:00:02"),
             true,
             QStringLiteral("Send HDR sends now (Autofill CRC on): 87:01:1a:5c:02"),
             {0x87, 0x01, 0x1A, 0x5C, 0x02}},
            // Upper case and a trailing colon, as the window's parser takes them: the carriage
            // return it appends to the text becomes the last byte's first digit.
            {QStringLiteral("87:01:1A:00:"),
             false,
             QStringLiteral("Send HDR sends now (Autofill CRC off): 87:01:1a:00:d0"),
             {0x87, 0x01, 0x1A, 0x00, 0xD0}},
            {QStringLiteral("87:0"), true, QStringLiteral("Error: min 2, max 31 bytes"), {}},
        };
        for (const Case &k : cases) {
            autofill->setChecked(k.autofill);
            hdr->setPlainText(k.typed);
            QCOMPARE(c.label("hdrLive"), k.live);
            const std::vector<Bytes> frames = c.send("ButWriteIF");
            if (k.sent.empty()) {
                QVERIFY(frames.empty());
                QVERIFY(!c.child<QGroupBox>(QStringLiteral("panel_hdrLive"))->isVisible());
            } else {
                QCOMPARE(frames, sentFrames(0xE5, 0x20, k.sent));
                QVERIFY(c.child<QGroupBox>(QStringLiteral("panel_hdrLive"))->isVisible());
            }
        }
        // Autofill toggled alone updates the decode too.
        hdr->setPlainText(QStringLiteral("87:01:1a:00:02"));
        autofill->setChecked(true);
        QCOMPARE(c.label("hdrLive"),
                 QStringLiteral("Send HDR sends now (Autofill CRC on): 87:01:1a:5c:02"));
        // Decoded in words: the checksum now right, the length byte naming more than is there.
        QCOMPARE(c.child<QGroupBox>(QStringLiteral("panel_hdrLive"))->title(),
                 QStringLiteral("Dynamic Range and Mastering infoframe v1"));
        QCOMPARE(c.label("hdrLive.eotf"), QStringLiteral("SMPTE ST 2084 (PQ)"));
        QCOMPARE(c.label("hdrLive.checksum"),
                 QStringLiteral("0x5c (not checked: payload bytes missing)"));
        // The composer's text (its starting values: PQ, BT.2020, D65, 1000 / 0.005 cd/m², MaxCLL
        // and MaxFALL unknown) decodes to its values.
        c.child<QPushButton>(QStringLiteral("hdrPut"))->click();
        QCOMPARE(c.label("hdrLive.max_luminance"), QString::fromUtf8("1000 cd/m²"));
        QCOMPARE(c.label("hdrLive.primaries"), QStringLiteral("BT.2020"));
        QCOMPARE(c.label("hdrLive.max_cll"), QStringLiteral("unknown (0)"));
        QCOMPARE(c.label("hdrLive.checksum"), QStringLiteral("0x0d (right)"));

        QTextEdit *avi = c.box("AVICustomText");
        avi->setPlainText(QStringLiteral("82:02:0d"));
        QCOMPARE(c.label("aviLive"), QStringLiteral("Send AVI sends now: 82:02:0d"));
        avi->setPlainText(QStringLiteral("82:02:0d:92:30:e8:64:61:00:00:00:00:00:00:00:00:00:00"));
        QCOMPARE(c.label("aviLive"), QStringLiteral("Error: min 2, max 17 bytes"));
        QVERIFY(c.send("ButWriteAVI").empty());
    }
};

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    InfoframeComposerTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "infoframe_composer_test.moc"
