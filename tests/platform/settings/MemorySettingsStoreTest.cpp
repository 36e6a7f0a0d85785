#include "platform/settings/MemorySettingsStore.h"

#include <gtest/gtest.h>

namespace {

using platform::MemorySettingsStore;

// What game tests lean on: reads see writes at once, and flushes can be counted.
TEST(MemorySettingsStoreTest, ReadsWritesAndCountsFlushes) {
  MemorySettingsStore store;
  EXPECT_FALSE(store.HasKey("Currency"));
  EXPECT_EQ(store.GetInt("Currency", 9), 9);

  ASSERT_TRUE(store.SetInt("Currency", 24));
  EXPECT_TRUE(store.HasKey("Currency"));
  EXPECT_EQ(store.GetInt("Currency", 9), 24);
  EXPECT_TRUE(store.HasUnflushedChanges());
  EXPECT_EQ(store.flushCount(), 0);

  EXPECT_TRUE(store.Flush());
  EXPECT_EQ(store.flushCount(), 1);
  EXPECT_FALSE(store.HasUnflushedChanges());
  EXPECT_EQ(store.writeCount(), 1);

  store.DeleteAll();
  EXPECT_FALSE(store.HasKey("Currency"));
  EXPECT_TRUE(store.HasUnflushedChanges());
}

// The flushes asked for inside nested OneSaves become one, made when the outermost ends; a
// OneSave in which nothing asked for a flush makes none.
TEST(MemorySettingsStoreTest, OneSaveHoldsFlushesUntilTheOutermostEnds) {
  MemorySettingsStore store;
  {
    const platform::SettingsStore::OneSave outer(store);
    store.SetInt("Currency", 50);
    EXPECT_TRUE(store.Flush());
    {
      const platform::SettingsStore::OneSave inner(store);
      store.SetInt("ItemFlags", 3);
      EXPECT_TRUE(store.Flush());
    }
    EXPECT_EQ(store.flushCount(), 0) << "held while the outer one lives";
    EXPECT_TRUE(store.HasUnflushedChanges());
  }
  EXPECT_EQ(store.flushCount(), 1);
  EXPECT_FALSE(store.HasUnflushedChanges());
  { const platform::SettingsStore::OneSave idle(store); }
  EXPECT_EQ(store.flushCount(), 1);
  EXPECT_TRUE(store.Flush()) << "no hold left behind";
  EXPECT_EQ(store.flushCount(), 2);
}

}  // namespace
