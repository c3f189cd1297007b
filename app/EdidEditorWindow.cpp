// The EDID editor window: the start box, the form of capabilities (one named operation per
// control), the change list with undo, the bytes-left meter, the live summary, check and
// meaning diff, and the way out (Put into the EDID manager, Save). edid-decode runs through
// QtConcurrent on the window's own threads.
#include "app/EdidEditorWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <utility>

#include "app/DetailsStyle.h"
#include "app/Dialogs.h"
#include "edid/BuiltinEdids.h"
#include "edid/CtaExtension.h"
#include "edid/EdidFile.h"
#include "edid/EdidSummary.h"
#include "edid/EdidWords.h"

using namespace brimel;

namespace {

// The extension's room for data blocks and timings: bytes 4 to 126.
constexpr int kExtensionRoom = static_cast<int>(kCtaContentEnd - kCtaContentStart);

// Pairs the token an edit operation takes with the check box's label and the bit that setFlags
// tests in the model's value. flagList and setFlags both go by position, so each array's order
// must match the order in which its boxes were made.
struct Flag {
    const char *name;  // as the operation takes it
    const char *label;
    std::uint16_t bit;
};

// Bits of the HDMI vendor block's capabilities value, which refreshControls reads to tick these
// boxes.
constexpr std::array<Flag, 4> kDeepColorFlags = {{{"30", "30-bit", kHdmiDc30},
                                                  {"36", "36-bit", kHdmiDc36},
                                                  {"48", "48-bit", kHdmiDc48},
                                                  {"y444", "YCbCr 4:4:4", kHdmiDcY444}}};
constexpr std::array<Flag, 3> kDeepColor420Flags = {
    {{"30", "30-bit", kHfDc30_420}, {"36", "36-bit", kHfDc36_420}, {"48", "48-bit", kHfDc48_420}}};
constexpr std::array<Flag, 4> kEotfFlags = {{{"sdr", "SDR", kEotfSdr},
                                             {"hdr-gamma", "HDR gamma", kEotfHdrGamma},
                                             {"pq", "PQ (HDR10)", kEotfPq},
                                             {"hlg", "HLG", kEotfHlg}}};
// The low byte is the block's colorimetry byte and the high byte is its `more` byte shifted left
// by 8 (see refreshControls). For example, `more` = 0x30 gives 0x3000, which ticks Default RGB and
// sRGB.
constexpr std::array<Flag, 12> kColorimetryFlags = {{{"xvycc601", "xvYCC601", 0x0001},
                                                     {"xvycc709", "xvYCC709", 0x0002},
                                                     {"sycc601", "sYCC601", 0x0004},
                                                     {"opycc601", "opYCC601", 0x0008},
                                                     {"oprgb", "opRGB", 0x0010},
                                                     {"bt2020cycc", "BT2020cYCC", 0x0020},
                                                     {"bt2020ycc", "BT2020YCC", 0x0040},
                                                     {"bt2020rgb", "BT2020RGB", 0x0080},
                                                     {"defaultrgb", "Default RGB", 0x1000},
                                                     {"srgb", "sRGB", 0x2000},
                                                     {"ictcp", "ICtCp", 0x4000},
                                                     {"dci-p3", "DCI-P3", 0x8000}}};
// These lower-case names are the tokens of add-audio and remove-audio; the codec box shows them in
// upper case and keeps these names as item data.
constexpr std::array<const char *, 13> kCodecs = {"ac-3", "mpeg-1", "mp3",    "mpeg-2", "aac-lc",
                                                  "dts",  "atrac",  "dsd",    "e-ac-3", "dts-hd",
                                                  "mat",  "dst",    "wma-pro"};

// Returns the first data block of type T in the CTA extension. It gives nullptr when the model has
// no extension or no such block, and callers treat that as "nothing declared".
template <class T>
const T *firstOf(const EdidModel &m) {
    if (!m.cta) return nullptr;
    for (const DataBlock &b : m.cta->dataBlocks) {
        if (const auto *p = std::get_if<T>(&b)) return p;
    }
    return nullptr;
}

// Counts only vendor blocks that carry video data for `oui`. The result enables or disables the
// Dolby Vision and HDR10+ removal buttons.
bool hasVendorVideo(const EdidModel &m, std::uint32_t oui) {
    if (!m.cta) return false;
    return std::any_of(m.cta->dataBlocks.begin(), m.cta->dataBlocks.end(), [&](const DataBlock &b) {
        const auto *v = std::get_if<VendorBlock>(&b);
        return v && v->video && v->oui == oui;
    });
}

// The text of the first descriptor of `tag` in the base block; empty when there is none.
QString descriptorString(const EdidModel &m, std::uint8_t tag) {
    // Descriptors that are not text, or that carry another tag, are skipped; only the first match
    // counts.
    for (const Descriptor &d : m.base.descriptors) {
        if (const auto *t = std::get_if<TextDescriptor>(&d); t && t->tag == tag) {
            return utf8(descriptorText(t->data));
        }
    }
    return {};
}

// The bits of `flags` set in the boxes, as the operation's list ("none" when none is set).
QString flagList(std::span<const Flag> flags, const std::vector<QCheckBox *> &boxes) {
    QStringList names;
    // The loop stops at the shorter of the two, so the flags and the boxes line up by index only.
    for (std::size_t i = 0; i < flags.size() && i < boxes.size(); ++i) {
        if (boxes[i]->isChecked()) names << QString::fromLatin1(flags[i].name);
    }
    // For example, with 30-bit and YCbCr 4:4:4 ticked the result is "30,y444"; with nothing ticked
    // it is "none", which the operation takes as clearing all of them.
    return names.isEmpty() ? QStringLiteral("none") : names.join(QLatin1Char(','));
}

// Every box is set from its own bit, so a bits value of 0 (no such block) unticks them all.
void setFlags(std::span<const Flag> flags, const std::vector<QCheckBox *> &boxes, unsigned bits) {
    for (std::size_t i = 0; i < flags.size() && i < boxes.size(); ++i) {
        boxes[i]->setChecked((bits & flags[i].bit) != 0);
    }
}

// A luminance in cd/m² as the operation takes it: a decimal without an exponent.
QString luminanceText(double value) {
    // The value is written with four decimals, then trailing zeros and a lone point are cut.
    // 1000.5 gives "1000.5000" and then "1000.5"; 400 gives "400.0000", then "400." and then
    // "400".
    QString text = QString::number(value, 'f', 4);
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    return text;
}

QString findingText(const EdidFinding &f) {
    // A finding tied to a block is prefixed with the block's name; each detail follows on its own
    // indented line.
    QString text = f.block.empty() ? utf8(f.text) : utf8(f.block + ": " + f.text);
    for (const std::string &detail : f.details) text += QStringLiteral("\n    ") + utf8(detail);
    return text;
}

// Plain text keeps texts that come from the EDID or from edid-decode from being read as rich text.
// Wrapping plus top-left alignment lets long summaries and findings fill a resizable panel.
QLabel *wrappedLabel(QWidget *parent, const QString &name) {
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

// `label` in a white scrolling panel.
QScrollArea *panel(QLabel *label, QWidget *parent) {
    label->setMargin(4);
    auto *scroll = new QScrollArea(parent);
    scroll->setWidget(label);
    // A resizable widget lets the label take the panel's full width and wrap to it. The Base role
    // gives the panel the background of an input field instead of the window's.
    scroll->setWidgetResizable(true);
    scroll->setBackgroundRole(QPalette::Base);
    return scroll;
}

}  // namespace

// Builds the chooser row, the tabbed form, the change list, the summary and check views and the
// exit buttons, then starts from the first source entry. Every control is made here; the tab
// builders fill the member pointers that refreshControls later sets.
EdidEditorWindow::EdidEditorWindow(Dialogs &dialogs, EdidDecodeOptions options, Hooks hooks,
                                   QWidget *parent)
    : QWidget(parent, Qt::Window),
      dialogs_(dialogs),
      options_(std::move(options)),
      hooks_(std::move(hooks)) {
    setWindowTitle(tr("EDID editor"));
    // edid-decode runs on this window's own pool of at most two threads. That is enough for the
    // start EDID's check and an edited check to run side by side.
    pool_.setMaxThreadCount(2);

    source_ = new QComboBox(this);
    source_->setObjectName(QStringLiteral("source"));
    source_->addItem(tr("EDID manager text"));
    source_->addItem(tr("Display EDID (last Read TV EDID)"));
    for (int item = kFirstBuiltinEdidItem; item <= kLastBuiltinEdidItem; ++item) {
        source_->addItem(utf8(kEdidTableTexts[static_cast<std::size_t>(item - 1)]));
    }
    source_->addItem(tr("File\u2026"));
    source_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    fileLabel_ = new QLabel(this);
    fileLabel_->setObjectName(QStringLiteral("fileName"));
    // For the File entry, "Start again" asks for a file again; cancelling that dialog leaves the
    // current start and changes as they are.
    auto *again = button(tr("Start again"), QStringLiteral("startAgain"), [this] {
        if (source_->currentIndex() == kFileEntry && !chooseFile()) return;
        startFromChosen();
    });
    auto *chooser = new QHBoxLayout;
    chooser->addWidget(new QLabel(tr("Start from:"), this));
    chooser->addWidget(source_);
    chooser->addWidget(again);
    chooser->addWidget(fileLabel_, 1);

    message_ = wrappedLabel(this, QStringLiteral("message"));
    // Two lines of height are reserved, so a message that wraps does not push the form down.
    message_->setMinimumHeight(message_->fontMetrics().lineSpacing() * 2);

    form_ = new QTabWidget(this);
    form_->setObjectName(QStringLiteral("form"));
    form_->addTab(makeIdentityTab(), tr("Identity"));
    form_->addTab(makeFormatsTab(), tr("Timings and formats"));
    form_->addTab(makeColourTab(), tr("Colour and HDR"));
    form_->addTab(makeAudioTab(), tr("Audio"));
    form_->addTab(makeLimitsTab(), tr("Limits"));

    bytesLeft_ = new QProgressBar(this);
    bytesLeft_->setObjectName(QStringLiteral("bytesLeft"));
    // The bar's range is the extension's room for data blocks and timings. editedChanged clamps
    // the value into that range.
    bytesLeft_->setRange(0, kExtensionRoom);
    changes_ = new QListWidget(this);
    changes_->setObjectName(QStringLiteral("changes"));
    changes_->setWordWrap(true);
    changes_->setSpacing(2);
    // Undo acts only on a selected row; the button's enabled state follows the selection (see the
    // connection below) and is reset whenever the list is rebuilt.
    undo_ = button(tr("Undo the selected change"), QStringLiteral("undo"), [this] {
        if (changes_->currentRow() >= 0) undoChange(changes_->currentRow());
    });
    auto *changesBox = new QGroupBox(tr("Changes made"), this);
    auto *changesLayout = new QVBoxLayout(changesBox);
    changesLayout->addWidget(bytesLeft_);
    changesLayout->addWidget(changes_, 1);
    changesLayout->addWidget(undo_, 0, Qt::AlignRight);

    auto *left = new QWidget(this);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    // The form takes the height its fullest tab needs; the change list takes the rest.
    form_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    leftLayout->addWidget(form_);
    leftLayout->addWidget(changesBox, 1);

    verdict_ = wrappedLabel(this, QStringLiteral("verdict"));
    QFont bold = verdict_->font();
    bold.setBold(true);
    verdict_->setFont(bold);
    findings_ = new QListWidget(this);
    findings_->setObjectName(QStringLiteral("findings"));
    findings_->setWordWrap(true);
    findings_->setSpacing(2);
    auto *checkBox = new QGroupBox(tr("Check (edid-decode --check)"), this);
    auto *checkLayout = new QVBoxLayout(checkBox);
    checkLayout->addWidget(verdict_);
    checkLayout->addWidget(findings_, 1);

    summary_ = wrappedLabel(this, QStringLiteral("summary"));
    meaningDiff_ = wrappedLabel(this, QStringLiteral("meaningDiff"));
    auto *views = new QTabWidget(this);
    views->setObjectName(QStringLiteral("views"));
    views->addTab(panel(summary_, this), tr("Summary"));
    views->addTab(panel(meaningDiff_, this), tr("What a source now sees differently"));

    auto *right = new QSplitter(Qt::Vertical, this);
    right->addWidget(views);
    right->addWidget(checkBox);
    right->setChildrenCollapsible(false);
    auto *columns = new QSplitter(Qt::Horizontal, this);
    columns->addWidget(left);
    columns->addWidget(right);
    columns->setChildrenCollapsible(false);
    columns->setStretchFactor(0, 1);
    columns->setStretchFactor(1, 1);

    put_ = button(tr("Put into the EDID manager"), QStringLiteral("putIntoManager"),
                  [this] { putIntoManager(); });
    save_ = button(tr("Save\u2026"), QStringLiteral("save"), [this] { save(); });
    auto *exits = new QHBoxLayout;
    exits->addWidget(
        new QLabel(tr("Nothing is sent to the Brimel: put the EDID into the manager and "
                      "upload it there."),
                   this),
        1);
    exits->addWidget(save_);
    exits->addWidget(put_);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(chooser);
    layout->addWidget(message_);
    layout->addWidget(columns, 1);
    layout->addLayout(exits);
    resize(1180, 800);
    // Sizes are set after resize so the splitters share out the window's width and height.
    columns->setSizes({600, 580});
    right->setSizes({420, 300});

    // Connected only after the items were added. Adding the first item selects index 0, and that
    // must not run sourceChosen during construction.
    connect(source_, &QComboBox::currentIndexChanged, this, &EdidEditorWindow::sourceChosen);
    connect(changes_, &QListWidget::currentRowChanged, this,
            [this](int row) { undo_->setEnabled(row >= 0); });
    // The combo box stands at index 0 here, so the editor first starts from the EDID manager's
    // text.
    startFromChosen();
}

EdidEditorWindow::~EdidEditorWindow() = default;

// The window is the context object of the connection, so a click never runs `action` after the
// window is gone.
QPushButton *EdidEditorWindow::button(const QString &text, const QString &name,
                                      const std::function<void()> &action) {
    auto *b = new QPushButton(text, this);
    b->setObjectName(name);
    connect(b, &QPushButton::clicked, this, action);
    return b;
}

// Each call appends a row at grid->rowCount(). Set sends "operation=text", so typing "TV" in the
// display-name row sends "name=TV". Return in the field clicks Set.
QLineEdit *EdidEditorWindow::addTextRow(QGridLayout *grid, const QString &label,
                                        const QString &name, const QString &operation) {
    const int row = grid->rowCount();
    auto *edit = new QLineEdit(this);
    edit->setObjectName(name);
    auto *apply = button(tr("Set"), QStringLiteral("set_") + name, [this, edit, operation] {
        applyOperation(operation + QLatin1Char('=') + edit->text());
    });
    connect(edit, &QLineEdit::returnPressed, apply, &QPushButton::click);
    grid->addWidget(new QLabel(label, this), row, 0);
    grid->addWidget(edit, row, 1);
    grid->addWidget(apply, row, 2);
    return edit;
}

QWidget *EdidEditorWindow::makeIdentityTab() {
    auto *tab = new QWidget(this);
    auto *grid = new QGridLayout(tab);
    displayName_ =
        addTextRow(grid, tr("Display name"), QStringLiteral("displayName"), QStringLiteral("name"));
    // A text descriptor holds at most 13 characters, so longer input is cut in the field before
    // the operation sees it.
    displayName_->setMaxLength(13);
    serialString_ = addTextRow(grid, tr("Serial string"), QStringLiteral("serialString"),
                               QStringLiteral("serial"));
    serialString_->setMaxLength(13);
    productCode_ = addTextRow(grid, tr("Product code"), QStringLiteral("productCode"),
                              QStringLiteral("product"));
    serialNumber_ = addTextRow(grid, tr("Serial number"), QStringLiteral("serialNumber"),
                               QStringLiteral("serial-number"));
    auto *hint = new QLabel(
        tr("A new name, product code or serial number keeps a source from using a copy of "
           "the EDID it stored before."),
        tab);
    hint->setWordWrap(true);
    setTextColor(hint, kQuietColor);
    grid->addWidget(hint, grid->rowCount(), 0, 1, 3);
    // The empty stretching row below the last row keeps the rows packed at the top of the tab.
    grid->setRowStretch(grid->rowCount(), 1);
    return tab;
}

QWidget *EdidEditorWindow::makeFormatsTab() {
    auto *tab = new QWidget(this);
    auto *grid = new QGridLayout(tab);
    preferredNow_ = wrappedLabel(tab, QStringLiteral("preferredNow"));
    grid->addWidget(new QLabel(tr("Preferred timing"), tab), 0, 0);
    grid->addWidget(preferredNow_, 0, 1, 1, 2);
    preferred_ = addTextRow(grid, tr("New preferred"), QStringLiteral("preferred"),
                            QStringLiteral("preferred"));
    preferred_->setPlaceholderText(tr("VIC, 3840x2160p60, 1920x1080@60 or a timing"));

    vics_ = new QListWidget(tab);
    vics_->setObjectName(QStringLiteral("vics"));
    grid->addWidget(new QLabel(tr("Video formats"), tab), grid->rowCount(), 0, Qt::AlignTop);
    // The label above took the row rowCount() gave and so raised the count by one; rowCount() - 1
    // puts the list on that same row.
    grid->addWidget(vics_, grid->rowCount() - 1, 1, 1, 2);
    vic_ = new QLineEdit(tab);
    vic_->setObjectName(QStringLiteral("vic"));
    vic_->setPlaceholderText(tr("VIC or name, e.g. 97 or 3840x2160p60"));
    // Choosing a listed format copies its VIC number (stored at refreshControls) into the field,
    // so Add, Remove and Make native then act on it.
    connect(vics_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0) vic_->setText(vics_->item(row)->data(Qt::UserRole).toString());
    });
    y420Mode_ = new QComboBox(tab);
    y420Mode_->setObjectName(QStringLiteral("y420Mode"));
    y420Mode_->addItem(tr("4:2:0 as well"), QStringLiteral("also"));
    y420Mode_->addItem(tr("4:2:0 only"), QStringLiteral("only"));
    y420Mode_->addItem(tr("no 4:2:0"), QStringLiteral("off"));
    // Each VIC button sends its operation with the field's text, for example "add-vic=97" or
    // "remove-vic=3840x2160p60".
    const auto withVic = [this](const char *operation) {
        applyOperation(QString::fromLatin1(operation) + QLatin1Char('=') + vic_->text());
    };
    auto *vicButtons = new QHBoxLayout;
    vicButtons->addWidget(vic_, 1);
    vicButtons->addWidget(button(tr("Add"), QStringLiteral("addVic"), [=] { withVic("add-vic"); }));
    vicButtons->addWidget(
        button(tr("Remove"), QStringLiteral("removeVic"), [=] { withVic("remove-vic"); }));
    vicButtons->addWidget(
        button(tr("Make native"), QStringLiteral("nativeVic"), [=] { withVic("native-vic"); }));
    auto *y420Buttons = new QHBoxLayout;
    y420Buttons->addWidget(y420Mode_);
    y420Buttons->addWidget(button(tr("Set 4:2:0"), QStringLiteral("setY420"), [this] {
        // The VIC and the chosen mode are joined with a colon, for example "y420=97:only".
        applyOperation(QStringLiteral("y420=") + vic_->text() + QLatin1Char(':') +
                       y420Mode_->currentData().toString());
    }));
    y420Buttons->addStretch(1);
    // The row is taken once, so the VIC buttons sit on it and the 4:2:0 buttons on the row below.
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(tr("Format"), tab), row, 0);
    grid->addLayout(vicButtons, row, 1, 1, 2);
    grid->addLayout(y420Buttons, row + 1, 1, 1, 2);
    grid->setColumnStretch(1, 1);
    return tab;
}

