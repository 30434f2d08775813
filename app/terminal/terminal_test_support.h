// Values the terminal tests share.
#pragma once

namespace corvane {

// A well-formed stream id.
inline constexpr const char* kTestStreamId = "0123abcd-4567-89ef-0123-456789abcdef";

}  // namespace corvane
