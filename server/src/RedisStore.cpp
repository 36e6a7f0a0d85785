/*
 * Keeps boards, player registrations and rate counters in Redis, on one fixed server or on a
 * primary found through sentinels. A board is a sorted set whose members all have score 0, so
 * Redis orders them by their text, which begins with the inverted score; Lua scripts change and
 * read it in one step. Calls pass through Write or Read to Commands, which borrows a connection
 * from a pool and gives it back. The two pools, primary and replica, are shared under mutex_. When
 * a connection fails under sentinels, Forget drops both nodes, and the next Write or Reader runs
 * Discover again.
 */
#include "RedisStore.h"

#include <hiredis/hiredis.h>

#include <sys/time.h>

#include <charconv>

namespace lbserver {
namespace {

// Must equal the 2147483647 written in kSubmitScript. A member starts with this minus the score,
// so higher scores sort first: score 100 as submission 7 gives "2147483547", then
// "000000000000007:", then the player. On equal scores the lower sequence number, the earlier
// line, ranks higher.
constexpr int64_t kMaxScore = 2147483647;
// kReadScript cuts the player at position 27, Lua counting from 1, so the two must change
// together.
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

// Braces in a board id would end the key's hash tag early, so they are encoded. '%' is encoded
// too, to keep different boards on different keys: "{" becomes "%7B", while a literal "%7B"
// becomes "%257B".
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

// Undoes the inversion: "2147483547" gives 2147483647 - 2147483547 = 100. The member must begin
// with ten digits; ReadLines checks its length before calling this.
int64_t ScoreOfMember(std::string_view member) {
  return kMaxScore - std::stoll(std::string(member.substr(0, 10)));
}

}  // namespace

// Connects at once, so an unreachable server throws here and not on the first request. The
// connection then waits in the pool.
RedisStore::RedisStore(std::string host, int port, int connections)
    : maxIdle_(static_cast<size_t>(std::max(1, connections))) {
  primary_.node = {std::move(host), port};
  primary_.known = true;
  Return(primary_, Connect(primary_), false);
}

// Discover runs here, so construction throws when no primary can be found.
RedisStore::RedisStore(Sentinels sentinels, int connections)
    : sentinels_(std::move(sentinels)), maxIdle_(static_cast<size_t>(std::max(1, connections))) {
  if (sentinels_.sentinels.empty()) throw StoreError("redis: no sentinel given");
  Discover();
}

// Frees the idle connections; one lent to a running call is not in a pool, so calls must have
// ended before this.
RedisStore::~RedisStore() {
  for (redisContext* c : primary_.idle) redisFree(c);
  for (redisContext* c : replica_.idle) redisFree(c);
}

// Reads "h1:6379,h2:6380". The last ':' splits an item, and the port must be digits to the end,
// from 1 to 65535. On false, `out` may already hold the items before the bad one.
bool RedisStore::ParseNodes(std::string_view list, std::vector<Node>& out) {
  out.clear();
  while (!list.empty()) {
    const size_t comma = list.find(',');
    const std::string_view item = list.substr(0, comma);
    const size_t colon = item.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    int port = 0;
    const std::string_view digits = item.substr(colon + 1);
    const auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (ec != std::errc{} || p != digits.data() + digits.size() || port <= 0 || port > 65535)
      return false;
    out.push_back({std::string(item.substr(0, colon)), port});
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
    if (list.empty()) return false;  // "h:1," names a node it does not give
  }
  return !out.empty();
}

std::string RedisStore::Describe() const {
  // Without sentinels the node is set once, in the constructor, so it is read without the lock.
  if (sentinels_.sentinels.empty())
    return "redis " + primary_.node.host + ":" + std::to_string(primary_.node.port);
  std::string out = "redis sentinel " + sentinels_.master + " via ";
  for (size_t i = 0; i < sentinels_.sentinels.size(); ++i)
    out += (i ? "," : "") + sentinels_.sentinels[i].host + ":" +
           std::to_string(sentinels_.sentinels[i].port);
  return out;
}

// The braces are Redis Cluster's hash tag: the keys of one board share a slot, as a script with
// several keys needs. Board "a" gives "lb:{a}:", to which callers add "order", "best" and so on.
std::string RedisStore::BoardKey(std::string_view board) {
  return "lb:{" + Escape(board) + "}:";
}

namespace {

// Gives null on failure and does not throw; the caller owns the context. The timeout covers the
// connect and then each later read or write. 2500 ms splits into 2 s and 500000 us.
redisContext* Open(const RedisStore::Node& node, int timeoutMs) {
  const timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  redisContext* c = redisConnectWithTimeout(node.host.c_str(), node.port, timeout);
  if (c && !c->err) {
    redisSetTimeout(c, timeout);
    return c;
  }
  if (c) redisFree(c);
  return nullptr;
}

using Raw = std::unique_ptr<redisReply, void (*)(void*)>;

// Sends the lengths along, so arguments may hold spaces or zero bytes. The result is null when the
// connection fails, and callers must test for it.
Raw Ask(redisContext* c, std::vector<std::string> args) {
  std::vector<const char*> argv;
  std::vector<size_t> lengths;
  for (const auto& a : args) {
    argv.push_back(a.data());
    lengths.push_back(a.size());
  }
  return Raw(static_cast<redisReply*>(
                 redisCommandArgv(c, static_cast<int>(argv.size()), argv.data(), lengths.data())),
             freeReplyObject);
}

// Null or a reply of another type gives "", so the comparisons in Discover simply fail on an
// unexpected answer.
std::string Str(const redisReply* r) {
  return r && (r->type == REDIS_REPLY_STRING || r->type == REDIS_REPLY_STATUS)
             ? std::string(r->str, r->len)
             : std::string();
}

}  // namespace

// discoverMutex_ lets one thread search while the others wait and then find the result. It is
// taken before mutex_, and mutex_ is not held during the network calls, so connections can still
// be returned meanwhile.
void RedisStore::Discover() {
  std::lock_guard discovering(discoverMutex_);
  {
    std::lock_guard lock(mutex_);
    if (primary_.known) return;  // another request found it meanwhile
  }
  // Holds the latest reason for the final error; a sentinel that cannot be reached leaves an
  // earlier reason in place.
  std::string why = "no sentinel answered";
  for (const Node& sentinel : sentinels_.sentinels) {
    redisContext* s = Open(sentinel, 500);
    if (!s) continue;
    const Raw where = Ask(s, {"SENTINEL", "get-master-addr-by-name", sentinels_.master});
    Raw replicas = Ask(s, {"SENTINEL", "replicas", sentinels_.master});
    // hiredis replies do not depend on their context, so both can be read after it is freed.
    redisFree(s);
    // A sentinel that does not know the name answers nil, not an array of host and port.
    if (!where || where->type != REDIS_REPLY_ARRAY || where->elements != 2) {
      why = "the sentinels do not know \"" + sentinels_.master + "\"";
      continue;
    }
    Node primary{Str(where->element[0]), std::atoi(Str(where->element[1]).c_str())};
    // The sentinel may not have seen a failover yet: only a server that says it is the primary
    // takes writes.
    redisContext* p = Open(primary, 500);
    if (!p) {
      why = "the primary the sentinels name, " + primary.host + ":" + std::to_string(primary.port) +
            ", does not answer";
      continue;
    }
    const Raw role = Ask(p, {"ROLE"});
    const bool isPrimary = role && role->type == REDIS_REPLY_ARRAY && role->elements > 0 &&
                           Str(role->element[0]) == "master";
    if (!isPrimary) {
      redisFree(p);
      why = primary.host + ":" + std::to_string(primary.port) + " is not a primary (yet)";
      continue;
    }
    Node replica;
    if (replicas && replicas->type == REDIS_REPLY_ARRAY) {
      for (size_t i = 0; i < replicas->elements && replica.port == 0; ++i) {
        const redisReply* fields = replicas->element[i];
        std::string ip, port, flags;
        // Each replica is a flat list of names and values in turn, hence the step of two.
        for (size_t f = 0; fields->type == REDIS_REPLY_ARRAY && f + 1 < fields->elements; f += 2) {
          const std::string key = Str(fields->element[f]);
          if (key == "ip") ip = Str(fields->element[f + 1]);
          if (key == "port") port = Str(fields->element[f + 1]);
          if (key == "flags") flags = Str(fields->element[f + 1]);
        }
        // The match is exact on purpose: a replica that is down carries more flags, such as
        // "slave,s_down", and is passed over. The first match sets a nonzero port, which ends the
        // outer loop.
        if (flags == "slave") replica = {ip, std::atoi(port.c_str())};
      }
    }
    std::lock_guard lock(mutex_);
    primary_.node = primary;
    primary_.known = true;
    // The connection just checked with ROLE becomes the pool's first idle one.
    primary_.idle.push_back(p);
    replica_.node = replica;
    // Port 0 means no usable replica was found; Reader then stays with the primary.
    replica_.known = replica.port != 0;
    return;
  }
  throw StoreError("redis: cannot find the primary of \"" + sentinels_.master + "\" (" + why +
                   "); start the sentinels or give the right --sentinels");
}

// Does nothing for a fixed server, whose address cannot be looked up again. It takes mutex_, so a
// caller must not hold it.
void RedisStore::Forget() {
  if (sentinels_.sentinels.empty()) return;
  std::lock_guard lock(mutex_);
  primary_.known = false;
  replica_.known = false;
  for (Pool* pool : {&primary_, &replica_}) {
    for (redisContext* c : pool->idle) redisFree(c);
    pool->idle.clear();
  }
}

// Lends the most recently returned connection, or opens a new one. The caller must hand it to
// Return exactly once.
redisContext* RedisStore::Connect(Pool& pool) {
  Node node;
  {
    std::lock_guard lock(mutex_);
    if (!pool.idle.empty()) {
      redisContext* c = pool.idle.back();
      pool.idle.pop_back();
      return c;
    }
    // Copied under the lock because Discover may replace the node; the connect itself, up to 2 s,
    // runs without the lock.
    node = pool.node;
  }
  redisContext* c = Open(node, 2000);
  if (!c) {
    Forget();
    throw StoreError("redis at " + node.host + ":" + std::to_string(node.port) +
                     " is unreachable; start redis-server or give the right --redis HOST:PORT");
  }
  return c;
}

// maxIdle_ limits the connections kept, not those open at once: extra ones are freed on return.
// `broken` must be true when replies may still be pending, or the next borrower would read them as
// its own.
void RedisStore::Return(Pool& pool, redisContext* c, bool broken) {
  std::lock_guard lock(mutex_);
  if (broken || pool.idle.size() >= maxIdle_) {
    redisFree(c);
    return;
  }
  pool.idle.push_back(c);
}

// Picks the replica only when readReplicas is set and one is known. If the primary is unknown, it
// runs Discover first, which may throw.
RedisStore::Pool& RedisStore::Reader() {
  if (!sentinels_.sentinels.empty()) {
    {
      std::lock_guard lock(mutex_);
      if (primary_.known && sentinels_.readReplicas && replica_.known) return replica_;
      if (primary_.known) return primary_;
    }
    Discover();
    std::lock_guard lock(mutex_);
    if (sentinels_.readReplicas && replica_.known) return replica_;
  }
  return primary_;
}

// Sends the commands as one pipeline on one connection and returns their replies in the same
// order. Throws on a lost connection or on any error reply, even if other commands in the batch
// took effect.
std::vector<RedisStore::ReplyPtr> RedisStore::Commands(
    Pool& pool, const std::vector<std::vector<std::string>>& all) {
  redisContext* c = Connect(pool);
  for (const auto& args : all) {
    std::vector<const char*> argv;
    std::vector<size_t> lengths;
    for (const auto& a : args) {
      argv.push_back(a.data());
      lengths.push_back(a.size());
    }
    // hiredis copies the formatted command into its output buffer, so argv and lengths may go out
    // of scope. Nothing is sent until the first redisGetReply.
    redisAppendCommandArgv(c, static_cast<int>(argv.size()), argv.data(), lengths.data());
  }
  std::vector<ReplyPtr> out;
  for (size_t i = 0; i < all.size(); ++i) {
    void* raw = nullptr;
    if (redisGetReply(c, &raw) != REDIS_OK || !raw) {
      // Copied first, since Return frees the context that holds the text.
      const std::string why = c->errstr;
      Return(pool, c, true);
      Forget();
      throw StoreError("redis: the connection failed (" + why + ")");
    }
    out.emplace_back(static_cast<redisReply*>(raw), freeReplyObject);
  }
  // Error replies are looked at only after every reply has been read, so the connection goes back
  // with nothing pending.
  Return(pool, c, false);
  for (const ReplyPtr& reply : out) {
    if (reply->type != REDIS_REPLY_ERROR) continue;
    const std::string why(reply->str, reply->len);
    // A demoted primary, or one still loading after a restart: ask the sentinels again.
    if (why.starts_with("READONLY") || why.starts_with("LOADING") || why.starts_with("MASTERDOWN"))
      Forget();
    throw StoreError("redis: " + why);
  }
  return out;
}

// Runs on the primary. With `replicated`, sentinels and a positive waitReplicas, it returns only
// once that many replicas have confirmed the write.
RedisStore::ReplyPtr RedisStore::Write(const std::vector<std::string>& args, bool replicated) {
  bool known = true;
  {
    std::lock_guard lock(mutex_);
    known = primary_.known;
  }
  if (!known) Discover();
  if (!replicated || sentinels_.sentinels.empty() || sentinels_.waitReplicas <= 0)
    return std::move(Commands(primary_, {args}).front());
  // WAIT counts replicas that have the writes of its own connection, so it must go in the same
  // batch as the command.
  std::vector<ReplyPtr> replies =
      Commands(primary_, {args,
                          {"WAIT", std::to_string(sentinels_.waitReplicas),
                           std::to_string(sentinels_.waitMilliseconds)}});
  // The write stays on the primary even when this throws. A repeated Submit with the same
  // submission id is then answered as a duplicate, with the player's current best.
  if (replies[1]->type != REDIS_REPLY_INTEGER || replies[1]->integer < sentinels_.waitReplicas)
    throw StoreError("redis: no replica confirmed the write within " +
                     std::to_string(sentinels_.waitMilliseconds) + " ms");
  return std::move(replies[0]);
}

RedisStore::ReplyPtr RedisStore::Read(const std::vector<std::string>& args) {
  Pool& pool = Reader();
  if (&pool == &primary_) return Write(args, false);
  // A replica takes only read-only scripts.
  std::vector<std::string> readOnly = args;
  // Only the command name differs; script, key count and arguments stay the same.
  if (readOnly.front() == "EVAL") readOnly.front() = "EVAL_RO";
  try {
    return std::move(Commands(pool, {readOnly}).front());
  } catch (const StoreError&) {
    // Commands has already called Forget if the connection failed, so Write first finds the
    // primary again.
    return Write(args, false);  // the replica went: the primary answers this one
  }
}

// Each minute has its own key, so counting starts anew without a reset. The result includes this
// submission: the first in a minute gives 1.
int64_t RedisStore::CountSubmission(std::string_view player, int64_t minute) {
  const std::string key = "lb:rate:{" + std::string(player) + "}:" + std::to_string(minute);
  // INCR and EXPIRE in one transaction, so a counter never outlives its two minutes.
  static constexpr const char* kScript =
      "local n = redis.call('INCR', KEYS[1]) redis.call('EXPIRE', KEYS[1], 120) return n";
  const ReplyPtr r = Command({"EVAL", kScript, "1", key});
  if (r->type != REDIS_REPLY_INTEGER) throw StoreError("redis: a counter was not a number");
  return r->integer;
}

// The "6" is the number of keys; keys and arguments must follow the order that kSubmitScript
// expects. The submission id is remembered for 30 * 24 * 3600 = 2592000 s, 30 days, and a repeat
// within that time changes nothing. An equal score is not an improvement, so the player keeps the
// earlier place.
SubmitOutcome RedisStore::Submit(const Submission& s) {
  const std::string k = BoardKey(s.board);
  const ReplyPtr r =
      Write({"EVAL", kSubmitScript, "6", k + "order", k + "best", k + "names", k + "seq",
             k + "seen:" + s.player + ":" + s.submissionId, k + "replays", s.player, s.name,
             std::to_string(s.score), std::to_string(30 * 24 * 3600), s.replay},
            true);
  if (r->type != REDIS_REPLY_ARRAY || r->elements != 4)
    throw StoreError("redis: the submit script answered in an unexpected form");
  auto n = [&](size_t i) { return r->element[i]->integer; };
  return {n(0) != 0, n(1) != 0, n(2), n(3)};
}

// With NX, Redis answers OK only if it set the key and nil if the key was there, so false means
// the player already exists.
bool RedisStore::AddPlayer(std::string_view player) {
  const ReplyPtr r = Write({"SET", "lb:player:{" + std::string(player) + "}", "1", "NX"}, true);
  return r->type == REDIS_REPLY_STATUS;
}

bool RedisStore::HasPlayer(std::string_view player) {
  const ReplyPtr r = Command({"EXISTS", "lb:player:{" + std::string(player) + "}"});
  return r->type == REDIS_REPLY_INTEGER && r->integer == 1;
}

void RedisStore::Ping() {
  const ReplyPtr r = Command({"PING"});
  if (r->type != REDIS_REPLY_STATUS) throw StoreError("redis: PING answered in an unexpected form");
}

// Element 0 is the first rank; members and names follow in pairs. Ranks count up from it: with
// firstRank 4, the pairs at 1 and 3 get ranks 4 and 5.
std::vector<BoardEntry> RedisStore::ReadLines(const redisReply& reply, int64_t firstRank) {
  std::vector<BoardEntry> out;
  for (size_t i = 1; i + 1 < reply.elements; i += 2) {
    const std::string_view member(reply.element[i]->str, reply.element[i]->len);
    // A member of exactly 26 characters has no player after the prefix, so it is refused too.
    if (member.size() <= kPrefixLength)
      throw StoreError("redis: a board member is not in this service's layout");
    out.push_back(
        {firstRank + static_cast<int64_t>(out.size()), std::string(member.substr(kPrefixLength)),
         std::string(reply.element[i + 1]->str, reply.element[i + 1]->len), ScoreOfMember(member)});
  }
  return out;
}

std::vector<BoardEntry> RedisStore::Top(std::string_view board, int64_t n) {
  // Zero must stop here: the script would compute a last index of -1, which ZRANGE reads as the
  // end of the set, and return the whole board.
  if (n <= 0) return {};
  const std::string k = BoardKey(board);
  const ReplyPtr r = Read(
      {"EVAL", kReadScript, "3", k + "order", k + "best", k + "names", "top", std::to_string(n)});
  if (r->type != REDIS_REPLY_ARRAY || r->elements == 0) return {};
  return ReadLines(*r, r->element[0]->integer);
}

// Gives up to k lines on either side of the player, fewer at the ends of the board. For rank 2 and
// k = 2, the zero-based range is max(0, 1 - 2) = 0 to 3, so ranks 1 to 4.
std::vector<BoardEntry> RedisStore::Around(std::string_view board, std::string_view player,
                                           int64_t k) {
  const std::string key = BoardKey(board);
  const ReplyPtr r = Read({"EVAL", kReadScript, "3", key + "order", key + "best", key + "names",
                           "around", std::string(player), std::to_string(k)});
  // The script answers with an empty array when the player has no line.
  if (r->type != REDIS_REPLY_ARRAY || r->elements == 0) return {};
  return ReadLines(*r, r->element[0]->integer);
}

// With k = 0 the range is just the player's own line, so there is at most one entry to compare.
std::optional<BoardEntry> RedisStore::Find(std::string_view board, std::string_view player) {
  for (BoardEntry& e : Around(board, player, 0))
    if (e.player == player) return std::move(e);
  return std::nullopt;
}

// The submit script removes a player's old member before adding the new one, so this counts
// players. A board without submissions gives 0.
int64_t RedisStore::Size(std::string_view board) {
  const ReplyPtr r = Read({"ZCARD", BoardKey(board) + "order"});
  return r->integer;
}

std::optional<std::string> RedisStore::BestReplay(std::string_view board, std::string_view player) {
  const ReplyPtr r = Command({"HGET", BoardKey(board) + "replays", std::string(player)});
  // Nil means no replay is stored for this player on this board.
  if (r->type != REDIS_REPLY_STRING) return std::nullopt;
  return std::string(r->str, r->len);
}

}  // namespace lbserver
