/*
 * Sends each log line either to stderr or, while a capture is active, into one in-memory list that
 * Contains searches. The flags and the list are shared by the whole process, so a capture takes in
 * lines from every caller.
 */
#include "engine/Log.h"

#include <cstdio>

namespace engine {
namespace {
bool g_capturing = false;
bool g_verbose = true;
// Built on first use, so code that logs during static initialization finds a constructed list.
std::vector<LogLine>& Lines() {
  static std::vector<LogLine> lines;
  return lines;
}

bool Matches(const LogLine& line, std::string_view fragment) {
  // The bare text goes first because WithTopic may build a new string; the second search also
  // finds fragments that span topic and text.
  if (line.text.find(fragment) != std::string::npos) return true;
  return !line.topic.empty() && line.WithTopic().find(fragment) != std::string::npos;
}
}  // namespace

void Log::Write(LogLevel level, std::string_view topic, std::string_view text) {
  // Tested before the verbose flag, so a capture keeps info lines even when printing them is off.
  if (g_capturing) {
    Lines().push_back({level, std::string(text), std::string(topic)});
    return;
  }
  if (level == LogLevel::Info && !g_verbose) return;
  if (topic.empty())
    std::fprintf(stderr, "[%s] %.*s\n", LevelName(level), static_cast<int>(text.size()),
                 text.data());
  else
    std::fprintf(stderr, "[%s] %.*s: %.*s\n", LevelName(level), static_cast<int>(topic.size()),
                 topic.data(), static_cast<int>(text.size()), text.data());
}

void Log::BeginCapture() {
  g_capturing = true;
  Lines().clear();
}
void Log::EndCapture() {
  // The captured lines stay readable until the next BeginCapture or ClearCaptured.
  g_capturing = false;
}
const std::vector<LogLine>& Log::Captured() {
  return Lines();
}
void Log::ClearCaptured() {
  Lines().clear();
}

bool Log::Contains(std::string_view fragment) {
  for (const auto& l : Lines())
    if (Matches(l, fragment)) return true;
  return false;
}
bool Log::Contains(LogLevel level, std::string_view fragment) {
  for (const auto& l : Lines())
    if (l.level == level && Matches(l, fragment)) return true;
  return false;
}

void Log::SetVerbose(bool verbose) {
  g_verbose = verbose;
}

const char* Log::LevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return "info";
    case LogLevel::Warning:
      return "warning";
    case LogLevel::Error:
      return "error";
  }
  return "?";
}

}  // namespace engine