QWidget *EdidEditorWindow::makeColourTab() {
    auto *tab = new QWidget(this);
    auto *grid = new QGridLayout(tab);
    // Each row of flags is a grid of its own; they share one column width (set below) so the
    // check boxes line up from row to row.
    std::vector<std::pair<QGridLayout *, int>> groups;
    // Adds a row of check boxes for `flags` and a Set button that sends the ticked names. The
    // button's lambda keeps a reference to `boxes`, which is a member vector, and a span over a
    // namespace constant, so both outlive the row.
    const auto flagRow = [&](const QString &label, std::span<const Flag> flags,
                             std::vector<QCheckBox *> &boxes, const QString &name,
                             const QString &operation, int columns) {
        const int row = grid->rowCount();
        auto *group = new QGridLayout;
        groups.emplace_back(group, columns);
        for (std::size_t i = 0; i < flags.size(); ++i) {
            auto *box = new QCheckBox(QString::fromUtf8(flags[i].label), tab);
            box->setObjectName(name + QLatin1Char('_') + QString::fromLatin1(flags[i].name));
            boxes.push_back(box);
            // Box i goes to row i / columns, column i % columns; with 4 columns the 12 colorimetry
            // boxes fill 3 rows and the 3 boxes of 4:2:0 deep colour fill part of 1.
            group->addWidget(box, static_cast<int>(i) / columns, static_cast<int>(i) % columns);
        }
        grid->addWidget(new QLabel(label, tab), row, 0, Qt::AlignTop);
        grid->addLayout(group, row, 1);
        grid->addWidget(
            button(tr("Set"), QStringLiteral("set_") + name,
                   [this, flags, &boxes, operation] {
                       applyOperation(operation + QLatin1Char('=') + flagList(flags, boxes));
                   }),
            row, 2, Qt::AlignTop);
    };
    flagRow(tr("Deep colour"), kDeepColorFlags, deepColor_, QStringLiteral("deepColor"),
            QStringLiteral("deep-color"), 4);
    flagRow(tr("4:2:0 deep colour"), kDeepColor420Flags, deepColor420_,
            QStringLiteral("deepColor420"), QStringLiteral("deep-color-420"), 4);
    flagRow(tr("HDR transfer"), kEotfFlags, eotfs_, QStringLiteral("eotf"), QStringLiteral("hdr"),
            4);
    luminance_ = addTextRow(grid, tr("HDR luminance"), QStringLiteral("luminance"),
                            QStringLiteral("hdr-luminance"));
    luminance_->setPlaceholderText(tr("MAX,AVERAGE,MIN in cd/m\u00B2, or none"));
    flagRow(tr("Colorimetry"), kColorimetryFlags, colorimetry_, QStringLiteral("colorimetry"),
            QStringLiteral("colorimetry"), 4);
    // Every column of every flag grid gets the width of the widest check box on the tab. The
    // stretch on the column after the last keeps the boxes packed to the left.
    int columnWidth = 0;
    for (auto *box : tab->findChildren<QCheckBox *>())
        columnWidth = std::max(columnWidth, box->sizeHint().width());
    for (auto [group, columns] : groups) {
        for (int c = 0; c < columns; ++c) group->setColumnMinimumWidth(c, columnWidth);
        group->setColumnStretch(columns, 1);
    }
    quantization_ = new QCheckBox(tr("RGB and YCbCr range selectable by the source"), tab);
    quantization_->setObjectName(QStringLiteral("quantization"));
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(tr("Quantization"), tab), row, 0);
    grid->addWidget(quantization_, row, 1);
    grid->addWidget(button(tr("Set"), QStringLiteral("set_quantization"),
                           [this] {
                               // The single box maps to two values: ticked sends
                               // "quantization=selectable", unticked sends "quantization=fixed".
                               applyOperation(quantization_->isChecked()
                                                  ? QStringLiteral("quantization=selectable")
                                                  : QStringLiteral("quantization=fixed"));
                           }),
                    row, 2);
    // The three removal buttons are enabled by refreshControls only when the block they remove is
    // present.
    removeHdr_ = button(tr("Remove the HDR block"), QStringLiteral("removeHdr"),
                        [this] { applyOperation(QStringLiteral("hdr=none")); });
    removeDolby_ = button(tr("Remove Dolby Vision"), QStringLiteral("removeDolby"),
                          [this] { applyOperation(QStringLiteral("remove-block=dolby-vision")); });
    removeHdr10Plus_ = button(tr("Remove HDR10+"), QStringLiteral("removeHdr10Plus"),
                              [this] { applyOperation(QStringLiteral("remove-block=hdr10plus")); });
    auto *removals = new QHBoxLayout;
    removals->addWidget(removeHdr_);
    removals->addWidget(removeDolby_);
    removals->addWidget(removeHdr10Plus_);
    removals->addStretch(1);
    grid->addLayout(removals, grid->rowCount(), 0, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(grid->rowCount(), 1);
    return tab;
}

