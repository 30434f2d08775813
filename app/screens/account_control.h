// The right end of the title bar: the search button and the account
// control (a "Sign in" button while signed out, else the avatar that opens
// the account menu; nothing on a viewer device), the account facts the
// menu state carries, and the one title-bar dropdown that may be open, so
// that a second press on its button closes it.
//
//   auto choice = co_await dropdowns.open<std::optional<AccountMenuChoice>>("account", [&](auto onOpen) {
//     return showAccountMenu(ctx, {.onOpen = onOpen});
//   });
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <boost/json.hpp>

#include "app/state/current_user_profile.h"
#include "ui/foundation/future.h"
#include "ui/widgets/framework.h"

namespace corvane {

struct AccountFacts {
  bool viewer = false;
  bool signedIn = false;
  std::optional<CurrentUserProfile> profile{};
};

// "Account" without a profile, else name and e-mail joined with " · ".
std::string accountTooltip(const std::optional<CurrentUserProfile>& profile);
// The avatar's initial, the empty text without a profile.
std::string accountControlInitial(const std::optional<CurrentUserProfile>& profile);
// None on a viewer device; {"kind": "signIn", …} signed out; else the avatar's.
std::optional<boost::json::object> accountPayload(const AccountFacts& facts);
// What the title bar keeps for the control: 0, the sign-in button + 8, or 36.
double accountControlWidth(const AccountFacts& facts, double signInButtonWidth);

// How far the window's chrome is covered.
enum class TitlebarCover { none, modal, settingsPage };
struct TitlebarCoverFacts {
  bool openingSpokenTask = false;
  bool settingsPageOnTop = false;
  bool routeCurrent = true;
  bool dialogOpen = false;
};
TitlebarCover titlebarCover(const TitlebarCoverFacts& facts);

// Whether the view under `key` has a size and its rectangle on screen holds `point`.
bool ownsPoint(const ui::GlobalKey& key, ui::Offset point);

// The open title-bar dropdown ("account", "notificationInbox", …) and how
// to close it. Only the dropdown that registered clears its own entry.
class TitlebarDropdowns {
 public:
  using Register = std::function<void(std::function<void()> close)>;

  // Runs `show`, which registers its close action once through the callback.
  template <class T>
  Future<T> open(std::string id, std::function<Future<T>(Register)> show) {
    std::shared_ptr<Slot> slot = slot_;
    const uint64_t serial = ++slot->serial;
    Register registered = [slot, id, serial](std::function<void()> close) {
      slot->open = Entry{id, std::move(close), serial};
    };
    Future<T> shown = show(std::move(registered));
    try {
      T result = co_await shown;
      clearIf(*slot, serial);
      co_return result;
    } catch (...) {
      clearIf(*slot, serial);
      throw;
    }
  }
  // Closes the dropdown `id` when it is the open one; true when it was.
  bool close(const std::string& id);
  std::optional<std::string> openId() const;
  bool isOpen(const std::string& id) const { return openId() == id; }

 private:
  struct Entry {
    std::string id;
    std::function<void()> close;
    uint64_t serial = 0;
  };
  struct Slot {
    std::optional<Entry> open;
    uint64_t serial = 0;
  };
  static void clearIf(Slot& slot, uint64_t serial) {
    if (slot.open && slot.open->serial == serial) slot.open.reset();
  }
  std::shared_ptr<Slot> slot_ = std::make_shared<Slot>();
};

// The account avatar: a round initial; spoken as "Account".
class WorkspaceAvatarButton final : public ui::StatelessView {
 public:
  struct Args {
    std::string initial{};
    std::string tooltip{};
    std::function<void()> onPressed{};  // none: disabled
    double size = 20;
    ui::Key key{};
  };
  explicit WorkspaceAvatarButton(Args a) : StatelessView(a.key), a_(std::move(a)) {}
  ui::ViewPtr build(ui::BuildContext& context) const override;

 private:
  Args a_;
};

// The "Sign in" button of the title bar.
class WorkspaceSignInButton final : public ui::StatelessView {
 public:
  struct Args {
    std::function<void()> onPressed{};  // none: disabled
    ui::Key key{};
  };
  explicit WorkspaceSignInButton(Args a) : StatelessView(a.key), a_(std::move(a)) {}
  // The label's width in the medium control style + 28.
  static double widthOf(ui::BuildContext& context);
  ui::ViewPtr build(ui::BuildContext& context) const override;

 private:
  Args a_;
};

// The title bar's search button, 4 cells wide: the search glyph at 16.
ui::ViewPtr workspaceSearchButton(ui::BuildContext& context, std::string tooltip, std::function<void()> onPressed);

}  // namespace corvane
