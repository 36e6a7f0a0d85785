#include "game/state/CurrencyTracker.h"
#include "support/EngineFixture.h"

namespace {

class CurrencyTrackerTest : public EngineFixture {};

TEST_F(CurrencyTrackerTest, ASaleIsRefusedBelowThePriceAndSoldAtExactlyThePrice) {
  struct Case {
    int owned;
    bool sold;
    int stored;
  };
  const Case cases[] = {{24, false, 24}, {25, true, 0}, {40, true, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.owned);
    CurrencyTracker::SetCurrency(c.owned);
    const int flushes = settings().flushCount();
    EXPECT_EQ(CurrencyTracker::MakeSale(25), c.sold);
    EXPECT_EQ(CurrencyTracker::GetCurrency(), c.stored);
    EXPECT_EQ(settings().GetInt("Currency", -1), c.stored);
    // A refused sale leaves the store untouched; a sale is flushed at once.
    EXPECT_EQ(settings().flushCount(), flushes + (c.sold ? 1 : 0));
    EXPECT_FALSE(settings().HasUnflushedChanges());
  }
}

TEST_F(CurrencyTrackerTest, EveryChangeWritesTheWholeAmountAndFlushes) {
  CurrencyTracker::LoadCurrencyPersistent();
  CurrencyTracker::IncreaseCurrency(20);
  EXPECT_EQ(settings().GetInt("Currency", -1), 20);
  CurrencyTracker::IncreaseCurrency(3);
  EXPECT_EQ(settings().GetInt("Currency", -1), 23);
  CurrencyTracker::SetCurrency(7);
  EXPECT_EQ(settings().GetInt("Currency", -1), 7);
  EXPECT_EQ(settings().flushCount(), 3);
  EXPECT_FALSE(settings().HasUnflushedChanges());
}

TEST_F(CurrencyTrackerTest, TheFirstUseInAProcessLoadsTheSavedCoinsWhenNothingLoadedThem) {
  // A run that starts without passing through the shop: its 3 coins go on top of the 40 saved
  // ones instead of replacing them.
  settings().SetInt("Currency", 40);
  EXPECT_FALSE(CurrencyTracker::IsLoaded());
  CurrencyTracker::IncreaseCurrency(3);
  EXPECT_EQ(settings().GetInt("Currency", -1), 43);

  // The shop's own load later reads back the same amount; nothing is counted twice.
  CurrencyTracker::LoadCurrencyPersistent();
  EXPECT_EQ(CurrencyTracker::GetCurrency(), 43);
}

TEST_F(CurrencyTrackerTest, ReadingAndSellingAlsoLoadFirst) {
  settings().SetInt("Currency", 30);
  EXPECT_TRUE(CurrencyTracker::MakeSale(25));
  EXPECT_EQ(settings().GetInt("Currency", -1), 5);

  ProcessState::ResetAll();  // a new process over the same store
  EXPECT_EQ(CurrencyTracker::Currency, 0);
  EXPECT_EQ(CurrencyTracker::GetCurrency(), 5);
}

TEST_F(CurrencyTrackerTest, AFreshStoreHoldsNoCoins) {
  EXPECT_EQ(CurrencyTracker::GetCurrency(), 0);
  EXPECT_FALSE(CurrencyTracker::MakeSale(1));
  EXPECT_FALSE(settings().HasKey("Currency"));
}

}  // namespace