QWidget *EdidEditorWindow::makeAudioTab() {
    auto *tab = new QWidget(this);
    auto *grid = new QGridLayout(tab);
    audioNow_ = wrappedLabel(tab, QStringLiteral("audioNow"));
    grid->addWidget(new QLabel(tr("Declared"), tab), 0, 0, Qt::AlignTop);
    grid->addWidget(audioNow_, 0, 1, 1, 3);
    audioPreset_ = new QComboBox(tab);
    audioPreset_->setObjectName(QStringLiteral("audioPreset"));
    audioPreset_->addItem(tr("LPCM 2.0 only"), QStringLiteral("lpcm-2.0"));
    audioPreset_->addItem(tr("LPCM 5.1 only"), QStringLiteral("lpcm-5.1"));
    audioPreset_->addItem(tr("LPCM 7.1 only"), QStringLiteral("lpcm-7.1"));
    audioPreset_->addItem(tr("The start EDID's audio"), QStringLiteral("source"));
    audioPreset_->addItem(tr("No audio"), QStringLiteral("none"));
    grid->addWidget(new QLabel(tr("Preset"), tab), 1, 0);
    grid->addWidget(audioPreset_, 1, 1, 1, 2);
    grid->addWidget(button(tr("Set"), QStringLiteral("set_audioPreset"),
                           [this] {
                               applyOperation(QStringLiteral("audio=") +
                                              audioPreset_->currentData().toString());
                           }),
                    1, 3);
    codec_ = new QComboBox(tab);
    codec_->setObjectName(QStringLiteral("codec"));
    for (const char *name : kCodecs)
        codec_->addItem(QString::fromLatin1(name).toUpper(), QString::fromLatin1(name));
    codecChannels_ = new QSpinBox(tab);
    codecChannels_->setObjectName(QStringLiteral("codecChannels"));
    // At 0 the box shows "usual channels", and Add then sends the codec without a channel count.
    codecChannels_->setRange(0, 8);
    codecChannels_->setSpecialValueText(tr("usual channels"));
    codecChannels_->setSuffix(tr(" ch"));
    grid->addWidget(new QLabel(tr("Codec"), tab), 2, 0);
    grid->addWidget(codec_, 2, 1);
    grid->addWidget(codecChannels_, 2, 2);
    auto *codecButtons = new QHBoxLayout;
    codecButtons->addWidget(button(tr("Add"), QStringLiteral("addCodec"), [this] {
        // For example, DTS with 6 channels sends "add-audio=dts:6", while DTS with 0 sends
        // "add-audio=dts".
        QString text = QStringLiteral("add-audio=") + codec_->currentData().toString();
        if (codecChannels_->value() > 0)
            text += QLatin1Char(':') + QString::number(codecChannels_->value());
        applyOperation(text);
    }));
    codecButtons->addWidget(button(tr("Remove"), QStringLiteral("removeCodec"), [this] {
        applyOperation(QStringLiteral("remove-audio=") + codec_->currentData().toString());
    }));
    grid->addLayout(codecButtons, 2, 3);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(3, 1);
    return tab;
}

