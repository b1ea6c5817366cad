#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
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
  HandlerTurns(size_t threads, size_t per_owner);
  // Runs the jobs already queued, then joins the threads.
  ~HandlerTurns();
  HandlerTurns(const HandlerTurns&) = delete;
  HandlerTurns& operator=(const HandlerTurns&) = delete;

  // Queues `job` behind the jobs of `owner` ("" is the owner of requests
  // without a user). Safe for any thread.
  void Run(const std::string& owner, std::function<void()> job);

 private:
  void Serve();
  // The first owner in turn whose jobs run on fewer threads than it may
  // have; turns_.end() when none is.
  std::deque<std::string>::iterator NextTurn();

  std::mutex mu_;
  std::condition_variable ready_;
  const size_t per_owner_;
  std::map<std::string, std::deque<std::function<void()>>> queues_;
  // The owners with queued jobs, in the order of their next turns.
  std::deque<std::string> turns_;
  // The jobs running now of each owner that has one.
  std::map<std::string, size_t> running_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace http
