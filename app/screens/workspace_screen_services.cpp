#include "app/screens/workspace_screen_services.h"

#include "app/settings/experimental_features_store.h"
#include "app/shared/app_theme.h"
#include "app/state/agent_messages_controller.h"
#include "app/state/app_notifier.h"
#include "app/state/machines_family.h"
#include "app/state/model_manager_controller.h"
#include "app/state/models_menu_controller.h"
#include "app/terminal/pane/terminal_theme.h"
#include "ui/widgets/view_binding.h"

namespace corvane {

TerminalColours currentTerminalColours() {
  const TerminalTheme& theme = terminalScreenThemeFor(AppTheme::surfacePalette(), terminalThemeStore().value());
  return {.background = theme.background.argb & 0xffffffu, .foreground = theme.foreground.argb & 0xffffffu};
}

WorkspaceScreenServices::WorkspaceScreenServices(Args a) : a_(std::move(a)) {
  if (a_.app) pullRequest_ = std::make_unique<WorkspacePullRequest>(*a_.app);
  if (a_.workspace) {
    a_.workspace->setTerminalThemeColours([] { return std::optional<TerminalColours>(currentTerminalColours()); });
    auto announce = [this] {
      if (a_.workspace) a_.workspace->announceTerminalThemeEverywhere();
    };
    paletteSub_ = listen(AppTheme::palette(), announce);
    themeSub_ = listen(terminalThemeStore(), announce);
  }
}

WorkspaceScreenServices::~WorkspaceScreenServices() { dispose(); }

void WorkspaceScreenServices::firstFrame() {
  if (disposed_) return;
  if (a_.remoteWatch && !a_.remoteWatch->started()) a_.remoteWatch->start();
  if (a_.app) {
    if (ModelManagerController* models = a_.app->modelManager()) models->start();
    if (ModelsMenuController* menu = a_.app->modelsMenu()) menu->start();
  }
}

void WorkspaceScreenServices::scheduleCompanionWorkspace() {
  if (disposed_ || companionScheduled_) return;
  companionScheduled_ = true;
  ui::ViewBinding::instance().addPostFrameCallback(lifetime().guard([this] {
    companionScheduled_ = false;
    syncCompanionWorkspace();
  }));
}

void WorkspaceScreenServices::syncCompanionWorkspace() {
  if (disposed_ || !a_.workspace) return;
  const bool shown =
      a_.companionShown ? a_.companionShown() : experimentalFeatureBuilt(ExperimentalFeature::focusBarCreature);
  std::optional<std::string> local = a_.app ? a_.app->machinesFamily().localMachineId() : std::nullopt;
  a_.workspace->syncCompanionViewer(shown, local);
  // No companion source pairs an agent yet: the terminal is cleared.
  a_.workspace->showCompanionTerminal(std::nullopt, std::nullopt).ignore();
}

void WorkspaceScreenServices::dispose() {
  if (disposed_) return;
  disposed_ = true;
  paletteSub_.cancel();
  themeSub_.cancel();
  if (a_.workspace) a_.workspace->setTerminalThemeColours(nullptr);
  if (pullRequest_) pullRequest_->dispose();
  Controller::dispose();
}

}  // namespace corvane