QWidget *EdidEditorWindow::makeLimitsTab() {
    auto *tab = new QWidget(this);
    auto *grid = new QGridLayout(tab);
    maxTmdsNow_ = wrappedLabel(tab, QStringLiteral("maxTmdsNow"));
    maxTmds_ = new QSpinBox(tab);
    maxTmds_->setObjectName(QStringLiteral("maxTmds"));
    // refreshControls loads the current effective rate into this box; QSpinBox clamps any value
    // outside 25 to 600 MHz into that range.
    maxTmds_->setRange(25, 600);
    maxTmds_->setSingleStep(5);
    maxTmds_->setSuffix(tr(" MHz"));
    grid->addWidget(new QLabel(tr("Max TMDS rate"), tab), 0, 0);
    grid->addWidget(maxTmds_, 0, 1);
    grid->addWidget(
        button(tr("Set"), QStringLiteral("set_maxTmds"),
               [this] {
                   applyOperation(QStringLiteral("max-tmds=") + QString::number(maxTmds_->value()));
               }),
        0, 2);
    grid->addWidget(maxTmdsNow_, 1, 0, 1, 3);
    auto *hint = new QLabel(tr("Below 340 MHz the formats and timings that need more are "
                               "removed; above it the HDMI Forum block carries the rate."),
                            tab);
    hint->setWordWrap(true);
    setTextColor(hint, kQuietColor);
    grid->addWidget(hint, 2, 0, 1, 3);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(3, 1);
    return tab;
}

