// The rules the game and the service share: board ids and the proof of work for a new player.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/leaderboard/BoardRules.h"
#include "platform/leaderboard/ProofOfWork.h"

namespace {

TEST(SharedRulesTest, BoardIdsThatAUrlPathCannotCarryAreRefused) {
  struct Case {
    const char* id;
    bool ok;
  };
  for (const Case c :
       {Case{".", false}, Case{"..", false}, Case{"", false}, Case{"a b", false}, Case{"...", true},
        Case{".a", true}, Case{"beatsweep.highscores", true}, Case{"season/2", true}}) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(board_rules::BoardIdProblem(c.id).empty(), c.ok);
  }
}

std::string Hex(const std::array<uint8_t, 32>& h) {
  std::string out;
  char buf[3];
  for (const uint8_t b : h) {
    std::snprintf(buf, sizeof buf, "%02x", b);
    out += buf;
  }
  return out;
}

TEST(SharedRulesTest, TheWorkHashIsSha256) {
  // FIPS 180-4's examples, the second two blocks long.
  EXPECT_EQ(Hex(proof_of_work::Sha256("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Hex(proof_of_work::Sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(Hex(proof_of_work::Sha256("")),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(SharedRulesTest, FoundWorkHasTheBitsAskedAndBindsToItsToken) {
  const std::string token(32, 'a');
  const std::string nonce = proof_of_work::FindWork(token, 10);
  EXPECT_GE(proof_of_work::ZeroBits(token, nonce), 10);
  // The same nonce for another token is worth nothing in particular: of 10 tokens, one at
  // most reaches 10 bits by chance (expected 10 / 1024).
  int lucky = 0;
  for (int i = 0; i < 10; ++i)
    lucky +=
        proof_of_work::ZeroBits(std::string(31, 'b') + static_cast<char>('0' + i), nonce) >= 10;
  EXPECT_LE(lucky, 1);
  std::atomic<bool> stop{true};
  EXPECT_EQ(proof_of_work::FindWork(token, 28, &stop), "");  // gives up when told
}

}  // namespace
