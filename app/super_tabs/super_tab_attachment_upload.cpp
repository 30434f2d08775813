#include "app/super_tabs/super_tab_attachment_upload.h"

#include <zlib.h>

#include <array>
#include <stdexcept>

#include "app/logging/app_log.h"
#include "app/super_tabs/super_tab_parts.h"
#include "app/super_tabs/super_tab_transport.h"
#include "ui/foundation/async.h"

namespace corvane {

namespace json = boost::json;

namespace {

json::value bodyJson(const HttpResponse& reply) {
  boost::system::error_code ec;
  json::value v = json::parse(reply.body, ec);
  return ec ? json::value() : v;
}

bool refusedPacking(const HttpResponse& reply) {
  if (reply.status != 400) return false;
  json::value body = bodyJson(reply);
  const json::value* error = body.is_object() ? body.as_object().if_contains("error") : nullptr;
  if (!error || !error->is_object()) return false;
  const json::value* code = error->as_object().if_contains("code");
  return code && *code == "INVALID_ATTACHMENT";
}

json::object attachmentOf(const HttpResponse& reply) {
  json::value body = bodyJson(reply);
  if (reply.status == 200 && body.is_object()) {
    const json::value* success = body.as_object().if_contains("success");
    if (success && success->is_bool() && success->get_bool()) {
      const json::value* data = body.as_object().if_contains("data");
      if (!data || !data->is_object()) throw SuperTabFailure("UPLOAD_FAILED", "Could not upload the file. Try again.");
      return data->as_object();
    }
  }
  throw superTabUploadRefusal(reply);
}

FormData formOf(const SuperTabUploadRequest& r, const std::string* packed) {
  FormData form;
  form.addField("conversationId", r.conversationId);
  if (packed) form.addField("contentEncoding", "gzip");
  form.addFile("file", r.name, r.mime, packed ? *packed : r.file->bytes);
  return form;
}

}  // namespace

std::string superTabGzip(std::string_view bytes) {
  z_stream z{};
  // 15 window bits plus 16: a gzip header and trailer around the deflate stream.
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("gzip could not start");
  }
  std::string out;
  std::array<unsigned char, 16384> chunk{};
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  int rc = Z_OK;
  do {
    z.next_out = chunk.data();
    z.avail_out = static_cast<uInt>(chunk.size());
    rc = deflate(&z, Z_FINISH);
    if (rc == Z_STREAM_ERROR) {
      deflateEnd(&z);
      throw std::runtime_error("gzip failed");
    }
    out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - z.avail_out);
  } while (rc != Z_STREAM_END);
  deflateEnd(&z);
  return out;
}

bool superTabPacks(std::string_view mime) {
  for (std::string_view kept : {"image/png", "image/jpeg", "image/gif", "image/webp", "application/zip", "application/pdf"}) {
    if (mime == kept) return false;
  }
  return true;
}

SuperTabFailure superTabUploadRefusal(const HttpResponse& reply) {
  json::value body = bodyJson(reply);
  const json::value* error = body.is_object() ? body.as_object().if_contains("error") : nullptr;
  std::optional<std::string> code;
  std::optional<std::string> message;
  if (error && error->is_object()) {
    if (const json::value* c = error->as_object().if_contains("code"); c && c->is_string()) code = std::string(c->get_string());
    if (const json::value* m = error->as_object().if_contains("message"); m && m->is_string()) {
      message = std::string(m->get_string());
    }
  } else if (error && error->is_string()) {
    code = std::string(error->get_string());
  }
  appLog().warn("super-tabs", "upload refused: " + code.value_or("no code") + " (status " + std::to_string(reply.status) + ")");
  int status = reply.status;
  bool transient = status == 408 || status == 429 || status >= 500 || status == 0;
  std::string failureCode = code ? *code : transient ? "UPLOAD_FAILED" : "GATEWAY_REFUSED";
  std::string text;
  if (message) {
    text = *message;
  } else if (code == "FORBIDDEN") {
    text = "You can’t send files in this conversation.";
  } else if (code == "ATTACHMENT_TOO_LARGE") {
    text = "Files can be up to 256 MB.";
  } else if (code == "AVATAR_TOO_LARGE") {
    text = "That picture is over 1 MB.";
  } else if (code == "AVATAR_TYPE") {
    text = "Use a PNG, JPEG or WebP picture.";
  } else if (!code && transient) {
    text = "The Corvane server could not take the file just now. Try again in a minute.";
  } else if (!code) {
    text = "The gateway in front of the Corvane server refused this file (status " + std::to_string(status) +
           "), so sending it again won’t help. Update Corvane, or tell the Corvane team.";
  } else {
    text = "Could not upload the file (" + *code + "). Try again.";
  }
  return SuperTabFailure(failureCode, text, status);
}

namespace {

// A coroutine of its own, so nothing it uses lives in a lambda object.
Future<json::object> uploadOne(SuperTabFormPost post, SuperTabUploadRequest r) {
  int64_t size = int64_t(r.file->bytes.size());
  if (size > SuperTabComposerFiles::kLimitBytes) {
    throw SuperTabFailure("ATTACHMENT_TOO_LARGE", "Files can be up to 256 MB.", 0);
  }
  if (size > kSuperTabOneRequestBytes) {
    // The storage-link route for larger files is not built yet.
    throw SuperTabFailure("UPLOAD_FAILED", "Could not upload " + r.name + ". Try again.", 0);
  }
  std::optional<std::string> packed;
  if (superTabPacks(r.mime)) {
    SuperTabFilePtr file = r.file;
    Future<std::string> packing = runInBackground([file] { return superTabGzip(file->bytes); });
    packed = co_await packing;
  }
  std::string path = "/api/super-tabs/" + superTabPathSegment(r.tabId) + "/attachments";
  PostFormOptions options;
  options.cancelToken = r.cancel;
  auto progress = r.onProgress;
  options.onSendProgress = [progress](int64_t sent, int64_t total) {
    if (progress && total > 0) progress(double(sent) / double(total));
  };
  FormData form = formOf(r, packed ? &*packed : nullptr);
  Future<HttpResponse> first = post(path, std::move(form), options);
  HttpResponse reply = co_await first;
  if (packed && refusedPacking(reply)) {
    appLog().info("super-tabs", "upload sent again unpacked (older server)");
    FormData plain = formOf(r, nullptr);
    Future<HttpResponse> second = post(path, std::move(plain), options);
    reply = co_await second;
  }
  co_return attachmentOf(reply);
}

}  // namespace

SuperTabFileUploader superTabUploadThrough(SuperTabFormPost post) {
  return [post](SuperTabUploadRequest r) { return uploadOne(post, std::move(r)); };
}

SuperTabFileUploader superTabUploadWith(std::function<ApiClient*()> apiClientOf) {
  return superTabUploadThrough([apiClientOf](std::string path, FormData form, PostFormOptions options) {
    ApiClient* api = apiClientOf();
    if (!api) return Future<HttpResponse>::failed(SuperTabFailure("SIGNED_OUT", "Sign in to use Swarm."));
    return api->postForm(std::move(path), form, std::move(options));
  });
}

}  // namespace corvane
