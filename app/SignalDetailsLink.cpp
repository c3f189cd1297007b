// The Tools menu entries of the signal details and the composer, and the tick's status
// and the device's EDID passed to whichever of them is open.
#include "app/SignalDetailsLink.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>

#include "app/InfoframeComposerWindow.h"
#include "app/SignalDetailsWindow.h"
#include "status/SignalStatus.h"

using namespace brimel;

// Parented to the main window, so the link lives as long as the window does. The two text boxes
// and the check box are kept only to be handed to the composer when openComposer first makes it.
SignalDetailsLink::SignalDetailsLink(QMainWindow &window, QMenu &tools, QTextEdit &hdrText,
                                     QTextEdit &aviText, QAbstractButton &hdrChecksum)
    : QObject(&window),
      window_(window),
      hdrText_(hdrText),
      aviText_(aviText),
      hdrChecksum_(hdrChecksum) {
    auto *details = tools.addAction(tr("Signal details\u2026"));
    details->setObjectName(QStringLiteral("actionSignalDetails"));
    connect(details, &QAction::triggered, this, &SignalDetailsLink::openDetails);
    auto *composer = tools.addAction(tr("Infoframe composer\u2026"));
    composer->setObjectName(QStringLiteral("actionInfoframeComposer"));
    connect(composer, &QAction::triggered, this, &SignalDetailsLink::openComposer);
}

bool SignalDetailsLink::detailsVisible() const {
    return details_ && details_->isVisible();
}

bool SignalDetailsLink::composerVisible() const {
    return composer_ && composer_->isVisible();
}

// The composer is fed from the details window's parsed status when it has one, so the records are
// parsed only once per tick. They are parsed here only when the composer is open without the
// details window. With neither window visible, nothing is parsed.
void SignalDetailsLink::statusShown(const StatusRecords &records, bool matrixEnabled) {
    const bool details = detailsVisible();
    if (details) details_->showRecords(records, matrixEnabled);
    if (!composerVisible()) return;
    if (details && details_->lastStatus()) {
        composer_->setReceived(details_->lastStatus()->hdr.decode,
                               details_->lastStatus()->avi.decode);
    } else {
        const SignalStatus status = parseSignalStatus(records, matrixEnabled);
        composer_->setReceived(status.hdr.decode, status.avi.decode);
    }
}

void SignalDetailsLink::statusNotShown(NoSignal reason, std::uint8_t state) {
    // Empty decodes clear whatever the composer last showed as received, even while the details
    // window is hidden.
    if (composerVisible()) composer_->setReceived({}, {});
    if (!detailsVisible()) return;
    switch (reason) {
        case NoSignal::Disconnected:
            details_->showNoSignal(tr("the Brimel is not connected."));
            break;
        case NoSignal::ReadFailed:
            details_->showNoSignal(tr("the status read failed."));
            break;
        case NoSignal::NotShown:
            details_->showNoSignal(
                tr("the Brimel reports no signal to show (status state %1).").arg(state));
            break;
    }
}

void SignalDetailsLink::presentedEdidRead(const EdidImage &image) {
    // Kept even before any details window exists, so a window made later by openDetails starts
    // with the last EDID read and not with none.
    presentedEdid_ = image;
    if (details_) details_->setPresentedEdid(image);
}

void SignalDetailsLink::openDetails() {
    // Made once on first use. Later calls bring the same window forward, and the QPointer becomes
    // null if the window is destroyed, so it would then be made again.
    if (!details_) {
        details_ = new SignalDetailsWindow(&window_);
        details_->setObjectName(QStringLiteral("signalDetailsWindow"));
        if (presentedEdid_) details_->setPresentedEdid(*presentedEdid_);
        connect(details_, &SignalDetailsWindow::composeRequested, this,
                &SignalDetailsLink::openComposer);
    }
    details_->show();
    details_->raise();
    details_->activateWindow();
}

void SignalDetailsLink::openComposer() {
    if (!composer_) {
        composer_ = new InfoframeComposerWindow(hdrText_, aviText_, hdrChecksum_, &window_);
        composer_->setObjectName(QStringLiteral("infoframeComposerWindow"));
    }
    // Received values are pushed only when the composer goes from hidden to shown. Raising an
    // already open composer leaves what the ticks gave it untouched.
    const bool wasVisible = composer_->isVisible();
    composer_->show();
    composer_->raise();
    composer_->activateWindow();
    // Opened beside the details: what they show is what the source sends now.
    if (!wasVisible && detailsVisible() && details_->lastStatus()) {
        const SignalStatus &status = *details_->lastStatus();
        composer_->setReceived(status.hdr.decode, status.avi.decode);
    }
}
