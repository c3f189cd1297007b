// list and doctor: which Brimels the system sees, and what stands in the way when
// nothing works.
#include <grp.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "cli/Commands.h"
#include "cli/Context.h"
#include "device/UsbInventory.h"
#include "edid/BuiltinEdids.h"
#include "edid/EdidDecode.h"

namespace brimel::cli {

namespace {

// Picks one phrase per device, in order: a program that serves brimelctl calls wins over the state
// word, so a device it holds reads as served rather than busy; the serial number is looked at only
// after the busy, permission and node states are ruled out.
std::string stateText(const BusDevice &d, const std::optional<ForwardToOwner> &owner) {
    const std::string state = deviceState(d);
    if (owner)
        return "held by " + owner->program + " (pid " + std::to_string(owner->pid) +
               "), which serves brimelctl calls";
    if (state == "busy")
        return "busy: held by " +
               (d.holders.empty() ? std::string("another program") : holdersText(d.holders));
    if (state == "no-permission")
        return "not accessible: " + d.device.node + " is " + d.access.owner + ":" + d.access.group +
               "; install the udev rule ('brimelctl doctor')";
    if (state == "unknown") return "no device node " + d.device.node;
    // A bridge the system lets us open but whose serial number differs is listed, yet never taken
    // as a Brimel.
    if (d.device.serial != Session::kSerial) return "not a Brimel (serial number is not 2024)";
    return "usable";
}

// The node's permission bits as four octal digits: 0660 gives "0660", 0600 gives "0600"; eight
// bytes hold the four digits and the terminator.
std::string modeText(unsigned mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", mode);
    return text;
}

// The user's primary group, then the supplementary ones.
std::vector<std::string> userGroups() {
    // getgroups with a count of 0 only reports how many groups there are; the second call fills
    // them in, and any group already listed (such as the primary one) is skipped.
    std::vector<gid_t> ids{::getgid()};
    const int n = ::getgroups(0, nullptr);
    if (n > 0) {
        std::vector<gid_t> more(static_cast<std::size_t>(n));
        // If the second call fails, the list keeps the primary group alone.
        if (::getgroups(n, more.data()) >= 0)
            for (gid_t id : more)
                if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
    std::vector<std::string> out;
    for (gid_t id : ids) {
        // A group with no entry in the group database is shown by its number.
        if (const struct group *g = ::getgrgid(id))
            out.push_back(g->gr_name);
        else
            out.push_back(std::to_string(id));
    }
    return out;
}

// One line of doctor's text report and one entry of its JSON checks list; an empty fix means there
// is nothing to suggest.
struct Check {
    std::string name;
    bool ok;
    std::string detail;
    std::string fix;
    bool required = true;  // a failed check that is not required is a note
};

// Ends every udev rule fix, so each fix tells the user how to make udev apply the rule.
constexpr const char *kApplyRule = "'sudo udevadm control --reload' and re-plug the Brimel";

// Whether udev applies a rule for the bridge, and if not, what keeps it from doing so.
Check udevRuleCheck(const std::vector<UdevRuleFile> &rules) {
    // Every file udev applies is named, comma-separated; one applied file is enough to pass, even
    // when other rule files are replaced.
    std::string applied;
    for (const UdevRuleFile &r : rules)
        if (r.applied) applied += (applied.empty() ? "" : ", ") + r.path;
    if (!applied.empty()) return {"udev rule", true, "installed: " + applied, ""};
    // No rule is applied: a file replaced by one of the same name is reported first, since its own
    // fix differs.
    for (const UdevRuleFile &r : rules)
        if (!r.replacedBy.empty())
            return {"udev rule", false,
                    r.path + " is replaced by " + r.replacedBy +
                        " (a file of the same name that udev reads instead)",
                    "remove " + r.replacedBy + " or give it the rule of " + r.path + ", then " +
                        kApplyRule};
    // Otherwise a rule exists only where udev does not read it; the first such file is named and
    // copied in the fix.
    if (!rules.empty())
        return {"udev rule", false, rules.front().path + " lies in a folder udev does not read",
                "'sudo cp " + rules.front().path + " /etc/udev/rules.d/', then " + kApplyRule};
    return {"udev rule", false, "no udev rule names 10c4:ea61",
            std::string("install 70-brimel.rules into /etc/udev/rules.d (it comes with the "
                        "package, or with 'cmake --install' under <prefix>/lib/udev/rules.d), "
                        "then ") +
                kApplyRule};
}

// Scans once. Only bridges with the Brimel serial go into the ports and are asked about a serving
// owner; the full listing still shows the other bridges.
Output listDevices(Context &ctx, bool portsOnly) {
    const std::vector<BusDevice> devices = ctx.bus().scan();
    std::vector<std::string> ports;
    for (const BusDevice &d : devices)
        if (d.device.serial == Session::kSerial) ports.push_back(d.device.portPath);
    Output out;
    if (portsOnly) {
        out.json = {{"ports", ports}};
        for (const std::string &p : ports) out.text += p + "\n";
    } else {
        Json list = Json::array();
        // Kept in step with `devices`, so the text table reuses each owner lookup instead of
        // asking a second time.
        std::vector<std::optional<ForwardToOwner>> owners;
        for (const BusDevice &d : devices) {
            // The demo flag reaches servingOwner only for an emulated device while --demo is
            // given.
            owners.push_back(
                d.device.serial == Session::kSerial
                    ? ctx.servingOwner(d.device.portPath, d.emulated && ctx.options.demo)
                    : std::nullopt);
            Json entry = deviceJson(d);
            // served_by is JSON null when nobody serves the device.
            entry["served_by"] = owners.back() ? Json{{"program", owners.back()->program},
                                                      {"pid", owners.back()->pid}}
                                               : Json();
            list.push_back(entry);
        }
        out.json = {{"devices", list}};
        if (devices.empty()) {
            out.text = "No Brimel bridge (USB 10c4:ea61) is attached.\n";
        } else {
            std::ostringstream s;
            // setw(10) only pads: a port path or serial of ten or more characters pushes the STATE
            // column to the right on that row.
            s << std::left << std::setw(10) << "PORT" << std::setw(10) << "SERIAL"
              << "STATE\n";
            for (std::size_t i = 0; i < devices.size(); ++i) {
                const BusDevice &d = devices[i];
                s << std::left << std::setw(10) << d.device.portPath << std::setw(10)
                  << (d.device.serial.empty() ? "none" : d.device.serial) << stateText(d, owners[i])
                  << '\n';
            }
            out.text = s.str();
        }
    }
    // Fails whenever no bridge has the Brimel serial, even when other bridges were listed; the
    // output built so far goes along with the no-device failure.
    if (ports.empty())
        failWith(ctx, out,
                 {kExitNoDevice, "no-device",
                  "no Brimel found (a USB device 10c4:ea61 with serial number 2024)"});
    return out;
}

// Gathers the checks in the order they are printed. With --demo the USB folder, udev rule and
// session checks are left out, and node and driver checks are skipped for every emulated device.
Output doctor(Context &ctx) {
    std::vector<Check> checks;
    const bool demo = ctx.options.demo;
    const std::string usbFolder = ctx.env.systemRoot + "/dev/bus/usb";
    // With --demo the folder counts as present, so the devices check below never blames the
    // folder.
    const bool usbFolderThere = demo || ::access(usbFolder.c_str(), F_OK) == 0;
    if (!demo)
        checks.push_back({"usb folder", usbFolderThere,
                          usbFolderThere ? usbFolder + " is there"
                                         : usbFolder + " is missing: this system shows no USB "
                                                       "devices to programs (a container or a "
                                                       "sandbox?)",
                          usbFolderThere ? ""
                                         : "run brimelctl on the host, or pass the USB devices "
                                           "into the container (for example docker run "
                                           "--device /dev/bus/usb)"});
    const std::vector<BusDevice> devices = ctx.bus().scan();
    // The cable advice appears only when the USB folder is there; a missing folder already
    // explains an empty scan.
    checks.push_back(
        {"devices", !devices.empty(),
         std::to_string(devices.size()) + " Brimel bridge(s) (USB 10c4:ea61) on the bus",
         !devices.empty() || !usbFolderThere
             ? ""
             : "check the cable (a data cable, not a charging one) and 'lsusb -d 10c4:ea61'"});
    for (const BusDevice &d : devices) {
        const std::string at = "port " + d.device.portPath;
        const bool brimel = d.device.serial == Session::kSerial;
        checks.push_back({at + " serial", brimel,
                          "serial number " +
                              (d.device.serial.empty() ? std::string("none") : d.device.serial) +
                              (d.device.product.empty() ? "" : ", " + d.device.product),
                          brimel ? "" : "only a device with the serial number 2024 is taken"});
        if (!d.emulated) {
            checks.push_back(
                {at + " node", d.access.exists && d.access.readWrite,
                 d.device.node +
                     (d.access.exists
                          ? " " + d.access.owner + ":" + d.access.group + " " +
                                modeText(d.access.mode) +
                                (d.access.readWrite ? ", you may open it" : ", you may not open it")
                          : " is missing"),
                 d.access.readWrite ? "" : Context::permissionMessage(d)});
            const std::string driver = d.device.driver.empty() ? "none" : d.device.driver;
            // Only usbfs fails this check: cp210x, none or any other driver pass.
            checks.push_back(
                {at + " driver", driver != "usbfs",
                 "kernel driver on interface 0: " + driver +
                     (driver == "cp210x"  ? " (detached while a Brimel program uses the device)"
                      : driver == "usbfs" ? " (a program has claimed it)"
                                          : ""),
                 driver == "usbfs" ? "close the program that holds the device" : ""});
        }
        // Only a device with the Brimel serial is asked about a serving owner; with an owner the
        // holders check passes, since calls go through it.
        const auto owner =
            brimel ? ctx.servingOwner(d.device.portPath, d.emulated && demo) : std::nullopt;
        if (owner) {
            checks.push_back({at + " holders", true,
                              "held by " + owner->program + " (pid " + std::to_string(owner->pid) +
                                  "), which serves brimelctl calls: they go through it",
                              ""});
        } else {
            checks.push_back({at + " holders", d.holders.empty(),
                              d.holders.empty() ? "no other program has it open"
                                                : "held by " + holdersText(d.holders) +
                                                      ", which does not serve brimelctl calls",
                              d.holders.empty()
                                  ? ""
                                  : "close that program, use --wait SECONDS, or run a window or "
                                    "'brimelctl serve' that serves it (a user session with "
                                    "XDG_RUNTIME_DIR)"});
        }
    }
    // The udev rule and the session apply to the real bus only.
    if (!demo) {
        checks.push_back(udevRuleCheck(udevRulesFor(ctx.env.udevRuleDirs, ctx.env.systemRoot)));
        std::string groups;
        for (const std::string &g : userGroups()) groups += (groups.empty() ? "" : " ") + g;
        const char *seat = std::getenv("XDG_SEAT");
        // Always passes: it only reports the seat and the user's groups, so the user can tell
        // which part of the rule applies to them.
        checks.push_back(
            {"session", true,
             std::string(seat && *seat
                             ? "at seat " + std::string(seat) + ": the rule's uaccess tag applies"
                             : "no seat (SSH or a service): uaccess does not apply, "
                               "the rule needs GROUP=\"plugdev\", MODE=\"0660\"") +
                 "; your groups: " + groups,
             ""});
    }
    // edid-decode is needed only by edid decode and check: a note, not a failure.
    EdidDecodeOptions decodeOptions;
    decodeOptions.program = ctx.env.edidDecodeProgram;
    decodeOptions.timeLimit = std::chrono::milliseconds(1000);
    // A trial run of edid-decode on the first built-in EDID, limited to one second; a conformity
    // result means the program ran properly.
    const EdidDecodeResult probe =
        runEdidDecode(*builtinEdid(kFirstBuiltinEdidItem), decodeOptions);
    const bool decoder = probe.conformity.has_value();
    checks.push_back({"edid-decode", decoder,
                      decoder ? "installed (SHA " + probe.conformity->version +
                                    "): edid decode and edid check can run"
                      : probe.status == EdidDecodeStatus::NotInstalled
                          ? "not installed: edid decode and edid check need it"
                          : "installed, but it did not run properly",
                      decoder ? "" : "sudo apt install edid-decode", false});

    bool ok = true;
    // Only required checks decide: a failed edid-decode check, which is not required, prints as a
    // note and leaves ok true.
    for (const Check &c : checks) ok = ok && (c.ok || !c.required);
    Output out;
    Json list = Json::array();
    for (const Check &c : checks)
        list.push_back({{"check", c.name},
                        {"ok", c.ok},
                        {"required", c.required},
                        {"detail", c.detail},
                        {"fix", c.fix.empty() ? Json() : Json(c.fix)}});
    out.json = {{"ok", ok}, {"checks", list}};
    for (const Check &c : checks) {
        // A passing check prints "ok" whether it is required or not.
        out.text += std::string(c.ok         ? "  ok    "
                                : c.required ? "  FAIL  "
                                             : "  note  ") +
                    c.name + ": " + c.detail + '\n';
        if (!c.fix.empty()) out.text += "        fix: " + c.fix + '\n';
    }
    out.text += ok ? "Everything looks right.\n" : "See the fixes above.\n";
    // The report, ending with "See the fixes above.", goes along with the failure.
    if (!ok)
        failWith(ctx, out,
                 {kExitDoctorProblem, "problem", "doctor found a problem (see the fixes)"});
    return out;
}

}  // namespace

// Each prepare reads its options now and returns work that runs later; the work keeps a reference
// to the Context, so the Context must outlive it.
std::vector<CommandSpec> deviceCommands() {
    CommandSpec list;
    list.name = "list";
    list.summary =
        "Every Brimel bridge (USB 10c4:ea61): port path, serial number, and whether it is usable, "
        "held by another program or not accessible";
    list.options = {
        {"--ports", "", std::nullopt, "Only the port paths of the attached Brimels, one per line"}};
    list.prepare = [](const Args &a, Context &ctx) -> Work {
        const bool ports = a.has("--ports");
        // The --ports flag is copied into the work, so the parsed arguments need not outlive
        // prepare.
        return [&ctx, ports] { return listDevices(ctx, ports); };
    };

    CommandSpec doctorCommand;
    doctorCommand.name = "doctor";
    doctorCommand.summary =
        "What a user needs when nothing works: the USB folder, the devices seen, the permissions "
        "of their nodes, the udev rule, the kernel driver, who holds the device, edid-decode";
    doctorCommand.prepare = [](const Args &, Context &ctx) -> Work {
        return [&ctx] { return doctor(ctx); };
    };
    return {list, doctorCommand};
}

}  // namespace brimel::cli