// Only stored: the editor does not restart. The image is used the next time the display entry is
// chosen or started again.
void EdidEditorWindow::setDisplayEdid(const EdidImage &image) {
    displayEdid_ = image;
}

// Before changes are dropped the user is asked. On "no", or when the file dialog is cancelled, the
// box goes back to the previous entry with its signals blocked, so this slot does not run again
// for that change.
void EdidEditorWindow::sourceChosen(int entry) {
    if (history_ && !history_->entries().empty() &&
        !dialogs_.question(this, tr("EDID editor"), tr("Start again from another EDID?"),
                           tr("The %n change(s) made are dropped.", nullptr,
                              static_cast<int>(history_->entries().size())))) {
        const QSignalBlocker quiet(source_);
        source_->setCurrentIndex(previousEntry_);
        return;
    }
    if (entry == kFileEntry && !chooseFile()) {
        const QSignalBlocker quiet(source_);
        source_->setCurrentIndex(previousEntry_);
        return;
    }
    // previousEntry_ moves only once the new entry is accepted, so later refusals return to the
    // last entry actually started from.
    previousEntry_ = entry;
    // The file name stays shown only while the File entry is the start.
    if (entry != kFileEntry) fileLabel_->clear();
    startFromChosen();
}

// Returns false when no file was chosen or the file could not be read; the start stays as it was.
// A file that reads but fails to parse still returns true and leaves file_ empty, so
// startFromChosen reports "Hex Format Error".
bool EdidEditorWindow::chooseFile() {
    const QString name = dialogs_.openFileName(this, tr("Open EDID file"), QString(),
                                               tr("Binary Files (*.bin);;All files (*.*)"));
    if (name.isEmpty()) return false;
    QFile file(name);
    QByteArray content;
    bool read = file.open(QIODevice::ReadOnly);
    // At most kEdidFileReadMax bytes are read. A failed read is caught by the error check below.
    if (read) content = file.read(static_cast<qint64>(kEdidFileReadMax));
    if (!read || file.error() != QFileDevice::NoError) {
        dialogs_.warning(this, tr("EDID editor"),
                         tr("Cannot read file %1:\n%2.").arg(name, file.errorString()));
        return false;
    }
    // The window's own file rules: binary when the first byte is 0x00, else hex text.
    const EdidFileContent loaded = decodeEdidFile(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t *>(content.constData()),
                                      static_cast<std::size_t>(content.size())));
    EdidImage image = loaded.image;
    // Binary content is taken as decoded. Text is parsed into `image`, and a negative result from
    // that parse means a format error.
    if (!loaded.binary && EdidTextToBytes(loaded.text, image) < 0) {
        file_.reset();
    } else {
        file_ = image;
    }
    // The label shows the file's base name; the tooltip gives the full path.
    fileName_ = QFileInfo(name).fileName();
    fileLabel_->setText(fileName_);
    fileLabel_->setToolTip(name);
    return true;
}

