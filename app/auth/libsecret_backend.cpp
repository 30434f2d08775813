// The Secret Service through libsecret: one schema, entries keyed by name.
#include <libsecret/secret.h>

#include "app/auth/secure_store.h"

namespace corvane {

namespace {

const SecretSchema* tokenSchema() {
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = "corvane.desktop.Secret";
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = {"key", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &schema;
}

[[noreturn]] void unavailable(GError* error) {
  std::string message = error && error->message ? error->message : "unknown failure";
  if (error) g_error_free(error);
  throw SecretServiceUnavailable(message);
}

class LibsecretBackend final : public SecretServiceBackend {
 public:
  std::optional<std::string> lookup(const std::string& key) override {
    GError* error = nullptr;
    gchar* value = secret_password_lookup_sync(tokenSchema(), nullptr, &error, "key", key.c_str(), nullptr);
    if (error) unavailable(error);
    if (!value) return std::nullopt;
    std::string out(value);
    secret_password_free(value);
    return out;
  }
  void store(const std::string& key, const std::string& value) override {
    GError* error = nullptr;
    gboolean ok = secret_password_store_sync(tokenSchema(), SECRET_COLLECTION_DEFAULT, "Corvane sign-in", value.c_str(),
                                             nullptr, &error, "key", key.c_str(), nullptr);
    if (error || !ok) unavailable(error);
  }
  void clear(const std::string& key) override {
    GError* error = nullptr;
    secret_password_clear_sync(tokenSchema(), nullptr, &error, "key", key.c_str(), nullptr);
    if (error) unavailable(error);
  }
};

}  // namespace

std::shared_ptr<SecretServiceBackend> makeLibsecretBackend() { return std::make_shared<LibsecretBackend>(); }

}  // namespace corvane
