// The measured flows: their wire keys, the counter vocabulary level each
// needs, and whether they may stay open without a deadline; and the
// outcomes a flow ends with.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace corvane {

enum class ProductFlow {
  setup, setupCorvane, setupTmux, setupClipboard, signIn, workspaceConnect, computerLink, remoteConnect, viewerOpen,
  updateCheck, updateStage, appStart, workspaceReady, viewerLoad, updateApply, updateRelaunch, connectUser,
  connectAuto, resumeRecovery, phoneOffer, phoneOfferReturning, shareInvite, shareAccept, agentImport,
  phoneOfferAfterWork, phoneOfferAwayWaited, phoneOfferAwayFinished, signInScan, signInGoogle, signInApple,
  signInEmail, computerWait, sessionOpen, firstMessage, notifyPermission
};

enum class ProductOutcome { ok, failed, cancelled, unknown };

struct ProductFlowInfo {
  std::string_view key;
  int vocabulary;
  bool unbounded;
};

const ProductFlowInfo& productFlowInfo(ProductFlow flow);
// Its position in the declaration order (0 for setup).
int productFlowPosition(ProductFlow flow);
std::string_view productOutcomeName(ProductOutcome outcome);
// The flows with a level above 1, longest key first.
const std::vector<ProductFlow>& newerProductFlows();
// "under_1s", "1s_to_10s", "10s_to_1m" or "over_1m".
std::string_view shortDurationBucket(int64_t ms);
// "under_1m", "1m_to_5m" or "over_5m".
std::string_view longDurationBucket(int64_t seconds);

// The counter vocabulary level a health measure's key needs ("frame_slow_wait"
// needs 2, "first_run_started" 5; most need 1).
int healthMeasureVocabulary(std::string_view measureKey);

// Where the add-phone dialog was opened.
enum class AddPhoneOpening { account, command, machines, menu, offer, titlebar };
std::string_view addPhoneOpeningKey(AddPhoneOpening opening);

}  // namespace corvane
