// A rooms' search (Matchmake) on a thread of its own, for tests. One still
// going as the test ends, on its failure, is stopped: the wait for its thread
// would hold the test up until its time limit.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "testing/deadline.h"
#include "vastrel_rooms.h"

namespace rex::system::xam::vastrel {

class SearchThread {
 public:
  explicit SearchThread(Rooms& rooms, std::string game = "versus")
      : rooms_(rooms), result_(std::async(std::launch::async, [&rooms, game] { return rooms.Matchmake(game); })) {}
  ~SearchThread() {
    if (result_.valid() && result_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
      rooms_.StopMatchmaking();
  }
  SearchThread(const SearchThread&) = delete;
  SearchThread& operator=(const SearchThread&) = delete;

  // The search has returned (its result is then `get()`).
  ::testing::AssertionResult Ended() {
    if (result_.wait_for(tolva::testing::Scaled(std::chrono::seconds(10))) == std::future_status::ready)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "waited for the search to end; it went on at phase "
                                         << static_cast<int>(rooms_.GetSearchStatus().phase);
  }
  SearchStatus get() { return result_.get(); }

 private:
  Rooms& rooms_;
  std::future<SearchStatus> result_;
};

}  // namespace rex::system::xam::vastrel
