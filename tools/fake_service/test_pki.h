// Throwaway certificates for loopback TLS test servers, made fresh in each
// run so that no key is ever committed.
//
//   TestCertificate ca = issueTestCertificate("Test CA", "", nullptr);
//   TestCertificate server = issueTestCertificate("localhost", "DNS:localhost,IP:127.0.0.1", &ca);
#pragma once

#include <string>

namespace corvane::fake {

struct TestCertificate {
  std::string keyPem;
  std::string certPem;
};

// A certificate for `name`, signed by `issuer` (self-signed when there is
// none). `altNames` is an OpenSSL subjectAltName list; empty makes a
// certificate authority. Throws std::runtime_error when OpenSSL fails.
TestCertificate issueTestCertificate(const std::string& name, const std::string& altNames,
                                     const TestCertificate* issuer);

}  // namespace corvane::fake
