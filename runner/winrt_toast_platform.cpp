#include "runner/winrt_toast_platform.h"

#include <hstring.h>
#include <inspectable.h>

#include "runner/com_ref.h"

namespace corvane::runner {

namespace {

constexpr HRESULT kElementNotFound = static_cast<HRESULT>(0x80070490);

// The runtime interfaces this file calls, in their vtable order after
// IInspectable's three methods; slots it never calls are placeholders.
struct IXmlDocument : IInspectable {};
struct IToastNotification : IInspectable {};

struct IXmlDocumentIO : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE LoadXml(HSTRING xml) = 0;
};

struct IToastNotification2 : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE put_Tag(HSTRING value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Tag(HSTRING* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Group(HSTRING value) = 0;
};

struct IToastNotifier : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE Show(IToastNotification* toast) = 0;
  virtual HRESULT STDMETHODCALLTYPE Hide(IToastNotification* toast) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Setting(int32_t* setting) = 0;
};

struct IToastNotificationFactory : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE CreateToastNotification(IXmlDocument* content, IToastNotification** toast) = 0;
};

struct IToastNotificationManagerStatics : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE CreateToastNotifier(IToastNotifier** notifier) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateToastNotifierWithId(HSTRING appId, IToastNotifier** notifier) = 0;
};

struct IToastNotificationHistory : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE RemoveGroup(HSTRING group) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveGroupWithId(HSTRING group, HSTRING appId) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveGroupedTagWithId(HSTRING tag, HSTRING group, HSTRING appId) = 0;
};

struct IToastNotificationManagerStatics2 : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_History(IToastNotificationHistory** history) = 0;
};

constexpr IID kIidXmlDocument = {0xf7f3a506, 0x1e87, 0x42d6, {0xbc, 0xfb, 0xb8, 0xc8, 0x09, 0xfa, 0x54, 0x94}};
constexpr IID kIidXmlDocumentIO = {0x6cd0e74e, 0xee65, 0x4489, {0x9e, 0xbf, 0xca, 0x43, 0xe8, 0x7b, 0xa6, 0x37}};
constexpr IID kIidToastNotification2 = {0x9dfb9fd1, 0x143a, 0x490e, {0x90, 0xbf, 0xb9, 0xfb, 0xa7, 0x13, 0x2d, 0xe7}};
constexpr IID kIidToastNotificationFactory = {
    0x04124b20, 0x82c6, 0x4229, {0xb1, 0x09, 0xfd, 0x9e, 0xd4, 0x66, 0x2b, 0x53}};
constexpr IID kIidToastManagerStatics = {0x50ac103f, 0xd235, 0x4598, {0xbb, 0xef, 0x98, 0xfe, 0x4d, 0x1a, 0x3a, 0xd4}};
constexpr IID kIidToastManagerStatics2 = {0x7ab93c52, 0x0e48, 0x4750, {0xba, 0x9d, 0x1a, 0x41, 0x13, 0x98, 0x18, 0x47}};

// The runtime's entry points in combase.dll, looked up once.
struct Runtime {
  using GetFactory = HRESULT(WINAPI*)(HSTRING, REFIID, void**);
  using Activate = HRESULT(WINAPI*)(HSTRING, IInspectable**);
  using CreateString = HRESULT(WINAPI*)(PCNZWCH, UINT32, HSTRING*);
  using DeleteString = HRESULT(WINAPI*)(HSTRING);
  GetFactory getFactory = nullptr;
  Activate activate = nullptr;
  CreateString createString = nullptr;
  DeleteString deleteString = nullptr;

  bool ready() const { return getFactory && activate && createString && deleteString; }

  static const Runtime& Get() {
    static const Runtime runtime = [] {
      Runtime r;
      HMODULE combase = LoadLibraryExW(L"combase.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
      if (combase == nullptr) return r;
      r.getFactory = reinterpret_cast<GetFactory>(reinterpret_cast<void*>(GetProcAddress(combase, "RoGetActivationFactory")));
      r.activate = reinterpret_cast<Activate>(reinterpret_cast<void*>(GetProcAddress(combase, "RoActivateInstance")));
      r.createString = reinterpret_cast<CreateString>(reinterpret_cast<void*>(GetProcAddress(combase, "WindowsCreateString")));
      r.deleteString = reinterpret_cast<DeleteString>(reinterpret_cast<void*>(GetProcAddress(combase, "WindowsDeleteString")));
      return r;
    }();
    return runtime;
  }
};

// A runtime string, deleted when it goes out of scope.
class RtString {
 public:
  RtString(const Runtime& rt, const std::wstring& text) : rt_(rt) {
    if (FAILED(rt_.createString(text.c_str(), static_cast<UINT32>(text.size()), &value_))) value_ = nullptr;
  }
  ~RtString() {
    if (value_) rt_.deleteString(value_);
  }
  RtString(const RtString&) = delete;
  RtString& operator=(const RtString&) = delete;
  HSTRING get() const { return value_; }
  bool ok(const std::wstring& text) const { return value_ != nullptr || text.empty(); }

