#include "app/onboarding/add_phone_dialog.h"

#include <algorithm>

#include "app/core/text_units.h"
#include "app/onboarding/inline_link.h"
#include "app/onboarding/sign_in_provider_button.h"
#include "app/shared/app_button.h"
#include "app/shared/app_icon.h"
#include "app/shared/app_theme.h"
#include "app/shared/app_type.h"
#include "app/shared/qr_code.h"
#include "app/shared/quiet_link.h"
#include "app/shared/semantics_props.h"
#include "app/shortcuts/desktop_chrome.h"
#include "app/shortcuts/terminal_prompt.h"
#include "app/state/app_notifier.h"
#include "app/state/machines_state.h"
#include "ui/widgets/basic.h"
#include "ui/widgets/scroll_view.h"
#include "ui/widgets/text.h"
#include "ui/widgets/view_binding.h"

namespace corvane {

using namespace ui;

Duration handoffRenewDelay(const std::optional<PhoneSignInCode>& code) {
  constexpr Duration kLongest = std::chrono::seconds(60);
  if (!code) return kLongest;
  const Duration early = code->ttl - std::chrono::seconds(30);
  if (early <= Duration::zero()) return kLongest;
  return std::min(early, kLongest);
}

namespace {

struct PairTarget {
  std::string email;
  std::string machineId;
};

ViewPtr note(const std::string& s, std::optional<Color> color = std::nullopt, Key key = {}) {
  return make<Text>({.data = s,
                     .style = AppType::caption({.color = color ? *color : AppPalette::textSecondary()}),
                     .textAlign = TextAlign::center,
                     .key = std::move(key)});
}

ViewPtr liveRegion(ViewPtr child) {
  SemanticsProperties p;
  p.liveRegion = true;
  return make<Semantics>({.properties = p, .child = std::move(child)});
}

class AddPhoneDialogState final : public ViewState<AddPhoneDialog> {
 public:
  void initState() override {
    AppNotifier& a = app();
    wasSignedOut_ = signedOut();
    appChanged_ = lifetime().listen(a, [this] { appChanged(); });
    joins_ = a.listenDeviceJoins([this](const NewDeviceNotice& n) { deviceJoined(n); });
    codeChanged();
  }

  void dispose() override {
    closed_ = true;
    appChanged_ = {};
    app().unlistenDeviceJoins(joins_);
    sleepTimer_.cancel();
    renewTimer_.cancel();
    if (sleeping_ && !sleeping_->isCompleted()) sleeping_->complete(false);
    cancel_->cancel("Add Phone closed");
    scroll_.dispose();
  }

  ViewPtr build(BuildContext& context) override {
    AppTheme::watch(context);
    ViewPtr body = make<LayoutBuilder>({.builder = [this](BuildContext&, const BoxConstraints& box) -> ViewPtr {
      const double side = std::min(std::isfinite(box.maxWidth) ? box.maxWidth : AddPhoneDialog::kMaxCodeSide,
                                   AddPhoneDialog::kMaxCodeSide);
      return content(side);
    }});
    BuildContext* at = &context;
    ViewPtr surface = make<DesktopPromptSurface>(
        {.body = desktopPromptScrollBody(&scroll_, {body}), .actions = actions(), .width = AddPhoneDialog::kWidth});
    return make<TerminalPromptKeys>({.onCancel = [this, at] { close(*at); }, .child = surface,
                                     .key = Key("add-phone-dialog")});
  }

 private:
  AppNotifier& app() { return *view().args().app; }

  // ---- target and way ----
  bool signedOut() { return app().signingIn() || !app().signedIn(); }

  std::optional<PairTarget> target() {
    if (signedOut()) return std::nullopt;
    const std::optional<CurrentUserProfile>& user = app().currentUser();
    const std::string email = user ? std::string(trimWhiteSpace(user->email)) : std::string();
    const std::optional<std::string> machine = app().machinesFamily().localMachineId();
    if (email.find('@') == std::string::npos || !machine || machine->empty()) return std::nullopt;
    return PairTarget{email, *machine};
  }

  PhonePairRequest& pair() {
    if (!pair_) pair_ = view().args().pair ? view().args().pair : phonePairOverDaemon(app().api());
    return *pair_;
  }

  const std::string& code() {
    if (!code_) code_ = newPhonePairCode(view().args().random);
    return *code_;
  }

  bool codeUp() { return !signedOut() && !paired_ && !downloads_; }
  bool asking() { return !closed_ && !stopped_ && codeUp(); }

  // ---- following the application ----
  void appChanged() {
    if (closed_) return;
    if (signedOut()) {
      wasSignedOut_ = true;
    } else if (wasSignedOut_) {
      wasSignedOut_ = false;
      // The old code belongs to the former sign-in.
      if (handoffActive_) restartSignIn();
    }
    setState();
    codeChanged();
  }

