#pragma once

// The one place a platform service is looked up: the service the executable (or a test) set,
// or else a safe stand-in made on first use with one warning line.
#include <memory>

#include "engine/Log.h"

namespace platform {

// A slot for one service of interface `Service`. Set() points it at a service it does not own;
// while none is set, Current() answers with a fallback it makes (and owns) on first use,
// logging `warning` once, so a tool that forgot to set a service loses nothing on disk and never
// crashes; the line goes out under `log`, the topic of the service's subsystem. Reset() forgets
// both, as at a new process start (tests): the next Current() without a Set() makes a fresh
// fallback and warns again.
//
// Meant for namespace-scope statics: the constructor is constexpr, so a slot is ready before
// any other static's constructor could ask for it. Current() is a pointer test once the
// fallback exists, so polling it every frame allocates nothing. Main thread only.
template <class Service>
class ServiceSlot {
 public:
  using MakeFallback = std::unique_ptr<Service> (*)();

  constexpr ServiceSlot(engine::LogTopic log, const char* warning, MakeFallback makeFallback)
      : log_(log), warning_(warning), makeFallback_(makeFallback) {}
  ServiceSlot(const ServiceSlot&) = delete;
  ServiceSlot& operator=(const ServiceSlot&) = delete;

  Service& Current() {
    if (current_) return *current_;
    if (!fallback_) {
      log_.Warning(warning_);
      fallback_ = makeFallback_();
    }
    return *fallback_;
  }
  // Not owned; it must outlive its time in the slot. nullptr goes back to the fallback.
  void Set(Service* service) { current_ = service; }
  void Reset() {
    current_ = nullptr;
    fallback_.reset();
  }

 private:
  engine::LogTopic log_;
  const char* warning_;
  MakeFallback makeFallback_;
  Service* current_ = nullptr;
  std::unique_ptr<Service> fallback_;
};

}  // namespace platform