 private:
  const Runtime& rt_;
  HSTRING value_ = nullptr;
};

const std::wstring kAppId = L"Ombrix.Corvane";

HRESULT ManagerStatics(const Runtime& rt, REFIID iid, void** out) {
  const std::wstring name = L"Windows.UI.Notifications.ToastNotificationManager";
  RtString cls(rt, name);
  if (!cls.ok(name)) return E_OUTOFMEMORY;
  return rt.getFactory(cls.get(), iid, out);
}

HRESULT CreateNotifier(const Runtime& rt, ComRef<IToastNotifier>& notifier) {
  ComRef<IToastNotificationManagerStatics> statics;
  HRESULT hr = ManagerStatics(rt, kIidToastManagerStatics, statics.out());
  if (FAILED(hr)) return hr;
  RtString appId(rt, kAppId);
  if (!appId.ok(kAppId)) return E_OUTOFMEMORY;
  return statics->CreateToastNotifierWithId(appId.get(), notifier.typed());
}

}  // namespace

std::string ToastPermissionOfSetting(int32_t setting) {
  if (setting == 0) return "granted";
  if (setting >= 1 && setting <= 3) return "denied";
  return "unavailable";
}

std::string ToastPermissionOfError(HRESULT error) { return error == kElementNotFound ? "unknown" : "unavailable"; }

std::string WinRtToastPlatform::QueryPermission() {
  const Runtime& rt = Runtime::Get();
  if (!rt.ready()) return "unavailable";
  ComRef<IToastNotifier> notifier;
  HRESULT hr = CreateNotifier(rt, notifier);
  int32_t setting = -1;
  if (SUCCEEDED(hr)) hr = notifier->get_Setting(&setting);
  if (FAILED(hr)) return ToastPermissionOfError(hr);
  return ToastPermissionOfSetting(setting);
}

bool WinRtToastPlatform::Show(const std::wstring& document, const std::wstring& tag) {
  const Runtime& rt = Runtime::Get();
  if (!rt.ready()) return false;
  const std::wstring xmlClass = L"Windows.Data.Xml.Dom.XmlDocument";
  const std::wstring toastClass = L"Windows.UI.Notifications.ToastNotification";
  const std::wstring group = kToastGroup;
  RtString xmlName(rt, xmlClass), toastName(rt, toastClass), text(rt, document), tagText(rt, tag),
      groupText(rt, group);
  if (!xmlName.ok(xmlClass) || !toastName.ok(toastClass) || !text.ok(document) || !tagText.ok(tag) ||
      !groupText.ok(group)) {
    return false;
  }
  ComRef<IInspectable> instance;
  if (FAILED(rt.activate(xmlName.get(), instance.typed()))) return false;
  ComRef<IXmlDocumentIO> io;
  ComRef<IXmlDocument> xml;
  if (FAILED(instance->QueryInterface(kIidXmlDocumentIO, io.out())) || FAILED(io->LoadXml(text.get())) ||
      FAILED(instance->QueryInterface(kIidXmlDocument, xml.out()))) {
    return false;
  }
  ComRef<IToastNotificationFactory> factory;
  ComRef<IToastNotification> toast;
  ComRef<IToastNotification2> tagged;
  if (FAILED(rt.getFactory(toastName.get(), kIidToastNotificationFactory, factory.out())) ||
      FAILED(factory->CreateToastNotification(xml.p, toast.typed())) ||
      FAILED(toast->QueryInterface(kIidToastNotification2, tagged.out())) || FAILED(tagged->put_Tag(tagText.get())) ||
      FAILED(tagged->put_Group(groupText.get()))) {
    return false;
  }
  ComRef<IToastNotifier> notifier;
  return SUCCEEDED(CreateNotifier(rt, notifier)) && SUCCEEDED(notifier->Show(toast.p));
}

void WinRtToastPlatform::Withdraw(const std::wstring& tag) {
  const Runtime& rt = Runtime::Get();
  if (!rt.ready()) return;
  ComRef<IToastNotificationManagerStatics2> statics;
  ComRef<IToastNotificationHistory> history;
  if (FAILED(ManagerStatics(rt, kIidToastManagerStatics2, statics.out())) || FAILED(statics->get_History(history.typed())))
    return;
  const std::wstring group = kToastGroup;
  RtString tagText(rt, tag), groupText(rt, group), appId(rt, kAppId);
  history->RemoveGroupedTagWithId(tagText.get(), groupText.get(), appId.get());
}

}  // namespace corvane::runner
