// Saves a PNG of the main window for every tab, on the emulated demo device, one of the
// EDID details window showing built-in table 8, one of the signal details window after a
// tick on the demo's signal, one of the infoframe composer started from that signal, and one
// of the EDID editor with two edits made to built-in table 2.
// Usage: brimel-screenshot [output folder] [file name prefix]; runs offscreen by default.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTimerEvent>
#include <cstdio>

#include "app/CorbanelForm.h"
#include "app/Dialogs.h"
#include "app/EdidDetailsLink.h"
#include "app/EdidDetailsWindow.h"
#include "app/EdidEditorWindow.h"
#include "app/InfoframeComposerWindow.h"
#include "app/SignalDetailsLink.h"
#include "app/SignalDetailsWindow.h"
#include "device/Clock.h"
#include "emulator/DemoDevice.h"
#include "emulator/EmulatedUsbLibrary.h"

namespace {

// No box may block an unattended run: each one is reported on stderr and answered No.
class ReportingDialogs final : public Dialogs {
public:
    void transportWarning(const QString &text) override { report("transport", text); }
    void warning(QWidget *, const QString &title, const QString &text) override {
        report("warning", title + ": " + text);
    }
    bool question(QWidget *, const QString &, const QString &text, const QString &) override {
        report("question", text);
        return false;
    }
    QString openFileName(QWidget *, const QString &, const QString &, const QString &) override {
        return {};
    }
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &) override {
        return {};
    }
    void about(QWidget *, const QString &title, const QString &) override {
        report("about", title);
    }

private:
    static void report(const char *kind, const QString &text) {
        std::fprintf(stderr, "%s box: %s\n", kind, qPrintable(text));
    }
};

// "HDR / AVI" -> "hdr-avi"
QString slug(const QString &text) {
    QString s = text.toLower();
    s.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"));
    while (s.startsWith(QLatin1Char('-'))) s.remove(0, 1);
    while (s.endsWith(QLatin1Char('-'))) s.chop(1);
    return s;
}

}  // namespace

int main(int argc, char *argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    const QString prefix =
        argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(BRIMEL_PROGRAM_NAME);
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(outDir));
        return 1;
    }

    // Fake time: the device's latency passes without waiting, and no tick comes.
    brimel::FakeClock clock{100000};
    brimel::EmulatedDevice device;
    brimel::setUpDemoDevice(device);
    brimel::EmulatedUsbLibrary usb(clock, brimel::kDemoLatencyMs);
    usb.attach(device, brimel::kBrimelSerial, "Brimel (emulated)");
    ReportingDialogs dialogs;

    MainWindow window(Platform{usb, clock, dialogs});
    if (window.startupAborted()) {
        std::fprintf(stderr, "start-up found no device\n");
        return 1;
    }
    window.show();
    QApplication::processEvents();

    auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    if (!tabs) {
        std::fprintf(stderr, "the form has no tabWidget\n");
        return 1;
    }
    int failures = 0;
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        QApplication::processEvents();
        const QString file = QDir(outDir).filePath(
            QStringLiteral("%1-%2-%3.png").arg(prefix).arg(i).arg(slug(tabs->tabText(i))));
        if (window.grab().save(file)) {
            std::printf("%s\n", qPrintable(file));
        } else {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            ++failures;
        }
    }
    tabs->setCurrentIndex(0);

    // The details window as the Tools menu opens it, on built-in table 8, once edid-decode
    // has answered.
    window.findChild<QAction *>(QStringLiteral("actionEdidDetails"))->trigger();
    EdidDetailsWindow *details = window.edidDetails().window();
    bool decoded = false;
    QObject::connect(details, &EdidDetailsWindow::decodeFinished,
                     [&decoded](quint64, bool shown) { decoded = decoded || shown; });
    details->findChild<QComboBox *>(QStringLiteral("source"))->setCurrentIndex(8);
    details->resize(900, 700);
    const QDeadlineTimer deadline(10000);
    while (!decoded && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QApplication::processEvents();
    const QString file = QDir(outDir).filePath(QStringLiteral("%1-edid-details.png").arg(prefix));
    if (decoded && details->grab().save(file)) {
        std::printf("%s\n", qPrintable(file));
    } else {
        std::fprintf(stderr, "no decode of the EDID details window for %s\n", qPrintable(file));
        ++failures;
    }

    // The signal details as Tools opens them, after the next tick; then the composer as
    // its Compose button opens it, started from the HDR metadata the source sends.
    const auto save = [&](QWidget &w, const char *name) {
        // Layouts rebuilt while shown settle over a few rounds of posted events.
        for (int round = 0; round < 3; ++round) QApplication::processEvents();
        const QString path = QDir(outDir).filePath(QStringLiteral("%1-%2.png").arg(prefix, name));
        if (w.grab().save(path)) {
            std::printf("%s\n", qPrintable(path));
        } else {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            ++failures;
        }
    };
    details->close();
    window.findChild<QAction *>(QStringLiteral("actionSignalDetails"))->trigger();
    SignalDetailsWindow *signal = window.signalDetails().detailsWindow();
    signal->resize(1240, 860);  // every panel in view
    QTimerEvent tick(1);
    QCoreApplication::sendEvent(&window, &tick);
    save(*signal, "signal-details");
    signal->findChild<QPushButton *>(QStringLiteral("compose"))->click();
    InfoframeComposerWindow *composer = window.signalDetails().composerWindow();
    composer->findChild<QPushButton *>(QStringLiteral("hdrStart"))->click();
    save(*composer, "infoframe-composer");
    composer->findChild<QTabWidget *>(QStringLiteral("kinds"))
        ->setCurrentIndex(InfoframeComposerWindow::kAviTab);
    composer->findChild<QPushButton *>(QStringLiteral("aviStart"))->click();
    save(*composer, "infoframe-composer-avi");
    composer->close();

    // The editor as Tools opens it, on table 2 capped at 300 MHz with stereo LPCM only, once
    // the check of the edited EDID has answered.
    window.findChild<QAction *>(QStringLiteral("actionEdidEditor"))->trigger();
    EdidEditorWindow *editor = window.edidDetails().editorWindow();
    bool checked = false;
    QObject::connect(editor, &EdidEditorWindow::checkShown, [&checked] { checked = true; });
    editor->findChild<QComboBox *>(QStringLiteral("source"))->setCurrentIndex(2);
    editor->applyOperation(QStringLiteral("max-tmds=300"));
    editor->applyOperation(QStringLiteral("audio=lpcm-2.0"));
    editor->findChild<QTabWidget *>(QStringLiteral("form"))->setCurrentIndex(2);  // colour
    checked = false;  // the start's check may have answered; the edited one is wanted
    const QDeadlineTimer checkDeadline(10000);
    while (!checked && !checkDeadline.hasExpired())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (!checked) {
        std::fprintf(stderr, "no check shown in the EDID editor\n");
        ++failures;
    }
    save(*editor, "edid-editor");
    return failures == 0 ? 0 : 1;
}
