/*
 * Gives each test a clean start: process-wide state reset, an in-memory settings store installed
 * and a new World built on top. TearDown undoes this, and time moves only through the stepping
 * helpers.
 */
#include "support/EngineFixture.h"

#include "engine/Camera.h"
#include "engine/SortingLayers.h"
#include "platform/Services.h"
#include "platform/ads/AdService.h"

void EngineFixture::SetUp() {
  ProcessState::ResetAll();
  engine::SortingLayers::Reset();
  engine::Camera::ResetScreenSize();
  platform::Services::Reset();
  platform::ads::AdServices::Reset();
  engine::Log::BeginCapture();
  settings_ = std::make_unique<platform::MemorySettingsStore>();
  platform::Services::SetSettings(settings_.get());
  world_ = std::make_unique<engine::World>();
}

void EngineFixture::TearDown() {
  // The world goes first, while the store its objects may save into still exists.
  world_.reset();
  ProcessState::ResetAll();
  platform::Services::Reset();
  platform::ads::AdServices::Reset();
  settings_.reset();
  engine::Log::EndCapture();
}

void EngineFixture::Step(int frames, double realDelta) {
  for (int i = 0; i < frames; ++i) world_->Frame(realDelta);
}

void EngineFixture::StepSeconds(double seconds, double realDelta) {
  // The small margin keeps rounding in the summed frame times from costing an extra frame.
  const double end = world_->time().realTime + seconds - 1e-9;
  while (world_->time().realTime < end) world_->Frame(realDelta);
}
