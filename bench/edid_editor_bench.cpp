// How long one edit in the EDID editor takes to show: from the edit to its summary, bytes-left
// meter and meaning diff shown (done before the edit returns), and to the real edid-decode's
// check of the edited EDID shown. Ten edits to built-in table 2 on the emulated Brimel.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "BenchKit.h"
#include "app/EdidDetailsLink.h"
#include "app/EdidEditorWindow.h"
#include "device/Clock.h"
#include "emulator/DemoDevice.h"
#include "emulator/EmulatedUsbLibrary.h"

int main(int argc, char *argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    brimel::FakeClock clock{100000};
    brimel::EmulatedDevice device;
    brimel::setUpDemoDevice(device);
    brimel::EmulatedUsbLibrary usb(clock, 1);
    usb.attach(device);
    bench::CountingDialogs dialogs;
    MainWindow window(Platform{usb, clock, dialogs});
    window.show();
    window.findChild<QAction *>(QStringLiteral("actionEdidEditor"))->trigger();
    EdidEditorWindow &editor = *window.edidDetails().editorWindow();
    editor.findChild<QComboBox *>(QStringLiteral("source"))->setCurrentIndex(2);

    // Times `edit` to its summary shown and to its check shown; -1 ms for a check not shown
    // within 10 s.
    struct Times {
        double summary = 0;
        double check = -1;
    };
    const auto timeEdit = [&](const QString &edit) {
        Times times;
        bool shown = false;
        QEventLoop loop;
        const auto c = QObject::connect(&editor, &EdidEditorWindow::checkShown, [&] {
            shown = true;
            loop.quit();
        });
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        QElapsedTimer t;
        t.start();
        if (!editor.applyOperation(edit)) std::fprintf(stderr, "refused: %s\n", qPrintable(edit));
        times.summary = static_cast<double>(t.nsecsElapsed()) / 1e6;
        if (!shown) loop.exec();
        QObject::disconnect(c);
        if (shown) times.check = static_cast<double>(t.nsecsElapsed()) / 1e6;
        return times;
    };

    timeEdit(QStringLiteral("name=WARMUP"));
    std::vector<double> summary, check;
    const QStringList edits = {
        QStringLiteral("max-tmds=300"), QStringLiteral("audio=lpcm-2.0"),
        QStringLiteral("hdr=none"),     QStringLiteral("deep-color=30"),
        QStringLiteral("name=DEN"),     QStringLiteral("remove-vic=97"),
        QStringLiteral("product=4660"), QStringLiteral("colorimetry=none"),
        QStringLiteral("max-tmds=165"), QStringLiteral("serial-number=2024")};
    for (const QString &edit : edits) {
        const Times t = timeEdit(edit);
        summary.push_back(t.summary);
        check.push_back(t.check);
    }
    const auto show = [](const char *what, const std::vector<double> &v) {
        const bench::Stats s = bench::stats(v);
        std::printf("%s: median %.1f ms, min %.1f, max %.1f (10 runs)\n", what, s.median, s.min,
                    s.max);
    };
    std::printf("EDID editor: one edit to table 2, real edid-decode\n");
    show("  edit to its summary shown", summary);
    show("  edit to its check shown", check);
    return std::find(check.begin(), check.end(), -1.0) == check.end() ? 0 : 2;
}
