// Repository links on hostile text: a link that parses names an owner and
// a repository within their limits, and its clone address parses back to
// the same repository.
#include "app/core/github_repository.h"
#include "fuzz/fuzz_check.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (auto repo = GitHubRepository::parse(fuzz::textOf(data, size))) {
    FUZZ_CHECK(!repo->owner.empty() && repo->owner.size() <= 39);
    FUZZ_CHECK(!repo->name.empty() && repo->name.size() <= 100);
    FUZZ_CHECK(repo->name != "." && repo->name != "..");
    FUZZ_CHECK(GitHubRepository::parse(repo->url) == repo);
  }
  return 0;
}
