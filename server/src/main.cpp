// beatsweep-leaderboard: the boards every player shares.
//
//   beatsweep-leaderboard --db scores.sqlite            SQLite, serves at once
//   beatsweep-leaderboard --redis 127.0.0.1:6379        Redis
//   beatsweep-leaderboard verify run.replay             re-play a replay and print what it earns
//   beatsweep-leaderboard --sentinels 127.0.0.1:26379,127.0.0.1:26380 --master beatsweep
//
// Prints one line "serving <engine> on http://<host>:<port>" once it accepts requests (with
// --port 0 that line tells the port it picked). SIGINT or SIGTERM ends it within a second, with
// clients connected or not.

#include <CLI/CLI.hpp>

#include <sys/resource.h>
#include <algorithm>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string_view>
#include <thread>

#include "BoardService.h"
#include "HttpApi.h"
#include "RedisStore.h"
#include "ReplayVerifier.h"
#include "ReplayWorker.h"
#include "SqliteStore.h"

namespace {

// Every connection is a descriptor: take the hard limit, not the 1024 a shell usually gives.
void RaiseDescriptorLimit() {
  // A process may raise its soft limit to the hard one without privileges. Failure is ignored, and
  // the server then runs with the limit it has.
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace

// Sets up in a fixed order: signals, options, store, verifier, service, listening socket, then the
// thread that waits for a signal. Returns 0 after serving ends, 1 when the storage or the port
// cannot be opened, and 2 for a malformed Redis or sentinel address; the option parser and the
// subcommands choose their own statuses.
int main(int argc, char** argv) {
  // Subcommands are recognised by the first argument before the option parser runs, as it has not
  // been told about them and would reject the word.
  if (argc >= 2 && std::string_view(argv[1]) == "replay-worker")
    return lbserver::RunReplayWorker(argc, argv);
  if (argc >= 2 && std::string_view(argv[1]) == "verify")
    return lbserver::RunVerifyCommand(argc, argv);

  // Signals go to one waiting thread, which stops the server outside any signal handler. Blocked
  // first, before any thread starts, so that every thread inherits the mask and none of them
  // takes SIGTERM's default action.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // Writing to a connection or pipe whose other end has closed now returns an error instead of
  // ending the whole process.
  std::signal(SIGPIPE, SIG_IGN);
  CLI::App app{
      "beatsweep-leaderboard: the Beat Sweep boards every player shares (plain HTTP; "
      "put TLS in a reverse proxy in front)"};
  std::string db = "scores.sqlite";
  std::string redis;
  std::string host = "127.0.0.1";
  int port = 8080;
  lbserver::BoardService::Options options;
  lbserver::HttpApi::Options http;
  app.add_option("--db", db, "SQLite file to keep the boards in (created when missing)");
  app.add_option("--redis", redis, "Keep the boards in Redis at HOST:PORT instead of SQLite");
  std::string sentinels;
  lbserver::RedisStore::Sentinels sentinel;
  app.add_option(
      "--sentinels", sentinels,
      "Keep the boards in Redis under Sentinel: HOST:PORT,HOST:PORT,... of the sentinels");
  app.add_option("--master", sentinel.master, "The name the sentinels know the primary by");
  app.add_option("--wait-replicas", sentinel.waitReplicas,
                 "Replicas that must have a score before it is acknowledged (with --sentinels)")
      ->check(CLI::Range(0, 16));
  // The leading '!' makes the flag store false, so giving --no-replica-reads turns readReplicas
  // off.
  app.add_flag("!--no-replica-reads", sentinel.readReplicas,
               "Read boards from the primary only (with --sentinels)");
  app.add_option("--host", host, "Address to listen on");
  app.add_option("--port", port, "Port to listen on; 0 picks a free one")
      ->check(CLI::Range(0, 65535));
  app.add_option("--max-per-minute", options.maxPerMinute,
                 "Submissions a player may make in a minute")
      ->check(CLI::Range(1, 10000));
  app.add_option("--max-bpm", options.maxBeatsPerMinute,
                 "Fastest tempo a run can have, for the impossible-score check")
      ->check(CLI::Range(30.0, 1000.0));
  lbserver::ReplayVerifier::Options verify;
  // hardware_concurrency may return 0 when the number of cores is unknown; at least one worker is
  // kept.
  verify.workers = std::max(1u, std::thread::hardware_concurrency());
  bool unverified = false;
  app.add_option("--verify-workers", verify.workers,
                 "Processes that re-play submitted replays at once (default: one per core)")
      ->check(CLI::Range(1, 256));
  app.add_option("--verify-queue", verify.queueLimit,
                 "Replays that may wait for a verifier; more are answered 503")
      ->check(CLI::Range(1, 100000));
  app.add_option("--verify-seconds", verify.maxSecondsEach,
                 "Wall-clock bound of one re-play; a slower replay is refused")
      ->check(CLI::Range(0.1, 600.0));
  // The option is written in minutes while the field holds seconds, so the transform multiplies by
  // 60: 90 is stored as 5400.
  app.add_option("--max-run-minutes", verify.maxGameSeconds,
                 "Longest run a replay may hold, in minutes")
      ->check(CLI::Range(1.0, 100000.0))
      ->transform([](std::string v) { return std::to_string(std::stod(v) * 60); });
  app.add_flag("--unverified", unverified,
               "Rank submissions at their word, with no replay (a trusted board only)");
  app.footer("Subcommands: 'verify FILE' re-plays a replay and prints its score and summary.");
  app.add_option("--max-per-address", options.maxPerAddressPerMinute,
                 "Submissions one client address may make in a minute")
      ->check(CLI::Range(1, 1000000));
  app.add_option("--max-new-players", options.maxNewPlayersPerMinute,
                 "Players one client address may create in a minute")
      ->check(CLI::Range(1, 1000000));
  app.add_option("--work-bits", options.workBits,
                 "Zero bits of the proof of work a new player pays (0: none)")
      ->check(CLI::Range(0, 28));
  app.add_option("--threads", http.networkThreads, "Network threads")->check(CLI::Range(1, 64));
  app.add_option("--workers", http.workers, "Threads that answer requests (and wait on storage)")
      ->check(CLI::Range(1, 256));
  app.add_option("--max-connections-per-address", http.maxPerAddress,
                 "Open connections one client address may hold (trusted proxies are exempt)")
      ->check(CLI::Range(1, 1000000));
  app.add_option("--request-seconds", http.requestSeconds,
                 "Time a request's headers and body have to arrive, from its first byte")
      ->check(CLI::Range(0.1, 600.0));
  app.add_option("--idle-seconds", http.idleSeconds,
                 "Time a kept-alive connection may wait for its next request")
      ->check(CLI::Range(0.1, 600.0));
  app.add_option("--trusted-proxy", http.trustedProxies,
                 "Address of a balancer whose X-Forwarded-For names the client (repeatable)");
  try {
    // A request for --help arrives as a ParseError too; app.exit prints the fitting text and
    // returns 0 for help or an error status otherwise.
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  }

  // Declared before the service and the API that use it: locals are destroyed in reverse order, so
  // the store outlives both.
  std::unique_ptr<lbserver::ScoreStore> store;
  try {
    // Sentinels win over --redis, and --redis over --db. SQLite has to come last because db has a
    // default and so cannot show whether it was asked for.
    if (!sentinels.empty()) {
      if (!lbserver::RedisStore::ParseNodes(sentinels, sentinel.sentinels)) {
        std::fprintf(stderr,
                     "beatsweep-leaderboard: --sentinels wants HOST:PORT,HOST:PORT, not \"%s\"\n",
                     sentinels.c_str());
        return 2;
      }
      store = std::make_unique<lbserver::RedisStore>(sentinel);
    } else if (!redis.empty()) {
      const size_t colon = redis.rfind(':');
      int redisPort = 6379;
      std::string redisHost = redis;
      if (colon != std::string::npos) {
        redisHost = redis.substr(0, colon);
        try {
          // stoi throws when the text starts with no number, as in "host:", and when the number
          // does not fit an int; both end in the message below.
          redisPort = std::stoi(redis.substr(colon + 1));
        } catch (const std::exception&) {
          std::fprintf(stderr, "beatsweep-leaderboard: --redis wants HOST:PORT, not \"%s\"\n",
                       redis.c_str());
          return 2;
        }
      }
      store = std::make_unique<lbserver::RedisStore>(redisHost, redisPort);
    } else {
      store = std::make_unique<lbserver::SqliteStore>(db);
    }
  } catch (const lbserver::StoreError& e) {
    // The SQLite constructor opens the file and creates its tables, so an unusable path stops the
    // program here, before it listens.
    std::fprintf(stderr, "beatsweep-leaderboard: %s\n", e.what());
    return 1;
  }

  // Options carries a plain pointer to the verifier, so this owner is declared ahead of the
  // service and destroyed after it. With --unverified no verifier is made and the pointer is not
  // set here.
  std::unique_ptr<lbserver::ReplayVerifier> verifier;
  if (!unverified) {
    // On Linux this path leads to the running executable itself, so workers come from the same
    // build, whose replay-worker subcommand is handled at the top of main.
    verify.workerExe = "/proc/self/exe";
    verifier = std::make_unique<lbserver::ReplayVerifier>(verify);
    options.verifier = verifier.get();
  }
  lbserver::BoardService service(*store, options);
  lbserver::HttpApi api(service, http);
  std::string why;
  // Binding precedes the waiter thread because the early return below would otherwise destroy a
  // joinable std::thread, which calls std::terminate. With port 0, the result is the port that was
  // picked.
  const int bound = api.Bind(host, port, &why);
  if (bound < 0) {
    std::fprintf(stderr,
                 "beatsweep-leaderboard: cannot listen on %s:%d (%s); stop what holds it or give "
                 "another --port (0 for any free one)\n",
                 host.c_str(), port, why.c_str());
    return 1;
  }
  RaiseDescriptorLimit();

  // sigwait takes a signal that is blocked and pending, so one that arrived during start-up is not
  // lost. Stop then runs as ordinary code and makes Serve return.
  std::thread waiter([&] {
    int sig = 0;
    sigwait(&stopSignals, &sig);
    api.Stop();
  });

  // Prints the bound port rather than the requested one, which may be 0. A connection made from
  // here on is already accepted by the listening socket's queue.
  std::printf("beatsweep-leaderboard: serving %s on http://%s:%d\n", store->Describe().c_str(),
              host.c_str(), bound);
  // Standard output is fully buffered when it goes to a pipe or file, so without the flush a
  // program waiting for this line would not see it while the server runs.
  std::fflush(stdout);
  api.Serve();
  // Serve also ends if listening fails; wake the waiter either way.
  pthread_kill(waiter.native_handle(), SIGTERM);
  // The thread refers to api and stopSignals, so it must finish before those locals are destroyed.
  waiter.join();
  return 0;
}
