// Hex text files as the window's Load and Upload take them and as brimelctl's edid upload
// takes them: for every form of text file, both upload the same bytes or both refuse.
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <sstream>

#include "GuiTestKit.h"
#include "cli/Brimelctl.h"
#include "cli/DeviceBus.h"
#include "edid/EdidInput.h"
#include "emulator/DemoDevice.h"

using brimel::Bytes;
using brimel::EdidImage;

namespace {

// The image as text: each value "XX", `separator` between values of a line, the 16th
// value of a line followed by `lineEnd` (after a blank when `blankBeforeEnd`).
QByteArray textForm(const EdidImage &image, const QByteArray &separator, const QByteArray &lineEnd,
                    bool blankBeforeEnd, bool lowerCase = false) {
    QByteArray out;
    for (std::size_t i = 0; i < image.size(); ++i) {
        QByteArray value = QByteArray::number(image[i], 16).rightJustified(2, '0');
        out += lowerCase ? value : value.toUpper();
        if (i % 16 != 15) {
            out += separator;
        } else {
            if (blankBeforeEnd) out += ' ';
            out += lineEnd;
        }
    }
    return out;
}

struct Form {
    const char *name;
    QByteArray content;
    bool taken;  // both upload it; otherwise both refuse
};

// The window: load the file, upload it in CUSTOM mode. The data frames it sent, or none.
std::vector<Bytes> windowUpload(const QString &path, bool &refused) {
    GuiRig rig;
    rig.device.settings[2] = 3;  // custom mode, table 1
    rig.device.settings[19] = 1;
    rig.start();
    rig.control<QRadioButton>("customEDID")->setChecked(true);
    rig.takeFrames();
    rig.dialogs.fileNames = {path};
    rig.control<QPushButton>("ButLoadEDID")->click();
    rig.control<QPushButton>("ButWriteEDID")->click();
    refused = !rig.dialogs.shown.isEmpty() && rig.dialogs.shown.back().text == "Hex Format Error";
    std::vector<Bytes> data;
    for (const Bytes &f : rig.takeFrames())
        if (f.size() == 12 && f[2] == 0xB6) data.push_back(f);
    return data;
}

// brimelctl edid upload FILE on an emulated Brimel: its exit code and the data frames.
std::vector<Bytes> commandLineUpload(const QString &path, int &exit) {
    brimel::FakeClock clock{1000};
    brimel::cli::EmulatedBus bus(clock);
    brimel::EmulatedDevice &device = bus.add();
    brimel::setUpDemoDevice(device);
    struct Borrowed final : brimel::cli::DeviceBus {
        brimel::cli::EmulatedBus &bus;
        explicit Borrowed(brimel::cli::EmulatedBus &b) : bus(b) {}
        std::vector<brimel::cli::BusDevice> scan() override { return bus.scan(); }
        brimel::UsbLibrary &usb() override { return bus.usb(); }
        brimel::Clock &clock() override { return bus.clock(); }
    };
    std::ostringstream out, err;
    std::istringstream in;
    brimel::cli::Environment env{{out, err, in, false, false, false},
                                 [&](bool) { return std::make_unique<Borrowed>(bus); },
                                 nullptr,
                                 {},
                                 "edid-decode"};
    exit = brimel::cli::run({"edid", "upload", path.toStdString()}, env);
    std::vector<Bytes> data;
    for (const Bytes &f : device.log())
        if (f.size() == 12 && f[2] == 0xB6) data.push_back(f);
    return data;
}

}  // namespace

class EdidTextFormsTest : public QObject {
    Q_OBJECT

private slots:
    // What the command line does to a text file's characters is what the text box does:
    // checked on every byte value, and on the line ends in pairs.
    void textAsShownIsTheTextBoxs() {
        QTextEdit box;
        std::vector<std::string> samples;
        for (int b = 1; b < 256; ++b) samples.push_back(std::string("A") + char(b) + "B");
        for (const char *s : {"A\r\nB", "A\n\rB", "A\r\rB", "A\r\n\nB", "A\r", "\r\nA"})
            samples.push_back(s);
        for (const std::string &s : samples) {
            box.setPlainText(QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())));
            const QByteArray shown = box.toPlainText().toLatin1();
            QCOMPARE(brimel::edidTextAsShown(s), std::string(shown.constData(), shown.size()));
        }
    }

    void windowAndCommandLineTakeTheSameTextFiles() {
        const EdidImage image = builtinImage(9);
        QByteArray shortFirstLine = textForm(image, " ", "\r\n", true);
        shortFirstLine.remove(45, 3);  // the first line holds 15 values
        QByteArray tabbed = textForm(image, " ", "\n", false);
        tabbed[2] = '\t';
        QByteArray twoBlanks = textForm(image, " ", "\n", false);
        twoBlanks.insert(2, ' ');
        const Form forms[] = {
            {"the window's own layout, line feeds", textForm(image, " ", "\n", false), true},
            {"the window's layout with CR LF (a Windows editor)",
             textForm(image, " ", "\r\n", false), true},
            {"the file layout: a blank, then CR LF", textForm(image, " ", "\r\n", true), true},
            {"the file layout: a blank, then LF", textForm(image, " ", "\n", true), true},
            {"lone carriage returns", textForm(image, " ", "\r", false), true},
            {"lower-case digits", textForm(image, " ", "\n", false, true), true},
            {"one value per line", textForm(image, "\n", "\n", false), true},
            {"no-break spaces between values", textForm(image, "\xA0", "\n", false), true},
            {"a first line of 15 values", shortFirstLine, false},
            {"a comma", textForm(image, ",", "\n", false), false},
            {"a tab", tabbed, false},
            {"two blanks", twoBlanks, false},
            {"an empty line at the end", textForm(image, " ", "\r\n", false) + "\r\n", false},
        };
        QTemporaryDir dir;
        for (const Form &f : forms) {
            const QString path = dir.filePath(QString::fromLatin1(f.name).replace(' ', '-'));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(f.content);
            file.close();

            bool refused = false;
            const std::vector<Bytes> window = windowUpload(path, refused);
            int exit = -1;
            const std::vector<Bytes> cli = commandLineUpload(path, exit);
            QVERIFY2(refused == !f.taken, f.name);
            QVERIFY2((exit == 0) == f.taken, f.name);
            QVERIFY2(cli == window, f.name);
            QCOMPARE(window.size(), f.taken ? std::size_t{32} : std::size_t{0});
            if (f.taken) {
                EdidImage sent{};
                for (std::size_t i = 0; i < 32; ++i)
                    std::copy(window[i].begin() + 4, window[i].end(), sent.begin() + 8 * i);
                QVERIFY2(sent == image, f.name);
            } else {
                QCOMPARE(exit, 9);
            }
        }
    }
};

QTEST_MAIN(EdidTextFormsTest)
#include "edid_text_forms_test.moc"
