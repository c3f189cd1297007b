// Joins the main window to its "Signal details" and "Infoframe composer" windows: their
// entries in the Tools menu, each status the tick shows and the EDID read from the Brimel
// passed on to them. A receiver of its own, so the form's signals still reach the main
// window exactly as the form connects them. While neither window is visible a tick costs
// nothing here.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <optional>

#include "app/InfoframeComposerWindow.h"
#include "app/SignalDetailsWindow.h"
#include "edid/EdidText.h"
#include "status/StatusDecode.h"

class QAbstractButton;
class QMainWindow;
class QMenu;
class QTextEdit;

class SignalDetailsLink : public QObject {
    Q_OBJECT

public:
    // Why a tick shows no signal.
    enum class NoSignal : std::uint8_t {
        Disconnected,  // the window lost the Brimel
        ReadFailed,    // the status read failed
        NotShown,      // the status record's state is not one the window shows
    };

    // Adds "Signal details…" and "Infoframe composer…" to `tools`. The text boxes and the
    // check box are the form's HDRCustomText, AVICustomText and cbHdrCRC.
    SignalDetailsLink(QMainWindow &window, QMenu &tools, QTextEdit &hdrText, QTextEdit &aviText,
                      QAbstractButton &hdrChecksum);

    // A tick showed a signal from these records.
    void statusShown(const brimel::StatusRecords &records, bool matrixEnabled);
    // A tick showed no signal; `state` is the status record's state byte (NotShown).
    void statusNotShown(NoSignal reason, std::uint8_t state = 0);
    // The EDID the Brimel presents, as a read from the device brought it.
    void presentedEdidRead(const brimel::EdidImage &image);

    // Open the windows (made on first use) and bring them to the front.
    void openDetails();
    void openComposer();
    // The windows, once opened.
    SignalDetailsWindow *detailsWindow() const { return details_; }
    InfoframeComposerWindow *composerWindow() const { return composer_; }

private:
    bool detailsVisible() const;
    bool composerVisible() const;

    QMainWindow &window_;
    QTextEdit &hdrText_;
    QTextEdit &aviText_;
    QAbstractButton &hdrChecksum_;
    std::optional<brimel::EdidImage> presentedEdid_;
    QPointer<SignalDetailsWindow> details_;
    QPointer<InfoframeComposerWindow> composer_;
};