void EdidEditorWindow::startFromChosen() {
    const int entry = source_->currentIndex();
    if (entry == kManagerTextEntry) {
        // The text is upper-cased and converted to Latin-1 before the hex parse. Without a
        // managerText hook it is empty and ends in the "empty" message.
        const QByteArray text =
            (hooks_.managerText ? hooks_.managerText() : QString()).toUpper().toLatin1();
        EdidImage image{};
        // A negative count means the text breaks the format; 0 means it holds no values.
        const int values = EdidTextToBytes(
            std::string_view(text.constData(), static_cast<std::size_t>(text.size())), image);
        if (values < 0) return startFrom(std::nullopt, tr("Hex Format Error"));
        if (values == 0) return startFrom(std::nullopt, tr("The EDID manager text is empty."));
        return startFrom(image, {});
    }
    if (entry == kDisplayEdidEntry) {
        return startFrom(displayEdid_, tr("No display EDID yet: read it with Read TV EDID in the "
                                          "EDID manager."));
    }
    // file_ is empty when no file has been read yet or the last one failed to parse.
    if (entry == kFileEntry) return startFrom(file_, tr("Hex Format Error"));
    EdidImage image{};
    const auto table = builtinEdid(entry);
    // A built-in table is copied into a zeroed image. For an entry builtinEdid does not know,
    // nothing is given and the problem text is empty.
    if (table) std::copy(table->begin(), table->end(), image.begin());
    startFrom(table ? std::optional(image) : std::nullopt, QString());
}

// Drops the history and both check results. When the image parses it becomes the start of a new
// history; otherwise the parser's error replaces `problem` in the "Nothing to edit" message.
void EdidEditorWindow::startFrom(const std::optional<EdidImage> &image, const QString &problem) {
    history_.reset();
    startCheck_.reset();
    editedCheck_.reset();
    editedIsStart_ = true;
    // Taking a fresh request number makes any check still running match neither the start nor the
    // edited number, so its result is dropped when it arrives.
    startRequest_ = editedRequest_ = ++requests_;  // a check still running is out of date
    QString why = problem;
    if (image) {
        EdidParse parse = parseEdid(*image);
        if (parse.model) {
            history_.emplace(std::move(*parse.model));
        } else {
            why = utf8(parse.error);
        }
    }
    if (!history_) {
        showMessage(tr("Nothing to edit: %1").arg(why), true);
    } else {
        showMessage(tr("Change what the EDID declares with the controls below; each change "
                       "is listed and can be undone."),
                    false);
        // A start check sets both request numbers, because the edited EDID equals the start one
        // until the first change.
        launchCheck(*editedImage(), CheckKind::Start);
    }
    // This runs even when there is nothing to edit, so the form and both exit buttons are disabled
    // and the views are cleared.
    editedChanged();
}

// Serialises the current model. It gives nothing when there is no history or serialising fails.
// Bytes past the image's size are dropped, and a shorter output leaves the rest of the image zero.
std::optional<EdidImage> EdidEditorWindow::editedImage() const {
    if (!history_) return std::nullopt;
    const EdidBytes out = serialiseEdid(history_->current());
    if (!out.ok()) return std::nullopt;
    EdidImage image{};
    std::copy_n(out.bytes.begin(), std::min(out.bytes.size(), image.size()), image.begin());
    return image;
}

// Parses the text into an edit and applies it to the history. A parse error or a refusal shows
// "Refused" and returns false. An edit that changes nothing returns true but launches no check.
// Only a real change marks the EDID as edited and checks it again.
bool EdidEditorWindow::applyOperation(const QString &text) {
    if (!history_) return false;
    const QByteArray utf = text.toUtf8();
    const EdidEditParse parse =
        parseEdidEdit(std::string_view(utf.constData(), static_cast<std::size_t>(utf.size())));
    if (!parse.edit) {
        showMessage(tr("Refused: %1").arg(utf8(parse.error)), true);
        return false;
    }
    const EditOutcome outcome = history_->apply(*parse.edit);
    if (!outcome.done) {
        showMessage(tr("Refused: %1: %2").arg(text, utf8(outcome.message)), true);
        return false;
    }
    if (outcome.changes.empty()) {
        showMessage(tr("%1: no change.").arg(text), false);
        return true;
    }
    showMessage(QStringLiteral("%1: %2").arg(text, utf8(outcome.message)), false);
    editedIsStart_ = false;
    launchCheck(*editedImage(), CheckKind::Edited);
    editedChanged();
    return true;
}

void EdidEditorWindow::undoChange(int index) {
    if (!history_ || index < 0 || static_cast<std::size_t>(index) >= history_->entries().size())
        return;
    const QString text = utf8(history_->entries()[static_cast<std::size_t>(index)].edit.text);
    // undo removes the chosen change and returns the texts of later changes that no longer apply
    // without it; those are dropped as well and named in the message.
    const std::vector<std::string> dropped = history_->undo(static_cast<std::size_t>(index));
    if (dropped.empty()) {
        showMessage(tr("Undone: %1").arg(text), false);
    } else {
        QStringList lines;
        for (const std::string &d : dropped) lines << utf8(d);
        showMessage(tr("Undone: %1. These later changes are refused now and were dropped: %2")
                        .arg(text, lines.join(QStringLiteral("; "))),
                    true);
    }
    // With no changes left the edited EDID is the start one again. editedRequest_ points back at
    // the start check, so its result is reused and no new decode runs.
    editedIsStart_ = history_->entries().empty();
    if (editedIsStart_) {
        editedRequest_ = startRequest_;
    } else {
        launchCheck(*editedImage(), CheckKind::Edited);
    }
    editedChanged();
}

void EdidEditorWindow::showMessage(const QString &text, bool refused) {
    message_->setText(text);
    setTextColor(message_, refused ? kFailureColor : palette().color(QPalette::WindowText));
}

