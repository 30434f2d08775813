// Sign-in: through the browser (optionally with a provider), or approved on
// another device by a code or a phone QR code, renewed before it runs out
// (at most 6 times). Every attempt takes a new epoch; results of an older
// attempt touch nothing but its own measurement.
#include "app/auth/sign_in_errors.h"
#include "app/auth/web_address.h"
#include "app/platform/failure.h"
#include "app/state/app_notifier.h"

namespace corvane {

struct AppNotifier::ApprovalRun {
  int64_t epoch;
  std::optional<WallTime> firstShownAt{};
  int64_t firstExpiresIn = 0;
};

namespace {

// Only the first end of a measured flow counts.
std::function<void(ProductOutcome)> firstCallOnly(std::function<void(ProductOutcome)> finish) {
  return [finish = std::move(finish), done = std::make_shared<bool>(false)](ProductOutcome o) {
    if (*done) return;
    *done = true;
    finish(o);
  };
}

bool isExpiredCode(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const PhoneSignInException& p) {
    return p.code() == "EXPIRED";
  } catch (...) {
    return false;
  }
}

}  // namespace

void AppNotifier::resetLoginBrowser() {
  ++loginBrowserRun_;
  openingLoginBrowser_ = false;
  loginBrowserError_.clear();
}

void AppNotifier::clearPhoneSignIn() {
  approvalQrUrl_.clear();
  approvalCode_.clear();
  approvalEmail_.clear();
  approvalSignIn_.reset();
  approvalConfirmed_ = false;
  approvalRefreshAt_.reset();
  approvalRefreshTimer_.cancel();
  std::optional<Completer<bool>> taken = std::move(approvalConfirm_);
  approvalConfirm_.reset();
  if (taken && !taken->isCompleted()) taken->complete(false);
}

void AppNotifier::measureSignInEnd(const std::function<void(ProductOutcome)>& finish, std::exception_ptr failure,
                                   int64_t epoch) {
  SignInEndReason reason = SignInEndReason::cancelled;
  if (approvalExpiredEpoch_ == epoch) {
    reason = SignInEndReason::expired;
  } else if (current(epoch)) {
    try {
      std::rethrow_exception(failure);
    } catch (const SignInException& e) {
      reason = signInEndReasonForCode(e.code());
    } catch (const PhoneSignInException& e) {
      reason = signInEndReasonForCode(e.code());
    } catch (const CliNotAvailableException&) {
      reason = SignInEndReason::cliUnavailable;
    } catch (...) {
      reason = SignInEndReason::other;
    }
  }
  switch (reason) {
    case SignInEndReason::cancelled:
    case SignInEndReason::denied:
      finish(ProductOutcome::cancelled);
      break;
    case SignInEndReason::timeout:
    case SignInEndReason::expired:
      finish(ProductOutcome::unknown);
      break;
    default:
      finish(ProductOutcome::failed);
  }
  measurement_->signInEnded(reason);
}

void AppNotifier::failSignIn(bool wasGuest, int64_t epoch, const std::string& text) {
  setStatus(wasGuest ? AppStatus::authenticated : AppStatus::unauthenticated);
  banner_ = text;
  bannerIsError_ = true;
  if (wasGuest && guest_ && !signedIn_) becomeGuest(epoch).ignore();
}

Future<void> AppNotifier::login(std::optional<SignInProvider> provider) {
  if (signingIn_ || signingOut_ || !signOutError_.empty()) co_return;
  auto finish = firstCallOnly(measurement_->beginSignIn());
  const bool wasGuest = !signedIn_;
  const int64_t epoch = invalidateAuthWork();
  workspace_->clearClosedWork();
  forgetOpenedCorvanes();
  banner_.clear();
  setStatus(AppStatus::bootstrapping);
  signingIn_ = true;
  signInProvider_ = provider;
  loginUrl_.clear();
  notify();
  bool measured = false;
  try {
    if (workspaceCleanup_) {
      auto cleanup = *workspaceCleanup_;
      co_await guard(std::move(cleanup));
    }
    if (current(epoch)) {
      auto client = signIn_->login(guard([this, epoch](const std::string& url) { onAuthorizeUrl(epoch, url); }), provider);
      co_await guard(std::move(client));
      if (current(epoch)) {
        finish(ProductOutcome::ok);
        measured = true;
        finishingSignIn_ = true;
        loginUrl_.clear();
        resetLoginBrowser();
        notify();
        auto opening = openSignedInWorkspace(epoch);
        co_await guard(std::move(opening));
        if (current(epoch) && status_ == AppStatus::authenticated) offerPhoneAfterSignIn(epoch).ignore();
      }
    }
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    if (!measured) measureSignInEnd(finish, failure, epoch);
    if (current(epoch)) failSignIn(wasGuest, epoch, userTextOf(failure));
  }
  finish(current(epoch) ? ProductOutcome::unknown : ProductOutcome::cancelled);
  if (current(epoch)) {
    resetLoginBrowser();
    finishingSignIn_ = false;
    loginUrl_.clear();
    signingIn_ = false;
    notify();
  }
}

