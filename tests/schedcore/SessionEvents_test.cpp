/*
 * Checks SessionEventTracker, which keeps the last known active, locked and idle state of a
 * session and turns each piece of SessionNews into the events that the news changes. A piece of
 * news is either a property report or a lock or unlock signal. A report of a state already known,
 * or a property left unset, fires nothing.
 */
#include "schedcore/SessionEvents.h"

#include <gtest/gtest.h>

namespace lorvant {
namespace {

// An unset optional means the news does not report that property.
SessionNews Props(std::optional<bool> active, std::optional<bool> locked,
                  std::optional<bool> idle) {
  SessionNews n;
  n.active = active;
  n.locked = locked;
  n.idle = idle;
  return n;
}

SessionNews Signal(SessionNews::Kind kind) {
  SessionNews n;
  n.kind = kind;
  return n;
}

// The idle end event has an empty name, so it is shown as idle-end to tell it apart from no event
// at all.
std::string Names(const std::vector<SessionEvent>& events) {
  std::string out;
  for (SessionEvent e : events)
    out += (out.empty() ? "" : " ") +
           (SessionEventName(e).empty() ? std::string("idle-end") : SessionEventName(e));
  return out;
}

TEST(SessionEventsTest, EachChangeMakesOneEventWhateverReportsIt) {
  const SessionNews idle_start = Props(std::nullopt, std::nullopt, true);
  const SessionNews idle_end = Props(std::nullopt, std::nullopt, false);
  const SessionNews lock_hint = Props(std::nullopt, true, std::nullopt);
  const SessionNews unlock_hint = Props(std::nullopt, false, std::nullopt);
  const SessionNews lock = Signal(SessionNews::kLockSignal);
  const SessionNews unlock = Signal(SessionNews::kUnlockSignal);
  struct Case {
    const char* what;
    std::vector<SessionNews> news;
    std::vector<std::string> events;  // per piece of news
  };
  // Each expected string holds the events of one piece of news, empty for none: a lock signal
  // followed by the locker's hint makes one lock, not two.
  const Case cases[] = {
      {"a lock request and the hint that follows are one lock",
       {lock, lock_hint, unlock_hint},
       {"lock", "", "unlock"}},
      {"a screen locker without requests", {lock_hint, unlock_hint}, {"lock", "unlock"}},
      {"an unlock request while unlocked is nothing",
       {unlock, lock, unlock, unlock},
       {"", "lock", "unlock", ""}},
      {"switching away and back",
       {Props(false, {}, {}), Props(false, {}, {}), Props(true, {}, {})},
       {"disconnect", "", "connect"}},
      {"idle time begins and ends", {idle_start, idle_start, idle_end}, {"idle", "", "idle-end"}},
      {"properties not given did not change",
       {Props({}, {}, {}), Props(true, false, false)},
       {"", ""}},
      {"several changes at once, in a fixed order",
       {Props(false, true, true)},
       {"disconnect lock idle"}},
  };
  for (const Case& c : cases) {
    // Every case starts from an active, unlocked, not idle session.
    SessionEventTracker tracker(Props(true, false, false));
    ASSERT_EQ(c.news.size(), c.events.size()) << c.what;
    for (size_t i = 0; i < c.news.size(); ++i) {
      EXPECT_EQ(Names(tracker.Hear(c.news[i])), c.events[i]) << c.what << ", news " << i;
    }
  }
}

// Started inactive, locked and idle, the tracker fires nothing for a lock signal. The first
// all-clear report then fires three events in the fixed order connect, unlock, idle-end.
TEST(SessionEventsTest, AWatcherStartedInALockedIdleSessionFiresNothingForIt) {
  SessionNews initial = Props(false, true, true);
  initial.idle_since_us = 1234;
  SessionEventTracker tracker(initial);
  EXPECT_TRUE(tracker.idle());
  EXPECT_EQ(tracker.idle_since_us(), 1234);
  EXPECT_EQ(Names(tracker.Hear(Signal(SessionNews::kLockSignal))), "");
  EXPECT_EQ(Names(tracker.Hear(Props(true, false, false))), "connect unlock idle-end");
  // The time may come apart from the hint.
  SessionNews since;
  // News holding only the idle start time changes that time without firing an event.
  since.idle_since_us = 99;
  EXPECT_EQ(Names(tracker.Hear(since)), "");
  EXPECT_EQ(tracker.idle_since_us(), 99);
}

}  // namespace
}  // namespace lorvant
