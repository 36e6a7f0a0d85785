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

}  // namespace
