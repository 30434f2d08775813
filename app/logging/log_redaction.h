// Makes texts and payloads safe to log: credentials are replaced by
// "<redacted>". Every line the log files receive passes through
// redactSecretsInText; payloads are rendered with redactValue.
//
//   redactSecretsInText("Authorization: Bearer abcdefgh1234")
//       // "Authorization: Bearer <redacted>"
//   summariseForLog(payload)   // "{machineId: m1, token: <redacted>}"
#pragma once

#include <string>
#include <string_view>

#include <boost/json.hpp>

namespace corvane {

// Rewrites, in this order: Bearer values (8+ characters), "sk-" keys (8+),
// assignments to keys naming a token, secret, password, passphrase,
// credential or API key (values of 6+), URL query values whose name holds
// token, key, secret or sig, and values given after a command-line flag
// that names a token, secret, password, passphrase, credential or key.
// Applying it twice changes nothing more.
std::string redactSecretsInText(std::string_view text);

// One line: null as "null", objects as "{key: value, ...}" with the values
// of secret-looking keys masked, arrays as their size ("[3 items]"), other
// values as their text cut to 120 characters and "…". Texts inside are not
// rewritten; only keys decide what is masked.
std::string redactValue(const boost::json::value& value);

// redactValue of `payload`, cut to 1,200 characters and "…".
std::string summariseForLog(const boost::json::object& payload);

}  // namespace corvane
