// The "EDID editor" window: starts from the EDID manager's text, the display's EDID, a built-in
// table or a file, and changes what the EDID declares through the named operations, each one
// listed and undoable, with the summary, an edid-decode check and the meaning changed, live.
// Nothing reaches the main window or the Brimel until "Put into the EDID manager".
#pragma once

#include <QString>
#include <QThreadPool>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "edid/EdidDecode.h"
#include "edid/EdidEditHistory.h"
#include "edid/EdidText.h"

class Dialogs;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;

class EdidEditorWindow : public QWidget {
    Q_OBJECT

public:
    // Entries of the start box: the manager's text, the display's EDID, the built-in tables at
    // their item numbers (2 to 25), then a file.
    static constexpr int kManagerTextEntry = 0;
    static constexpr int kDisplayEdidEntry = 1;
    static constexpr int kFileEntry = 26;

    struct Hooks {
        // The EDID manager's text as it is now.
        std::function<QString()> managerText;
        // Writes an image into the EDID manager (as a read from the Brimel shows one).
        std::function<void(const brimel::EdidImage &)> putIntoManager;
    };

    EdidEditorWindow(Dialogs &dialogs, brimel::EdidDecodeOptions options, Hooks hooks,
                     QWidget *parent = nullptr);
    ~EdidEditorWindow() override;

    // The display's EDID as Read TV EDID got it; used when that entry is chosen next.
    void setDisplayEdid(const brimel::EdidImage &image);
    // Starts afresh from the source the start box names (the changes made are dropped).
    void startFromChosen();

    // Applies one operation, "NAME=ARGUMENT", as the controls do; false when it is refused
    // (its argument or the edit), with the reason shown.
    bool applyOperation(const QString &text);
    // Undoes change `index` of the list.
    void undoChange(int index);

    // What is being edited; nothing when the chosen source gave no EDID.
    const brimel::EdidEditHistory *history() const { return history_ ? &*history_ : nullptr; }
    // The edited EDID as 256 bytes.
    std::optional<brimel::EdidImage> editedImage() const;

signals:
    // A check's result was shown (for the edited EDID as it is now).
    void checkShown();

private:
    enum class CheckKind { Start, Edited };

    QWidget *makeIdentityTab();
    QWidget *makeFormatsTab();
    QWidget *makeColourTab();
    QWidget *makeAudioTab();
    QWidget *makeLimitsTab();
    // A row of `grid`: a label, a text box and a button that applies "operation=TEXT".
    QLineEdit *addTextRow(QGridLayout *grid, const QString &label, const QString &name,
                          const QString &operation);
    QPushButton *button(const QString &text, const QString &name,
                        const std::function<void()> &action);

    void sourceChosen(int entry);
    bool chooseFile();
    // Starts from `bytes` (or shows `problem` when there are none).
    void startFrom(const std::optional<brimel::EdidImage> &image, const QString &problem);
    // Everything that shows the edited EDID, after a start, an edit or an undo.
    void editedChanged();
    void refreshControls();
    void showMessage(const QString &text, bool refused);
    void launchCheck(const brimel::EdidImage &image, CheckKind kind);
    void showCheck();
    void putIntoManager();
    void save();

    Dialogs &dialogs_;
    const brimel::EdidDecodeOptions options_;
    Hooks hooks_;
    std::optional<brimel::EdidImage> displayEdid_;
    std::optional<brimel::EdidImage> file_;
    QString fileName_;
    int previousEntry_ = kManagerTextEntry;
    std::optional<brimel::EdidEditHistory> history_;

    // The check of the start and of the edited EDID; the edited one is the start's while no
    // check of an edit was asked for since the start.
    quint64 startRequest_ = 0;
    quint64 editedRequest_ = 0;
    quint64 requests_ = 0;
    bool editedIsStart_ = true;
    std::optional<brimel::EdidDecodeResult> startCheck_;
    std::optional<brimel::EdidDecodeResult> editedCheck_;
    QThreadPool pool_;

    QComboBox *source_;
    QLabel *fileLabel_;
    QLabel *message_;
    QTabWidget *form_;
    QLineEdit *displayName_;
    QLineEdit *serialString_;
    QLineEdit *productCode_;
    QLineEdit *serialNumber_;
    QLabel *preferredNow_;
    QLineEdit *preferred_;
    QListWidget *vics_;
    QLineEdit *vic_;
    QComboBox *y420Mode_;
    std::vector<QCheckBox *> deepColor_;
    std::vector<QCheckBox *> deepColor420_;
    std::vector<QCheckBox *> eotfs_;
    std::vector<QCheckBox *> colorimetry_;
    QLineEdit *luminance_;
    QCheckBox *quantization_;
    QPushButton *removeHdr_;
    QPushButton *removeDolby_;
    QPushButton *removeHdr10Plus_;
    QComboBox *audioPreset_;
    QLabel *audioNow_;
    QComboBox *codec_;
    QSpinBox *codecChannels_;
    QSpinBox *maxTmds_;
    QLabel *maxTmdsNow_;
    QProgressBar *bytesLeft_;
    QListWidget *changes_;
    QPushButton *undo_;
    QLabel *summary_;
    QLabel *verdict_;
    QListWidget *findings_;
    QLabel *meaningDiff_;
    QPushButton *put_;
    QPushButton *save_;
};
