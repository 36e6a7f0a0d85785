#include "game/state/CurrencyTracker.h"

#include <algorithm>
#include <string>

#include "common/ProcessState.h"
#include "engine/Log.h"
#include "platform/Services.h"
#include "platform/settings/SettingsStore.h"

namespace {
constexpr engine::LogTopic kLog{"game"};
}  // namespace

int CurrencyTracker::Currency = 0;
bool CurrencyTracker::loaded_ = false;

const int CurrencyTracker::kReset = ProcessState::Register([] {
  Currency = 0;
  loaded_ = false;
});

void CurrencyTracker::EnsureLoaded() {
  if (!loaded_) LoadCurrencyPersistent();
}

int CurrencyTracker::GetCurrency() {
  EnsureLoaded();
  return Currency;
}

void CurrencyTracker::SetCurrency(int newCurrency) {
  // The new amount replaces whatever is stored, so nothing needs loading first.
  loaded_ = true;
  Currency = newCurrency;
  SaveCurrencyPersistent();
}

bool CurrencyTracker::MakeSale(int price) {
  EnsureLoaded();
  if (Currency < price) return false;
  Currency -= price;
  SaveCurrencyPersistent();
  return true;
}

void CurrencyTracker::IncreaseCurrency(int ammount) {
  EnsureLoaded();
  // In 64 bits, then held to the wallet's range: never a wrap to a negative wallet.
  Currency = static_cast<int>(
      std::clamp<long long>(static_cast<long long>(Currency) + ammount, 0, kMaxCoins));
  SaveCurrencyPersistent();
}

void CurrencyTracker::SaveCurrencyPersistent() {
  platform::SettingsStore& store = platform::Services::Settings();
  store.SetInt(kKey, Currency);
  store.Flush();
}

void CurrencyTracker::LoadCurrencyPersistent() {
  const int stored = platform::Services::Settings().GetInt(kKey, 0);
  Currency = std::clamp(stored, 0, kMaxCoins);
  loaded_ = true;
  if (Currency == stored) return;
  // Written back held, so the next load (every visit to the shop) reads it clean: one line.
  platform::Services::Settings().SetInt(kKey, Currency);
  kLog.Warning("\"Currency\" in the settings is " + std::to_string(stored) + ", outside 0 to " +
               std::to_string(kMaxCoins) + ": the wallet holds " + std::to_string(Currency) +
               " coins.");
}
