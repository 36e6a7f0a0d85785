#include "RedisStore.h"

#include <hiredis/hiredis.h>

#include <sys/time.h>

namespace lbserver {
namespace {

constexpr int64_t kMaxScore = 2147483647;
constexpr size_t kPrefixLength = 26;  // 10 + 15 digits and the ':'

// KEYS: order, best, names, seq, seen, replays. ARGV: player, name, score, seen-ttl-seconds,
// replay (kept with a new best unless empty).
// Returns {duplicate, improved, best, rank}.
constexpr const char* kSubmitScript = R"lua(
local player, name, score = ARGV[1], ARGV[2], tonumber(ARGV[3])
local function best_of(member) return 2147483647 - tonumber(string.sub(member, 1, 10)) end
local fresh = redis.call('SET', KEYS[5], '1', 'NX', 'EX', ARGV[4])
local member = redis.call('HGET', KEYS[2], player)
if not fresh then
  if not member then return {1, 0, 0, 0} end
  return {1, 0, best_of(member), redis.call('ZRANK', KEYS[1], member) + 1}
end
redis.call('HSET', KEYS[3], player, name)
local improved = 0
if (not member) or score > best_of(member) then
  if member then redis.call('ZREM', KEYS[1], member) end
  local seq = redis.call('INCR', KEYS[4])
  member = string.format('%010d%015d:', 2147483647 - score, seq) .. player
  redis.call('ZADD', KEYS[1], 0, member)
  redis.call('HSET', KEYS[2], player, member)
  improved = 1
  if ARGV[5] ~= '' then redis.call('HSET', KEYS[6], player, ARGV[5]) end
end
return {0, improved, best_of(member), redis.call('ZRANK', KEYS[1], member) + 1}
)lua";

// KEYS: order, best, names. ARGV: mode ("top" or "around"), n or player, k.
// Returns {first rank, member, name, member, name, ...}; {} when the player has no line.
constexpr const char* kReadScript = R"lua(
local first, last
if ARGV[1] == 'top' then
  first, last = 0, tonumber(ARGV[2]) - 1
else
  local member = redis.call('HGET', KEYS[2], ARGV[2])
  if not member then return {} end
  local r = redis.call('ZRANK', KEYS[1], member)
  local k = tonumber(ARGV[3])
  first, last = math.max(0, r - k), r + k
end
local out = {first + 1}
for _, m in ipairs(redis.call('ZRANGE', KEYS[1], first, last)) do
  out[#out + 1] = m
  out[#out + 1] = redis.call('HGET', KEYS[3], string.sub(m, 27)) or ''
end
return out
)lua";

std::string Escape(std::string_view s) {
  std::string out;
  for (const char c : s) {
    if (c == '{')
      out += "%7B";
    else if (c == '}')
      out += "%7D";
    else if (c == '%')
      out += "%25";
    else
      out += c;
  }
  return out;
}

int64_t ScoreOfMember(std::string_view member) {
  return kMaxScore - std::stoll(std::string(member.substr(0, 10)));
}

}  // namespace

RedisStore::RedisStore(std::string host, int port, int connections)
    : host_(std::move(host)), port_(port), maxIdle_(static_cast<size_t>(std::max(1, connections))) {
  Return(Connect(), false);
}

RedisStore::~RedisStore() {
  for (redisContext* c : idle_) redisFree(c);
}

std::string RedisStore::Describe() const {
  return "redis " + host_ + ":" + std::to_string(port_);
}

std::string RedisStore::BoardKey(std::string_view board) {
  return "lb:{" + Escape(board) + "}:";
}

redisContext* RedisStore::Connect() {
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      redisContext* c = idle_.back();
      idle_.pop_back();
      return c;
    }
  }
  const timeval timeout{2, 0};
  redisContext* c = redisConnectWithTimeout(host_.c_str(), port_, timeout);
  if (!c || c->err) {
    const std::string why = c ? c->errstr : "out of memory";
    if (c) redisFree(c);
    throw StoreError("redis at " + host_ + ":" + std::to_string(port_) + " is unreachable (" + why +
                     "); start redis-server or give the right --redis HOST:PORT");
  }
  redisSetTimeout(c, timeout);
  return c;
}

void RedisStore::Return(redisContext* c, bool broken) {
  std::lock_guard lock(mutex_);
  if (broken || idle_.size() >= maxIdle_) {
    redisFree(c);
    return;
  }
  idle_.push_back(c);
}