Future<void> AppNotifier::openSignedInWorkspace(int64_t epoch) {
  signedIn_ = true;
  auto opening = finishBootstrapSignedIn();
  co_await guard(std::move(opening));
  if (current(epoch) && status_ == AppStatus::authenticated) guest_ = false;
}

void AppNotifier::onAuthorizeUrl(int64_t epoch, const std::string& url) {
  if (!current(epoch) || url == loginUrl_) return;
  resetLoginBrowser();
  loginUrl_ = url;
  notify();
  openLoginBrowser().ignore();
}

Future<void> AppNotifier::openLoginBrowser() {
  if (!signingIn_ || loginUrl_.empty() || openingLoginBrowser_) co_return;
  const int64_t epoch = authWork_;
  const std::string url = loginUrl_;
  const int64_t run = ++loginBrowserRun_;
  openingLoginBrowser_ = true;
  loginBrowserError_.clear();
  notify();
  bool opened = false;
  // Only http and https addresses with a host reach the browser.
  if (isOpenableWebAddress(url) && deps_.openSignInPage) {
    try {
      auto opening = deps_.openSignInPage(url);
      opened = co_await guard(std::move(opening));
    } catch (const std::exception&) {
      opened = false;
    }
  }
  if (!current(epoch) || loginBrowserRun_ != run || loginUrl_ != url) co_return;
  openingLoginBrowser_ = false;
  if (!opened) loginBrowserError_ = kBrowserNotOpened;
  notify();
}

Future<void> AppNotifier::signInFromStep(std::optional<SignInProvider> provider) {
  if (!signingIn_) return login(provider);
  if (finishingSignIn_) return readyVoid();
  if (signInProvider_ != provider) {
    cancelLogin();
    return login(provider);
  }
  if (!loginUrl_.empty()) return openLoginBrowser();
  return readyVoid();
}

Future<void> AppNotifier::approveFromStep(ApprovalSignIn kind) {
  if (!signingIn_) return loginByApproval(kind);
  if (kind != approvalSignIn_ && !finishingSignIn_) {
    cancelLogin();
    return loginByApproval(kind);
  }
  return readyVoid();
}

Future<void> AppNotifier::loginByApproval(ApprovalSignIn kind, bool refreshing) {
  if ((signingIn_ && !refreshing) || signingOut_ || !signOutError_.empty()) co_return;
  if (kind == ApprovalSignIn::code && !canSignInWithCode_) co_return;
  auto finish = firstCallOnly(measurement_->beginSignIn());
  const bool wasGuest = !signedIn_;
  const int64_t epoch = invalidateAuthWork();
  approvalPreviousEmail_ = currentUser_ ? currentUser_->email : "";
  workspace_->clearClosedWork();
  forgetOpenedCorvanes();
  banner_.clear();
  setStatus(AppStatus::bootstrapping);
  signingIn_ = true;
  signInProvider_.reset();
  loginUrl_.clear();
  clearPhoneSignIn();
  approvalSignIn_ = kind;
  if (!refreshing) approvalRefreshes_ = 0;
  notify();
  auto run = std::make_shared<ApprovalRun>(ApprovalRun{epoch});
  bool measured = false;
  bool renew = false;
  try {
    if (workspaceCleanup_) {
      auto cleanup = *workspaceCleanup_;
      co_await guard(std::move(cleanup));
    }
    if (current(epoch)) {
      SignInConfirm confirm = guard([this, epoch](const std::string& email) { return approvalConfirm(epoch, email); },
                                    Future<bool>::ready(false));
      Future<void> client;
      if (kind == ApprovalSignIn::code) {
        client = signIn_->loginWithCode(guard([this, run](const std::string& code, int64_t expiresIn) {
                                          if (!current(run->epoch)) return;
                                          approvalShown(*run, expiresIn);
                                          if (code == approvalCode_) return;
                                          approvalCode_ = code;
                                          notify();
                                        }),
                                        confirm);
      } else {
        client = signIn_->loginWithPhone(confirm, guard([this, run](const std::string& url, int64_t expiresIn) {
                                           if (!current(run->epoch)) return;
                                           approvalShown(*run, expiresIn);
                                           if (url == approvalQrUrl_) return;
                                           approvalQrUrl_ = url;
                                           notify();
                                         }));
      }
      co_await guard(std::move(client));
      if (current(epoch)) {
        finish(ProductOutcome::ok);
        measured = true;
        finishingSignIn_ = true;
        clearPhoneSignIn();
        notify();
        auto opening = openSignedInWorkspace(epoch);
        co_await guard(std::move(opening));
      }
    }
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    if (!measured) measureSignInEnd(finish, failure, epoch);
    if (current(epoch)) {
      const bool expired = isExpiredCode(failure);
      if (!measured && expired && approvalRefreshes_ <= 5) {
        renew = true;
      } else {
        failSignIn(wasGuest, epoch, expired ? std::string(kCodeRanOut) : userTextOf(failure));
      }
    }
  }
  finish(current(epoch) ? ProductOutcome::unknown : ProductOutcome::cancelled);
  if (!current(epoch)) co_return;
  finishingSignIn_ = false;
  clearPhoneSignIn();
  signingIn_ = false;
  if (renew) {
    ++approvalRefreshes_;
    loginByApproval(kind, true).ignore();
  } else {
    notify();
  }
}

