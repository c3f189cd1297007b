// The Tools menu entries and the EDID manager's events, passed to the details window and the
// editor.
#include "app/EdidDetailsLink.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTextEdit>
#include <utility>

#include "app/EdidDetailsWindow.h"

// The link is a child of the main window, so it goes when the window goes. The Tools menu is made
// with the menu bar as its parent, and the two windows are made later with the main window as
// their parent, so none of them needs deleting here.
EdidDetailsLink::EdidDetailsLink(QMainWindow &window, QMenu *helpMenu, QTextEdit &edidText,
                                 Dialogs &dialogs, brimel::EdidDecodeOptions options)
    : QObject(&window),
      window_(window),
      edidText_(edidText),
      tools_(new QMenu(tr("Tools"), window.menuBar())),
      dialogs_(dialogs),
      options_(std::move(options)) {
    QMenu *tools = tools_;
    tools->setObjectName(QStringLiteral("menuTools"));
    auto *details = tools->addAction(tr("EDID details\u2026"));
    details->setObjectName(QStringLiteral("actionEdidDetails"));
    // The menu goes just before Help's entry. With no help menu the entry given is null, and Qt
    // then adds the menu at the end of the bar.
    window.menuBar()->insertMenu(helpMenu ? helpMenu->menuAction() : nullptr, tools);
    connect(details, &QAction::triggered, this, &EdidDetailsLink::open);
    auto *editor = tools->addAction(tr("EDID editor\u2026"));
    editor->setObjectName(QStringLiteral("actionEdidEditor"));
    connect(editor, &QAction::triggered, this, &EdidDetailsLink::openEditor);
    // Only while the details window exists: the text is not copied on every keystroke
    // of a user who never opens it.
    connect(&edidText_, &QTextEdit::textChanged, this, [this] {
        // details_ is a QPointer, so this one test covers both a window never opened and a window
        // already destroyed.
        if (details_) details_->setManagerText(edidText_.toPlainText());
    });
}

void EdidDetailsLink::managerTextReplaced() {
    if (details_) details_->managerTextReplaced(edidText_.toPlainText());
}

void EdidDetailsLink::displayEdidRead(const brimel::EdidImage &image) {
    // The last display EDID is kept here, so a details window or editor opened later still gets it
    // at creation.
    displayEdid_ = image;
    if (details_) details_->setDisplayEdid(image);
    if (editor_) editor_->setDisplayEdid(image);
}

void EdidDetailsLink::setPutIntoManager(std::function<void(const brimel::EdidImage &)> put) {
    putIntoManager_ = std::move(put);
}

void EdidDetailsLink::open() {
    if (!details_) {
        // The window is made on first use only. Because details_ is a QPointer, a window that was
        // destroyed is made again on the next open, and it is filled from the manager text and the
        // kept display EDID.
        details_ = new EdidDetailsWindow(dialogs_, options_, &window_);
        details_->setObjectName(QStringLiteral("edidDetailsWindow"));
        details_->managerTextReplaced(edidText_.toPlainText());
        if (displayEdid_) details_->setDisplayEdid(*displayEdid_);
    }
    details_->show();
    details_->raise();
    details_->activateWindow();
}

void EdidDetailsLink::openEditor() {
    if (!editor_) {
        EdidEditorWindow::Hooks hooks;
        hooks.managerText = [this] { return edidText_.toPlainText(); };
        hooks.putIntoManager = [this](const brimel::EdidImage &image) {
            // putIntoManager_ is looked up when the editor calls it, not when the hook is built. A
            // function set after the editor opened still applies, and an unset one does nothing.
            if (putIntoManager_) putIntoManager_(image);
        };
        editor_ = new EdidEditorWindow(dialogs_, options_, std::move(hooks), &window_);
        editor_->setObjectName(QStringLiteral("edidEditorWindow"));
        if (displayEdid_) editor_->setDisplayEdid(*displayEdid_);
    }
    editor_->show();
    editor_->raise();
    editor_->activateWindow();
}
