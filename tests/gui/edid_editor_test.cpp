// The EDID editor: opened from the Tools menu, it starts from the manager's text, a table, a
// file or nothing (saying why); edits made through its controls give the bytes the operations
// give, listed with their meaning and undoable; a refusal changes nothing; nothing reaches the
// wire or EDIDtext before "Put into the EDID manager"; the check against the start's findings.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextEdit>
#include <string>
#include <vector>

#include "GuiTestKit.h"
#include "app/EdidDetailsLink.h"
#include "app/EdidEditorWindow.h"
#include "edid/EdidModel.h"
#include "edid/EdidOperations.h"

using brimel::EdidImage;

namespace {

// findChild searches all descendants; a missing name aborts the whole run with qFatal, so a
// renamed widget shows at once instead of as a null dereference. The helpers below all go through
// here.
template <class T>
T *part(QWidget &w, const char *name) {
    T *found = w.findChild<T *>(QString::fromLatin1(name));
    if (!found) qFatal("no widget %s", name);
    return found;
}

void click(QWidget &w, const char *name) {
    part<QPushButton>(w, name)->click();
}

// Only a QLabel with this name is found, so the name must belong to a label.
QString text(QWidget &w, const char *name) {
    return part<QLabel>(w, name)->text();
}

// Item texts in row order, the same form as Expected::changes, so the two lists can be compared
// directly.
QStringList items(QWidget &w, const char *name) {
    QStringList out;
    auto *list = part<QListWidget>(w, name);
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

// What the operations give applied straight to `start`, and the change list's item texts.
struct Expected {
    EdidImage image{};
    QStringList changes;
    // -1 when the model gives no count of extension bytes left.
    int bytesLeft = 0;
};
// Applies every edit in order to one model, so each edit sees the results of the earlier ones,
// while each context points at the same copy of the unedited start. outcome.done is not checked,
// so every edit passed adds an item. An item is the edit string, then each change line after a
// newline and four spaces, e.g. "name=LIVINGROOM" followed by the display name line.
Expected applied(const EdidImage &start, const std::vector<std::string> &edits) {
    brimel::EdidModel model = brimel::parseEdid(start).model.value();
    const brimel::EdidModel source = model;
    Expected e;
    for (const std::string &edit : edits) {
        const brimel::EditOutcome outcome =
            brimel::parseEdidEdit(edit).edit->apply(model, brimel::EdidEditContext{&source});
        QString item = QString::fromStdString(edit);
        for (const std::string &line : outcome.changes)
            item += QStringLiteral("\n    ") + QString::fromStdString(line);
        e.changes << item;
    }
    const std::vector<std::uint8_t> bytes = brimel::serialiseEdid(model).bytes;
    std::copy(bytes.begin(), bytes.end(), e.image.begin());
    // value_or keeps a model without a count from throwing; the test then sees -1.
    e.bytesLeft = brimel::extensionBytesLeft(model).value_or(-1);
    return e;
}

// Reserialises the history's start model, so what is compared is what the editor parsed, not the
// raw source bytes; it dereferences history(), so call it only while the editor has something to
// edit.
EdidImage startImage(const EdidEditorWindow &editor) {
    EdidImage image{};
    const std::vector<std::uint8_t> bytes = brimel::serialiseEdid(editor.history()->start()).bytes;
    std::copy(bytes.begin(), bytes.end(), image.begin());
    return image;
}

// The editor on stand-in decoders: PASS for the bytes in start.bin, a failure for any other.
class StandInRig {
public:
    // Writes two reports that share "Old failure." and differ by one CTA-861 block failure, plus a
    // shell script that saves its stdin as input.bin and prints pass.txt only if that matches
    // start.bin byte for byte; the test must write start.bin before the editor runs a check.
    StandInRig() {
        write(QStringLiteral("pass.txt"),
              "edid-decode SHA: stand-in\n\nFailures:\n\nEDID:\n  Old failure.\n\n"
              "EDID conformity: FAIL\n");
        write(QStringLiteral("fail.txt"),
              "edid-decode SHA: stand-in\n\nFailures:\n\nEDID:\n  Old failure.\n\n"
              "Block 1, CTA-861 Extension Block:\n  New failure.\n\nEDID conformity: FAIL\n");
        write(QStringLiteral("decoder"),
              "#!/bin/sh\ndir=$(dirname \"$0\")\ncat > \"$dir/input.bin\"\n"
              "if cmp -s \"$dir/input.bin\" \"$dir/start.bin\"; then cat \"$dir/pass.txt\"; "
              "else cat \"$dir/fail.txt\"; fi\n");
        // Owner read, write and execute, so the script can run through its shebang line.
        QFile(dir.filePath(QStringLiteral("decoder")))
            .setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        options.program = dir.filePath(QStringLiteral("decoder")).toStdString();
    }
    // QVERIFY and QCOMPARE return only from this function, so a failed write is recorded but the
    // caller goes on.
    void write(const QString &name, const QByteArray &content) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(content), content.size());
    }
    // Removed with its files when the rig is destroyed, since autoRemove is on by default.
    QTemporaryDir dir;
    brimel::EdidDecodeOptions options;
    ScriptedDialogs dialogs;
};

}  // namespace