  void deviceJoined(const NewDeviceNotice& n) {
    if (closed_ || n.kind == "machine" || signedOut()) return;
    if (view().args().deviceJoined) view().args().deviceJoined(n);
    if (!paired_) phoneIn(n.label);
  }

  // ---- the waiting loop ----
  void codeChanged() {
    if (codeUp() && !handoffActive_) {
      handoffActive_ = true;
      restartSignIn();
    }
    syncLoop();
  }

  void syncLoop() {
    if (loopRunning_ || !asking() || !target()) return;
    loopRunning_ = true;
    loop().ignore();
  }

  Future<void> loop() {
    while (true) {
      if (closed_ || stopped_ || !codeUp() || !target()) break;
      PhonePairAnswer answer;
      try {
        auto asked = pair()(code(), cancel_);
        answer = co_await lifetime().guard(std::move(asked));
      } catch (const std::exception& e) {
        answer = PhonePairAnswer::failed(e.what());
      }
      if (closed_) co_return;
      if (answer.label) {
        phoneIn(*answer.label == "phone" ? std::string() : *answer.label);
        break;
      }
      const std::optional<Duration> wait = actOn(answer.error.value_or(""));
      if (!wait) break;
      auto sleeping = sleep(*wait);
      const bool goOn = co_await lifetime().guard(std::move(sleeping));
      if (!goOn) break;
    }
    loopRunning_ = false;
  }

  // The status for a failed answer; the wait before the next try, none to stop.
  std::optional<Duration> actOn(const std::string& error) {
    if (error == "NO_INTENT" || error == "EXPIRED" || error == "BUSY") {
      if (status_ && !sticky_) say(std::nullopt);
      return kPairWaitAfterAnswer;
    }
    if (error == "CODE_MISMATCH") {
      code_ = newPhonePairCode(view().args().random);
      say(std::nullopt);
      return kPairWaitAfterAnswer;
    }
    if (error == "RATE_LIMITED") {
      say("Too many tries. Wait a minute.");
      return kPairWaitRateLimited;
    }
    if (error == "BACKEND_DOWN") {
      say("This computer can\u2019t reach Corvane right now.");
      return kPairWaitAfterAnswer;
    }
    if (error == "TIMEOUT") {
      say("Your phone stopped answering. Scan again.", true);
      return kPairWaitAfterAnswer;
    }
    if (error == "CANCELLED") {
      say("Cancelled on your phone. Scan again.", true);
      return kPairWaitAfterAnswer;
    }
    if (error == "PAIRING_UNAVAILABLE") {
      stopped_ = true;
      say("Update Corvane on this computer to add a phone.");
      return std::nullopt;
    }
    say("Could not pair (" + error + "). Trying again.");
    return kPairWaitAfterError;
  }

  void say(std::optional<std::string> text, bool sticky = false) {
    setState([&] {
      status_ = std::move(text);
      sticky_ = sticky;
    });
  }

  Future<bool> sleep(Duration wait) {
    sleeping_ = Completer<bool>();
    Completer<bool> done = *sleeping_;
    sleepTimer_ = lifetime().startTimer(wait, [this, done]() mutable {
      if (!done.isCompleted()) done.complete(!closed_);
    });
    return done.future();
  }

  void phoneIn(const std::string& label) {
    renewTimer_.cancel();
    setState([&] {
      paired_ = std::string(trimWhiteSpace(label));
      status_.reset();
      downloads_ = false;
    });
    if (auto* binding = ViewBinding::instanceOrNull()) {
      binding->addPostFrameCallback(lifetime().guard([this] {
        if (mounted()) doneFocus_.requestFocus();
      }));
    }
  }

  // ---- the sign-in handoff ----
  void restartSignIn() {
    renewTimer_.cancel();
    ++renewGeneration_;
    setState([this] {
      handoff_.reset();
      handoffPrepared_ = false;
    });
    renewSignIn().ignore();
  }

  Future<void> renewSignIn() {
    const int64_t generation = renewGeneration_;
    std::optional<PhoneSignInCode> got;
    try {
      if (view().args().signInCode) {
        auto asking = view().args().signInCode();
        got = co_await lifetime().guard(std::move(asking));
      }
    } catch (const std::exception&) {
      got.reset();
    }
    if (closed_ || !mounted() || generation != renewGeneration_) co_return;
    const bool unavailable = view().args().phoneSignInUnavailable && view().args().phoneSignInUnavailable();
    setState([&] {
      handoff_ = got ? std::optional<std::string>(got->code) : std::nullopt;
      handoffPrepared_ = true;
      emailCodeNote_ = !got && unavailable;
    });
    if (paired_ || stopped_) co_return;
    renewTimer_ = lifetime().startTimer(handoffRenewDelay(got), [this] {
      if (codeUp()) {
        renewSignIn().ignore();
      } else {
        handoffActive_ = false;
      }
    });
  }

