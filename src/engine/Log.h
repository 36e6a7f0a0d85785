#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
  LogLevel level;
  std::string text;   // the message as its writer gave it, without the topic
  std::string topic;  // the subsystem that wrote it; empty for a line written without one
  // The line as stderr shows it after the level: "leaderboard: Initialized", or the bare text
  // for a line without a topic.
  std::string WithTopic() const { return topic.empty() ? text : topic + ": " + text; }
};

// The debug log. Lines go to stderr, as "[level] topic: text", unless a capture is active
// (tests).
class Log {
 public:
  // Lines without a topic, printed as "[level] text". Code that belongs to a subsystem writes
  // through its LogTopic instead.
  static void Info(std::string_view text) { Write(LogLevel::Info, {}, text); }
  static void Warning(std::string_view text) { Write(LogLevel::Warning, {}, text); }
  static void Error(std::string_view text) { Write(LogLevel::Error, {}, text); }
  static void Write(LogLevel level, std::string_view text) { Write(level, {}, text); }
  // Prints without building a string, so an info line that nobody shows (the default) costs
  // one branch and a shown one no allocation.
  static void Write(LogLevel level, std::string_view topic, std::string_view text);

  // Tests: keep every line in memory instead of printing it.
  static void BeginCapture();
  static void EndCapture();
  static const std::vector<LogLine>& Captured();
  static void ClearCaptured();
  // True when a captured line (of that level) contains the fragment. The topic counts as part
  // of the line: Contains("leaderboard: Init") finds the line above.
  static bool Contains(std::string_view fragment);
  static bool Contains(LogLevel level, std::string_view fragment);

  // Whether info lines reach stderr (warnings and errors always do). Headless runs keep them off.
  static void SetVerbose(bool verbose);

  static const char* LevelName(LogLevel level);
};

// The log of one subsystem: every line it writes starts with its name, so a player's report
// says where a line came from without a look at the source.
//
//   constexpr engine::LogTopic kLog{"leaderboard"};
//   kLog.Warning("Initialized");  // stderr: "[warning] leaderboard: Initialized"
//
// A name is one lower-case word or two joined by a hyphen, the subsystem a player or a
// developer would look in: "game", "obstacles", "screens", "trace".
struct LogTopic {
  std::string_view name;

  void Info(std::string_view text) const { Log::Write(LogLevel::Info, name, text); }
  void Warning(std::string_view text) const { Log::Write(LogLevel::Warning, name, text); }
  void Error(std::string_view text) const { Log::Write(LogLevel::Error, name, text); }
};

}  // namespace engine
