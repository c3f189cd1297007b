// The infoframe composer window: a tab per kind with the composer's fields, its buttons and
// the live decode of the main window's custom text box.
#include "app/InfoframeComposerWindow.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <span>

#include "app/DetailsStyle.h"
#include "app/InfoframePanelView.h"
#include "infoframes/InfoframeCompose.h"
#include "infoframes/InfoframeWords.h"

using namespace brimel;

namespace {

// Fields whose named values may also be given as numbers (custom x,y coordinates).
bool takesNumbersToo(std::string_view key) {
    // The result becomes the combo box's editable flag, so these two keys can hold text that
    // matches no named item, which is what fillFrom puts in with setEditText when findText finds
    // nothing.
    return key == "primaries" || key == "white";
}

QString latin1(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Every kind other than Hdr, Avi included, gets the "avi" prefix; the prefix starts the object
// names of each tab's buttons, labels and field controls.
std::string_view keyText(InfoframeKind kind) {
    return kind == InfoframeKind::Hdr ? "hdr" : "avi";
}

// For example, the Hdr kind with the suffix "Start" gives "hdrStart".
QString name(InfoframeKind kind, const char *suffix) {
    return latin1(keyText(kind)) + QLatin1String(suffix);
}

// Sixteen bytes to a line: a colon-joined run does not wrap by itself.
QString hexLines(std::span<const std::uint8_t> bytes) {
    // The step of 16 * 3 assumes three characters per byte (two digits and a colon). For 20 bytes
    // the text is 59 characters long: the colon at position 47, after the sixteenth byte, becomes
    // a line feed, and the next position, 95, is past the end.
    QString hex = latin1(infoframeHex(bytes));
    // Only the separating colon is replaced, so the line count rises without the text growing.
    for (qsizetype at = 16 * 3 - 1; at < hex.size(); at += 16 * 3) hex[at] = QLatin1Char('\n');
    return hex;
}

std::string fieldText(InfoframeKind kind, std::string_view key) {
    // Default-constructed values give each field's starting text, which the constructor loads
    // through fillFrom(e, false).
    return kind == InfoframeKind::Hdr ? hdrFieldText(HdrValues{}, key)
                                      : aviFieldText(AviValues{}, key);
}

}  // namespace

// editors_ is built in the order Hdr, Avi, so kHdrTab and kAviTab index both the array and the
// tabs added below.
InfoframeComposerWindow::InfoframeComposerWindow(QTextEdit &hdrText, QTextEdit &aviText,
                                                 QAbstractButton &hdrChecksum, QWidget *parent)
    : QWidget(parent, Qt::Window),
      hdrChecksum_(hdrChecksum),
      editors_{Editor(InfoframeKind::Hdr, &hdrText), Editor(InfoframeKind::Avi, &aviText)} {
    setWindowTitle(tr("Infoframe composer"));
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("kinds"));
    tabs_->addTab(makeTab(editors_[kHdrTab]), tr("HDR (Dynamic Range and Mastering)"));
    tabs_->addTab(makeTab(editors_[kAviTab]), tr("AVI"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);

    // The lambdas capture a reference to an element of the member array, which lives as long as
    // the window and its connections. updateLive does nothing here because the window is not yet
    // visible; the first showEvent catches up, since closed_ starts true.
    for (Editor &e : editors_) {
        connect(e.text, &QTextEdit::textChanged, this, [this, &e] { updateLive(e); });
        // Loads the default texts and composes once, so the composed label and the Put button
        // start in a state that matches the fields.
        fillFrom(e, false);
        // With nothing received yet, this disables Start and shows the waiting note.
        showReceived(e);
    }
    // The checksum box only changes the bytes the HDR text sends, so only the HDR tab's live
    // decode is refreshed.
    connect(&hdrChecksum_, &QAbstractButton::toggled, this,
            [this] { updateLive(editors_[kHdrTab]); });
    resize(1320, 780);
}

// Each field gets one grid row: label in column 0, control in column 1, refusal in column 2, with
// column 2 taking the spare width. The Editor keeps pointers to all of them.
QWidget *InfoframeComposerWindow::makeTab(Editor &e) {
    const bool hdr = e.kind == InfoframeKind::Hdr;
    auto *tab = new QWidget(this);

    auto *form = new QGridLayout;
    form->setHorizontalSpacing(8);
    form->setColumnStretch(2, 1);
    int row = 0;
    // e.fields is filled in composeFields order, and fillFrom and compose both walk that same
    // vector.
    for (const ComposeField &f : composeFields(e.kind)) {
        FieldControl c;
        c.key = std::string(f.key);
        const QString objectName = latin1(keyText(e.kind)) + QLatin1Char('.') + latin1(f.key);
        auto *label = new QLabel(utf8(f.name), tab);
        label->setToolTip(utf8(f.accepted));
        QWidget *control = nullptr;
        // A field with choices gets a combo box and any other field gets a line edit. Only one of
        // choice and line is set, and compose and fillFrom test choice to know which one to read.
        if (!f.choices.empty()) {
            c.choice = new QComboBox(tab);
            for (std::string_view choice : f.choices) c.choice->addItem(latin1(choice));
            c.choice->setEditable(takesNumbersToo(f.key));
            // Any edit recomposes the whole tab. While fillFrom sets the controls, e.filling makes
            // these calls return at once.
            connect(c.choice, &QComboBox::currentTextChanged, this, [this, &e] { compose(e); });
            control = c.choice;
        } else {
            c.line = new QLineEdit(tab);
            c.line->setPlaceholderText(utf8(f.accepted));
            connect(c.line, &QLineEdit::textChanged, this, [this, &e] { compose(e); });
            control = c.line;
        }
        control->setObjectName(objectName);
        control->setToolTip(utf8(f.accepted));
        label->setBuddy(control);
        // The refusal text is set as plain text, so messages are never read as markup.
        c.error = new QLabel(tab);
        c.error->setObjectName(objectName + QStringLiteral(".error"));
        c.error->setTextFormat(Qt::PlainText);
        c.error->setWordWrap(true);
        setTextColor(c.error, kFailureColor);
        form->addWidget(label, row, 0);
        form->addWidget(control, row, 1);
        form->addWidget(c.error, row, 2);
        ++row;
        e.fields.push_back(std::move(c));
    }

    e.start = new QPushButton(tr("Start from what the source sends now"), tab);
    e.start->setObjectName(name(e.kind, "Start"));
    e.startNote = new QLabel(tab);
    e.startNote->setObjectName(name(e.kind, "StartNote"));
    e.startNote->setWordWrap(true);
    e.put = new QPushButton(hdr ? tr("Put into HDRCustomText") : tr("Put into AVICustomText"), tab);
    e.put->setObjectName(name(e.kind, "Put"));
    e.put->setToolTip(hdr ? tr("Writes the infoframe into the custom HDR text; Send HDR sends it")
                          : tr("Writes the infoframe into the custom AVI text; Send AVI sends it"));
    e.composed = new QLabel(tab);
    e.composed->setObjectName(name(e.kind, "Composed"));
    e.composed->setWordWrap(true);
    // The fixed font keeps the sixteen-byte lines from hexLines in aligned columns.
    e.composed->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    e.composed->setTextInteractionFlags(Qt::TextSelectableByMouse);
    connect(e.start, &QPushButton::clicked, this, [this, &e] { startFromSource(e); });
    connect(e.put, &QPushButton::clicked, this, [this, &e] { putIntoText(e); });

    auto *composeBox = new QGroupBox(
        hdr ? tr("Compose a custom HDR infoframe") : tr("Compose a custom AVI infoframe"), tab);
    auto *composeLayout = new QVBoxLayout(composeBox);
    auto *startRow = new QHBoxLayout;
    startRow->addWidget(e.start);
    startRow->addWidget(e.startNote, 1);
    composeLayout->addLayout(startRow);
    composeLayout->addLayout(form);
    composeLayout->addWidget(e.composed);
    auto *putRow = new QHBoxLayout;
    putRow->addStretch(1);
    putRow->addWidget(e.put);
    composeLayout->addLayout(putRow);
    composeLayout->addStretch(1);

    e.live = new QLabel(tab);
    e.live->setObjectName(name(e.kind, "Live"));
    e.live->setTextFormat(Qt::PlainText);
    e.live->setWordWrap(true);
    e.live->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The panel's key "hdrLive" or "aviLive" gives it the object name "panel_hdrLive" and its
    // value labels names such as "hdrLive.<field key>".
    e.livePanel = new InfoframePanelView(name(e.kind, "Live"), tab);
    auto *liveContent = new QWidget(tab);
    auto *liveLayout = new QVBoxLayout(liveContent);
    liveLayout->addWidget(e.live);
    liveLayout->addWidget(e.livePanel);
    liveLayout->addStretch(1);
    auto *liveScroll = new QScrollArea(tab);
    liveScroll->setWidget(liveContent);
    liveScroll->setWidgetResizable(true);
    auto *liveBox = new QGroupBox(hdr ? tr("What Send HDR sends now (the custom HDR text)")
                                      : tr("What Send AVI sends now (the custom AVI text)"),
                                  tab);
    auto *liveBoxLayout = new QVBoxLayout(liveBox);
    liveBoxLayout->addWidget(liveScroll);

    auto *columns = new QHBoxLayout(tab);
    // The compose column and the live column share the width 5 to 7.
    columns->addWidget(composeBox, 5);
    columns->addWidget(liveBox, 7);
    return tab;
}

void InfoframeComposerWindow::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // closed_ is true before the first show and after every non-spontaneous hide.
    if (closed_) {
        closed_ = false;
        // The text boxes were not followed while the window was closed.
        for (Editor &e : editors_) updateLive(e);
    }
}