class EdidEditorTest : public QObject {
    Q_OBJECT

    void startRig(GuiRig &rig) {
        rig.device.settings[2] = 3;  // custom mode, table 1: the factory EDID is read
        rig.start();
        rig.takeFrames();
        // Status and dialog logs are cleared after start-up, so each test sees only what follows
        // opening the editor.
        rig.status.clear();
        rig.dialogs.shown.clear();
    }

    EdidEditorWindow &openEditor(MainWindow &w) {
        auto *action = w.findChild<QAction *>(QStringLiteral("actionEdidEditor"));
        // The editor window is taken from the details link right after the trigger, which assumes
        // the trigger created it.
        if (!action) qFatal("no EDID editor entry");
        action->trigger();
        return *w.edidDetails().editorWindow();
    }

private slots:
    void editsThroughTheControlsUndoAndPut() {
        GuiRig rig;
        startRig(rig);
        MainWindow &w = rig.window();
        auto *managerBox = rig.control<QTextEdit>("EDIDtext");
        // HTML rather than plain text, so even a change of formatting in the manager would show.
        const QString htmlBefore = managerBox->toHtml();
        EdidEditorWindow &editor = openEditor(w);
        QVERIFY(editor.isVisible());
        QVERIFY(editor.isWindow());
        QCOMPARE(editor.windowModality(), Qt::NonModal);
        // A separate top-level, non-modal window that still has the main window as parent.
        QCOMPARE(editor.parentWidget(), &w);
        QCOMPARE(editor.windowTitle(), QStringLiteral("EDID editor"));
        // It starts from the manager's text: the start-up read's EDID.
        EdidImage manager{};
        // A positive result means the manager's text converted to bytes; the editor's start must
        // be those bytes.
        QVERIFY(brimel::EdidTextToBytes(managerBox->toPlainText().toStdString(), manager) > 0);
        QCOMPARE(startImage(editor), manager);
        QVERIFY(text(editor, "summary").contains(QStringLiteral("Name: BRIMEL")));

        part<QComboBox>(editor, "source")->setCurrentIndex(2);  // table 2
        QCOMPARE(startImage(editor), builtinImage(2));
        QCOMPARE(part<QLineEdit>(editor, "displayName")->text(), QStringLiteral("BRIMEL"));
        QCOMPARE(part<QSpinBox>(editor, "maxTmds")->value(), 600);
        QVERIFY(part<QCheckBox>(editor, "eotf_pq")->isChecked());
        // Table 2 starts with 10 bytes free in its extension; after the four edits below 35 are
        // free, so together they free 25 bytes.
        QCOMPARE(part<QProgressBar>(editor, "bytesLeft")->value(), 10);

        part<QSpinBox>(editor, "maxTmds")->setValue(300);
        // Each click adds one item to the change list, in click order, which is the order the
        // expected list is built in.
        click(editor, "set_maxTmds");
        part<QComboBox>(editor, "audioPreset")->setCurrentIndex(0);  // LPCM 2.0 only
        click(editor, "set_audioPreset");
        click(editor, "removeHdr");
        part<QLineEdit>(editor, "displayName")->setText(QStringLiteral("LIVINGROOM"));
        click(editor, "set_displayName");

        // The same four edit strings in the same order, applied directly to table 2.
        const Expected all = applied(
            builtinImage(2), {"max-tmds=300", "audio=lpcm-2.0", "hdr=none", "name=LIVINGROOM"});
        QCOMPARE(*editor.editedImage(), all.image);
        QCOMPARE(items(editor, "changes"), all.changes);
        QCOMPARE(
            items(editor, "changes").value(3),
            QStringLiteral("name=LIVINGROOM\n    display name \"BRIMEL\" \u2192 \"LIVINGROOM\""));
        // One edit can give several change lines, each indented in the same item.
        QCOMPARE(items(editor, "changes").value(2),
                 QStringLiteral("hdr=none\n    HDR: SDR removed\n    HDR: HDR gamma removed\n"
                                "    HDR: PQ removed\n    HDR: HLG removed"));
        // The message shows only the latest edit, with its change line after a colon instead of on
        // a new line.
        QCOMPARE(text(editor, "message"),
                 QStringLiteral("name=LIVINGROOM: display name \"BRIMEL\" \u2192 \"LIVINGROOM\""));
        // The controls show the edited EDID.
        QCOMPARE(part<QSpinBox>(editor, "maxTmds")->value(), 300);
        QVERIFY(!part<QCheckBox>(editor, "eotf_pq")->isChecked());
        // With no HDR left there is nothing to remove, so the button is disabled.
        QVERIFY(!part<QPushButton>(editor, "removeHdr")->isEnabled());
        QCOMPARE(text(editor, "audioNow"),
                 QStringLiteral("LPCM 2 ch 32\u2013192 kHz 16/20/24-bit\nSpeakers: FL/FR"));
        QCOMPARE(all.bytesLeft, 35);
        QCOMPARE(part<QProgressBar>(editor, "bytesLeft")->value(), 35);
        QCOMPARE(part<QProgressBar>(editor, "bytesLeft")->text(),
                 QStringLiteral("35 bytes left of 123 in the CTA-861 extension"));
        // The meaning diff compares the start with the edited EDID, one difference per line.
        QVERIFY(text(editor, "meaningDiff")
                    .split(QLatin1Char('\n'))
                    .contains(QStringLiteral("max TMDS rate 600 \u2192 300 MHz")));

        // Undo the audio preset: the later edits are made again on the EDID before it.
        part<QListWidget>(editor, "changes")->setCurrentRow(1);
        // Removes the selected row (row 1, the audio preset). The expected result is recomputed
        // from the three remaining edits on table 2, so the later edits must be made again rather
        // than patched back.
        click(editor, "undo");
        const Expected undone =
            applied(builtinImage(2), {"max-tmds=300", "hdr=none", "name=LIVINGROOM"});
        QCOMPARE(*editor.editedImage(), undone.image);
        QCOMPARE(items(editor, "changes"), undone.changes);
        QCOMPARE(text(editor, "message"), QStringLiteral("Undone: audio=lpcm-2.0"));

        // Nothing went to the Brimel or into the main window so far.
        QVERIFY(rig.takeFrames().empty());
        QCOMPARE(managerBox->toHtml(), htmlBefore);
        QVERIFY(rig.dialogs.shown.isEmpty());

        click(editor, "putIntoManager");
        // Putting copies the undone image as text into the manager but sends nothing.
        QCOMPARE(managerBox->toPlainText(), edidText(undone.image));
        QVERIFY(rig.takeFrames().empty());  // uploading stays with Upload

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("edited.bin"));
        rig.dialogs.fileNames << path;
        // The save dialog takes the queued path; the file holds the raw 256 image bytes, not text.
        click(editor, "save");
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(),
                 QByteArray(reinterpret_cast<const char *>(undone.image.data()), 256));
        QCOMPARE(rig.dialogs.shown.value(0).kind, QStringLiteral("save"));
        QVERIFY(rig.takeFrames().empty());
    }

    void refusalsShowWhyAndChangeNothing() {
        GuiRig rig;
        startRig(rig);
        EdidEditorWindow &editor = openEditor(rig.window());
        // Two codecs take the free space from 8 to 2 bytes; ATRAC then needs 3, which is where "1
        // byte missing" comes from.
        part<QComboBox>(editor, "source")->setCurrentIndex(8);  // table 8: 8 bytes left
        auto *codec = part<QComboBox>(editor, "codec");
        for (const char *name : {"wma-pro", "dst"}) {
            // Codecs are picked by item data rather than by row, so reordering the combo box
            // doesn't break the test.
            codec->setCurrentIndex(codec->findData(QString::fromLatin1(name)));
            click(editor, "addCodec");
        }
        const Expected two = applied(builtinImage(8), {"add-audio=wma-pro", "add-audio=dst"});
        QCOMPARE(*editor.editedImage(), two.image);
        QCOMPARE(part<QProgressBar>(editor, "bytesLeft")->value(), 2);

        struct Case {
            std::function<void()> act;
            QString message;
        };
        // Three kinds of refusal: no room left, a value out of range, and a duplicate entry.
        const std::vector<Case> cases = {
            {[&] {
                 codec->setCurrentIndex(codec->findData(QStringLiteral("atrac")));
                 click(editor, "addCodec");
             },
             QStringLiteral("Refused: add-audio=atrac: the extension block is full: 1 byte "
                            "missing")},
            {[&] {
                 part<QLineEdit>(editor, "productCode")->setText(QStringLiteral("70000"));
                 click(editor, "set_productCode");
             },
             QStringLiteral("Refused: product: \"70000\" is not a product code: give 0 to 65535 "
                            "(0x0000 to 0xFFFF)")},
            {[&] {
                 part<QLineEdit>(editor, "vic")->setText(QStringLiteral("3"));
                 click(editor, "addVic");
             },
             QStringLiteral("Refused: add-vic=3: VIC 3 720x480p60 is listed already")},
        };
        // After each refusal the message is red and the image, change list and free bytes are
        // still those after the two codecs, so a refusal adds no history entry and refusals don't
        // add up.
        for (const Case &c : cases) {
            c.act();
            QCOMPARE(text(editor, "message"), c.message);
            QCOMPARE(part<QLabel>(editor, "message")->palette().color(QPalette::WindowText),
                     QColor(0xC0, 0x00, 0x00));
            QCOMPARE(*editor.editedImage(), two.image);
            QCOMPARE(items(editor, "changes"), two.changes);
            QCOMPARE(part<QProgressBar>(editor, "bytesLeft")->value(), 2);
        }
        QVERIFY(rig.takeFrames().empty());
    }

    void startsFromAFileOrSaysWhyNot() {
        GuiRig rig;
        startRig(rig);
        EdidEditorWindow &editor = openEditor(rig.window());
        auto *source = part<QComboBox>(editor, "source");

        source->setCurrentIndex(EdidEditorWindow::kDisplayEdidEntry);  // no Read TV EDID yet
        // With no source to edit there is no history at all, not an empty one.
        QVERIFY(!editor.history());
        QCOMPARE(text(editor, "message"),
                 QStringLiteral("Nothing to edit: No display EDID yet: read it with Read TV EDID "
                                "in the EDID manager."));
        QVERIFY(!part<QWidget>(editor, "form")->isEnabled());
        QVERIFY(!part<QPushButton>(editor, "putIntoManager")->isEnabled());

        QTemporaryDir dir;
        // Aborts the run if a file can't be fully written; returns the full path, which is queued
        // as the next file-dialog answer.
        const auto write = [&](const QString &name, const QByteArray &content) {
            QFile f(dir.filePath(name));
            if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
                qFatal("cannot write %s", qPrintable(name));
            return dir.filePath(name);
        };
        // A text file, read by the window's own file rules.
        rig.dialogs.fileNames << write(QStringLiteral("t.txt"),
                                       edidText(builtinImage(20)).toLatin1());
        // Choosing the file entry takes the next queued name; the label shows only the base name.
        source->setCurrentIndex(EdidEditorWindow::kFileEntry);
        QCOMPARE(startImage(editor), builtinImage(20));
        QCOMPARE(text(editor, "fileName"), QStringLiteral("t.txt"));

        // A binary file whose header is wrong.
        EdidImage broken = builtinImage(20);
        // One header byte changed, so the binary file no longer starts with a valid header.
        broken[1] = 0x00;
        rig.dialogs.fileNames << write(
            QStringLiteral("b.bin"),
            QByteArray(reinterpret_cast<const char *>(broken.data()), 256));
        // Starting again asks for a file once more and takes the second queued name; a file that
        // can't be read clears the history.
        click(editor, "startAgain");
        QVERIFY(!editor.history());
        QVERIFY(text(editor, "message").startsWith(QStringLiteral("Nothing to edit: ")));
        QVERIFY(rig.takeFrames().empty());
    }

    void checkShowsFailuresTheEditBroughtIn() {
        StandInRig rig;
        const EdidImage start = builtinImage(4);
        // Table 4's bytes, so the decoder prints pass.txt exactly when the EDID checked is still
        // table 4.
        rig.write(QStringLiteral("start.bin"),
                  QByteArray(reinterpret_cast<const char *>(start.data()), 256));
        // Built directly on the rig's dialogs and decoder options, with no main window.
        EdidEditorWindow editor(rig.dialogs, rig.options, {});
        editor.show();
        // The spy is set up before the source changes, so the first check is counted.
        QSignalSpy shown(&editor, &EdidEditorWindow::checkShown);
        part<QComboBox>(editor, "source")->setCurrentIndex(4);
        // Checks finish asynchronously; this waits up to ten seconds for the start's check.
        QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, 10000);
        QCOMPARE(text(editor, "verdict"),
                 QStringLiteral("Conformity: FAIL (1 failure(s), 0 warning(s))"));
        QCOMPARE(items(editor, "findings"), QStringList{"EDID: Old failure."});

        QVERIFY(editor.applyOperation(QStringLiteral("name=DEN")));
        // Accepting an edit starts a new check right away and shows that one is running.
        QCOMPARE(text(editor, "verdict"), QStringLiteral("Checking\u2026"));
        QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 2, 10000);
        // The edited bytes differ from start.bin, so fail.txt is shown: two failures, and the one
        // missing from the start's findings counts as new and is marked NEW in the list.
        QCOMPARE(text(editor, "verdict"),
                 QStringLiteral("Conformity: FAIL (2 failure(s), 0 warning(s)): 1 new failure(s) "
                                "since the start EDID; you may still keep the change"));
        QCOMPARE(part<QLabel>(editor, "verdict")->palette().color(QPalette::WindowText),
                 QColor(0xC0, 0x00, 0x00));
        QCOMPARE(items(editor, "findings"),
                 (QStringList{"EDID: Old failure.",
                              "NEW Block 1, CTA-861 Extension Block: New failure."}));
        // The edit stays in the history despite the new failure.
        QCOMPARE(editor.history()->entries().size(), 1u);  // kept, knowingly

        // Back at the start: the start's check, nothing new.
        editor.undoChange(0);
        // Undoing back to the start shows the start's verdict at once, without waiting for another
        // checkShown, and no longer in red.
        QCOMPARE(text(editor, "verdict"),
                 QStringLiteral("Conformity: FAIL (1 failure(s), 0 warning(s))"));
        QVERIFY(part<QLabel>(editor, "verdict")->palette().color(QPalette::WindowText) !=
                QColor(0xC0, 0x00, 0x00));
    }

    void withoutEdidDecodeItSaysSo() {
        ScriptedDialogs dialogs;
        brimel::EdidDecodeOptions options;
        options.program = "edid-decode";
        // The program can't be found on this search path; the check still emits checkShown, with
        // an install hint as the verdict, even though the editor was never shown.
        options.searchPath = "/nonexistent";
        EdidEditorWindow editor(dialogs, options, {});
        QSignalSpy shown(&editor, &EdidEditorWindow::checkShown);
        part<QComboBox>(editor, "source")->setCurrentIndex(2);
        QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, 10000);
        QCOMPARE(text(editor, "verdict"),
                 QStringLiteral("edid-decode is not installed. Install it with: sudo apt install "
                                "edid-decode"));
    }
};

QTEST_MAIN(EdidEditorTest)
#include "edid_editor_test.moc"
