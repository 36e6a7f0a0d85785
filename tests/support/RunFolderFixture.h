#pragma once

// A whole run played in this test process: a fresh folder for its files (progress, trace, WAV)
// named after the test, the process-wide game state reset before and after, and the log
// captured so the test can read it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/ProcessState.h"
#include "engine/Log.h"
#include "platform/Services.h"

class RunFolderFixture : public ::testing::Test {
 protected:
  // `prefix` starts the folder's name: "<prefix>-<test name>" under the test temp folder.
  explicit RunFolderFixture(std::string prefix) : prefix_(std::move(prefix)) {}

  std::filesystem::path dir;

  void SetUp() override {
    // The process id keeps apart the same test run from two trees at once.
    dir = std::filesystem::path(::testing::TempDir()) /
          (prefix_ + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
           std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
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
