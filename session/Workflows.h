// Operations of several steps that more than one front end carries out: a set of setting
// changes planned, written in order and checked against the device's read-back, a built-in
// EDID table uploaded and selected, the settings block read once the device is ready. The
// window, brimelctl and the owner share them; no front end spells them out again.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "session/Session.h"
#include "settings/RegisterMap.h"

namespace brimel {

struct SettingChange {
    const Setting *setting = nullptr;
    std::uint8_t from = 0;
    std::uint8_t to = 0;
    bool operator==(const SettingChange &) const = default;
};

using SettingWish = std::pair<const Setting *, std::uint8_t>;

// The writes that make the device hold `wanted`, nothing for what it already holds, in
// dependency order: the EDID mode, then the table, then the preset switches, then their
// modes, then the rest as given. A setting wanted twice counts with its last value.
std::vector<SettingChange> planSettingChanges(const SettingsBlock &now,
                                              std::span<const SettingWish> wanted);

// A step of a workflow, told before it is taken.
struct WorkflowStep {
    enum class Kind : std::uint8_t { UploadTable, SelectTable, WriteSetting, ReadSettings };
    Kind kind = Kind::WriteSetting;
    int table = 0;                     // UploadTable, SelectTable
    const Setting *setting = nullptr;  // WriteSetting
    std::uint8_t value = 0;            // WriteSetting
};

// The step that failed and how.
struct WorkflowFailure {
    WorkflowStep step;
    SessionError error = SessionError::IoError;
};

struct WorkflowHooks {
    // Told before each step (a log, a progress line).
    std::function<void(const WorkflowStep &)> before;
    // Progress of an EDID upload, and the cancel asked before every step and frame.
    TransferControl transfer;
};

// Uploads built-in table `item` (items 2 to 25; item 1 has no table) and selects it by its
// number. A failed upload ends it unless `selectAfterFailedUpload` (the window's way:
// it reports the upload and selects all the same); `uploaded` hears the upload's outcome
// as the session gave it, before the table is selected. An upload with unacknowledged
// data frames fails as an I/O error. A cancelled upload never selects.
std::optional<WorkflowFailure> selectBuiltinTable(
    Session &session, int item, const WorkflowHooks &hooks = {},
    const std::function<void(const Result<UploadReport> &)> &uploaded = {},
    bool selectAfterFailedUpload = false);

// Writes the changes in their order, a table number by selectBuiltinTable; stops at the
// first failure, or with Cancelled when the hooks' cancel says so before a step.
std::optional<WorkflowFailure> writeSettingChanges(Session &session,
                                                   std::span<const SettingChange> changes,
                                                   const WorkflowHooks &hooks = {});

// The changes a read-back block does not show, each with the value the device holds.
std::vector<SettingChange> settingsNotTaken(const SettingsBlock &after,
                                            std::span<const SettingChange> changes);

// The settings block, read again while the device reports itself busy (every `retryMs`, for
// at most `maxWaitMs` on the session's clock, stopping when `cancelled` says so). A block
// that stays busy comes back with busy set.
Result<SettingsBlock> readSettingsWhenReady(Session &session, std::uint32_t maxWaitMs,
                                            std::uint32_t retryMs,
                                            const std::function<bool()> &cancelled = {});

// The value of a setting in a settings block (its read-back entry).
std::uint8_t settingValue(const SettingsBlock &block, const Setting &setting);

}  // namespace brimel
