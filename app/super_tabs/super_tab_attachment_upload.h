// The upload function of Swarm attachments: a file of at most 10 MiB goes
// in one multipart request to <Swarm path>/attachments, gzip-packed
// (RFC 1952, through zlib, on a background thread) unless its type is
// already compressed; an older service that refuses packed files gets it
// once more unpacked. Refusals become one SuperTabFailure sentence.
//
//   SuperTabFileUploader upload = superTabUploadWith([&] { return &api; });
//   controllerHooks.fileUploader = upload;
#pragma once

#include <boost/json.hpp>

#include <functional>
#include <string>
#include <string_view>

#include "app/api/api_client.h"
#include "app/super_tabs/super_tab_uploads.h"

namespace corvane {

class SuperTabFailure;

constexpr int64_t kSuperTabOneRequestBytes = 10485760;

// The gzip stream of `bytes`; throws std::runtime_error when zlib fails.
std::string superTabGzip(std::string_view bytes);
// Whether a file of type `mime` is sent packed.
bool superTabPacks(std::string_view mime);
// The failure a refused upload reply stands for.
SuperTabFailure superTabUploadRefusal(const HttpResponse& reply);

// The raw form post (ApiClient::postForm, or a test's).
using SuperTabFormPost =
    std::function<Future<HttpResponse>(std::string path, FormData form, PostFormOptions options)>;
SuperTabFileUploader superTabUploadThrough(SuperTabFormPost post);
SuperTabFileUploader superTabUploadWith(std::function<ApiClient*()> apiClientOf);

}  // namespace corvane