RedisStore::ReplyPtr RedisStore::Command(const std::vector<std::string>& args) {
  std::vector<const char*> argv;
  std::vector<size_t> lengths;
  for (const auto& a : args) {
    argv.push_back(a.data());
    lengths.push_back(a.size());
  }
  redisContext* c = Connect();
  auto* raw = static_cast<redisReply*>(
      redisCommandArgv(c, static_cast<int>(argv.size()), argv.data(), lengths.data()));
  if (!raw) {
    const std::string why = c->errstr;
    Return(c, true);
    throw StoreError("redis: the connection failed (" + why + ")");
  }
  Return(c, false);
  ReplyPtr reply(raw, freeReplyObject);
  if (reply->type == REDIS_REPLY_ERROR)
    throw StoreError("redis: " + std::string(reply->str, reply->len));
  return reply;
}

int64_t RedisStore::CountSubmission(std::string_view player, int64_t minute) {
  const std::string key = "lb:rate:{" + std::string(player) + "}:" + std::to_string(minute);
  // INCR and EXPIRE in one transaction, so a counter never outlives its two minutes.
  static constexpr const char* kScript =
      "local n = redis.call('INCR', KEYS[1]) redis.call('EXPIRE', KEYS[1], 120) return n";
  const ReplyPtr r = Command({"EVAL", kScript, "1", key});
  if (r->type != REDIS_REPLY_INTEGER) throw StoreError("redis: a counter was not a number");
  return r->integer;
}

SubmitOutcome RedisStore::Submit(const Submission& s) {
  const std::string k = BoardKey(s.board);
  const ReplyPtr r =
      Command({"EVAL", kSubmitScript, "6", k + "order", k + "best", k + "names", k + "seq",
               k + "seen:" + s.player + ":" + s.submissionId, k + "replays", s.player, s.name,
               std::to_string(s.score), std::to_string(30 * 24 * 3600), s.replay});
  if (r->type != REDIS_REPLY_ARRAY || r->elements != 4)
    throw StoreError("redis: the submit script answered in an unexpected form");
  auto n = [&](size_t i) { return r->element[i]->integer; };
  return {n(0) != 0, n(1) != 0, n(2), n(3)};
}

std::vector<BoardEntry> RedisStore::ReadLines(const redisReply& reply, int64_t firstRank) {
  std::vector<BoardEntry> out;
  for (size_t i = 1; i + 1 < reply.elements; i += 2) {
    const std::string_view member(reply.element[i]->str, reply.element[i]->len);
    if (member.size() <= kPrefixLength)
      throw StoreError("redis: a board member is not in this service's layout");
    out.push_back(
        {firstRank + static_cast<int64_t>(out.size()), std::string(member.substr(kPrefixLength)),
         std::string(reply.element[i + 1]->str, reply.element[i + 1]->len), ScoreOfMember(member)});
  }
  return out;
}

std::vector<BoardEntry> RedisStore::Top(std::string_view board, int64_t n) {
  if (n <= 0) return {};
  const std::string k = BoardKey(board);
  const ReplyPtr r = Command(
      {"EVAL", kReadScript, "3", k + "order", k + "best", k + "names", "top", std::to_string(n)});
  if (r->type != REDIS_REPLY_ARRAY || r->elements == 0) return {};
  return ReadLines(*r, r->element[0]->integer);
}

std::vector<BoardEntry> RedisStore::Around(std::string_view board, std::string_view player,
                                           int64_t k) {
  const std::string key = BoardKey(board);
  const ReplyPtr r = Command({"EVAL", kReadScript, "3", key + "order", key + "best", key + "names",
                              "around", std::string(player), std::to_string(k)});
  if (r->type != REDIS_REPLY_ARRAY || r->elements == 0) return {};
  return ReadLines(*r, r->element[0]->integer);
}

std::optional<BoardEntry> RedisStore::Find(std::string_view board, std::string_view player) {
  for (BoardEntry& e : Around(board, player, 0))
    if (e.player == player) return std::move(e);
  return std::nullopt;
}

int64_t RedisStore::Size(std::string_view board) {
  const ReplyPtr r = Command({"ZCARD", BoardKey(board) + "order"});
  return r->integer;
}

std::optional<std::string> RedisStore::BestReplay(std::string_view board, std::string_view player) {
  const ReplyPtr r = Command({"HGET", BoardKey(board) + "replays", std::string(player)});
  if (r->type != REDIS_REPLY_STRING) return std::nullopt;
  return std::string(r->str, r->len);
}

}  // namespace lbserver
