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

}  // namespace corvane::runner
