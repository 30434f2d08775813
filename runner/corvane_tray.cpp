#include "runner/corvane_tray.h"

#include <shellapi.h>

#include <algorithm>

#include "runner/utils.h"

namespace corvane::runner {

namespace {

constexpr UINT kTrayIconId = 1;

bool IsTrue(const ui::EncodableValue* v) { return v != nullptr && v->get<bool>() != nullptr && *v->get<bool>(); }

int64_t NowMillis() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  const int64_t ticks = (int64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return ticks / 10000 - 11644473600000LL;
}

void BringWindowToFront(HWND window) {
  if (window == nullptr) return;
  if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
}

}  // namespace

std::wstring TrayMenuLabel(const std::string& title) {
  std::wstring text = Utf8ToWide(title);
  for (wchar_t& c : text)
    if (c == L'\t' || c == L'\n' || c == L'\r') c = L' ';
  if (text.size() > 60) {
    const size_t keep = IS_HIGH_SURROGATE(text[58]) ? 58 : 59;
    text = text.substr(0, keep) + L"\u2026";
  }
  std::wstring out;
  for (wchar_t c : text) {
    out += c;
    if (c == L'&') out += L'&';
  }
  return out;
}

std::wstring FormatEntryAge(int64_t millis, bool ready, int64_t nowMillis) {
  if (millis <= 0) return L"";
  int64_t seconds = (nowMillis - millis) / 1000;
  if (seconds < 1) seconds = 0;
  if (seconds <= 59) return ready ? L"now" : std::to_wstring(seconds) + L"s";
  if (seconds < 3600) return std::to_wstring(seconds / 60) + L"m";
  if (seconds < 86400) return std::to_wstring(seconds / 3600) + L"h";
  return std::to_wstring(seconds / 86400) + L"d";
}

CorvaneTray::CorvaneTray(BinaryMessenger* messenger, HWND window, std::function<void()> quit)
    : channel_(std::make_unique<RunnerMethodChannel>(messenger, "corvane/status_menu")),
      window_(window),
      quit_(std::move(quit)) {
  taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
  icon_ = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101), IMAGE_ICON,
                                        GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  ownsIcon_ = icon_ != nullptr;
  if (icon_ == nullptr) icon_ = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));  // the system's (shared) application icon
}

CorvaneTray::~CorvaneTray() { Shutdown(); }

void CorvaneTray::Start() {
  if (closing_) return;
  std::weak_ptr<CorvaneTray> self = weak_from_this();
  channel_->SetHandler([self](const ui::MethodCall& call, MethodReply reply) {
    if (auto tray = self.lock()) {
      tray->HandleCall(call, reply);
    } else {
      reply.NotImplemented();
    }
  });
  AddIcon();
}

std::wstring CorvaneTray::Tooltip() const {
  if (!workspaceAvailable_) return L"Corvane";
  return L"Corvane \u00B7 " + std::to_wstring(ready_.size()) + L" unread";
}

void CorvaneTray::AddIcon() {
  if (closing_) return;
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = window_;
  data.uID = kTrayIconId;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
  data.uCallbackMessage = kTrayCallbackMessage;
  data.hIcon = icon_;
  const std::wstring tip = Tooltip().substr(0, 127);
  std::copy(tip.begin(), tip.end(), data.szTip);
  if (icon_ != nullptr && Shell_NotifyIconW(NIM_ADD, &data)) {
    iconAdded_ = true;
    data.uVersion = NOTIFYICON_VERSION_4;
    if (!Shell_NotifyIconW(NIM_SETVERSION, &data)) {
      Shell_NotifyIconW(NIM_DELETE, &data);
      iconAdded_ = false;
    }
  }
  if (!iconAdded_ && !IsWindowVisible(window_)) BringWindowToFront(window_);
}

