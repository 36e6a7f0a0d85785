#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
  LogLevel level;
  std::string text;
};

// The debug log. Lines go to stderr unless a capture is active (tests) or a sink is set.
class Log {
 public:
  static void Info(std::string_view text) { Write(LogLevel::Info, text); }
  static void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
  static void Error(std::string_view text) { Write(LogLevel::Error, text); }
  static void Write(LogLevel level, std::string_view text);

  // Tests: keep every line in memory instead of printing it.
  static void BeginCapture();
  static void EndCapture();
  static const std::vector<LogLine>& Captured();
  static void ClearCaptured();
  // True when a captured line of that level contains the fragment.
  static bool Contains(std::string_view fragment);
  static bool Contains(LogLevel level, std::string_view fragment);

  // Whether info lines reach stderr (warnings and errors always do). Headless runs keep them off.
  static void SetVerbose(bool verbose);

  static const char* LevelName(LogLevel level);
};

}  // namespace engine
