// One decoded infoframe in a group box, rebuilt only when it changes.
#include "app/InfoframePanelView.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/DetailsStyle.h"

using namespace brimel;

InfoframePanelView::InfoframePanelView(const QString &key, QWidget *parent)
    : QGroupBox(parent), key_(key), layout_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("panel_") + key);
    layout_->setContentsMargins(6, 4, 6, 6);
}

QLabel *InfoframePanelView::addLabel(const QString &text, const QString &name) {
    auto *label = new QLabel(text, content_);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    if (!name.isEmpty()) label->setObjectName(name);
    return label;
}

void InfoframePanelView::clearPanel() {
    shown_.reset();
    heading_.clear();
    setTitle(QString());
    delete content_;
    content_ = nullptr;
}

void InfoframePanelView::showPanel(const QString &heading, const InfoframePanel &panel) {
    if (shown_ && *shown_ == panel && heading_ == heading) return;
    shown_ = panel;
    heading_ = heading;
    const QString title = utf8(panel.title);
    setTitle(heading.isEmpty() ? title : heading + QStringLiteral(": ") + title);

    delete content_;
    content_ = new QWidget(this);
    auto *column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    layout_->addWidget(content_);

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
            if (r.alert) {
                setTextColor(value, kFailureColor);
                QFont bold = value->font();
                bold.setBold(true);
                value->setFont(bold);
            }
            grid->addWidget(name, line, 0);
            grid->addWidget(standard, line, 1);
            grid->addWidget(value, line, 2);
            ++line;
        }
        grid->setColumnStretch(2, 1);
        column->addLayout(grid);
    }
    for (const PanelFinding &f : panel.findings) {
        QLabel *finding =
            addLabel(utf8(std::string(findingSeverityWord(f.severity)) + ": " + f.text),
                     key_ + QStringLiteral(".finding"));
        finding->setWordWrap(true);
        if (f.severity == FindingSeverity::Error) setTextColor(finding, kFailureColor);
        if (f.severity == FindingSeverity::Warning) setTextColor(finding, kWarningColor);
        column->addWidget(finding);
    }
    if (!panel.hex.empty()) {
        // Sixteen bytes to a line: a colon-joined run does not wrap by itself.
        QString hex = utf8(panel.hex);
        for (qsizetype at = 16 * 3 - 1; at < hex.size(); at += 16 * 3) hex[at] = QLatin1Char('\n');
        QLabel *bytes = addLabel(hex, key_ + QStringLiteral(".bytes"));
        bytes->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        column->addWidget(bytes);
    }
}