void CorvaneTray::RefreshTooltip() {
  if (closing_ || !iconAdded_) return;
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = window_;
  data.uID = kTrayIconId;
  data.uFlags = NIF_TIP | NIF_SHOWTIP;
  const std::wstring tip = Tooltip().substr(0, 127);
  std::copy(tip.begin(), tip.end(), data.szTip);
  if (!Shell_NotifyIconW(NIM_MODIFY, &data)) {
    iconAdded_ = false;
    Shell_NotifyIconW(NIM_DELETE, &data);
    if (!IsWindowVisible(window_)) BringWindowToFront(window_);
  }
}

bool CorvaneTray::IsIconShown() {
  RefreshTooltip();
  return !closing_ && iconAdded_;
}

void CorvaneTray::HandleCall(const ui::MethodCall& call, const MethodReply& reply) {
  if (call.method == "update") {
    const bool apply = call.arguments.get<ui::EncodableMap>() != nullptr && !closing_;
    if (apply) ApplyUpdate(call.arguments);
    reply.Success();
    if (apply) RefreshTooltip();
  } else if (call.method == "quit") {
    reply.Success();
    if (!closing_ && quit_) quit_();
  } else {
    reply.NotImplemented();
  }
}

void CorvaneTray::ApplyUpdate(const ui::EncodableValue& menu) {
  workspaceAvailable_ = IsTrue(menu.find(ui::EncodableValue("workspaceAvailable")));
  ready_.clear();
  if (const ui::EncodableValue* entries = menu.find(ui::EncodableValue("entries"))) {
    if (const auto* list = entries->get<ui::EncodableList>()) {
      for (const ui::EncodableValue& e : *list)
        if (e.get<ui::EncodableMap>() && IsTrue(e.find(ui::EncodableValue("unread")))) ready_.push_back(e);
    }
  }
  working_.clear();
  const ui::EncodableValue* working = menu.find(ui::EncodableValue("workingEntries"));
  if (workspaceAvailable_ && working && working->get<ui::EncodableList>()) working_ = *working->get<ui::EncodableList>();
}

namespace {

void AppendTrayEntry(HMENU menu, const ui::EncodableValue& entry, bool ready, UINT id, int64_t now) {
  if (!entry.get<ui::EncodableMap>()) return;
  const ui::EncodableValue* title = entry.find(ui::EncodableValue("title"));
  const std::string text =
      title && title->asString() && !title->asString()->empty() ? *title->asString() : "Unavailable corvane";
  std::wstring label = TrayMenuLabel(text);
  const ui::EncodableValue* at = entry.find(ui::EncodableValue(ready ? "receivedAt" : "startedAt"));
  const std::wstring age = FormatEntryAge(at && at->asInt() ? *at->asInt() : 0, ready, now);
  if (!age.empty()) label += L"\t" + age;
  const ui::EncodableValue* unavailable = entry.find(ui::EncodableValue("unavailable"));
  AppendMenuW(menu, MF_STRING | (unavailable && unavailable->asString() ? MF_GRAYED : 0), id, label.c_str());
}

void AppendHeader(HMENU menu, const std::wstring& text) { AppendMenuW(menu, MF_STRING | MF_GRAYED, 0, text.c_str()); }

}  // namespace

HMENU CorvaneTray::BuildStatusMenu() const {
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return nullptr;
  const int64_t now = NowMillis();
  const size_t n = ready_.size();
  if (n > 0) {
    AppendHeader(menu, L"Ready (" + std::to_wstring(n) + L")");
    for (size_t i = 0; i < std::min<size_t>(n, 5); ++i) AppendTrayEntry(menu, ready_[i], true, kTrayReadyBase + UINT(i), now);
    if (n >= 6) AppendHeader(menu, std::to_wstring(n - 5) + L" more");
  } else {
    AppendHeader(menu, workspaceAvailable_ ? L"All caught up" : L"Open Corvane to get started");
  }
  if (workspaceAvailable_ && !working_.empty()) {
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendHeader(menu, L"Working (" + std::to_wstring(working_.size()) + L")");
    for (size_t i = 0; i < working_.size(); ++i) AppendTrayEntry(menu, working_[i], false, kTrayWorkingBase + UINT(i), now);
  }
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, kTrayMenuOpen, L"Open Corvane");
  AppendMenuW(menu, MF_STRING, kTrayMenuQuit, L"Quit");
  SetMenuDefaultItem(menu, kTrayMenuOpen, FALSE);
  return menu;
}

