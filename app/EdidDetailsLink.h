// Joins the main window to its "EDID details" and "EDID editor" windows: the Tools menu's
// entries that open them, and what the EDID manager does (the user typing, a read, a load, an
// upload, a read of the display's EDID) passed on to them. A receiver of its own, so the form's
// signals still reach the main window exactly as the form connects them.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

#include "app/EdidDetailsWindow.h"
#include "app/EdidEditorWindow.h"
#include "edid/EdidDecode.h"
#include "edid/EdidText.h"

class Dialogs;
class QMainWindow;
class QMenu;
class QTextEdit;

class EdidDetailsLink : public QObject {
    Q_OBJECT

public:
    // Adds "Tools" (before "Help") with "EDID details…" and "EDID editor…" to `window`'s
    // menu bar.
    EdidDetailsLink(QMainWindow &window, QMenu *helpMenu, QTextEdit &edidText, Dialogs &dialogs,
                    brimel::EdidDecodeOptions options);

    // EDIDtext was replaced as a whole (a read, a load, a checksum repair) or uploaded.
    void managerTextReplaced();
    // Read TV EDID brought the display's EDID.
    void displayEdidRead(const brimel::EdidImage &image);

    // How the editor's "Put into the EDID manager" writes an image into EDIDtext (the main
    // window's own way of showing an EDID read from the Brimel).
    void setPutIntoManager(std::function<void(const brimel::EdidImage &)> put);

    // Open the windows (made on first use) and bring them to the front.
    void open();
    void openEditor();
    // The windows, once opened.
    EdidDetailsWindow *window() const { return details_; }
    EdidEditorWindow *editorWindow() const { return editor_; }
    // The Tools menu it added, for the other tools' entries.
    QMenu &toolsMenu() const { return *tools_; }

private:
    QMainWindow &window_;
    QTextEdit &edidText_;
    QMenu *tools_;
    Dialogs &dialogs_;
    const brimel::EdidDecodeOptions options_;
    std::optional<brimel::EdidImage> displayEdid_;
    QPointer<EdidDetailsWindow> details_;
    std::function<void(const brimel::EdidImage &)> putIntoManager_;
    QPointer<EdidEditorWindow> editor_;
};
