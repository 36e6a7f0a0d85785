#pragma once

// A whole run played in this test process: a fresh folder of its own for its files (progress,
// trace, WAV; test_support::NewTempFolder), the process-wide game state reset before and after, and
// the log captured so the test can read it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "TempFolder.h"
#include "common/ProcessState.h"
#include "engine/Log.h"
#include "platform/Services.h"

class RunFolderFixture : public ::testing::Test {
 protected:
  // `prefix` starts the folder's name: "beatsweep-<prefix>-<test name>-XXXXXX" under TMPDIR.
  explicit RunFolderFixture(std::string prefix) : prefix_(std::move(prefix)) {}

  std::filesystem::path dir;

  void SetUp() override {
    dir = test_support::NewTempFolder(prefix_);
    ProcessState::ResetAll();
    engine::Log::BeginCapture();
  }
  void TearDown() override {
    engine::Log::EndCapture();
    ProcessState::ResetAll();
    platform::Services::Reset();
    std::filesystem::remove_all(dir);
  }

 private:
  std::string prefix_;
};