// Rebuilds everything that depends on the current model: the enabled states, the change list, the
// bytes-left meter, the summary, the meaning diff, the controls, and then the check.
void EdidEditorWindow::editedChanged() {
    const std::optional<EdidImage> image = editedImage();
    form_->setEnabled(image.has_value());
    put_->setEnabled(image.has_value());
    save_->setEnabled(image.has_value());

    changes_->clear();
    if (history_) {
        for (const EdidHistoryEntry &e : history_->entries()) {
            QString item = utf8(e.edit.text);
            for (const std::string &line : e.changes) item += QStringLiteral("\n    ") + utf8(line);
            changes_->addItem(item);
        }
    }
    // Rebuilding the list clears its selection, so Undo waits until a row is chosen again.
    undo_->setEnabled(false);

    const std::optional<int> left =
        history_ ? extensionBytesLeft(history_->current()) : std::nullopt;
    bytesLeft_->setEnabled(left.has_value());
    // The bar is clamped into its range, but the text shows the real count. For example, -5 bytes
    // left shows an empty bar reading "-5 bytes left of …".
    bytesLeft_->setValue(left ? std::clamp(*left, 0, kExtensionRoom) : 0);
    bytesLeft_->setFormat(
        left ? tr("%1 bytes left of %2 in the CTA-861 extension").arg(*left).arg(kExtensionRoom)
             : tr("No CTA-861 extension"));

    if (!image) {
        summary_->clear();
        meaningDiff_->clear();
        verdict_->clear();
        findings_->clear();
        refreshControls();
        return;
    }
    QStringList lines;
    // The summary is drawn from the presented bytes of the edited image, not from the model.
    for (const std::string &line : edidSummaryLines(summarizeEdid(edidPresentedBytes(*image)))) {
        lines << utf8(line);
    }
    summary_->setText(lines.join(QLatin1Char('\n')));
    QStringList diff;
    // The diff compares the start model with the current one, so it lists the effect of all
    // changes together.
    for (const std::string &line : edidMeaningDiff(history_->start(), history_->current())) {
        diff << utf8(line);
    }
    meaningDiff_->setText(diff.isEmpty()
                              ? tr("Nothing: the edited EDID declares what the start EDID does.")
                              : diff.join(QLatin1Char('\n')));
    refreshControls();
    showCheck();
}

// Loads every control from the current model after a start, a change or an undo. After a refused
// operation this is not called, so the text the user typed stays in its field.
void EdidEditorWindow::refreshControls() {
    if (!history_) return;
    const EdidModel &m = history_->current();
    displayName_->setText(descriptorString(m, kDescriptorName));
    serialString_->setText(descriptorString(m, kDescriptorSerial));
    productCode_->setText(QString::number(m.base.productCode));
    serialNumber_->setText(QString::number(m.base.serialNumber));

    // Only a detailed timing in the first descriptor slot is shown as the preferred timing;
    // anything else there shows "none".
    const auto *dtd = std::get_if<DetailedTiming>(&m.base.descriptors[0]);
    preferredNow_->setText(dtd ? utf8(detailedTimingText(*dtd)) : tr("none"));

    // The formats of the video blocks, then the 4:2:0-only ones, with what the map says.
    vics_->clear();
    if (m.cta) {
        const Y420MapBlock *map = firstOf<Y420MapBlock>(m);
        // position indexes the SVDs of the Video blocks in order; that is how the 4:2:0 capability
        // map's bitmap counts them. SVDs of 4:2:0-only blocks do not advance it.
        std::size_t position = 0;
        for (const DataBlock &b : m.cta->dataBlocks) {
            const auto *video = std::get_if<VideoBlock>(&b);
            const auto *only = std::get_if<Y420VideoBlock>(&b);
            const std::vector<std::uint8_t> *svds = video  ? &video->svds
                                                    : only ? &only->svds
                                                           : nullptr;
            if (!svds) continue;
            for (const std::uint8_t code : *svds) {
                const std::optional<Svd> svd = decodeSvd(code);
                if (!svd) continue;
                QString text = utf8(vicText(svd->vic));
                if (svd->native) text += tr(" \u00B7 native");
                if (only) {
                    text += tr(" \u00B7 4:2:0 only");
                } else if (map) {
                    const std::size_t byte = position / 8;
                    const bool also =
                        map->bitmap.empty() || (byte < map->bitmap.size() &&
                                                (map->bitmap[byte] >> (position % 8) & 1) != 0);
                    if (also) text += tr(" \u00B7 4:2:0 as well");
                }
                if (video) ++position;
                auto *item = new QListWidgetItem(text, vics_);
                // The VIC number kept here is what a click copies into the VIC field.
                item->setData(Qt::UserRole, QString::number(svd->vic));
            }
        }
    }

    const auto *hdmi = firstOf<HdmiVsdbBlock>(m);
    // A missing block, or a missing value in it, counts as 0 and unticks all the boxes.
    setFlags(kDeepColorFlags, deepColor_, hdmi ? hdmi->capabilities.value_or(0) : 0);
    const auto *forum = firstOf<HdmiForumBlock>(m);
    setFlags(kDeepColor420Flags, deepColor420_, forum ? forum->frlAndDeepColor.value_or(0) : 0);
    const auto *hdr = firstOf<HdrStaticBlock>(m);
    setFlags(kEotfFlags, eotfs_, hdr ? hdr->eotfs : 0);
    removeHdr_->setEnabled(hdr != nullptr);
    // The field is filled only when all three values are present. The minimum is worked out from
    // the maximum, so both use the same decoded max, and the result reads like "1000,400,0.05".
    if (hdr && hdr->maxLuminance && hdr->maxFrameAverage && hdr->minLuminance) {
        const double max = hdrMaxLuminance(*hdr->maxLuminance);
        luminance_->setText(luminanceText(max) + QLatin1Char(',') +
                            luminanceText(hdrMaxLuminance(*hdr->maxFrameAverage)) +
                            QLatin1Char(',') +
                            luminanceText(hdrMinLuminance(*hdr->minLuminance, max)));
    } else {
        luminance_->clear();
    }
    const auto *colour = firstOf<ColorimetryBlock>(m);
    setFlags(kColorimetryFlags, colorimetry_,
             colour ? colour->colorimetry | (colour->more.value_or(0) << 8) : 0);
    const auto *capability = firstOf<VideoCapabilityBlock>(m);
    // The box is ticked only when both QY and QS are set; either one alone leaves it clear.
    quantization_->setChecked(capability &&
                              (capability->flags & (kVcdbQy | kVcdbQs)) == (kVcdbQy | kVcdbQs));
    removeDolby_->setEnabled(hasVendorVideo(m, kOuiDolby));
    removeHdr10Plus_->setEnabled(hasVendorVideo(m, kOuiHdr10Plus));

    QStringList audio;
    if (const auto *block = firstOf<AudioBlock>(m)) {
        for (const ShortAudioDescriptor &sad : block->descriptors)
            audio << utf8(audioDescriptorText(sad));
    }
    if (const auto *speakers = firstOf<SpeakerBlock>(m)) {
        QStringList names;
        for (const std::string &s : speakerNames(speakers->allocation())) names << utf8(s);
        audio << tr("Speakers: %1").arg(names.join(QLatin1Char(' ')));
    }
    audioNow_->setText(audio.isEmpty() ? tr("no audio") : audio.join(QLatin1Char('\n')));

    const std::optional<int> tmds = effectiveMaxTmdsMhz(m);
    // With no declared rate the spin box keeps its last value and only the text below says so.
    if (tmds) maxTmds_->setValue(*tmds);
    maxTmdsNow_->setText(tmds ? tr("Now: %1 MHz").arg(*tmds)
                              : tr("Now: not declared (no HDMI block gives a rate)"));
}