void InfoframeComposerWindow::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // Qt marks hides caused by the window system as spontaneous; a close or hide() call is not
    // spontaneous.
    if (event->spontaneous()) return;  // minimised, not closed
    closed_ = true;
    for (Editor &e : editors_) {
        // The received decode is dropped because it may be stale by the next show. This also
        // disables Start until setReceived brings a fresh status.
        e.received.reset();
        showReceived(e);
    }
}

// Only the stored decodes and the Start notes change; the field controls keep what the user typed
// until Start is pressed.
void InfoframeComposerWindow::setReceived(const InfoframeDecode &hdr, const InfoframeDecode &avi) {
    editors_[kHdrTab].received = hdr;
    editors_[kAviTab].received = avi;
    for (Editor &e : editors_) showReceived(e);
}

void InfoframeComposerWindow::showReceived(Editor &e) {
    // Start is enabled only when a decode exists and its state is Present.
    const bool present = e.received && e.received->state == InfoframeState::Present;
    e.start->setEnabled(present);
    // The colour is reset first because a failed fillFrom may have left the note in the failure
    // colour.
    setTextColor(e.startNote, palette().color(QPalette::WindowText));
    if (!e.received) {
        e.startNote->setText(
            tr("Nothing received yet: the next status read brings what the "
               "source sends."));
    } else if (!present) {
        e.startNote->setText(e.kind == InfoframeKind::Hdr
                                 ? tr("The source sends no HDR infoframe.")
                                 : tr("The source sends no AVI infoframe."));
    } else {
        e.startNote->setText(utf8(infoframeSummary(*e.received)));
    }
}

