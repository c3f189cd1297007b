// The "Signal details" window: what the source sends, in words. A one-line summary, the
// check against the EDID the Brimel presents, a panel per infoframe record and a Copy
// button. It reads nothing from the device: the main window's tick hands it each status
// it shows (through SignalDetailsLink, only while this window is visible), and the EDID
// as last read from the Brimel.
#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "edid/EdidSummary.h"
#include "edid/EdidText.h"
#include "status/SignalDetails.h"
#include "status/SignalStatus.h"

class InfoframePanelView;
class QGroupBox;
class QHideEvent;
class QLabel;
class QPushButton;
class QShowEvent;

class SignalDetailsWindow : public QWidget {
    Q_OBJECT

public:
    explicit SignalDetailsWindow(QWidget *parent = nullptr);

    // A tick showed a signal from these records. Records the same as the last tick's (with
    // the same EDID) leave the window as it is, unparsed.
    void showRecords(const brimel::StatusRecords &records, bool matrixEnabled);
    // A tick showed this status.
    void showStatus(const brimel::SignalStatus &status);
    // A tick showed no signal; `reason` says why ("the status read failed").
    void showNoSignal(const QString &reason);
    // The EDID the Brimel presents, as the main window last read it; the next tick checks
    // the signal against it.
    void setPresentedEdid(const brimel::EdidImage &image);

    // The status the last tick showed, while this window has shown one since it opened.
    const std::optional<brimel::SignalStatus> &lastStatus() const { return status_; }
    // What Copy puts on the clipboard.
    QString copyText() const;

signals:
    // The window changed for a tick (tests count these).
    void refreshed();
    // "Compose…" was pressed.
    void composeRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // Shows `text` alone, without the EDID check and the panels.
    void showMessage(const QString &text);
    void copy();

    std::optional<brimel::EdidSummary> edid_;
    std::optional<brimel::SignalStatus> status_;
    std::optional<brimel::SignalDetails> shown_;
    // The records of the status shown, as the tick read them.
    std::array<std::vector<std::uint8_t>, 8> records_;
    bool matrixEnabled_ = false;
    bool edidChanged_ = false;  // a new EDID since the status shown was checked
    bool closed_ = true;        // hidden by a close, not minimised: the content is stale

    QLabel *summary_;
    QGroupBox *edidBox_;
    QLabel *edidLines_;
    QWidget *panelArea_;
    std::array<InfoframePanelView *, 6> panels_{};
    QPushButton *copy_;
    QPushButton *compose_;
};