void AppNotifier::approvalShown(ApprovalRun& run, int64_t expiresIn) {
  const WallTime n = now();
  if (!run.firstShownAt) {
    run.firstShownAt = n;
    run.firstExpiresIn = expiresIn;
  }
  WallTime refreshAt = *run.firstShownAt + 600s;
  if (expiresIn < run.firstExpiresIn && n + seconds(expiresIn) < refreshAt) refreshAt = n + seconds(expiresIn);
  refreshAt -= 15s;
  if (refreshAt == approvalRefreshAt_) return;
  approvalRefreshAt_ = refreshAt;
  approvalRefreshTimer_.cancel();
  const Duration wait = std::max(Duration::zero(), Duration(refreshAt - n));
  approvalRefreshTimer_ = startTimer(wait, [this, epoch = run.epoch] { refreshApproval(epoch); });
}

Future<bool> AppNotifier::approvalConfirm(int64_t epoch, const std::string& email) {
  if (!current(epoch)) return Future<bool>::ready(false);
  Completer<bool> answer;
  approvalConfirm_ = answer;
  approvalEmail_ = email;
  notify();
  return answer.future();
}

void AppNotifier::confirmPhoneSignIn(bool yes) {
  std::optional<Completer<bool>> taken = std::move(approvalConfirm_);
  approvalConfirm_.reset();
  approvalEmail_.clear();
  const bool open = taken && !taken->isCompleted();
  if (yes && open) {
    approvalConfirmed_ = true;
    approvalRefreshAt_.reset();
    approvalRefreshTimer_.cancel();
  }
  if (open) taken->complete(yes);
  notify();
}

void AppNotifier::refreshApproval(int64_t epoch) {
  if (!current(epoch) || !signingIn_ || !approvalSignIn_ || !approvalEmail_.empty() || approvalConfirmed_) return;
  approvalExpiredEpoch_ = epoch;
  if (approvalRefreshes_ < 6) {
    ++approvalRefreshes_;
    signIn_->cancel();
    loginByApproval(*approvalSignIn_, true).ignore();
    return;
  }
  const int64_t fresh = invalidateAuthWork();
  signingIn_ = false;
  clearPhoneSignIn();
  setStatus(!signedIn_ ? AppStatus::authenticated : AppStatus::unauthenticated);
  banner_ = kCodeRanOut;
  bannerIsError_ = true;
  signIn_->cancel();
  notify();
  if (!signedIn_ && guest_) becomeGuest(fresh).ignore();
}

void AppNotifier::cancelLogin() {
  if (!signingIn_ || finishingSignIn_) return;
  const int64_t fresh = invalidateAuthWork();
  signingIn_ = false;
  loginUrl_.clear();
  clearPhoneSignIn();
  setStatus(!signedIn_ ? AppStatus::authenticated : AppStatus::unauthenticated);
  banner_.clear();
  bannerIsError_ = false;
  signIn_->cancel();
  notify();
  if (!signedIn_ && guest_) becomeGuest(fresh).ignore();
}

}  // namespace corvane
