// The phone offer card's state: what the state object keeps to decide when
// to invite the user to add a phone (at launch, after a browser sign-in,
// after an agent's work, on coming back after being away), and the flags
// of the per-user state document that keep it from coming back.
//
//   if (app.phoneOfferShowing()) showCard(app.phoneOfferAway());
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "app/measurement/product_flow.h"
#include "app/measurement/product_measurement.h"
#include "app/state/account_devices.h"
#include "ui/foundation/clock.h"

namespace corvane {

// The away card's details: the agent, whole minutes since (at least 1),
// and whether it waited for the user.
struct PhoneOfferAway {
  std::string agentName;
  int64_t minutes = 1;
  bool waited = false;
  bool operator==(const PhoneOfferAway&) const = default;
};

// Noted by the agents family while the application is in the background.
struct MissedWhileAway {
  std::string agentName;
  WallTime at{};
  bool waited = false;
};

// Keys of the per-user state document.
inline constexpr char kPhoneOfferDoneKey[] = "phone_offer_done";
inline constexpr char kPhoneOfferSeenKey[] = "phone_offer_seen";
inline constexpr char kPhoneOfferStoppedKey[] = "phone_offer_stopped";
inline constexpr char kPhoneOfferShowsKey[] = "phone_offer_shows";
inline constexpr char kPhoneOfferReturningPrefix[] = "phone_offer_returning.";

// A device of the account that is neither a computer nor this device.
bool includesPhone(const AccountDevices& devices);

// The offer fields of the state object (one per run, reset per epoch where
// the sign-out says so).
struct PhoneOfferState {
  bool showing = false;
  std::optional<PhoneOfferAway> away;
  ProductFlow flow = ProductFlow::phoneOffer;
  std::string returningUser;
  bool stopped = false;
  ProductMeasurement::Finisher finish;
  std::optional<bool> doneCache;
  std::optional<bool> seenCache;
  bool afterWorkTried = false;
  int afterWorkReadFailures = 0;
  bool accountHasPhone = false;
  int64_t skipEpoch = -1;
  std::set<std::pair<std::string, std::string>> skips;
  std::optional<MissedWhileAway> missedWhileAway;
  bool notificationOfferPending = false;
};

}  // namespace corvane