// texts is built in the order of e.fields. With fromSource set, e.received must hold a value;
// startFromSource checks this. If the values cannot be taken from the source, the error replaces
// the note in the failure colour and the controls are left untouched.
void InfoframeComposerWindow::fillFrom(Editor &e, bool fromSource) {
    std::vector<std::string> texts;
    if (fromSource) {
        if (e.kind == InfoframeKind::Hdr) {
            const auto start = hdrValuesFrom(*e.received);
            if (!start.ok()) {
                e.startNote->setText(utf8(start.error->message));
                setTextColor(e.startNote, kFailureColor);
                return;
            }
            for (const FieldControl &c : e.fields)
                texts.push_back(hdrFieldText(start.values, c.key));
        } else {
            const auto start = aviValuesFrom(*e.received);
            if (!start.ok()) {
                e.startNote->setText(utf8(start.error->message));
                setTextColor(e.startNote, kFailureColor);
                return;
            }
            for (const FieldControl &c : e.fields)
                texts.push_back(aviFieldText(start.values, c.key));
        }
    } else {
        for (const FieldControl &c : e.fields) texts.push_back(fieldText(e.kind, c.key));
    }
    // Without this flag, every control set below would compose again from a mix of old and new
    // values; with it, compose runs once at the end.
    e.filling = true;
    for (std::size_t i = 0; i < e.fields.size() && i < texts.size(); ++i) {
        const FieldControl &c = e.fields[i];
        const QString text = utf8(texts[i]);
        if (c.choice) {
            // findText matches the whole text exactly, so a coordinate that matches no named item
            // goes in as edit text instead.
            const int index = c.choice->findText(text);
            if (index >= 0)
                c.choice->setCurrentIndex(index);
            else
                c.choice->setEditText(text);  // custom coordinates
        } else {
            c.line->setText(text);
        }
    }
    e.filling = false;
    compose(e);
}

void InfoframeComposerWindow::startFromSource(Editor &e) {
    if (!e.received || e.received->state != InfoframeState::Present) return;
    // Resetting the note first means a failure inside fillFrom is the only thing that turns it
    // red.
    showReceived(e);
    fillFrom(e, true);
}

