// A running 64-bit hash of a frame's draw calls and the renderer state each one reads: two
// frames with the same digest put the same pixels on the window, so the second need not be
// drawn. FNV-1a over the bytes given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace desktop {

class DrawDigest {
 public:
  template <typename T>
  void Add(const T& value) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    AddBytes(bytes, sizeof(T));
  }
  void AddBytes(const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) hash_ = (hash_ ^ p[i]) * 0x100000001b3ull;
  }
  uint64_t value() const { return hash_; }

 private:
  uint64_t hash_ = 0xcbf29ce484222325ull;
};

}  // namespace desktop
