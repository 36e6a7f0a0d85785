#include "game/state/CurrencyTracker.h"

#include "common/ProcessState.h"
#include "platform/Services.h"
#include "platform/settings/SettingsStore.h"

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
  Currency += ammount;
  SaveCurrencyPersistent();
}

void CurrencyTracker::SaveCurrencyPersistent() {
  platform::SettingsStore& store = platform::Services::Settings();
  store.SetInt(kKey, Currency);
  store.Flush();
}

void CurrencyTracker::LoadCurrencyPersistent() {
  Currency = platform::Services::Settings().GetInt(kKey, 0);
  loaded_ = true;
}
