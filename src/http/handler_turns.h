#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace http {

// Runs the handlers of requests on a fixed set of threads, taking turns
// between users: each user's jobs wait in a queue of their own and a free
// thread serves the queues in rotation, so that a burst of one user's
// requests waits behind itself, never in front of another user's request.
// One user's jobs run on `per_owner` threads at most, so that handlers that
// wait (on a rate limit, a slow disk) leave threads to the others.
class HandlerTurns {
 public:
  // At most `max_waiting` jobs of one owner wait in TryRun's queue.
  HandlerTurns(size_t threads, size_t per_owner, size_t max_waiting = SIZE_MAX);
  // Runs the jobs already queued, then joins the threads.
  ~HandlerTurns();
  HandlerTurns(const HandlerTurns&) = delete;
  HandlerTurns& operator=(const HandlerTurns&) = delete;

  // Queues `job` behind the jobs of `owner` ("" is the owner of requests
  // without a user). Safe for any thread.
  void Run(const std::string& owner, std::function<void()> job);
  // A job queued by TryRun: its number for Withdraw, and whether it waits
  // for a thread (none was free for it when it was queued).
  struct Ticket {
    uint64_t number;
    bool waits;
  };
  // Run, unless `owner` already has max_waiting jobs waiting: nullopt then,
  // and `job` is dropped.
  std::optional<Ticket> TryRun(const std::string& owner, std::function<void()> job);
  // Takes the job numbered `job` of `owner` out of the queue; false when it
  // has started (or never was queued).
  bool Withdraw(const std::string& owner, uint64_t job);

 private:
  void Serve();
  struct Job {
    uint64_t number;
    std::function<void()> run;
  };

  // Puts `job` behind the queued jobs of `owner` and numbers it; under mu_.
  uint64_t Queue(const std::string& owner, std::function<void()> job);
  // The first owner in turn whose jobs run on fewer threads than it may
  // have; turns_.end() when none is.
  std::deque<std::string>::iterator NextTurn();

  std::mutex mu_;
  std::condition_variable ready_;
  const size_t per_owner_;
  const size_t max_waiting_;
  std::map<std::string, std::deque<Job>> queues_;
  uint64_t numbered_ = 0;
  // Queued jobs of every owner, and threads waiting for one.
  size_t queued_ = 0;
  size_t idle_ = 0;
  // The owners with queued jobs, in the order of their next turns.
  std::deque<std::string> turns_;
  // The jobs running now of each owner that has one.
  std::map<std::string, size_t> running_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace http