void InfoframeComposerWindow::compose(Editor &e) {
    if (e.filling) return;
    // One body serves both kinds: set stores each field's text into values and returns an error on
    // refusal. Every field is set even after a refusal, so each error label is rewritten on every
    // pass.
    const auto run = [&e](auto values, auto set, auto composeValues) {
        bool taken = true;
        for (const FieldControl &c : e.fields) {
            const QString text = c.choice ? c.choice->currentText() : c.line->text();
            const QByteArray bytes = text.toUtf8();
            const auto error =
                set(values, c.key, std::string_view(bytes.constData(), std::size_t(bytes.size())));
            c.error->setText(error ? utf8(error->message) : QString());
            taken = taken && !error;
        }
        // When any field was refused, the composer is not called; the result carries no bytes and
        // a default ComposeError.
        if (!taken) return ComposedInfoframe{{}, ComposeError{}};
        return composeValues(values);
    };
    const ComposedInfoframe composed = e.kind == InfoframeKind::Hdr
                                           ? run(HdrValues{}, setHdrField, composeHdr)
                                           : run(AviValues{}, setAviField, composeAvi);
    if (composed.ok()) {
        // e.bytes keeps the last good composition, which the Put button writes.
        e.bytes = composed.bytes;
        e.composed->setText(tr("Composed, %n bytes with the checksum:", nullptr,
                               static_cast<int>(composed.bytes.size())) +
                            QLatin1Char('\n') + hexLines(composed.bytes));
        setTextColor(e.composed, palette().color(QPalette::WindowText));
    } else {
        // The bytes are dropped, so Put is disabled while any value or combination is refused.
        e.bytes.reset();
        // A refusal of the values together names its field: shown beside it.
        for (const FieldControl &c : e.fields) {
            // A refusal by the composer of the values taken together may name a field; its message
            // goes beside that field, on top of the per-field texts just set.
            if (!composed.error->field.empty() && c.key == composed.error->field)
                c.error->setText(utf8(composed.error->message));
        }
        const bool named =
            std::any_of(e.fields.begin(), e.fields.end(),
                        [&](const FieldControl &c) { return c.key == composed.error->field; });
        // A message that names no field of the tab goes in the composed label; otherwise the label
        // points at the field.
        e.composed->setText(!named && !composed.error->message.empty()
                                ? utf8(composed.error->message)
                                : tr("Nothing composed: a value is refused (see beside it)."));
        setTextColor(e.composed, kFailureColor);
    }
    e.put->setEnabled(e.bytes.has_value());
}

// Writing the text fires textChanged, so updateLive then decodes the new text box content.
void InfoframeComposerWindow::putIntoText(Editor &e) {
    if (!e.bytes) return;
    e.text->setPlainText(latin1(infoframeText(*e.bytes)));
}

void InfoframeComposerWindow::updateLive(Editor &e) {
    // Hidden windows skip the decode; showEvent refreshes both tabs when the window is shown after
    // a close.
    if (!isVisible()) return;  // brought up to date when the window is shown
    const bool hdr = e.kind == InfoframeKind::Hdr;
    // As the Send buttons read it: one 8-bit character per character typed.
    const QByteArray typed = e.text->toPlainText().toLatin1();
    // Only the HDR text takes the checksum box into account.
    const bool checksum = hdr && hdrChecksum_.isChecked();
    const auto bytes = infoframeBytesToSend(
        std::string_view(typed.constData(), static_cast<std::size_t>(typed.size())), e.kind,
        checksum);
    // No bytes means the text has the wrong length. The message is taken from the MainWindow
    // translation context, so it reads the same as the Send button's message in any language.
    if (!bytes) {
        // The Send button's own message for a text of the wrong length.
        e.live->setText(
            hdr ? QCoreApplication::translate("MainWindow", "Error: min 2, max 31 bytes")
                : QCoreApplication::translate("MainWindow", "Error: min 2, max 17 bytes"));
        setTextColor(e.live, kFailureColor);
        // The panel is cleared, not just hidden, so the next valid text builds it again from
        // scratch.
        e.livePanel->clearPanel();
        e.livePanel->hide();
        return;
    }
    const QString hex = latin1(infoframeHex(*bytes));
    if (hdr) {
        e.live->setText((checksum ? tr("Send HDR sends now (Autofill CRC on): %1")
                                  : tr("Send HDR sends now (Autofill CRC off): %1"))
                            .arg(hex));
    } else {
        e.live->setText(tr("Send AVI sends now: %1").arg(hex));
    }
    setTextColor(e.live, palette().color(QPalette::WindowText));
    // An empty heading makes the panel title the decoded frame's own title.
    e.livePanel->showPanel({}, infoframePanel(decodeInfoframe(*bytes)));
    e.livePanel->show();
}
