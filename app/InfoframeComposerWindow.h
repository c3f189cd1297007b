// The "Infoframe composer" window: custom HDR and AVI infoframes composed from values (one
// control per field of the composer's field table), started from what the source sends
// now, and put into the main window's HDRCustomText / AVICustomText with the right
// checksum. Beside each composer, a live decode of what that text box holds: the bytes its
// Send button would send now, parsed by the window's own rules, in words. Sending stays
// with the main window's buttons.
#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "infoframes/InfoframeDecode.h"
#include "infoframes/InfoframeText.h"

class InfoframePanelView;
class QAbstractButton;
class QComboBox;
class QHideEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;
class QTabWidget;
class QTextEdit;

class InfoframeComposerWindow : public QWidget {
    Q_OBJECT

public:
    // `hdrText`, `aviText` and `hdrChecksum` are the main window's HDRCustomText,
    // AVICustomText and cbHdrCRC; they outlive this window (both are its children).
    InfoframeComposerWindow(QTextEdit &hdrText, QTextEdit &aviText, QAbstractButton &hdrChecksum,
                            QWidget *parent = nullptr);

    // What the source sends now, from a tick's status: the starting points.
    void setReceived(const brimel::InfoframeDecode &hdr, const brimel::InfoframeDecode &avi);

    // The tab of each kind.
    static constexpr int kHdrTab = 0;
    static constexpr int kAviTab = 1;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // One control of a composer field, with its refusal shown beside it.
    struct FieldControl {
        std::string key;
        QComboBox *choice = nullptr;  // a field with named values
        QLineEdit *line = nullptr;    // a number
        QLabel *error = nullptr;
    };
    // The composer and live decode of one kind.
    struct Editor {
        Editor(brimel::InfoframeKind k, QTextEdit *box) : kind(k), text(box) {}
        brimel::InfoframeKind kind;
        QTextEdit *text;
        std::vector<FieldControl> fields;
        QLabel *composed = nullptr;
        QPushButton *put = nullptr;
        QPushButton *start = nullptr;
        QLabel *startNote = nullptr;
        QLabel *live = nullptr;
        InfoframePanelView *livePanel = nullptr;
        std::optional<brimel::InfoframeDecode> received;
        std::optional<std::vector<std::uint8_t>> bytes;  // composed, when every value is taken
        bool filling = false;                            // controls being set from values
    };

    QWidget *makeTab(Editor &e);
    void fillFrom(Editor &e, bool fromSource);
    // Reads every control into values and composes; refusals beside their fields.
    void compose(Editor &e);
    void putIntoText(Editor &e);
    void startFromSource(Editor &e);
    void showReceived(Editor &e);
    // The live decode of the text box: what its Send button sends now.
    void updateLive(Editor &e);

    QAbstractButton &hdrChecksum_;
    std::array<Editor, 2> editors_;
    QTabWidget *tabs_;
    bool closed_ = true;  // hidden by a close: what was received is old
};