  // ---- closing ----
  void close(BuildContext& at) {
    if (promptIsTopMost(at)) closePrompt(at);
  }

  void showStores(bool shown) {
    setState([&] { downloads_ = shown; });
    codeChanged();
  }

  // ---- views ----
  ViewPtr content(double side) {
    std::vector<ViewPtr> rows{
        make<Semantics>({.properties = headingOf(),
                         .child = make<Text>({.data = "Add your phone",
                                              .style = DesktopChrome::heading(),
                                              .textAlign = TextAlign::center,
                                              .key = Key("add-phone-heading")})}),
        make<SizedBox>({.height = 16})};
    if (paired_) {
      rows.push_back(doneView());
    } else if (signedOut()) {
      rows.push_back(waysIn());
    } else if (downloads_) {
      rows.push_back(stores(side));
    } else {
      rows.push_back(codeArea(side));
    }
    return make<Column>({.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(rows)});
  }

  static SemanticsProperties headingOf() {
    SemanticsProperties p;
    p.headingLevel = 2;
    return p;
  }

  std::vector<ViewPtr> actions() {
    BuildContext* at = &context();
    if (paired_) {
      return {make<InlineLink>({.label = "See your phones",
                                .onTap = [this, at] {
                                  if (view().args().seePhones) view().args().seePhones();
                                  close(*at);
                                },
                                .key = Key("add-phone-see-phones")}),
              make<Spacer>({}),
              make<AppButton>({.label = "Done", .kind = AppButtonKind::filled, .onPressed = [this, at] { close(*at); },
                               .focusNode = &doneFocus_, .key = Key("add-phone-done")})};
    }
    if (signedOut()) {
      return {make<AppButton>({.label = "Cancel", .onPressed = [this, at] { close(*at); }, .key = Key("add-phone-cancel")})};
    }
    return {make<AppButton>({.label = "Close", .onPressed = [this, at] { close(*at); }, .key = Key("add-phone-close")})};
  }

  ViewPtr doneView() {
    BoxDecoration ring;
    ring.color = AppPalette::online().withOpacity(0.16);
    ring.shape = BoxShape::circle;
    ViewPtr check = make<SizedBox>(
        {.width = 56,
         .height = 56,
         .child = make<DecoratedBox>(
             {.decoration = ring,
              .child = make<Center>({.child = make<AppIcon>({.glyph = AppGlyph::check, .size = 28, .color = AppPalette::online()})})})});
    const std::string who = paired_->empty() ? std::string("Your phone") : *paired_;
    return make<Column>({.spacing = 14,
                         .children = {make<Center>({.child = check}),
                                      liveRegion(make<Text>({.data = who + " is ready.",
                                                             .style = DesktopChrome::heading(),
                                                             .textAlign = TextAlign::center,
                                                             .key = Key("add-phone-ready")}))}});
  }

  ViewPtr waysIn() {
    AppNotifier& a = app();
    auto busyLabel = [&a](SignInProvider p) -> std::optional<std::string> {
      if (!a.signingIn() || a.signInProvider() != p) return std::nullopt;
      return a.loginUrl().empty() ? "Signing in\u2026" : "Waiting for your browser";
    };
    std::vector<ViewPtr> entries{
        make<SignInProviderButton>({.provider = SignInProvider::google,
                                    .onPressed = [this] { app().signInFromStep(SignInProvider::google).ignore(); },
                                    .busyLabel = busyLabel(SignInProvider::google),
                                    .autofocus = true}),
        make<SignInProviderButton>({.provider = SignInProvider::apple,
                                    .onPressed = [this] { app().signInFromStep(SignInProvider::apple).ignore(); },
                                    .busyLabel = busyLabel(SignInProvider::apple)}),
        make<Center>({.child = make<QuietLink>({.label = "Continue with email",
                                                .onPressed = [this] { app().signInFromStep(std::nullopt).ignore(); },
                                                .key = Key("add-phone-sign-in-email")})}),
    };
    if (!a.loginBrowserError().empty()) {
      entries.push_back(liveRegion(note(a.loginBrowserError(), AppColors::danger(), Key("add-phone-browser-error"))));
    }
    return make<Center>({.child = make<IntrinsicWidth>(
                             {.child = make<Column>({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                     .spacing = 10,
                                                     .children = std::move(entries)})})});
  }

