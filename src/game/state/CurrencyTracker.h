#pragma once

// The process-wide coin wallet. Every change writes the whole amount to "Currency" in the
// settings store and flushes at once, so coins survive a crash right after they were earned.
//
// Because a change writes the whole amount back, the wallet must hold the stored amount before
// its first change. The shop loads it when it initialises; in case a path reaches the wallet
// first (a run started without passing through the shop), every operation loads it on first
// use in a process when nothing loaded it before. Without that, 3 coins earned by a run on a
// wallet of 40 saved coins would store 3.
class CurrencyTracker {
 public:
  // Coins owned; 0 at process start until the first load.
  static int Currency;

  static int GetCurrency();
  static void SetCurrency(int newCurrency);
  // False, changing nothing, when fewer than `price` coins are owned; otherwise pays and saves.
  // With 25 coins a price of 25 is sold and leaves 0; with 24 it is refused.
  static bool MakeSale(int price);
  static void IncreaseCurrency(int ammount);
  // Writes "Currency" and flushes.
  static void SaveCurrencyPersistent();
  // Currency = the stored "Currency" (0 when missing); a stored amount below 0 or above
  // kMaxCoins is held to that range, with one warning line.
  static void LoadCurrencyPersistent();

  // True once the wallet holds the stored amount (loaded, or set outright) in this process.
  static bool IsLoaded() { return loaded_; }

  static constexpr const char* kKey = "Currency";
  // The most coins a wallet holds. A run earns its score / 100 + 1, so no player gets near
  // it; a settings file that says more (2147483647 would wrap to a negative wallet at the next
  // coin) is held to it, and additions stop there instead of wrapping.
  static constexpr int kMaxCoins = 1'000'000'000;

 private:
  static void EnsureLoaded();
  static bool loaded_;
  // Registers the reset to a new process start (0 coins, not loaded).
  static const int kReset;
};
