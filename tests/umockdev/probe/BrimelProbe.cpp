// A Qt generic plugin the end-to-end test loads into the real brimel
// (QT_QPA_GENERIC_PLUGINS=brimelprobe): once the main window is shown it writes what
// the window shows to $BRIMEL_PROBE_REPORT, saves a grab of it to $BRIMEL_PROBE_SHOT
// and closes it; while the file $BRIMEL_PROBE_HOLD exists it keeps the window open and
// writes down every change of its radio buttons. Modal boxes are written down and
// dismissed, so none blocks the run.
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QGenericPlugin>
#include <QHash>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPixmap>
#include <QRadioButton>
#include <QTimer>

namespace {

class Probe : public QObject {
public:
    Probe()
        : report_(qEnvironmentVariable("BRIMEL_PROBE_REPORT")),
          hold_(qEnvironmentVariable("BRIMEL_PROBE_HOLD")) {
        report_.open(QIODevice::WriteOnly | QIODevice::Truncate);
        connect(&timer_, &QTimer::timeout, this, &Probe::look);
        timer_.start(20);
    }

private:
    // One line per finding: kind, then tab-separated fields (line breaks escaped).
    void write(QStringList fields) {
        for (QString &f : fields) f.replace(QLatin1Char('\n'), QLatin1String("\\n"));
        report_.write(fields.join(QLatin1Char('\t')).toUtf8() + '\n');
        report_.flush();
    }

    void look() {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QDialog *>(w);
            if (!dialog || !dialog->isVisible()) continue;
            const auto *box = qobject_cast<QMessageBox *>(dialog);
            write({QStringLiteral("box"), dialog->windowTitle(), box ? box->text() : QString()});
            dialog->reject();
        }
        if (closing_) return;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *window = qobject_cast<QMainWindow *>(w);
            if (!window || !window->isVisible()) continue;
            const bool first = !reported_;
            if (first) report(*window);
            reported_ = true;
            writeChangedRadios(*window);
            // The first report is whole: the test may act on the window now.
            if (first && held()) write({QStringLiteral("hold")});
            if (held()) return;
            closing_ = true;
            write({QStringLiteral("close")});
            window->close();
            return;
        }
    }

    void report(QMainWindow &window) {
        write({QStringLiteral("window"), window.windowTitle()});
        for (const QLabel *label : window.findChildren<QLabel *>())
            write(
                {QStringLiteral("label"), label->objectName(), label->text(),
                 label->isVisibleTo(&window) ? QStringLiteral("shown") : QStringLiteral("hidden")});
        const QPixmap shot = window.grab();
        const QString path = qEnvironmentVariable("BRIMEL_PROBE_SHOT");
        if (!path.isEmpty() && shot.save(path, "PNG"))
            write({QStringLiteral("grab"),
                   QStringLiteral("%1x%2").arg(shot.width()).arg(shot.height())});
    }

    // Each radio button once, then again whenever it is checked or unchecked.
    void writeChangedRadios(const QMainWindow &window) {
        for (const QRadioButton *radio : window.findChildren<QRadioButton *>()) {
            const auto known = radios_.constFind(radio->objectName());
            if (known != radios_.cend() && *known == radio->isChecked()) continue;
            radios_.insert(radio->objectName(), radio->isChecked());
            write({QStringLiteral("radio"), radio->objectName(),
                   radio->isChecked() ? QStringLiteral("checked") : QStringLiteral("unchecked")});
        }
    }

    bool held() const { return !hold_.isEmpty() && QFile::exists(hold_); }

    QFile report_;
    QString hold_;
    QTimer timer_;
    QHash<QString, bool> radios_;
    bool reported_ = false;
    bool closing_ = false;
};

}  // namespace

class ProbePlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "brimelprobe.json")

public:
    // Qt owns the object and deletes it with the application.
    QObject *create(const QString &key, const QString &) override {
        return key.compare(QLatin1String("brimelprobe"), Qt::CaseInsensitive) == 0 ? new Probe
                                                                                   : nullptr;
    }
};

#include "BrimelProbe.moc"
