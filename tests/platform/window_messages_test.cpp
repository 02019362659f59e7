/*
 * Checks that a HostWindow runs its procedure in two ways. SendMessage calls it at once on the
 * caller's thread and returns its result. PostMessage only queues the message, and Pump, PumpFor
 * or PumpUntil later delivers it on the pumping thread in the order each sender posted. A null
 * handle or a bare NvWindow is refused by both calls. The tests also cover posts and sends from
 * many threads at once, a procedure posting to its own window, waking on a post, and waits that
 * give up at their bound.
 */
#include "platform/window_messages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

namespace nvkit::platform {
namespace {

using std::chrono::milliseconds;

// A generous bound for waits that succeed at once; only a hang would reach it.
constexpr milliseconds kBound{10000};

TEST(WindowMessages, SendRunsTheProcedureOnTheCallersThread) {
  std::thread::id ranOn;
  HostWindow window([&](const WindowMessage& m) -> intptr_t {
    ranOn = std::this_thread::get_id();
    return static_cast<intptr_t>(m.message + m.wParam) + m.lParam;
  });
  // The procedure returns message + wParam + lParam, so NV_WM_USER + 5 + (-2) gives NV_WM_USER + 3
  // straight back. A PendingCount of 0 shows that a send never touches the queue.
  EXPECT_EQ(SendMessage(window.Handle(), NV_WM_USER, 5, -2), NV_WM_USER + 3);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_EQ(window.PendingCount(), 0u);
}

// Both handles get the failure result: 0 from SendMessage and false from PostMessage.
TEST(WindowMessages, NullHandlesAreRefused) {
  EXPECT_EQ(SendMessage(nullptr, NV_WM_USER, 0, 0), 0);
  EXPECT_FALSE(PostMessage(nullptr, NV_WM_USER, 0, 0));
  NvWindow bare{};
  EXPECT_EQ(SendMessage(&bare, NV_WM_USER, 0, 0), 0);
  EXPECT_FALSE(PostMessage(&bare, NV_WM_USER, 0, 0));
}

TEST(WindowMessages, PostQueuesUntilThePumpDeliversInOrder) {
  std::vector<uintptr_t> delivered;
  HostWindow window([&](const WindowMessage& m) -> intptr_t {
    delivered.push_back(m.wParam);
    return 0;
  });
  // Three posts leave the procedure uncalled until Pump runs. Pump returns how many messages it
  // delivered, and a second Pump on the emptied queue returns 0.
  for (uintptr_t w : {5u, 6u, 12u}) ASSERT_TRUE(PostMessage(window.Handle(), NV_WM_USER, w, 0));
  EXPECT_TRUE(delivered.empty());
  EXPECT_EQ(window.PendingCount(), 3u);
  EXPECT_EQ(window.Pump(), 3u);
  EXPECT_EQ(delivered, (std::vector<uintptr_t>{5, 6, 12}));
  EXPECT_EQ(window.Pump(), 0u);
}

TEST(WindowMessages, AProcedureMayPostToItsOwnWindowWhilePumped) {
  int seen = 0;
  HostWindow* self = nullptr;
  HostWindow window([&](const WindowMessage& m) -> intptr_t {
    ++seen;
    // self is set only after construction and before the first post, so the procedure can reach
    // its own handle.
    if (m.wParam == 1) PostMessage(self->Handle(), NV_WM_USER, 2, 0);
    return 0;
  });
  self = &window;
  PostMessage(window.Handle(), NV_WM_USER, 1, 0);
  EXPECT_EQ(window.Pump(), 1u);  // the follow-up waits for the next pump
  EXPECT_EQ(window.Pump(), 1u);
  EXPECT_EQ(seen, 2);
}

// Each sender posts its index as lParam and its sequence number as wParam. Grouping by lParam
// checks each sender's order, while messages from different senders may interleave freely.
TEST(WindowMessages, PostsFromManyThreadsArriveOnceInEachSendersOrder) {
  constexpr int kSenders = 4;
  constexpr int kEach = 500;
  std::map<intptr_t, std::vector<uintptr_t>> bySender;
  std::thread::id pumpThread = std::this_thread::get_id();
  bool deliveredElsewhere = false;
  HostWindow window([&](const WindowMessage& m) -> intptr_t {
    // Any call to the procedure off this thread would set the flag, and the test checks it stays
    // false.
    deliveredElsewhere |= std::this_thread::get_id() != pumpThread;
    bySender[m.lParam].push_back(m.wParam);
    return 0;
  });
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([&window, s] {
      for (int i = 0; i < kEach; ++i) PostMessage(window.Handle(), NV_WM_USER, i, s);
    });
  }
  std::size_t total = 0;
  // The predicate reads bySender, and only the procedure writes it. Both run on this thread during
  // PumpUntil, as deliveredElsewhere confirms. PumpUntil gives up after kBound.
  const bool all = window.PumpUntil(
      [&] {
        return bySender.size() == kSenders && [&] {
          total = 0;
          for (const auto& [sender, list] : bySender) total += list.size();
          return total == kSenders * kEach;
        }();
      },
      kBound);
  // The senders are joined before any ASSERT can return early, because a std::thread that is
  // destroyed while still joinable ends the program.
  for (std::thread& sender : senders) sender.join();
  ASSERT_TRUE(all) << "delivered " << total;
  EXPECT_FALSE(deliveredElsewhere);
  for (const auto& [sender, list] : bySender) {
    ASSERT_EQ(list.size(), static_cast<std::size_t>(kEach)) << sender;
    for (int i = 0; i < kEach; ++i) ASSERT_EQ(list[i], static_cast<uintptr_t>(i)) << sender;
  }
  EXPECT_EQ(window.PendingCount(), 0u);
}

TEST(WindowMessages, PumpForWakesOnAPostFromAnotherThread) {
  std::atomic<int> seen{0};
  HostWindow window([&](const WindowMessage&) -> intptr_t { return ++seen; });
  std::thread poster([&] { PostMessage(window.Handle(), NV_WM_USER, 5, 0); });
  std::size_t delivered = 0;
  while (delivered == 0) delivered = window.PumpFor(kBound);
  poster.join();
  EXPECT_EQ(delivered, 1u);
  EXPECT_EQ(seen.load(), 1);
}

// With nothing posted, a 1 ms wait yields 0 and false. A predicate that is already true makes
// PumpUntil succeed even with a zero bound.
TEST(WindowMessages, PumpWaitsGiveUpAtTheirBound) {
  HostWindow window([](const WindowMessage&) -> intptr_t { return 0; });
  EXPECT_EQ(window.PumpFor(milliseconds(1)), 0u);
  EXPECT_FALSE(window.PumpUntil([] { return false; }, milliseconds(1)));
  EXPECT_TRUE(window.PumpUntil([] { return true; }, milliseconds(0)));
}

// Four threads each send 200 messages, so 800 calls are expected. Each send must get back its own
// wParam even while other sends overlap.
TEST(WindowMessages, SendsFromManyThreadsAllReachTheProcedure) {
  std::atomic<int> calls{0};
  HostWindow window([&](const WindowMessage& m) -> intptr_t {
    calls.fetch_add(1);
    return static_cast<intptr_t>(m.wParam);
  });
  std::vector<std::thread> senders;
  std::atomic<bool> allEchoed{true};
  for (int s = 0; s < 4; ++s) {
    senders.emplace_back([&] {
      for (uintptr_t i = 0; i < 200; ++i) {
        if (SendMessage(window.Handle(), NV_WM_USER, i, 0) != static_cast<intptr_t>(i)) {
          allEchoed = false;
        }
      }
    });
  }
  for (std::thread& sender : senders) sender.join();
  EXPECT_TRUE(allEchoed.load());
  EXPECT_EQ(calls.load(), 800);
}

}  // namespace
}  // namespace nvkit::platform
