// The EDID editor in brimel-200: opened from the Tools menu, an edit through its controls,
// nothing on the wire, and "Put into the EDID manager" writing the edited EDID's text.
#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTextEdit>
#include <vector>

#include "GuiTestKit.h"
#include "app/EdidDetailsLink.h"
#include "app/EdidEditorWindow.h"
#include "edid/EdidModel.h"
#include "edid/EdidOperations.h"

class EdidEditorB200Test : public QObject {
    Q_OBJECT

private slots:
    void capAtThreeHundredAndPut() {
        GuiRig rig;
        // The same device setting as the other editor test's start-up, so the first read fills the
        // manager; draining the frames here lets the final emptiness check see only what the
        // editor sends.
        rig.device.settings[2] = 3;
        MainWindow &w = rig.start();
        rig.takeFrames();
        auto *managerBox = rig.control<QTextEdit>("EDIDtext");
        // Taken before the editor opens, so the later comparison shows that the edit alone leaves
        // EDIDtext as it was.
        const QString before = managerBox->toPlainText();

        w.findChild<QAction *>(QStringLiteral("actionEdidEditor"))->trigger();
        EdidEditorWindow &editor = *w.edidDetails().editorWindow();
        // Choosing entry 14 restarts the editor from built-in table 14 instead of the manager's
        // text; the change text checked below shows that table starts at 300 MHz.
        editor.findChild<QComboBox *>(QStringLiteral("source"))->setCurrentIndex(14);
        editor.findChild<QSpinBox *>(QStringLiteral("maxTmds"))->setValue(150);
        editor.findChild<QPushButton *>(QStringLiteral("set_maxTmds"))->click();

        // The expected result comes from running the same edit string straight through the
        // operations on table 14, with the context pointing at an unedited copy, so the editor is
        // held to the operations' bytes rather than to fixed ones.
        brimel::EdidModel model = brimel::parseEdid(builtinImage(14)).model.value();
        const brimel::EdidModel source = model;
        const brimel::EditOutcome outcome =
            brimel::parseEdidEdit("max-tmds=150")
                .edit->apply(model, brimel::EdidEditContext{&source});
        QVERIFY(outcome.done);
        const std::vector<std::uint8_t> bytes = brimel::serialiseEdid(model).bytes;
        // Zero-filled, so any image bytes past the serialised length compare as zero.
        brimel::EdidImage expected{};
        std::copy(bytes.begin(), bytes.end(), expected.begin());
        QCOMPARE(*editor.editedImage(), expected);
        auto *changes = editor.findChild<QListWidget *>(QStringLiteral("changes"));
        QCOMPARE(changes->count(), 1);
        // An item is the edit string followed by each change line on its own line, indented by
        // four spaces: here "max-tmds=150" and then the TMDS line.
        QVERIFY(changes->item(0)->text().startsWith(QStringLiteral("max-tmds=150\n    ")));
        QVERIFY(
            changes->item(0)->text().endsWith(QStringLiteral("max TMDS rate 300 \u2192 150 MHz")));
        QCOMPARE(managerBox->toPlainText(), before);

        // The manager's text changes only on this click, and even then no frame goes out.
        editor.findChild<QPushButton *>(QStringLiteral("putIntoManager"))->click();
        QCOMPARE(managerBox->toPlainText(), edidText(expected));
        QVERIFY(rig.takeFrames().empty());
    }
};

QTEST_MAIN(EdidEditorB200Test)
#include "edid_editor_b200test.moc"
