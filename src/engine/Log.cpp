#include "engine/Log.h"

#include <cstdio>

namespace engine {
namespace {
bool g_capturing = false;
bool g_verbose = true;
std::vector<LogLine>& Lines() {
  static std::vector<LogLine> lines;
  return lines;
}
}  // namespace

void Log::Write(LogLevel level, std::string_view text) {
  if (g_capturing) {
    Lines().push_back({level, std::string(text)});
    return;
  }
  if (level == LogLevel::Info && !g_verbose) return;
  std::fprintf(stderr, "[%s] %.*s\n", LevelName(level), static_cast<int>(text.size()), text.data());
}

void Log::BeginCapture() {
  g_capturing = true;
  Lines().clear();
}
void Log::EndCapture() {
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
    if (l.text.find(fragment) != std::string::npos) return true;
  return false;
}
bool Log::Contains(LogLevel level, std::string_view fragment) {
  for (const auto& l : Lines())
    if (l.level == level && l.text.find(fragment) != std::string::npos) return true;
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
