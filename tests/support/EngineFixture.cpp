#include "support/EngineFixture.h"

void EngineFixture::SetUp() {
  ProcessState::ResetAll();
  engine::Log::BeginCapture();
  world_ = std::make_unique<engine::World>();
}

void EngineFixture::TearDown() {
  world_.reset();
  ProcessState::ResetAll();
  engine::Log::EndCapture();
}

void EngineFixture::Step(int frames, double realDelta) {
  for (int i = 0; i < frames; ++i) world_->Frame(realDelta);
}

void EngineFixture::StepSeconds(double seconds, double realDelta) {
  const double end = world_->time().unscaledTime + seconds - 1e-9;
  while (world_->time().unscaledTime < end) world_->Frame(realDelta);
}
