// The signal details window: the summary, the EDID check and the six infoframe panels in
// two columns, refreshed by the ticks it is given.
#include "app/SignalDetailsWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <span>
#include <string>

#include "app/DetailsStyle.h"
#include "app/InfoframePanelView.h"

using namespace brimel;

// Qt::Window makes this a top-level window with its own title bar, although it is a child of the
// main window and is destroyed with it.
SignalDetailsWindow::SignalDetailsWindow(QWidget *parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(tr("Signal details"));

    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("summary"));
    summary_->setTextFormat(Qt::PlainText);
    summary_->setWordWrap(true);
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont bold = summary_->font();
    bold.setBold(true);
    // Enlarges the summary's font by 15 %: a 10-point font becomes 11.5 points.
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    summary_->setFont(bold);

    edidLines_ = new QLabel(this);
    edidLines_->setObjectName(QStringLiteral("edidCheck"));
    edidLines_->setTextFormat(Qt::PlainText);
    edidLines_->setWordWrap(true);
    edidLines_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    edidBox_ = new QGroupBox(tr(kEdidCheckHeading), this);
    auto *edidLayout = new QVBoxLayout(edidBox_);
    edidLayout->addWidget(edidLines_);

    // The records in the status frame's order, flowing down the left column, then the right.
    panelArea_ = new QWidget(this);
    auto *columns = new QHBoxLayout(panelArea_);
    QVBoxLayout *column[2] = {new QVBoxLayout, new QVBoxLayout};
    const SignalStatus none;
    const auto named = namedInfoframes(none);
    // The empty status is used only for the panels' keys and their order. The loop stops at
    // whichever is shorter, the six panel slots or the named list.
    for (std::size_t i = 0; i < panels_.size() && i < named.size(); ++i) {
        panels_[i] = new InfoframePanelView(QString::fromLatin1(named[i].key), panelArea_);
        // With six panels, indices 0 to 2 go in the left column and 3 to 5 in the right.
        column[i < panels_.size() / 2 ? 0 : 1]->addWidget(panels_[i]);
    }
    for (QVBoxLayout *c : column) {
        // The stretch under each column keeps its panels packed at the top instead of spread over
        // the scroll area's height.
        c->addStretch(1);
        columns->addLayout(c, 1);
    }
    auto *scroll = new QScrollArea(this);
    scroll->setWidget(panelArea_);
    scroll->setWidgetResizable(true);

    compose_ = new QPushButton(tr("Compose\u2026"), this);
    compose_->setObjectName(QStringLiteral("compose"));
    compose_->setToolTip(tr("Compose custom HDR and AVI infoframes from values"));
    copy_ = new QPushButton(tr("Copy"), this);
    copy_->setObjectName(QStringLiteral("copy"));
    copy_->setToolTip(tr("Copy the summary and every panel as text"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(compose_);
    buttons->addStretch(1);
    buttons->addWidget(copy_);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(summary_);
    layout->addWidget(edidBox_);
    layout->addWidget(scroll, 1);
    layout->addLayout(buttons);

    connect(copy_, &QPushButton::clicked, this, &SignalDetailsWindow::copy);
    connect(compose_, &QPushButton::clicked, this, &SignalDetailsWindow::composeRequested);
    resize(1240, 800);
    // Starts in the message state with the EDID box and panels hidden. Since closed_ starts true,
    // the first showEvent sets the same message again.
    showMessage(tr("Waiting for the next status read (every 5 seconds)\u2026"));
}

void SignalDetailsWindow::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Opened again after a close: what it showed then is old; the next tick brings the news.
    if (closed_) {
        closed_ = false;
        showMessage(tr("Waiting for the next status read (every 5 seconds)\u2026"));
    }
}

void SignalDetailsWindow::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // A spontaneous hide comes from the window system, so reopening a minimised window keeps what
    // it showed.
    if (!event->spontaneous()) closed_ = true;  // a close, not the window being minimised
}

void SignalDetailsWindow::showMessage(const QString &text) {
    // Clearing status_, shown_ and the kept records makes the next status count as fresh: every
    // label is set and the hidden parts are shown again, and showRecords cannot take the next tick
    // for an unchanged one.
    status_.reset();
    shown_.reset();
    for (auto &r : records_) r.clear();
    summary_->setText(text);
    edidBox_->hide();
    panelArea_->hide();
    for (InfoframePanelView *p : panels_) p->clearPanel();
}

