// Envelope sealing against the bare cipher and against its text form alone,
// group multiplication against an independent library, and scrypt at the
// stretching cost against the platform library's.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <malloc.h>
#include <sodium.h>

#include <string>

#include "app/e2ee/base64.h"
#include "app/e2ee/envelope.h"
#include "app/e2ee/json_text.h"
#include "app/e2ee/primitives.h"
#include "app/e2ee/ristretto.h"
#include "app/e2ee/scrypt.h"

namespace corvane {
namespace {

namespace json = boost::json;

json::value payloadOf(size_t bytes) {
  return json::object{{"text", std::string(bytes, 'a')}};
}

void BM_EnvelopeSealOpen(benchmark::State& state) {
  const Bytes key = secureRandomBytes(32);
  const json::value payload = payloadOf(static_cast<size_t>(state.range(0)));
  int64_t n = 0;
  for (auto _ : state) {
    const json::object sealed = wrapPayload(key, n++, "agents_list", std::nullopt, payload);
    auto opened = unwrapPayload(key, sealed.at("__e2e").as_object(), "agents_list", std::nullopt);
    benchmark::DoNotOptimize(opened);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_EnvelopeSealOpen)->Arg(1024)->Arg(64 * 1024);

// A sealed frame's wire text made by `seal` each turn, and one envelope
// opened: what a frame costs on the way out and in.
template <class Seal>
void sealTextAndOpen(benchmark::State& state, Seal seal) {
  const Bytes key = secureRandomBytes(32);
  const json::object frame = {{"type", "agents_list"}, {"payload", payloadOf(static_cast<size_t>(state.range(0)))}};
  const json::object received = wrapPayload(key, 0, "agents_list", std::nullopt, frame.at("payload"));
  const json::object& envelope = received.at("__e2e").as_object();
  int64_t n = 1;
  for (auto _ : state) {
    std::string text = seal(key, n++, frame);
    benchmark::DoNotOptimize(text);
    auto opened = unwrapPayload(key, envelope, "agents_list", std::nullopt);
    benchmark::DoNotOptimize(opened);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// The text written directly.
void BM_EnvelopeSealTextOpen(benchmark::State& state) {
  sealTextAndOpen(state, [](const Bytes& key, int64_t n, const json::object& frame) {
    return sealedFrameText(key, n, "agents_list", std::nullopt, frame);
  });
}
BENCHMARK(BM_EnvelopeSealTextOpen)->Arg(1024)->Arg(64 * 1024);

// The same text built the earlier way: the sealed payload as an object, put
// into a copy of the frame, and that serialised.
void BM_EnvelopeSealCopySerialiseOpen(benchmark::State& state) {
  sealTextAndOpen(state, [](const Bytes& key, int64_t n, const json::object& frame) {
    json::object out = frame;
    out["payload"] = wrapPayload(key, n, "agents_list", std::nullopt, frame.at("payload"));
    return json::serialize(out);
  });
}
BENCHMARK(BM_EnvelopeSealCopySerialiseOpen)->Arg(1024)->Arg(64 * 1024);

void BM_RawAeadSealOpen(benchmark::State& state) {
  const Bytes key = secureRandomBytes(32);
  const std::string plain = json::serialize(payloadOf(static_cast<size_t>(state.range(0))));
  const Bytes aad = utf8Bytes("1|agents_list||p|");
  int64_t n = 0;
  for (auto _ : state) {
    const Bytes sealed = aeadSeal(key, n, aad, bytesOf(plain));
    auto opened = aeadOpen(key, n++, aad, sealed);
    benchmark::DoNotOptimize(opened);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_RawAeadSealOpen)->Arg(1024)->Arg(64 * 1024);

// What the wire form costs without the cipher: the payload's JSON text, the
// base64 of text and tag, and back. The envelope cannot be cheaper than this
// plus the bare cipher.
void BM_EnvelopeTextFormOnly(benchmark::State& state) {
  const json::value payload = payloadOf(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    std::string text(jsonTextSize(payload) + kAeadTagSize, '\0');
    writeJsonText(payload, text.data());
    json::string ct;
    ct.resize(base64EncodedSize(text.size()));
    base64EncodeInto(bytesOf(text), ct.data());
    Bytes sealed(*base64DecodedSize(ct));
    benchmark::DoNotOptimize(base64DecodeInto(ct, sealed.data()));
    auto opened = jsonObjectOf(ByteView(sealed).first(sealed.size() - kAeadTagSize));
    benchmark::DoNotOptimize(opened);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_EnvelopeTextFormOnly)->Arg(1024)->Arg(64 * 1024);

void BM_RistrettoMultiply(benchmark::State& state) {
  const RistrettoPoint p = hashToRistretto255(bytesOf("bench"), bytesOf("dst"));
  Scalar s{};
  crypto_core_ristretto255_scalar_random(s.data());
  for (auto _ : state) {
    Bytes out = p.multiply(s).toBytes();
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_RistrettoMultiply);

void BM_RistrettoMultiplyIndependent(benchmark::State& state) {
  const Bytes point = hashToRistretto255(bytesOf("bench"), bytesOf("dst")).toBytes();
  uint8_t s[32], out[32];
  crypto_core_ristretto255_scalar_random(s);
  for (auto _ : state) {
    benchmark::DoNotOptimize(crypto_scalarmult_ristretto255(out, s, point.data()));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_RistrettoMultiplyIndependent);

void BM_Scrypt(benchmark::State& state) {
  const Bytes password = utf8Bytes("correct horse battery staple");
  const Bytes salt = sha256(bytesOf("machine"));
  for (auto _ : state) {
    Bytes out = scrypt(password, salt);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_Scrypt)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_ScryptPlatform(benchmark::State& state) {
  const Bytes password = utf8Bytes("correct horse battery staple");
  const Bytes salt = sha256(bytesOf("machine"));
  Bytes out(32);
  for (auto _ : state) {
    benchmark::DoNotOptimize(EVP_PBE_scrypt(reinterpret_cast<const char*>(password.data()), password.size(),
                                            salt.data(), salt.size(), kScryptN, kScryptR, 1, 256ull * 1024 * 1024,
                                            out.data(), out.size()));
  }
}
BENCHMARK(BM_ScryptPlatform)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) {
  if (sodium_init() < 0) return 1;
  // Keep freed memory in the process: otherwise every iteration of the large
  // payloads pays for fresh pages from the kernel, which swamps what is
  // measured here.
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
