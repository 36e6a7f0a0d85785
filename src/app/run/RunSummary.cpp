/*
 * Formats a finished RunSummary twice: as aligned text for a reader and as JSON for tools. Both
 * only read the fields, so they can be called in any order and repeatedly. A field added to the
 * struct appears in neither until it is added to each by hand.
 */
#include "app/run/RunSummary.h"

#include <nlohmann/json.hpp>

#include <cstdio>

#include "common/Enums.h"

namespace {
// Lists phases in number order, not in the order they were reached. With flags 0 and 2 set, the
// two names come out joined by a comma. The bound 6 must match the size of phasesReached.
std::string PhaseList(const RunSummary& s) {
  std::string out;
  for (int p = 0; p < 6; ++p) {
    if (!s.phasesReached[static_cast<size_t>(p)]) continue;
    if (!out.empty()) out += ", ";
    out += ToString(static_cast<Phase>(p));
  }
  return out.empty() ? "none" : out;
}
}  // namespace

std::string RunSummary::ToText() const {
  char buf[1400];
  // The temporary strings behind the c_str() calls live until this call ends, so their pointers
  // stay valid. Arguments must follow the format's order: grades print from best to lowest, the
  // reverse of the array. snprintf cuts a text longer than the buffer instead of writing past it.
  std::snprintf(
      buf, sizeof buf,
      "Beat Sweep headless run (autoplay %s, seed %u)\n"
      "  phases reached  %s\n"
      "  pieces played   %d\n"
      "  score           %d (best %d)\n"
      "  hits            %d excellent, %d great, %d good\n"
      "  misses counted  %d\n"
      "  combo peak      %d\n"
      "  run grade       %s, coins %d\n"
      "  runs            %zu over, %d losses, %d offers, %d continues (%d paid, %d video)\n"
      "  wallet          %d -> %d\n",
      skill.c_str(), seed, PhaseList(*this).c_str(), piecesPlayed, finalScore, bestScore,
      hitsByGrade[2], hitsByGrade[1], hitsByGrade[0], countedMisses, comboPeak,
      runGrade < 0 ? "-" : std::to_string(runGrade).c_str(), coins, runs.size(), losses, offers,
      continuesPaid + continuesVideo, continuesPaid, continuesVideo, walletStart, walletEnd);
  // Copied out before the loop reuses buf for the next piece.
  std::string out = buf;
  for (size_t i = 0; i < runs.size(); ++i) {
    const Run& r = runs[i];
    std::snprintf(buf, sizeof buf,
                  "    run %zu        grade %d, score %d, coins %d, best %d, %s, skin %s, "
                  "continues %d paid %d video\n",
                  i + 1, r.grade, r.score, r.coins, r.best,
                  ToString(static_cast<Phase>(r.highestPhase)), r.skin.c_str(), r.continuesPaid,
                  r.continuesVideo);
    out += buf;
  }
  // The last figure is game time over wall time: 120 s played in 0.5 s prints 240x. With no wall
  // time measured, ratio() gives 0.
  std::snprintf(buf, sizeof buf,
                "  ended           %s\n"
                "  frames          %llu, game %.1f s, wall %.3f s, %.0fx real time\n",
                ending.c_str(), static_cast<unsigned long long>(frames), gameSeconds, wallSeconds,
                ratio());
  out += buf;
  if (traceLinesDropped > 0) {
    std::snprintf(buf, sizeof buf, "  trace lines dropped: %llu (too long for the line buffer)\n",
                  static_cast<unsigned long long>(traceLinesDropped));
    out += buf;
  }
  return out;
}

// nlohmann::json sorts its keys, so the order written here is not the order in the output.
std::string RunSummary::ToJson() const {
  nlohmann::json phases = nlohmann::json::array();
  for (int p = 0; p < 6; ++p)
    if (phasesReached[static_cast<size_t>(p)]) phases.push_back(ToString(static_cast<Phase>(p)));
  // Made an array explicitly, so that no finished runs gives [] and not null.
  nlohmann::json runList = nlohmann::json::array();
  for (const Run& r : runs)
    runList.push_back({{"grade", r.grade},
                       {"score", r.score},
                       {"coins", r.coins},
                       {"best", r.best},
                       {"highestPhase", ToString(static_cast<Phase>(r.highestPhase))},
                       {"continuesPaid", r.continuesPaid},
                       {"continuesVideo", r.continuesVideo},
                       {"skin", r.skin}});
  // A missing phase becomes "none" here, but runGrade stays the number -1 where the text shows a
  // dash.
  nlohmann::json j = {
      {"skill", skill},
      {"seed", seed},
      {"phasesReached", phases},
      {"highestPhase", highestPhase < 0 ? "none" : ToString(static_cast<Phase>(highestPhase))},
      {"piecesPlayed", piecesPlayed},
      {"finalScore", finalScore},
      {"bestScore", bestScore},
      {"hits",
       {{"good", hitsByGrade[0]}, {"great", hitsByGrade[1]}, {"excellent", hitsByGrade[2]}}},
      {"countedMisses", countedMisses},
      {"comboPeak", comboPeak},
      {"runGrade", runGrade},
      {"coins", coins},
      {"losses", losses},
      {"offers", offers},
      {"continuesPaid", continuesPaid},
      {"continuesVideo", continuesVideo},
      {"walletStart", walletStart},
      {"walletEnd", walletEnd},
      {"runs", runList},
      {"ending", ending},
      {"frames", frames},
      {"gameSeconds", gameSeconds},
      {"wallSeconds", wallSeconds},
      {"gestures", gestures},
  };
  if (traceLinesDropped > 0) j["traceLinesDropped"] = traceLinesDropped;
  return j.dump(2);
}
