// Renaming and deleting a machine of the account: one edit per machine at
// a time, answered with a text (none on success), and the completed edits
// that a listing fetched before them must not undo.
#include <algorithm>

#include "app/logging/app_log.h"
#include "app/platform/ascii_text.h"
#include "app/state/app_notifier.h"
#include "app/state/machines_state.h"
#include "ui/foundation/async.h"

namespace corvane {

namespace {


using EditAnswer = Future<std::optional<std::string>>;

EditAnswer answerNow(std::optional<std::string> text) { return EditAnswer::ready(std::move(text)); }

}  // namespace

EditAnswer MachinesState::renameMachine(const std::string& machineId, const std::string& name) {
  return editMachine(machineId, std::string(trimAscii(name)));
}

EditAnswer MachinesState::deleteMachine(const std::string& machineId) { return editMachine(machineId, std::nullopt); }

const MachinesState::MachineEdit* MachinesState::pendingEdit(const std::string& machineId) const {
  auto it = machineEdits_.find(machineId);
  if (it == machineEdits_.end() || !machineWorkCurrent(*it->second->state, it->second->epoch)) return nullptr;
  return it->second.get();
}

std::optional<EditAnswer> MachinesState::pendingMachineDelete(const std::string& machineId) const {
  const MachineEdit* e = pendingEdit(machineId);
  if (!e || e->name) return std::nullopt;
  return e->done.future();
}

std::optional<EditAnswer> MachinesState::pendingMachineRename(const std::string& machineId) const {
  const MachineEdit* e = pendingEdit(machineId);
  if (!e || !e->name) return std::nullopt;
  return e->done.future();
}

EditAnswer MachinesState::editMachine(const std::string& machineId, std::optional<std::string> name) {
  MachineStateRef s = stateOf(machineId);
  if (!s) return answerNow("Machine not found");
  if (s->machine.shared) return answerNow("Shared machines are view-only.");
  if (s->machine.share) return answerNow("Only its owner can rename or remove this machine.");
  if (!name && s->local()) return answerNow("This computer cannot be deleted here.");
  if (name && name->empty()) return answerNow("Name cannot be empty");
  if (const MachineEdit* pending = pendingEdit(machineId)) {
    if (pending->name == name) return pending->done.future();
    return answerNow("A change to this machine is already in progress.");
  }
  if (name && *name == s->machine.displayName()) return answerNow(std::nullopt);
  auto edit = std::make_shared<MachineEdit>();
  edit->state = s;
  edit->epoch = epoch();
  edit->name = std::move(name);
  machineEdits_[machineId] = edit;
  notify();
  EditAnswer answer = edit->done.future();
  runEdit(machineId, edit).ignore();
  return answer;
}

Future<void> MachinesState::runEdit(std::string machineId, std::shared_ptr<MachineEdit> edit) {
  const bool deleting = !edit->name;
  std::optional<std::string> result;
  try {
    if (deleting) {
      auto removing = app().apiMachines().deleteMachine(machineId);
      co_await lifetime_.guard(std::move(removing));
      if (!machineWorkCurrent(*edit->state, edit->epoch)) {
        result = "The machine changed while deleting. Refresh to check its status.";
      } else {
        std::vector<Future<void>> closes;
        if (deps_.hooks.clearMachineActivity) deps_.hooks.clearMachineActivity(machineId);
        stopOfflineRetry(machineId);
        stopLinkRetry(machineId);
        if (deps_.hooks.stopAgentSyncTimer) deps_.hooks.stopAgentSyncTimer(machineId);
        machines_.erase(find(machineId));
        machineList_.erase(std::remove_if(machineList_.begin(), machineList_.end(),
                                          [&](const Machine& m) { return m.machineId == machineId; }),
                           machineList_.end());
        pendingMachineEdits_[machineId] = PendingEdit{++machineEditSeq_, std::nullopt};
        if (selectedMachineId_ == machineId) selectedMachineId_.reset();
        app().persistLayout();
        if (pool_) closes.push_back(pool_->closeMachine(machineId));
        notify();
        try {
          auto closing = whenAll(std::move(closes));
          co_await lifetime_.guard(std::move(closing));
        } catch (const std::exception& e) {
          appLog().warn("machines", std::string("Machine deleted; closing its local views failed: ") + e.what());
        }
      }
    } else {
      auto renaming = app().apiMachines().renameMachine(machineId, *edit->name);
      std::optional<std::string> stored = co_await lifetime_.guard(std::move(renaming));
      if (!machineWorkCurrent(*edit->state, edit->epoch)) {
        result = "The machine changed while saving. Refresh and try again.";
      } else {
        const std::string answered = stored ? std::string(trimAscii(*stored)) : "";
        MachineState& s = *edit->state;
        s.machine = withName(s.machine, answered.empty() ? *edit->name : answered);
        for (Machine& m : machineList_) {
          if (m.machineId == machineId) m = s.machine;
        }
        pendingMachineEdits_[machineId] = PendingEdit{++machineEditSeq_, s.machine.displayName()};
      }
    }
  } catch (const ApiException& e) {
    result = std::string(deleting ? "Delete" : "Rename") + " failed: " + e.message();
  } catch (...) {
    result = std::string("Could not ") + (deleting ? "delete" : "rename") + " the machine. Try again.";
  }
  auto it = machineEdits_.find(machineId);
  if (it != machineEdits_.end() && it->second == edit) machineEdits_.erase(it);
  edit->done.complete(result);
  if (edit->epoch == epoch()) notify();
}

}  // namespace corvane
