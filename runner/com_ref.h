// Holds one COM interface and releases it when it goes out of scope.
//
//   ComRef<IWICStream> stream;
//   factory->CreateStream(stream.typed());
//   source->QueryInterface(iid, stream.out());
#pragma once

namespace corvane::runner {

template <class T>
struct ComRef {
  T* p = nullptr;
  ComRef() = default;
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ~ComRef() {
    if (p) p->Release();
  }
  T** typed() { return &p; }
  void** out() { return reinterpret_cast<void**>(&p); }
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

}  // namespace corvane::runner
