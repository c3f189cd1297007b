// The window serving its Brimel to brimelctl calls.
#include "app/OwnerLink.h"

#include <QSocketNotifier>
#include <QTimer>

#include "app/CorbanelForm.h"
#include "cli/DeviceBus.h"
#include "cli/OwnerHost.h"

namespace {

// A call waits this long for the window's transaction to end before it is tried again.
constexpr int kRetryMs = 20;

}  // namespace

OwnerLink::OwnerLink(MainWindow &window, brimel::Session &session, const OwnerOptions &options,
                     brimel::FirmwareVersion firmware)
    : QObject(&window),
      window_(window),
      session_(session),
      firmware_(firmware),
      env_{{unusedOut_, unusedErr_, unusedIn_, false, false, false},
           [&session](bool) { return std::make_unique<brimel::cli::EmulatedBus>(session.clock()); },
           nullptr,
           {},
           "edid-decode",
           ""} {
    // The device the window opened: the lowest-indexed bridge with the Brimel's serial.
    brimel::cli::OwnerHost::Device device;
    for (const brimel::DeviceEntry &e : session_.enumerate()) {
        if (e.serial != brimel::Session::kSerial) continue;
        device = {e.portPath.empty() ? "1-1" : e.portPath, e.serial, e.description};
        break;
    }
    if (device.port.empty() || !options.runtimeDir) return;
    auto host = std::make_unique<brimel::cli::OwnerHost>(session_, device, env_, options.program,
                                                         options.demo);
    if (!host->listen(options.runtimeDir)) return;  // another program serves it: stay quiet
    host_ = std::move(host);
    notifier_ = new QSocketNotifier(host_->fd(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &OwnerLink::readable);
    retry_ = new QTimer(this);
    retry_->setSingleShot(true);
    connect(retry_, &QTimer::timeout, this, &OwnerLink::runWaiting);
}

OwnerLink::~OwnerLink() = default;

std::string OwnerLink::socketPath() const {
    return host_ ? host_->socketPath() : std::string();
}

std::size_t OwnerLink::callsRun() const {
    return host_ ? host_->callsRun() : 0;
}

void OwnerLink::readable() {
    host_->process();
    runWaiting();
}

void OwnerLink::runWaiting() {
    if (!host_) return;
    // Never inside a transaction of the window's (a box of the link can run a nested
    // loop while one waits for its reply): the call's frames would go between its own.
    if (session_.busy()) {
        retry_->start(kRetryMs);
        return;
    }
    const bool wrote = host_->runPending([this] { return !session_.busy(); });
    host_->process();  // the exit messages go out now
    // The controls show what the call changed at once, as a tick would show it.
    if (wrote) window_.RefreshSettings();
}

void OwnerLink::polled(const brimel::SettingsBlock &settings,
                       const brimel::StatusReadout &readout) {
    if (host_) host_->polled(firmware_, settings, readout);
}
