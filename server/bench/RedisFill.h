#pragma once

#include <hiredis/hiredis.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "PlayerId.h"
#include "RedisStore.h"

namespace lbbench {

// Players 1..n (tokens "000...<n in hex>") with scores 1..n on `board`, written straight into
// the service's Redis layout in pipelined bulk: through the service a million would take many
// minutes. Names are all "Filler".
inline void FillRedis(int port, const std::string& board, int64_t n) {
  redisContext* c = redisConnect("127.0.0.1", port);
  if (!c || c->err) {
    std::fprintf(stderr, "fill: no redis on 127.0.0.1:%d\n", port);
    if (c) redisFree(c);
    return;
  }
  const std::string k = lbserver::RedisStore::BoardKey(board);
  int64_t queued = 0;
  auto drain = [&] {
    for (; queued > 0; --queued) {
      void* reply = nullptr;
      redisGetReply(c, &reply);
      freeReplyObject(reply);
    }
  };
  for (int64_t i = 1; i <= n; ++i) {
    char token[33];
    std::snprintf(token, sizeof token, "%032llx", static_cast<unsigned long long>(i));
    const std::string player = lbserver::PlayerIdOf(token);
    char member[64];
    std::snprintf(member, sizeof member, "%010lld%015lld:%s",
                  static_cast<long long>(2147483647 - i), static_cast<long long>(i),
                  player.c_str());
    redisAppendCommand(c, "ZADD %s 0 %s", (k + "order").c_str(), member);
    redisAppendCommand(c, "HSET %s %s %s", (k + "best").c_str(), player.c_str(), member);
    redisAppendCommand(c, "HSET %s %s Filler", (k + "names").c_str(), player.c_str());
    queued += 3;
    if (queued >= 3000) drain();
  }
  redisAppendCommand(c, "SET %s %lld", (k + "seq").c_str(), static_cast<long long>(n));
  ++queued;
  drain();
  redisFree(c);
}

}  // namespace lbbench
