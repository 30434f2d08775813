// The signed-in account's profile as the account menu shows it, read from
// the data of the service's /api/auth/me reply.
//
//   CurrentUserProfile p = CurrentUserProfile::fromMe(data);   // or ProfileFormatError
#pragma once

#include <boost/json.hpp>
#include <optional>
#include <string>

#include "app/platform/failure.h"

namespace corvane {

// The reply holds no usable profile ("missing user profile", "missing user email").
class ProfileFormatError : public Failure {
 public:
  using Failure::Failure;
};

struct CurrentUserProfile {
  std::optional<std::string> id{};
  std::optional<std::string> name{};  // trimmed; none when blank
  std::string email{};                // trimmed, never blank
  std::optional<std::string> avatarUrl{};

  // `user.email` is required; `avatarUrl` is read beside `user`, not inside it.
  static CurrentUserProfile fromMe(const boost::json::value& data);
  bool operator==(const CurrentUserProfile&) const = default;
};

}  // namespace corvane