void CorvaneTray::ShowStatusMenu(POINT anchor) {
  if (closing_ || menuOpen_) return;
  // The menu and the choice work on copies: an update while it is open
  // does not move the entries under it.
  const ui::EncodableList ready = ready_;
  const ui::EncodableList working = working_;
  HMENU menu = BuildStatusMenu();
  if (menu == nullptr) return;
  SetForegroundWindow(window_);
  if (closing_) {
    DestroyMenu(menu);
    return;
  }
  menuOpen_ = true;
  UINT flags = TPM_RETURNCMD | TPM_NONOTIFY | TPM_BOTTOMALIGN | TPM_RIGHTBUTTON;
  flags |= GetSystemMetrics(SM_MENUDROPALIGNMENT) != 0 ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
  const UINT command = static_cast<UINT>(TrackPopupMenu(menu, flags, anchor.x, anchor.y, 0, window_, nullptr));
  menuOpen_ = false;
  DestroyMenu(menu);
  if (closing_) return;
  PostMessageW(window_, WM_NULL, 0, 0);
  Act(command, ready, working);
}

void CorvaneTray::Act(UINT command, const ui::EncodableList& ready, const ui::EncodableList& working) {
  if (command == kTrayMenuOpen) {
    SendOpenApp();
  } else if (command == kTrayMenuQuit) {
    if (auto quit = quit_) quit();
  } else if (command >= kTrayReadyBase && command < kTrayReadyBase + std::min<size_t>(ready.size(), 5)) {
    SendSelected(ready[command - kTrayReadyBase]);
  } else if (command >= kTrayWorkingBase && command < kTrayWorkingBase + working.size()) {
    SendSelected(working[command - kTrayWorkingBase]);
  }
}

std::optional<LRESULT> CorvaneTray::HandleWindowMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  if (closing_) return std::nullopt;
  if (taskbarCreated_ != 0 && message == taskbarCreated_) {
    iconAdded_ = false;
    AddIcon();
    return 0;
  }
  if (message != kTrayCallbackMessage) return std::nullopt;
  switch (LOWORD(lparam)) {
    case WM_CONTEXTMENU:
      ShowStatusMenu({static_cast<short>(LOWORD(wparam)), static_cast<short>(HIWORD(wparam))});
      break;
    case NIN_SELECT:
    case NIN_KEYSELECT:
      SendOpenApp();
      break;
    default:
      break;
  }
  return 0;
}

void CorvaneTray::SendSelected(const ui::EncodableValue& entry) {
  if (!closing_ && channel_) channel_->Invoke("selected", entry);
}

void CorvaneTray::SendOpenApp() {
  if (closing_) return;
  BringWindowToFront(window_);
  if (!closing_ && channel_) channel_->Invoke("openApp");
}

void CorvaneTray::SendHidden() {
  if (!closing_ && channel_) channel_->Invoke("hidden");
}

void CorvaneTray::BeginClose() {
  closing_ = true;
  if (menuOpen_) EndMenu();
}

void CorvaneTray::Shutdown() {
  if (shutDown_) return;
  shutDown_ = true;
  BeginClose();
  if (channel_) channel_->SetHandler(nullptr);
  if (iconAdded_) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = window_;
    data.uID = kTrayIconId;
    Shell_NotifyIconW(NIM_DELETE, &data);
    iconAdded_ = false;
  }
  window_ = nullptr;
  if (icon_ != nullptr && ownsIcon_) DestroyIcon(icon_);
  icon_ = nullptr;
  quit_ = nullptr;
}

}  // namespace corvane::runner