// Every run gets a new request number. A start run sets both numbers. An edited run sets only the
// edited number and clears the old edited result, so showCheck reads "Checking…" until the new one
// arrives.
void EdidEditorWindow::launchCheck(const EdidImage &image, CheckKind kind) {
    const quint64 request = ++requests_;
    if (kind == CheckKind::Start) {
        startRequest_ = request;
        editedRequest_ = request;
    } else {
        editedRequest_ = request;
        editedCheck_.reset();
    }
    const std::span<const std::uint8_t> presented = edidPresentedBytes(image);
    // Only the presented bytes are copied and checked, the same bytes the summary reads.
    std::vector<std::uint8_t> bytes(presented.begin(), presented.end());
    auto *watcher = new QFutureWatcher<EdidDecodeResult>(this);
    // The handler runs on the window's thread, because the window is the connection's context. A
    // result is kept only when its number is still current. It counts as the edited result only
    // while that number differs from the start's, so a start result is never stored twice.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, request] {
        const EdidDecodeResult result = watcher->result();
        // The watcher deletes itself after handing over the result, so no watcher is left over
        // from a run.
        watcher->deleteLater();
        bool wanted = false;
        if (request == startRequest_) {
            startCheck_ = result;
            wanted = true;
        }
        if (request == editedRequest_ && request != startRequest_) {
            editedCheck_ = result;
            wanted = true;
        }
        if (wanted) showCheck();
    });
    // The task owns copies of what it reads: the window may be gone when it ends.
    watcher->setFuture(QtConcurrent::run(&pool_, [bytes = std::move(bytes), options = options_] {
        return runEdidDecode(bytes, options);
    }));
}

// Shows the start check while no change is kept, otherwise the edited check. Without a history the
// list and verdict stay cleared.
void EdidEditorWindow::showCheck() {
    findings_->clear();
    setTextColor(verdict_, palette().color(QPalette::WindowText));
    const std::optional<EdidDecodeResult> &edited = editedIsStart_ ? startCheck_ : editedCheck_;
    if (!history_) return;
    if (!edited) {
        verdict_->setText(tr("Checking\u2026"));
        return;
    }
    if (!edited->conformity) {
        // When edid-decode gave no conformity result, the verdict shows the problem text
        // edidDecodeProblem makes from the result and the options.
        verdict_->setText(utf8(edidDecodeProblem(*edited, options_)));
        emit checkShown();
        return;
    }
    const EdidConformity &c = *edited->conformity;
    // This reads, for example, "Conformity: FAIL (2 failures, 1 warning)".
    QString verdict = (c.passed ? tr("Conformity: PASS") : tr("Conformity: FAIL")) +
                      tr(" (%n failure(s), ", nullptr, static_cast<int>(c.failures.size())) +
                      tr("%n warning(s))", nullptr, static_cast<int>(c.warnings.size()));
    std::vector<EdidFinding> fresh;
    // New failures are counted only against a start check that has a conformity result. While the
    // start check is still pending, the verdict says so instead.
    if (!editedIsStart_ && startCheck_ && startCheck_->conformity) {
        fresh = newEdidFailures(*startCheck_->conformity, c);
    }
    if (!fresh.empty()) {
        verdict += tr(": %n new failure(s) since the start EDID; you may still keep the change",
                      nullptr, static_cast<int>(fresh.size()));
        setTextColor(verdict_, kFailureColor);
    } else if (!editedIsStart_ && !startCheck_) {
        verdict += tr("; the start EDID is still being checked");
    }
    verdict_->setText(verdict);
    for (const EdidFinding &f : c.failures) {
        // A failure that also appears among the new ones is marked "NEW" and shown in bold.
        const bool isNew = std::find(fresh.begin(), fresh.end(), f) != fresh.end();
        auto *item =
            new QListWidgetItem((isNew ? tr("NEW ") : QString()) + findingText(f), findings_);
        item->setForeground(kFailureColor);
        if (isNew) {
            QFont font = item->font();
            font.setBold(true);
            item->setFont(font);
        }
    }
    for (const EdidFinding &f : c.warnings) {
        auto *item = new QListWidgetItem(findingText(f), findings_);
        item->setForeground(kWarningColor);
    }
    emit checkShown();
}

// Hands the edited image to the hook that the EDID details link sets. Nothing is sent to the
// device from here; without an image or a hook, nothing happens.
void EdidEditorWindow::putIntoManager() {
    const std::optional<EdidImage> image = editedImage();
    if (!image || !hooks_.putIntoManager) return;
    hooks_.putIntoManager(*image);
    showMessage(tr("Put into the EDID manager: upload it there with Upload to present it."), false);
}

void EdidEditorWindow::save() {
    const std::optional<EdidImage> image = editedImage();
    if (!image) return;
    const QString name =
        dialogs_.saveFileName(this, tr("Save EDID"), QString::fromLatin1(kEdidDefaultFileName),
                              tr("Binary Files (*.bin);;All files (*.*)"));
    if (name.isEmpty()) return;
    const std::vector<std::uint8_t> bytes = edidFileBytes(*image);
    QFile file(name);
    // The open, the full write and the flush must all succeed. The first step that fails stops the
    // rest, and its error text goes into the warning.
    const bool written =
        file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
        file.write(reinterpret_cast<const char *>(bytes.data()),
                   static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size()) &&
        file.flush();
    if (!written) {
        dialogs_.warning(this, tr("EDID editor"),
                         tr("Cannot write file %1:\n%2.").arg(name, file.errorString()));
        return;
    }
    // The message names only the file's base name, as the label for an opened file does.
    showMessage(tr("Saved the 256 bytes to %1.").arg(QFileInfo(name).fileName()), false);
}
