#include "app/coding_memory/coding_memory_failure.h"

#include <map>

namespace corvane {

std::string codingMemoryError(std::exception_ptr error) {
  static const std::string kChanged =
      "Memories changed while you were reviewing. Refresh and review the current version. Your edit is still here.";
  static const std::string kExpired = "This preview expired or the connection changed. Review it again before applying.";
  static const std::string kDirect = "Open Corvane directly on this computer to manage memories.";
  static const std::string kLimited = "This memory can no longer be limited this way. Go back and refresh its details.";
  static const std::map<std::string, std::string> kTexts = {
      {"OWNER_CHANGED", "Your account changed. Reopen Memories to continue."},
      {"UNSUPPORTED", "Coding memory is not enabled in this local service."},
      {"PERSON_ONLY", kDirect},
      {"UNKNOWN_CALLER", kDirect},
      {"UNVERIFIED_CALLER", kDirect},
      {"PREVIEW_CHANGED", kChanged},
      {"REVISION_CONFLICT", kChanged},
      {"PAGE_CHANGED", kChanged},
      {"PREFERENCES_CHANGED", kChanged},
      {"PREVIEW_REQUIRED", kExpired},
      {"CONNECTION_CHANGED", kExpired},
      {"NOT_FOUND", "This memory was removed or is no longer available."},
      {"FEEDBACK_CHANGED", "Your feedback changed elsewhere. Refresh recent recall before changing it again."},
      {"RECALL_UNAVAILABLE", "That recall is no longer available. Refresh recent recall to see the current history."},
      {"PROJECT_UNAVAILABLE", "That project is no longer available for memory. Choose another project."},
      {"SCOPE_NARROWING_ONLY", kLimited},
      {"MEMORY_NOT_ACTIVE", kLimited},
      {"TIMEOUT",
       "The local service did not reply. If you were saving, refresh to check whether it finished before trying "
       "again."},
  };
  static const std::string kUnavailable = "Memories are unavailable right now. Try again when the local service is ready.";
  try {
    if (error) std::rethrow_exception(error);
  } catch (const CodingMemoryFailure& f) {
    auto it = kTexts.find(f.code());
    return it == kTexts.end() ? kUnavailable : it->second;
  } catch (...) {
  }
  return kUnavailable;
}

}  // namespace corvane
