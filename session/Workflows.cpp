// Multi-step workflows on the session: setting changes, built-in tables, ready reads.
#include "session/Workflows.h"

#include <algorithm>

#include "edid/BuiltinEdids.h"

namespace brimel {

namespace {

// Dependent settings go after what they depend on.
int applyRank(const Setting &s) {
    // Settings are ranked so that the stable sort in planSettingChanges puts each one after those
    // it depends on: the EDID mode (0), the table (1), the two preset switches (2), their modes
    // (3), and every other register (4). Example: wishes for logo-led, edid-table and edid-mode
    // come out as edid-mode, edid-table, logo-led.
    switch (s.reg) {
        case reg::EdidMode:
            return 0;
        case reg::EdidTable:
            return 1;
        case reg::Preset4k30:
        case reg::Preset4k60:
            return 2;
        case reg::Preset4k30Mode:
        case reg::Preset4k60Mode:
            return 3;
        default:
            return 4;
    }
}

// An empty cancel function counts as never cancelling, so the hooks may be left default.
bool cancelled(const WorkflowHooks &hooks) {
    return hooks.transfer.cancelRequested && hooks.transfer.cancelRequested();
}

void tell(const WorkflowHooks &hooks, const WorkflowStep &step) {
    if (hooks.before) hooks.before(step);
}

}  // namespace

// A setting without a read-back entry counts as holding 0. planSettingChanges therefore plans a
// write for it whenever the wanted value is not 0.
std::uint8_t settingValue(const SettingsBlock &block, const Setting &setting) {
    return setting.readBack ? block.entries[*setting.readBack] : 0;
}

std::vector<SettingChange> planSettingChanges(const SettingsBlock &now,
                                              std::span<const SettingWish> wanted) {
    std::vector<SettingChange> changes;
    for (const SettingWish &wish : wanted) {
        const Setting *s = wish.first;
        // A second wish for the same setting first drops the change planned for the earlier one,
        // so the last value counts. Example: logo-led held at 0, wished 1 then 0. The first wish
        // plans 0→1, and the second erases it and plans nothing.
        std::erase_if(changes, [s](const SettingChange &c) { return c.setting == s; });
        const std::uint8_t held = settingValue(now, *s);
        if (held != wish.second) changes.push_back({s, held, wish.second});
    }
    // stable_sort keeps the given order among settings of equal rank.
    std::stable_sort(changes.begin(), changes.end(),
                     [](const SettingChange &a, const SettingChange &b) {
                         return applyRank(*a.setting) < applyRank(*b.setting);
                     });
    return changes;
}

std::optional<WorkflowFailure> selectBuiltinTable(
    Session &session, int item, const WorkflowHooks &hooks,
    const std::function<void(const Result<UploadReport> &)> &uploaded,
    bool selectAfterFailedUpload) {
    // builtinEdid yields nothing for an item without a built-in table (item 1). Such an item is
    // only selected, with no upload.
    if (const auto table = builtinEdid(item)) {
        const WorkflowStep upload{WorkflowStep::Kind::UploadTable, item, nullptr, 0};
        tell(hooks, upload);
        // The image starts zeroed, so any bytes past the table's end are sent as zeros.
        EdidImage image{};
        std::copy(table->begin(), table->end(), image.begin());
        const Result<UploadReport> r =
            session.uploadEdid(EdidUploadKind::Builtin, image, hooks.transfer);
        if (uploaded) uploaded(r);
        // Unacknowledged data frames spoil an applied upload too.
        const std::optional<SessionError> error = !r ? r.failure()
                                                  : r->failedFrames > 0
                                                      ? std::optional(SessionError::IoError)
                                                      : std::nullopt;
        // A cancelled upload always ends the workflow. Any other failure, including an applied
        // upload with failed frames, ends it only when selectAfterFailedUpload is false.
        if (error && (!selectAfterFailedUpload || *error == SessionError::Cancelled))
            return WorkflowFailure{upload, *error};
    }
    const WorkflowStep select{WorkflowStep::Kind::SelectTable, item, nullptr, 0};
    tell(hooks, select);
    if (const Status s = session.selectEdidTable(item); !s)
        return WorkflowFailure{select, s.error()};
    return std::nullopt;
}

std::optional<WorkflowFailure> writeSettingChanges(Session &session,
                                                   std::span<const SettingChange> changes,
                                                   const WorkflowHooks &hooks) {
    for (const SettingChange &c : changes) {
        const WorkflowStep step{WorkflowStep::Kind::WriteSetting, 0, c.setting, c.to};
        // The step is built before the cancel check, so a Cancelled failure names the change that
        // was about to be written.
        if (cancelled(hooks)) return WorkflowFailure{step, SessionError::Cancelled};
        // A table number is not written as a plain register. selectBuiltinTable uploads and
        // selects it, telling its own UploadTable and SelectTable steps instead of a WriteSetting
        // step. A failed upload ends the whole run.
        if (c.setting->reg == reg::EdidTable) {
            if (auto failed = selectBuiltinTable(session, c.to, hooks)) return failed;
            continue;
        }
        tell(hooks, step);
        if (const Status s = session.writeRegister(c.setting->reg, c.to); !s)
            return WorkflowFailure{step, s.error()};
    }
    return std::nullopt;
}

std::vector<SettingChange> settingsNotTaken(const SettingsBlock &after,
                                            std::span<const SettingChange> changes) {
    std::vector<SettingChange> refused;
    for (const SettingChange &c : changes) {
        // Each refused change keeps its wanted value, with `from` replaced by what the read-back
        // block holds.
        const std::uint8_t held = settingValue(after, *c.setting);
        if (held != c.to) refused.push_back({c.setting, held, c.to});
    }
    return refused;
}

Result<SettingsBlock> readSettingsWhenReady(Session &session, std::uint32_t maxWaitMs,
                                            std::uint32_t retryMs,
                                            const std::function<bool()> &cancelled) {
    // The elapsed time is taken by unsigned subtraction, so a tick counter that wraps between
    // readings still gives the right difference.
    const std::uint32_t start = session.clock().tickMs();
    for (;;) {
        Result<SettingsBlock> block = session.readSettingsBlock();
        // A failed read or a block that is not busy returns at once. At least one read is always
        // made, and cancel is asked only after a busy read. Example: maxWaitMs 1000 and retryMs
        // 200 read at about 0, 200, … 1000 ms, then return the still-busy block.
        if (!block || !block->busy) return block;
        if (session.clock().tickMs() - start >= maxWaitMs || (cancelled && cancelled()))
            return block;
        session.clock().sleepMs(retryMs);
    }
}

}  // namespace brimel
