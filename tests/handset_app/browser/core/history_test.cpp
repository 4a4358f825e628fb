/*
 * Exercises the back and forward history of a WML interaction, which keeps a process stack for the
 * navigation under way and a stable stack for the last committed one. A test opens a navigation
 * with InteractionProcessBegin, pushes, moves or leaves on the process stack, and publishes the
 * result with InteractionProcessCommit; lookups, the history window and the revalidation walk are
 * then checked against the expected positions. Stacks are compared as short text pictures, and
 * assertion reports are counted so that a refused call is noticed too. The fixture gives each test
 * a fresh interaction and checks afterwards that its heap memory has come back.
 */
#include "handset_app/browser/core/wml/history.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/handset_app/browser/core/wml_fixture.h"

namespace {

class WmlHistory : public WmlTest {
 protected:
  void SetUp() override {
    WmlTest::SetUp();
    i = NewInteraction();
  }
  // The interaction must be released before free memory is read, or its own stacks would count as
  // a leak. A test that keeps a use of a handle, such as a request URL or a window title, fails
  // here rather than in its own body.
  void TearDown() override {
    InteractionDecUseCount(i);
    EXPECT_EQ(FreeAfterCompaction(), baseline);
    WmlTest::TearDown();
  }
  // A stack as text: contexts in brackets, entries by URL, "*" at the
  // current position.
  static std::string Shape(HZN32MID contexts, int ci, int hi) {
    std::string out;
    for (int c = 0; c < interactionWMLPlusContextStackMeasure(contexts); ++c) {
      out += "[";
      HZN32MID acts = ContextStackAt(contexts, c)->activationsMID.get();
      for (int e = 0; e < interactionWMLActivationStackMeasure(acts); ++e) {
        if (e > 0) out += " ";
        out += Url(ActivationStackAt(acts, e));
        // An index of -1, the position before the first entry, matches no entry, so the picture
        // then has no star at all.
        if (c == ci && e == hi) out += "*";
      }
      out += "]";
    }
    return out;
  }
  // Shows the working stack that pushes, moves and leaves change. Between begin and commit it may
  // differ from Stable(); after a commit the two must be equal.
  std::string Process() const {
    const navWMLInteraction* wi = WI(i);
    return Shape(wi->processContextsMID.get(), wi->currentProcessContextIndex, wi->currentProcessHistoryIndex);
  }
  std::string Stable() const {
    const navWMLInteraction* wi = WI(i);
    return Shape(wi->stableContextsMID.get(), wi->stableContextIndex, wi->stableHistoryIndex);
  }
  // Pushes an ordinary context: the last two arguments would make it skipped by the history view
  // or kept when left. The variable list is not released here, so the context has to take it over
  // for the heap check in TearDown to hold.
  void NewContext() { InteractionPushContext(i, kNoMID, VarListNew(), kNoMID, 0, 0, 0); }
  HZN32MID i = kNoMID;
};

// Both limits are 20, and going over one drops from the old end. Pushing "0" to "20" makes 21
// entries, so "0" goes, "1" becomes the first and the current index stays at 19.
TEST_F(WmlHistory, LimitsDropTheOldest) {
  InteractionProcessBegin(i);
  for (int k = 0; k < 21; ++k) Push(i, std::to_string(k).c_str());
  EXPECT_EQ(HistoryProcessEntryCount(i, 0), 20);
  WMLActivation first{};
  ASSERT_EQ(HistoryProcessEntryCopy(i, 0, 0, &first), 1);
  EXPECT_EQ(Url(&first), "1");
  EXPECT_EQ(WI(i)->currentProcessHistoryIndex, 19);
  // The context holding the numbered entries is already there, so the twentieth new context is the
  // twenty-first in all. The numbered one is dropped whole and "c0" becomes the first entry of
  // context 0.
  for (int k = 0; k < 20; ++k) {
    NewContext();
    Push(i, ("c" + std::to_string(k)).c_str());
  }
  EXPECT_EQ(HistoryProcessContextCount(i), 20);
  ASSERT_EQ(HistoryProcessEntryCopy(i, 0, 0, &first), 1);
  EXPECT_EQ(Url(&first), "c0");
  EXPECT_EQ(WI(i)->currentProcessContextIndex, 19);
  InteractionProcessCommit(i);
  EXPECT_EQ(Stable(), Process());
  EXPECT_EQ(Asserts(), 0u);
}

// New entries get ids in multiples of kActivationIdStep, which leaves a gap after each. Stamping
// moves the current id up by one inside that gap, so it cannot collide with the id of the next
// push.
TEST_F(WmlHistory, IdentitiesAndVisits) {
  InteractionProcessBegin(i);
  Push(i, "a");
  uint32_t a = HistoryCurrentProcessActivation(i)->id;
  Push(i, "b");
  uint32_t b = HistoryCurrentProcessActivation(i)->id;
  EXPECT_EQ(a, kActivationIdStep);
  EXPECT_EQ(b, kActivationIdStep * 2u);
  HistoryStampEntry(i);
  EXPECT_EQ(HistoryCurrentProcessActivation(i)->id, b + 1);
  HistoryTouchEntry(i);
  HistoryTouchEntry(i);
  EXPECT_EQ(HistoryCurrentProcessActivation(i)->visit, 2u);
  // First visit on the first commit onto an entry, not on the second.
  InteractionProcessCommit(i);
  EXPECT_NE(WI(i)->state & kStateFirstVisit, 0);
  EXPECT_NE(HistoryCurrentStableActivation(i)->flags & kEntryVisited, 0);
  // An empty navigation commits onto the same entry again. The entry was marked visited by the
  // first commit, so this one has to clear kStateFirstVisit.
  InteractionProcessBegin(i);
  InteractionProcessCommit(i);
  EXPECT_EQ(WI(i)->state & kStateFirstVisit, 0);
}

TEST_F(WmlHistory, RelativePositions) {
  InteractionProcessBegin(i);
  Push(i, "a");
  Push(i, "b");
  NewContext();
  Push(i, "c");
  Push(i, "d");
  // Back to the end of the first context.
  InteractionMoveContexts(i, -1);
  EXPECT_EQ(Process(), "[a b*][c d]");
  WMLActivation out{};
  // With "b" current, one step forward crosses into the next context and gives "c". Two steps give
  // nothing even though "d" exists, so a lookup does not run on freely through the following
  // context.
  ASSERT_EQ(HistoryGetEntry(i, 0, 1, &out), 1);
  EXPECT_EQ(Url(&out), "c");
  ASSERT_EQ(HistoryGetEntry(i, 0, -1, &out), 1);
  EXPECT_EQ(Url(&out), "a");
  EXPECT_EQ(HistoryGetEntry(i, 0, 2, &out), 0);
  EXPECT_EQ(HistoryGetEntry(i, 0, -2, &out), 0);
  InteractionContextToTop(i);
  EXPECT_EQ(HistoryGetEntry(i, 0, 1, &out), 0);
  // A context step lands on the last entry of that context, and the entry step counts from there:
  // (-1, 0) is "b" and (-1, -1) is "a".
  ASSERT_EQ(HistoryGetEntry(i, -1, 0, &out), 1);
  EXPECT_EQ(Url(&out), "b");
  ASSERT_EQ(HistoryGetEntry(i, -1, -1, &out), 1);
  EXPECT_EQ(Url(&out), "a");
  EXPECT_EQ(HistoryGetEntry(i, -2, 0, &out), 0);
  // The handle is only borrowed from the entry, so it is not released, unlike the URL that
  // HistoryFindMarked hands out.
  EXPECT_EQ(static_cast<const char*>(HZN32GetMIDData(HistoryGetEntryUrlMID(i, 0, -1))), std::string("c"));
  // Forward and back.
  InteractionMoveContexts(i, -1);
  EXPECT_EQ(Url(InteractionForwardEntry(i)), "c");
  EXPECT_EQ(Url(InteractionForwardEntry(i)), "d");
  EXPECT_EQ(InteractionForwardEntry(i), nullptr);
  // Two steps go from "d" to "c" and then to -1. Going back stops before the first entry of the
  // context; crossing to "b" would have given index 1.
  InteractionBackEntry(i);
  InteractionBackEntry(i);
  EXPECT_EQ(WI(i)->currentProcessHistoryIndex, -1);
  EXPECT_EQ(Asserts(), 0u);
  // A step back from -1 is a caller error: it reports an assertion and leaves the index alone.
  // Callers have to test the index first, as the random test below does.
  InteractionBackEntry(i);
  EXPECT_EQ(Asserts(), 1u);
  EXPECT_EQ(WI(i)->currentProcessHistoryIndex, -1);
  InteractionProcessCommit(i);
}

// Context moves are clamped to the ends of the stack instead of failing. The empty context the
// interaction starts with stays at the bottom, which is why the pictures begin with "[]".
TEST_F(WmlHistory, MoveAndLeaveContexts) {
  InteractionProcessBegin(i);
  for (const char* name : {"a", "b", "c"}) {
    NewContext();
    Push(i, name);
    Push(i, (std::string(name) + "2").c_str());
  }
  // From the second-last context, +5 lands on the last with index 0.
  InteractionMoveContexts(i, -1);
  InteractionMoveContexts(i, 5);
  EXPECT_EQ(Process(), "[][a a2][b b2][c* c2]");
  // Context 0 has no entries, so the index becomes -1 there rather than 0.
  InteractionMoveContexts(i, -9);
  EXPECT_EQ(WI(i)->currentProcessContextIndex, 0);
  EXPECT_EQ(WI(i)->currentProcessHistoryIndex, -1);
  InteractionContextToTop(i);
  InteractionLeaveContext(i);
  EXPECT_EQ(Process(), "[][a a2][b b2*]");
  // A kept context is stepped over, not popped.
  InteractionPushContext(i, kNoMID, VarListNew(), kNoMID, 0, 0, 1);
  Push(i, "k");
  InteractionLeaveContext(i);
  EXPECT_EQ(Process(), "[][a a2][b b2*][k]");
  InteractionProcessCommit(i);
  EXPECT_EQ(Asserts(), 0u);
}

// The character and the number after it select the mark to look for: here '$' with 0 finds 0x10,
// '$' with 1 finds 0x04 and '%' with 0 finds 0x08. The search runs toward older entries and on
// into older contexts.
TEST_F(WmlHistory, MarkedSearch) {
  InteractionProcessBegin(i);
  Push(i, "a", 0x04);
  Push(i, "b", 0x08);
  NewContext();
  Push(i, "c", 0x10);
  Push(i, "d");
  Push(i, "e", 0x10);
  int step = 0;
  int ctx = 0;
  KitRequestDesc request{};
  // The current entry itself is skipped.
  ASSERT_EQ(HistoryFindMarked(i, '$', 0, &step, &ctx, &request), 1);
  // From "e" at index 2, "c" at index 0 is two entries back in the same context. For a hit in an
  // older context the step counts from that context's last entry, so "a" is reported as context
  // -1, step -1, and "b" as context -1, step 0.
  EXPECT_EQ(step, -2);
  EXPECT_EQ(ctx, 0);
  EXPECT_EQ(static_cast<const char*>(HZN32GetMIDData(request.url.get())), std::string("c"));
  // The request comes back holding a use of the URL, which the caller must drop before the
  // structure is filled again.
  HZN32MemDecUseCount(request.url.get());
  ASSERT_EQ(HistoryFindMarked(i, '$', 1, &step, &ctx, &request), 1);
  EXPECT_EQ(ctx, -1);
  EXPECT_EQ(step, -1);
  HZN32MemDecUseCount(request.url.get());
  ASSERT_EQ(HistoryFindMarked(i, '%', 0, &step, &ctx, &request), 1);
  EXPECT_EQ(ctx, -1);
  EXPECT_EQ(step, 0);
  HZN32MemDecUseCount(request.url.get());
  EXPECT_EQ(HistoryFindMarked(i, '$', 2, &step, &ctx, nullptr), 0);
  EXPECT_EQ(Asserts(), 0u);
  // An unknown mark character is reported as an assertion, while a known one that finds nothing,
  // as above, returns 0 quietly.
  EXPECT_EQ(HistoryFindMarked(i, '#', 0, &step, &ctx, nullptr), 0);
  EXPECT_EQ(Asserts(), 1u);
  InteractionProcessCommit(i);
}

TEST_F(WmlHistory, RevalidationWalkMarksEveryEntryOfTheDocument) {
  InteractionSetRoot(i);
  HZN32MID doc = HZN32AllocMID(16, 0);
  InteractionProcessBegin(i);
  Push(i, "a", 0, doc);
  Push(i, "b");
  Push(i, "a#2", 0, doc);
  NewContext();
  Push(i, "a#3", 0, doc);
  InteractionProcessCommit(i);
  // The walk starts from the root interaction and marks entries of its stable stack, so the root
  // has to be set and the navigation committed first.
  BrowserWalkReval(doc);
  int marked = 0;
  for (int c = 0; c < HistoryRootContextCount(); ++c) {
    for (int e = 0; e < HistoryRootEntryCount(c); ++e) {
      const WMLActivation* a =
          ActivationStackAt(ContextStackAt(WI(i)->stableContextsMID.get(), c)->activationsMID.get(), e);
      bool ofDoc = a->rootDoc.entity.get() == doc;
      EXPECT_EQ((a->rootDoc.flags & kDocInfoRevalidate) != 0, ofDoc) << HistoryRootEntryUrl(c, e);
      marked += ofDoc ? 1 : 0;
    }
  }
  EXPECT_EQ(marked, 3);
  EXPECT_EQ(HistoryRootEntryUrl(1, 0), std::string("a#3"));
  EXPECT_EQ(HistoryRootEntryUrl(1, 1), nullptr);
  HZN32MemDecUseCount(doc);
  // The globals hold a use of the root. Without this the release in TearDown would not free the
  // interaction and the heap check would fail.
  InteractionSetRoot(kNoMID);
}

TEST_F(WmlHistory, TrimmingSingleEntryFreesNothing) {
  Visit(i, "a");
  EXPECT_EQ(InteractionTrimHistory(i), 0);
  Visit(i, "b");
  Visit(i, "c");
  // The current entry is the newest: the oldest goes on both sides.
  EXPECT_EQ(InteractionTrimHistory(i), 1);
  EXPECT_EQ(Stable(), "[b c*]");
  EXPECT_EQ(Process(), "[b c*]");
  EXPECT_EQ(Asserts(), 0u);
}

// The committed stack is [a b* c d][s][e f], with the context of "s" skipped. Windows list the
// newest entry first, so "s" never shows up in the titles.
TEST_F(WmlHistory, ViewCentredAndPaged) {
  InteractionProcessBegin(i);
  for (const char* name : {"a", "b", "c", "d"}) Push(i, name);
  InteractionPushContext(i, kNoMID, VarListNew(), kNoMID, 0, 1, 0);  // skipped
  Push(i, "s");
  NewContext();
  Push(i, "e");
  Push(i, "f");
  InteractionMoveContexts(i, -2);
  InteractionBackEntry(i);
  InteractionBackEntry(i);  // at "b"
  InteractionProcessCommit(i);
  // The block starts as an empty window and is too small for the slots that follow, so the view
  // calls have to grow it. Fetch its data pointer again after each of them, as is done here,
  // because the block may have moved.
  HZN32MID window = HZN32AllocMID(8, 0);
  std::memset(HZN32GetMIDData(window), 0, 8);
  auto titles = [&] {
    std::string out;
    const auto* w = static_cast<const HistoryWindow*>(HZN32GetMIDData(window));
    for (int k = 0; k < w->count; ++k) {
      out += static_cast<const char*>(HZN32GetMIDData(w->slots[k].title.get()));
      if (k == w->selected) out += "*";
    }
    return out;
  };
  // Counting leaves out skipped contexts: before context 2 there are the four entries of context
  // 0, and after context 0 just "e" and "f".
  EXPECT_EQ(HistoryCountBefore(i, 2), 4);
  EXPECT_EQ(HistoryCountAfter(i, 0), 2);
  // Four asked: two before "b" are one, the other goes after.
  EXPECT_EQ(HistoryViewCentred(i, window, 4), 5);
  EXPECT_EQ(titles(), "edcb*a");
  const auto* w = static_cast<const HistoryWindow*>(HZN32GetMIDData(window));
  // The context step still counts the skipped context, so "e" is two contexts away. Its entry step
  // is 0, while "a", in the current context, is one entry back at -1.
  EXPECT_EQ(w->slots[0].contextStep, 2);
  EXPECT_EQ(w->slots[0].entryStep, 0);
  EXPECT_EQ(w->slots[4].entryStep, -1);
  // "f" is newer than the window; nothing is older than "a".
  EXPECT_EQ(HistoryViewHasMore(i, window, 1), 1);
  EXPECT_EQ(HistoryViewHasMore(i, window, 0), 0);
  EXPECT_EQ(HistoryViewPage(i, window, 3, 1), 1);
  EXPECT_EQ(titles(), "f");
  EXPECT_EQ(HistoryViewHasMore(i, window, 1), 0);
  EXPECT_EQ(HistoryViewHasMore(i, window, 0), 1);
  // At the newest entry a page toward newer ones starts there.
  EXPECT_EQ(HistoryViewPage(i, window, 3, 1), 1);
  EXPECT_EQ(titles(), "f");
  EXPECT_EQ(HistoryViewPage(i, window, 3, 0), 3);
  EXPECT_EQ(titles(), "edc");
  EXPECT_EQ(HistoryViewPage(i, window, 3, 0), 2);
  EXPECT_EQ(titles(), "b*a");
  // Every context skipped: nothing changes.
  for (int c = 0; c < 3; ++c) ContextStackAt(WI(i)->stableContextsMID.get(), c)->flags |= kContextSkip;
  EXPECT_EQ(HistoryViewCentred(i, window, 4), 0);
  EXPECT_EQ(titles(), "b*a");
  const auto* end = static_cast<const HistoryWindow*>(HZN32GetMIDData(window));
  // Only the titles of the last window are released by hand. The view calls must therefore release
  // the titles they replace.
  for (int k = 0; k < end->count; ++k) HZN32MemDecUseCount(end->slots[k].title.get());
  HZN32FreeMID(window);
  EXPECT_EQ(Asserts(), 0u);
}

// Random navigations with trims between their steps: after each commit the
// stacks agree, stay within 20 × 20, never reuse an id, and hold no
// trimmed entry.
TEST_F(WmlHistory, PropertyRandomNavigation) {
  // The seed is fixed and the C++ standard defines this generator's sequence, so a failing round
  // comes back under the same number.
  std::mt19937 random(20261231);
  std::set<uint32_t> issued;
  std::set<uint32_t> trimmed;
  auto ids = [](HZN32MID contexts) {
    std::set<uint32_t> out;
    for (int c = 0; c < interactionWMLPlusContextStackMeasure(contexts); ++c) {
      HZN32MID acts = ContextStackAt(contexts, c)->activationsMID.get();
      for (int e = 0; e < interactionWMLActivationStackMeasure(acts); ++e) out.insert(ActivationStackAt(acts, e)->id);
    }
    return out;
  };
  int page = 0;
  for (int round = 0; round < 400; ++round) {
    InteractionProcessBegin(i);
    ASSERT_EQ(Stable(), Process());
    int steps = 1 + static_cast<int>(random() % 4);
    for (int s = 0; s < steps; ++s) {
      int op = static_cast<int>(random() % 6);
      switch (op) {
        case 0:
        case 1:
          Push(i, ("p" + std::to_string(page++)).c_str());
          ASSERT_NE(HistoryCurrentProcessActivation(i), nullptr) << "round " << round;
          ASSERT_TRUE(issued.insert(HistoryCurrentProcessActivation(i)->id).second);
          break;
        case 2:
          // The guards here and on leaving a context keep to moves a caller may make; a step back
          // from -1 would report an assertion and break the final check for none.
          if (WI(i)->currentProcessHistoryIndex >= 0) InteractionBackEntry(i);
          break;
        case 3:
          NewContext();
          Push(i, ("n" + std::to_string(page++)).c_str());
          ASSERT_NE(HistoryCurrentProcessActivation(i), nullptr) << "round " << round;
          ASSERT_TRUE(issued.insert(HistoryCurrentProcessActivation(i)->id).second);
          break;
        case 4:
          if (WI(i)->currentProcessContextIndex > 0) InteractionLeaveContext(i);
          break;
        default: {
          // A trim may remove entries from either stack, so ids are collected from both before and
          // after it. An id that vanished from one of them must not come back with the commit.
          std::set<uint32_t> stable = ids(WI(i)->stableContextsMID.get());
          std::set<uint32_t> process = ids(WI(i)->processContextsMID.get());
          InteractionTrimHistory(i);
          std::set<uint32_t> stableAfter = ids(WI(i)->stableContextsMID.get());
          std::set<uint32_t> processAfter = ids(WI(i)->processContextsMID.get());
          for (uint32_t id : stable) {
            if (stableAfter.count(id) == 0) trimmed.insert(id);
          }
          for (uint32_t id : process) {
            if (processAfter.count(id) == 0) trimmed.insert(id);
          }
          break;
        }
      }
    }
    InteractionProcessCommit(i);
    ASSERT_EQ(Stable(), Process()) << "round " << round;
    const navWMLInteraction* wi = WI(i);
    ASSERT_LE(interactionWMLPlusContextStackMeasure(wi->stableContextsMID.get()), kMaxHistoryContexts);
    for (int c = 0; c < interactionWMLPlusContextStackMeasure(wi->stableContextsMID.get()); ++c) {
      ASSERT_LE(interactionWMLActivationStackMeasure(ContextStackAt(wi->stableContextsMID.get(), c)->activationsMID.get()),
                kMaxHistoryActivations);
    }
    for (uint32_t id : ids(WI(i)->stableContextsMID.get())) ASSERT_EQ(trimmed.count(id), 0u) << "round " << round;
    for (uint32_t id : ids(WI(i)->processContextsMID.get())) ASSERT_EQ(trimmed.count(id), 0u) << "round " << round;
  }
  // Makes sure the run really trimmed a fair number of entries; otherwise the checks against the
  // trimmed set would pass without testing anything.
  EXPECT_GT(trimmed.size(), 20u);
  EXPECT_EQ(HZN32CheckHeap(), 1);
  EXPECT_EQ(Asserts(), 0u);
}

}  // namespace
