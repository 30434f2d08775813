#include "runner/corvane_notifications.h"

#include "runner/utils.h"

namespace corvane::runner {

namespace {

constexpr char kLaunchPrefix[] = "corvane://notification";
constexpr size_t kLaunchPrefixBytes = 22;
constexpr size_t kMaxLaunchBytes = 240;

// A string member of a map; anything else counts as absent.
std::optional<std::string> StringArg(const ui::EncodableValue& args, const char* key) {
  const ui::EncodableValue* v = args.find(ui::EncodableValue(key));
  if (v == nullptr || v->asString() == nullptr) return std::nullopt;
  return *v->asString();
}

bool ValidTag(const std::optional<std::string>& tag) { return tag && !tag->empty() && tag->size() <= 64; }

}  // namespace

std::wstring XmlEscape(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    switch (c) {
      case L'&':
        out += L"&amp;";
        break;
      case L'<':
        out += L"&lt;";
        break;
      case L'>':
        out += L"&gt;";
        break;
      case L'"':
        out += L"&quot;";
        break;
      case L'\'':
        out += L"&apos;";
        break;
      default:
        if (c < 0x20 && c != L'\t' && c != L'\n' && c != L'\r') break;
        out += c;
    }
  }
  return out;
}

std::wstring ToastLaunchUri(const std::optional<std::string>& launch) {
  if (launch && launch->size() <= kMaxLaunchBytes && launch->size() >= kLaunchPrefixBytes &&
      launch->compare(0, kLaunchPrefixBytes, kLaunchPrefix) == 0) {
    return Utf8ToWide(*launch);
  }
  return Utf8ToWide(kLaunchPrefix);
}

std::wstring ToastDocument(const std::wstring& title, const std::wstring& body, const std::wstring& launch) {
  return L"<toast activationType=\"protocol\" launch=\"" + XmlEscape(launch) +
         L"\"><visual><binding template=\"ToastGeneric\"><text hint-maxLines=\"1\">" + XmlEscape(title) +
         L"</text><text>" + XmlEscape(body) + L"</text></binding></visual></toast>";
}

CorvaneNotifications::CorvaneNotifications(BinaryMessenger* messenger, ToastPlatform& platform)
    : channel_(messenger, "corvane/notifications"), platform_(platform) {
  channel_.SetHandler([this](const ui::MethodCall& call, MethodReply reply) { HandleNotificationsCall(call, reply); });
}

CorvaneNotifications::~CorvaneNotifications() { channel_.SetHandler(nullptr); }

std::string CorvaneNotifications::ShowToast(const std::wstring& tag, const std::wstring& title,
                                            const std::wstring& body, const std::wstring& launch) {
  const std::string permission = platform_.QueryPermission();
  if (permission == "denied" || permission == "unavailable") return permission;
  return platform_.Show(ToastDocument(title, body, launch), tag) ? "granted" : "unknown";
}

void CorvaneNotifications::HandleNotificationsCall(const ui::MethodCall& call, const MethodReply& reply) {
  if (call.method == "authorize") {
    reply.Success(ui::EncodableValue(platform_.QueryPermission()));
  } else if (call.method == "show") {
    auto tag = StringArg(call.arguments, "tag");
    auto title = StringArg(call.arguments, "title");
    auto body = StringArg(call.arguments, "body");
    if (!ValidTag(tag) || !title || !body) {
      reply.Error("INVALID_NOTIFICATION", "Missing tag, title or body");
      return;
    }
    reply.Success(ui::EncodableValue(ShowToast(Utf8ToWide(*tag), Utf8ToWide(*title), Utf8ToWide(*body),
                                               ToastLaunchUri(StringArg(call.arguments, "launch")))));
  } else if (call.method == "withdraw") {
    auto tag = StringArg(call.arguments, "tag");
    if (ValidTag(tag)) platform_.Withdraw(Utf8ToWide(*tag));
    reply.Success();
  } else {
    reply.NotImplemented();
  }
}

}  // namespace corvane::runner
