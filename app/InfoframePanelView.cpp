// One decoded infoframe in a group box, rebuilt only when it changes.
#include "app/InfoframePanelView.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/DetailsStyle.h"

using namespace brimel;

// The key names the panel and prefixes the object names of its value labels. The content widget is
// only created when the first panel is shown.
InfoframePanelView::InfoframePanelView(const QString &key, QWidget *parent)
    : QGroupBox(parent), key_(key), layout_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("panel_") + key);
    layout_->setContentsMargins(6, 4, 6, 6);
}

// Labels are children of content_, so deleting content_ deletes them all. This must only be called
// after build has created content_.
QLabel *InfoframePanelView::addLabel(const QString &text, const QString &name) {
    auto *label = new QLabel(text, content_);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    if (!name.isEmpty()) label->setObjectName(name);
    return label;
}

namespace {

// Sixteen bytes to a line: a colon-joined run does not wrap by itself.
QString hexLines(const std::string &hex) {
    // The same step of 48 characters as the composer: every sixteenth byte's colon becomes a line
    // feed.
    QString text = utf8(hex);
    for (qsizetype at = 16 * 3 - 1; at < text.size(); at += 16 * 3) text[at] = QLatin1Char('\n');
    return text;
}

QString findingLine(const PanelFinding &f) {
    // For example, a warning finding reads as the severity word, a colon, a space, then its text.
    return utf8(std::string(findingSeverityWord(f.severity)) + ": " + f.text);
}

// Both colour and weight are set either way, so a value that stops alerting goes back to normal.
void showAlert(QLabel *value, bool alert, const QColor &normal) {
    setTextColor(value, alert ? kFailureColor : normal);
    QFont font = value->font();
    font.setBold(alert);
    value->setFont(font);
}

void showSeverity(QLabel *finding, FindingSeverity severity, const QColor &normal) {
    setTextColor(finding, severity == FindingSeverity::Error     ? kFailureColor
                          : severity == FindingSeverity::Warning ? kWarningColor
                                                                 : normal);
}

// The same fields and findings in the same places: only texts and colours differ.
bool sameShape(const InfoframePanel &a, const InfoframePanel &b) {
    if (a.rows.size() != b.rows.size() || a.findings.size() != b.findings.size() ||
        a.hex.empty() != b.hex.empty())
        return false;
    for (std::size_t i = 0; i < a.rows.size(); ++i) {
        if (a.rows[i].key != b.rows[i].key || a.rows[i].name != b.rows[i].name ||
            a.rows[i].standardName != b.rows[i].standardName)
            return false;
    }
    return true;
}

}  // namespace

// Resetting shown_ means the next showPanel always builds a fresh layout. Deleting content_
// removes every label, so the stored pointers are cleared with it.
void InfoframePanelView::clearPanel() {
    shown_.reset();
    heading_.clear();
    setTitle(QString());
    delete content_;
    content_ = nullptr;
    values_.clear();
    findings_.clear();
    bytes_ = nullptr;
}

void InfoframePanelView::showPanel(const QString &heading, const InfoframePanel &panel) {
    // An identical panel under the same heading changes nothing on screen.
    if (shown_ && *shown_ == panel && heading_ == heading) return;
    const QString title = utf8(panel.title);
    setTitle(heading.isEmpty() ? title : heading + QStringLiteral(": ") + title);
    heading_ = heading;
    // update needs the old rows and findings in the same places, which sameShape and an existing
    // content_ guarantee.
    if (shown_ && content_ && sameShape(*shown_, panel))
        update(panel);
    else
        build(panel);
    // Stored after the update, so update could compare the new panel against the old one.
    shown_ = panel;
}

void InfoframePanelView::update(const InfoframePanel &panel) {
    const QColor normal = palette().color(QPalette::WindowText);
    for (std::size_t i = 0; i < panel.rows.size(); ++i) {
        // The indices are valid because sameShape matched the row and finding counts with shown_
        // and with the label vectors built from it.
        const PanelRow &was = shown_->rows[i];
        const PanelRow &now = panel.rows[i];
        if (now.text != was.text) values_[i]->setText(utf8(now.text));
        if (now.alert != was.alert) showAlert(values_[i], now.alert, normal);
    }
    for (std::size_t i = 0; i < panel.findings.size(); ++i) {
        if (panel.findings[i] == shown_->findings[i]) continue;
        findings_[i]->setText(findingLine(panel.findings[i]));
        showSeverity(findings_[i], panel.findings[i].severity, normal);
    }
    // bytes_ is null when the hex is empty, and sameShape keeps that the same for both panels.
    if (bytes_ && panel.hex != shown_->hex) bytes_->setText(hexLines(panel.hex));
}

void InfoframePanelView::build(const InfoframePanel &panel) {
    // The old content and all its labels go first, so pointers into it never outlive it.
    delete content_;
    values_.clear();
    findings_.clear();
    bytes_ = nullptr;
    content_ = new QWidget(this);
    auto *column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    layout_->addWidget(content_);
    const QColor normal = palette().color(QPalette::WindowText);

    if (!panel.rows.empty()) {
        auto *grid = new QGridLayout;
        grid->setHorizontalSpacing(12);
        grid->setVerticalSpacing(1);
        int line = 0;
        for (const PanelRow &r : panel.rows) {
            QLabel *name = addLabel(utf8(r.name), {});
            QLabel *standard = addLabel(utf8(r.standardName), {});
            setTextColor(standard, kQuietColor);
            QLabel *value = addLabel(utf8(r.text), key_ + QLatin1Char('.') + utf8(r.key));
            if (r.alert) showAlert(value, true, normal);
            values_.push_back(value);
            grid->addWidget(name, line, 0);
            grid->addWidget(standard, line, 1);
            grid->addWidget(value, line, 2);
            ++line;
        }
        grid->setColumnStretch(2, 1);
        column->addLayout(grid);
    }
    for (const PanelFinding &f : panel.findings) {
        QLabel *finding = addLabel(findingLine(f), key_ + QStringLiteral(".finding"));
        finding->setWordWrap(true);
        showSeverity(finding, f.severity, normal);
        findings_.push_back(finding);
        column->addWidget(finding);
    }
    if (!panel.hex.empty()) {
        bytes_ = addLabel(hexLines(panel.hex), key_ + QStringLiteral(".bytes"));
        bytes_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        column->addWidget(bytes_);
    }
}