void SignalDetailsWindow::showNoSignal(const QString &reason) {
    showMessage(tr("No signal shown: %1").arg(reason));
    // A no-signal tick still emits refreshed, so every tick is counted whether or not a signal was
    // shown.
    emit refreshed();
}

void SignalDetailsWindow::showRecords(const StatusRecords &records, bool matrixEnabled) {
    // Must list the records in the same order as records_, which is filled from this array below.
    const std::array<std::span<const std::uint8_t>, 8> now{
        records.status,   records.spd,   records.hdr, records.hdmiVsi,
        records.forumVsi, records.audio, records.avi, records.name};
    // A tick is skipped only when something is shown, no EDID arrived since, the matrix flag
    // matches and all eight records are byte-equal to the kept copies, lengths included. For
    // example, one changed AVI byte or a new EDID makes it parse again.
    const bool same =
        shown_ && !edidChanged_ && matrixEnabled == matrixEnabled_ &&
        std::equal(now.begin(), now.end(), records_.begin(), [](auto span, const auto &kept) {
            return std::equal(span.begin(), span.end(), kept.begin(), kept.end());
        });
    if (same) {
        emit refreshed();
        return;
    }
    showStatus(parseSignalStatus(records, matrixEnabled));
    // Kept after showStatus, which forgets them for a status it did not get from records.
    for (std::size_t i = 0; i < now.size(); ++i) records_[i].assign(now[i].begin(), now[i].end());
    matrixEnabled_ = matrixEnabled;
}

void SignalDetailsWindow::showStatus(const SignalStatus &status) {
    // Cleared because a status handed in directly did not come from records; the next showRecords
    // then cannot compare equal to records that no longer describe it.
    for (auto &r : records_) r.clear();
    edidChanged_ = false;
    std::optional<SignalDetailsBefore> before;
    // The previous status and details go to signalDetails only when both exist; the first status
    // after a message has nothing to compare with.
    if (status_ && shown_) before.emplace(SignalDetailsBefore{*status_, *shown_});
    SignalDetails details =
        signalDetails(status, edid_ ? &*edid_ : nullptr, before ? &*before : nullptr);
    status_ = status;
    // Only what changed is set again: a label set anew loses its selection and is laid
    // out and drawn again.
    const bool fresh = !shown_;
    if (fresh || shown_->summary != details.summary) summary_->setText(utf8(details.summary));
    if (fresh || shown_->edidLines != details.edidLines || shown_->edidState != details.edidState) {
        QStringList lines;
        for (const std::string &line : details.edidLines) lines << utf8(line);
        edidLines_->setText(lines.join(QLatin1Char('\n')));
        // Mismatches are drawn in the warning colour; any other state goes back to the palette's
        // normal text colour, undoing an earlier warning.
        setTextColor(edidLines_, details.edidState == EdidCheckState::Mismatches
                                     ? kWarningColor
                                     : palette().color(QPalette::WindowText));
    }
    // Each panel view itself decides whether to leave, update or rebuild its widgets.
    for (std::size_t i = 0; i < panels_.size() && i < details.panels.size(); ++i)
        panels_[i]->showPanel(utf8(details.panels[i].name), details.panels[i].panel);
    if (fresh) {
        edidBox_->show();
        panelArea_->show();
    }
    shown_ = std::move(details);
    emit refreshed();
}

void SignalDetailsWindow::setPresentedEdid(const EdidImage &image) {
    // Only the summary of the presented bytes is kept. The flag makes the next showRecords parse
    // again even when the records match.
    edid_ = summarizeEdid(edidPresentedBytes(image));
    edidChanged_ = true;
}

QString SignalDetailsWindow::copyText() const {
    if (shown_) return utf8(signalDetailsText(*shown_));
    // In the message state the summary label holds the message, so Copy gives that line followed
    // by a newline.
    return summary_->text() + QLatin1Char('\n');
}

void SignalDetailsWindow::copy() {
    QApplication::clipboard()->setText(copyText());
}
