#include "runner/community_links.h"

#include "runner/utils.h"

namespace corvane::runner {

namespace {
constexpr size_t kMinLinkBytes = 11;
constexpr size_t kMaxLinkBytes = 240;
constexpr size_t kMaxQueued = 20;
constexpr char kScheme[] = "corvane://";

bool HasScheme(const std::string& text) {
  for (size_t i = 0; kScheme[i] != '\0'; ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kScheme[i]) return false;
  }
  return true;
}
}  // namespace

CommunityLinks& CommunityLinks::Instance() {
  static CommunityLinks links;
  return links;
}

void CommunityLinks::OpenCommunityLink(const std::string& text) {
  if (text.size() < kMinLinkBytes || text.size() > kMaxLinkBytes) return;
  if (!HasScheme(text)) return;
  if (ready_ && channel_) {
    channel_->Invoke("open", ui::EncodableValue(text));
    return;
  }
  if (queue_.size() < kMaxQueued) queue_.push_back(text);
}

void CommunityLinks::OpenCommunityLinks(const std::vector<std::string>& texts) {
  for (const auto& t : texts) OpenCommunityLink(t);
}

void CommunityLinks::OpenCommunityLinksFromCommandLine(const wchar_t* commandLine) {
  OpenCommunityLinks(SplitCommandLine(commandLine));
}

std::vector<std::string> CommunityLinks::TakeQueued() {
  std::vector<std::string> out(queue_.begin(), queue_.end());
  queue_.clear();
  return out;
}

void CommunityLinks::RegisterCommunityLinksChannel(BinaryMessenger* messenger) {
  if (channel_) channel_->SetHandler(nullptr);
  channel_ = std::make_unique<RunnerMethodChannel>(messenger, "corvane/community_links");
  channel_->SetHandler([this](const ui::MethodCall& call, MethodReply reply) { HandleCommunityLinksCall(call, reply); });
}

void CommunityLinks::CloseCommunityLinksChannel() {
  if (channel_) channel_->SetHandler(nullptr);
  channel_.reset();
  ready_ = false;
}

void CommunityLinks::HandleCommunityLinksCall(const ui::MethodCall& call, const MethodReply& reply) {
  if (call.method != "ready") {
    reply.NotImplemented();
    return;
  }
  ready_ = true;
  ui::EncodableList links;
  for (std::string& link : TakeQueued()) links.emplace_back(std::move(link));
  reply.Success(links);
}

}  // namespace corvane::runner