  ViewPtr stores(double side) {
    std::vector<ViewPtr> marks;
    for (const char* name : {"App Store", "Google Play"}) {
      marks.push_back(make<Row>({.mainAxisSize = MainAxisSize::min,
                                 .spacing = 6,
                                 .children = {make<SizedBox>({.width = 16, .height = 16}),
                                              text(name, AppType::label({.color = AppPalette::textPrimary()}).merge({.fontWeight = 600}))}}));
    }
    return make<Column>(
        {.spacing = 12,
         .children = {make<Center>({.child = make<QrCodeView>({.data = phoneAppDownloadLink(view().args().webHost),
                                                               .size = side,
                                                               .semanticLabel = "QR code for Corvane on the App Store or Google Play",
                                                               .key = Key("add-phone-stores-qr")})}),
                      make<Center>({.child = make<Wrap>({.spacing = 16, .runSpacing = 6, .children = std::move(marks)})}),
                      make<Center>({.child = make<InlineLink>({.label = "\u2039 Back",
                                                               .onTap = [this] { showStores(false); },
                                                               .key = Key("add-phone-hide-downloads")})})}});
  }

  ViewPtr placeholderBox(double side, std::vector<ViewPtr> entries, Key key) {
    return make<Center>({.child = make<ConstrainedBox>(
                             {.constraints = BoxConstraints(side, side, side, kInfinity),
                              .child = coloredBox(AppTheme::isDark() ? Color(0xFF2A2A2A) : Color(0xFFEDEDEB),
                                                  make<Padding>({.padding = EdgeInsets::all(12),
                                                                 .child = make<Column>({.mainAxisAlignment = MainAxisAlignment::center,
                                                                                        .spacing = 10,
                                                                                        .children = std::move(entries)})}),
                                                  std::move(key))})});
  }

  ViewPtr codeArea(double side) {
    std::vector<ViewPtr> rows;
    const std::optional<PairTarget> t = target();
    if (!t) {
      const std::optional<CurrentUserProfile>& user = app().currentUser();
      const bool account = user && user->email.find('@') != std::string::npos;
      rows.push_back(placeholderBox(
          side, {note(account ? "Waiting for Corvane on this computer\u2026" : "Waiting for your account\u2026")},
          Key("add-phone-waiting")));
    } else if (handoffPrepared_) {
      const std::string link = phonePairLink(code(), t->email, t->machineId, handoff_, view().args().webHost);
      rows.push_back(make<Center>(
          {.child = make<Opacity>({.opacity = stopped_ ? 0.25 : 1.0,
                                   .child = make<QrCodeView>({.data = link,
                                                              .size = side,
                                                              .semanticLabel = "QR code to add your phone",
                                                              .key = Key("add-phone-qr")})})}));
    } else {
      rows.push_back(placeholderBox(side, {note("Preparing your code\u2026")}, Key("add-phone-preparing")));
    }
    rows.push_back(make<SizedBox>({.height = 12}));
    rows.push_back(make<Text>({.data = "Scan with the Corvane mobile app.",
                               .style = AppType::body({.color = AppPalette::textPrimary()}).merge({.fontWeight = 500}),
                               .textAlign = TextAlign::center}));
    if (t && emailCodeNote_ && !handoff_) {
      rows.push_back(note("Your phone will ask for a code from your email.", std::nullopt, Key("add-phone-email-code")));
    }
    rows.push_back(make<Center>({.child = make<Row>(
                                     {.mainAxisSize = MainAxisSize::min,
                                      .spacing = 4,
                                      .children = {note("No app yet?"),
                                                   make<InlineLink>({.label = "App Store \u00b7 Google Play",
                                                                     .onTap = [this] { showStores(true); },
                                                                     .key = Key("add-phone-show-downloads")})}})}));
    if (status_) rows.push_back(liveRegion(note(*status_, AppColors::danger(), Key("add-phone-status"))));
    return make<Column>({.crossAxisAlignment = CrossAxisAlignment::stretch, .spacing = 6, .children = std::move(rows)});
  }

  std::shared_ptr<HttpCancelToken> cancel_ = std::make_shared<HttpCancelToken>();
  std::optional<PhonePairRequest> pair_;
  std::optional<std::string> code_;
  bool closed_ = false;
  bool loopRunning_ = false;
  Timer sleepTimer_;
  std::optional<Completer<bool>> sleeping_;
  std::optional<std::string> handoff_;
  bool handoffPrepared_ = false;
  bool emailCodeNote_ = false;
  Timer renewTimer_;
  int64_t renewGeneration_ = 0;
  bool handoffActive_ = false;
  bool wasSignedOut_ = false;
  std::optional<std::string> paired_;
  bool downloads_ = false;
  int64_t joins_ = 0;
  bool stopped_ = false;
  std::optional<std::string> status_;
  bool sticky_ = false;
  ListenerSubscription appChanged_;
  ScrollController scroll_;
  FocusNode doneFocus_{"add-phone-done"};
};

}  // namespace

std::unique_ptr<State> AddPhoneDialog::createState() const { return std::make_unique<AddPhoneDialogState>(); }

}  // namespace corvane
