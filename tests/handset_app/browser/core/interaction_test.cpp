/*
 * Tests the life of interaction records: creation, installing them as children of a root,
 * searching the tree and releasing it. The fixture installs a root that the globals alone keep
 * alive, so clearing the root frees it together with its children. Release and notify callbacks
 * write into vectors of the running test, which makes the order of events visible. Refused calls
 * are checked through the assertion reports and by showing that nothing was installed or lost.
 */
#include "handset_app/browser/core/wml/interaction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/handset_app/browser/core/wml_fixture.h"

namespace {

// The callbacks are plain functions that get only the owner value, so they reach the running
// test's vectors through these pointers. They are set only between SetUp and TearDown.
std::vector<std::string>* gReleased = nullptr;
std::vector<std::pair<uint32_t, uint32_t>>* gNotified = nullptr;

void RecordRelease(uint32_t owner) { gReleased->push_back("owner " + std::to_string(owner)); }
void RecordNotify(uint32_t owner, uint32_t value) { gNotified->emplace_back(owner, value); }

class WmlInteraction : public WmlTest {
 protected:
  void SetUp() override {
    WmlTest::SetUp();
    gReleased = &released;
    gNotified = &notified;
    root = InteractionNew(1, 0, 100, RecordRelease, nullptr, nullptr, kNoMID);
    InteractionSetRoot(root);
    InteractionDecUseCount(root);  // the globals hold it
  }
  void TearDown() override {
    // Clearing the root must come first: it runs the release and notify callbacks, which write
    // through the two pointers cleared next.
    InteractionSetRoot(kNoMID);
    gReleased = nullptr;
    gNotified = nullptr;
    WmlTest::TearDown();
  }
  // Makes a child that keeps history. The owner number has no meaning beyond naming the record in
  // the release and notify lists.
  static HZN32MID Child(uint32_t owner) {
    return InteractionNew(1, 1, owner, RecordRelease, RecordNotify, nullptr, kNoMID);
  }
  // Gives the installed child types with the most recently installed last.
  static std::vector<int> Order() {
    int types[kMaxChildrenIMID];
    int n = InteractionChildOrder(types);
    return std::vector<int>(types, types + n);
  }
  std::vector<std::string> released;
  std::vector<std::pair<uint32_t, uint32_t>> notified;
  HZN32MID root = kNoMID;
};

TEST_F(WmlInteraction, NewRecordHasOneCommittedEmptyContext) {
  HZN32MID i = InteractionNew(0, 1, 7, nullptr, nullptr, nullptr, kNoMID);
  const navWMLInteraction* wi = WI(i);
  // Child type 8 means not installed in any slot; installing a record replaces it with the slot
  // number.
  EXPECT_EQ(wi->childType, 8u);
  EXPECT_EQ(wi->treeFlags & kTreeNew, kTreeNew);
  EXPECT_EQ(wi->state & (kStateKeepsHistory | kStateChild), kStateChild);
  EXPECT_EQ(interactionWMLPlusContextStackMeasure(wi->stableContextsMID.get()), 1);
  EXPECT_EQ(interactionWMLActivationStackMeasure(HistoryCurrentStableContext(i)->activationsMID.get()), 0);
  EXPECT_EQ(HistoryNoStableActivation(i), 1);
  EXPECT_EQ(InteractionIsBusy(i), 0);
  // The root was installed in SetUp and no longer carries the flag that a fresh record has.
  EXPECT_EQ(WI(root)->treeFlags & kTreeNew, 0);
  // An initial URL is a go (action type 8).
  HZN32MID url = MemNewStringMID("http://a.example/");
  // The empty release function matters: without one, the owner data 0 would be treated as a handle
  // to release.
  HZN32MID j = InteractionNew(1, 0, 0, [](uint32_t) {}, nullptr, nullptr, url);
  EXPECT_EQ(events.actions, std::vector<std::string>{"8 http://a.example/"});
  HZN32MemDecUseCount(url);
  InteractionDecUseCount(j);
  // Owner data without a release function loses one use.
  HZN32MID data = HZN32AllocMID(8, 0);
  // The extra use brings the count to 2. Releasing the interaction drops one, and the remaining
  // use is the test's own.
  HZN32MemIncUseCount(data);
  InteractionDecUseCount(InteractionNew(0, 0, HZN32MIDIndex(data), nullptr, nullptr, nullptr, kNoMID));
  EXPECT_EQ(HZN32MemGetUseCount(data), 1u);
  HZN32MemDecUseCount(data);
  // i's owner data 7 is not a handle it holds: give it a release function.
  WI(i)->ownerRelease.set([](uint32_t) {});
  InteractionDecUseCount(i);
  EXPECT_EQ(Asserts(), 0u);
}

TEST_F(WmlInteraction, ChildTypeEightIsRefused) {
  EXPECT_EQ(InteractionGetChild(8), kNoMID);
  EXPECT_EQ(rec.reports.size(), 1u);
  EXPECT_EQ(rec.reports[0].ErrorType, kErrorAssert);
  EXPECT_EQ(rec.reports[0].fileNumber, static_cast<int16_t>(kInteractionFile & kAssertFileMask));
  HZN32MID c = Child(1);
  // A refused install neither takes over nor releases the child, although the last argument is 1.
  // The caller still owns it and has to release it.
  EXPECT_EQ(InteractionSetChild(8, c, 1), kNoMID);
  EXPECT_EQ(Asserts(), 2u);
  EXPECT_TRUE(Order().empty());
  EXPECT_EQ(WI(c)->childType, 8u);
  InteractionDecUseCount(c);
  // Equal free memory before and after shows that a refused ChildCreate leaves no half-made record
  // behind.
  uint32_t before = HZN32FreeBytes();
  EXPECT_EQ(ChildCreate(8, kNoMID), kNoMID);
  EXPECT_EQ(HZN32FreeBytes(), before);
  EXPECT_EQ(InteractionAnyChildInstalled(), 0);
}

TEST_F(WmlInteraction, ReplacingAChildNotifiesReleasesAndOrdersNewest) {
  HZN32MID a = Child(1);
  HZN32MID b = Child(2);
  HZN32MID c = Child(3);
  // Installing hands the caller's use to the slot, which is why none of the three is released here
  // while installed.
  InteractionSetChild(3, a, 1);
  InteractionSetChild(5, b, 1);
  EXPECT_EQ(Order(), (std::vector<int>{3, 5}));
  EXPECT_EQ(WI(a)->childType, 3u);
  int idle = events.idlePosts;
  // Replacing the child in slot 3 counts as a new installation, so the order goes from 3, 5 to 5,
  // 3. With the last argument 1 the old child is released and nothing is returned.
  EXPECT_EQ(InteractionSetChild(3, c, 1), kNoMID);
  EXPECT_EQ(released, std::vector<std::string>{"owner 1"});
  ASSERT_EQ(notified.size(), 1u);
  EXPECT_EQ(notified[0].first, 1u);
  EXPECT_GT(events.idlePosts, idle);
  EXPECT_EQ(Order(), (std::vector<int>{5, 3}));
  EXPECT_EQ(InteractionGetChild(3), c);
  // Without release the old child comes back to the caller.
  EXPECT_EQ(InteractionSetChild(5, kNoMID, 0), b);
  EXPECT_EQ(Order(), (std::vector<int>{3}));
  InteractionDecUseCount(b);
  EXPECT_EQ(InteractionSetChild(3, kNoMID, 1), kNoMID);
  EXPECT_TRUE(Order().empty());
  EXPECT_EQ(InteractionAnyChildInstalled(), 0);
  EXPECT_EQ(Asserts(), 0u);
}

TEST_F(WmlInteraction, TearDownReleasesChildrenFirstThenStacksThenOwner) {
  HZN32MID a = Child(1);
  HZN32MID b = Child(2);
  InteractionSetChild(1, a, 1);
  InteractionSetChild(4, b, 1);
  // The visits give the root and one child history entries, so the heap check below covers filled
  // stacks as well as empty ones.
  Visit(root, "http://r/");
  Visit(a, "http://a/");
  WI(b)->treeFlags |= kTreeFlagged;
  EXPECT_EQ(InteractionAnyChildFlagged(), 1);
  InteractionSetRoot(kNoMID);
  // Both children go, in order of installation, before the root's own owner is released.
  EXPECT_EQ(released, (std::vector<std::string>{"owner 1", "owner 2", "owner 100"}));
  EXPECT_TRUE(Order().empty());
  EXPECT_EQ(FreeAfterCompaction(), baseline);
  EXPECT_EQ(HZN32CheckHeap(), 1);
  EXPECT_EQ(Asserts(), 0u);
}

TEST_F(WmlInteraction, TreeFindPrefersByOrderArgument) {
  static const int kOrder = 1;
  HZN32MID one = Child(1);
  HZN32MID four = Child(4);
  InteractionSetChild(1, one, 1);
  InteractionSetChild(4, four, 1);
  // No one qualifies.
  EXPECT_EQ(InteractionTreeFind(root, &kOrder, nullptr), kNoMID);
  Visit(root, "http://r/");
  EXPECT_EQ(InteractionTreeFind(root, &kOrder, nullptr), root);
  Visit(one, "http://1/");
  Visit(four, "http://4/");
  // Once both children qualify they come before the root. The order argument makes slot 1 win;
  // without it the child in slot 4, installed later, is taken.
  EXPECT_EQ(InteractionTreeFind(root, &kOrder, nullptr), one);
  EXPECT_EQ(InteractionTreeFind(root, nullptr, nullptr), four);
  // A qualifying pending-go target wins with NULL, loses otherwise.
  HZN32MID target = NewInteraction();
  Visit(target, "http://t/");
  WI(root)->go.goTarget.set(target);
  EXPECT_EQ(InteractionTreeFind(root, nullptr, nullptr), target);
  EXPECT_EQ(InteractionTreeFind(root, &kOrder, nullptr), one);
  // The map function stands in for each qualifier.
  static HZN32MID mapped = kNoMID;
  // The map is a plain function pointer, so the lambda cannot capture; it reaches this variable
  // because it is static. The root is returned although the pending target would otherwise win.
  mapped = root;
  EXPECT_EQ(InteractionTreeFind(root, nullptr, [](HZN32MID) { return mapped; }), root);
  EXPECT_EQ(Asserts(), 0u);
}

TEST_F(WmlInteraction, ChildCreateInstallsAndNotifiesTheDispatcher) {
  HZN32MID url = MemNewStringMID("http://dm/");
  HZN32MID child = ChildCreate(2, url);
  HZN32MemDecUseCount(url);
  ASSERT_NE(child, kNoMID);
  EXPECT_EQ(InteractionGetChild(2), child);
  EXPECT_EQ(WI(child)->state & (kStateKeepsHistory | kStateChild), kStateKeepsHistory | kStateChild);
  EXPECT_EQ(events.actions, std::vector<std::string>{"8 http://dm/"});
  // The end callback and the notify callback post class 114.
  WI(child)->end.get()(WI(child)->ownerData);
  // The posted value 2 is the child type, which tells the dispatcher which slot the event belongs
  // to.
  EXPECT_EQ(events.posted.back(), (std::pair<uint16_t, uint32_t>{114, 2}));
  // Its navigation callback keeps every go in the child (0; 1 would refuse it).
  EXPECT_EQ(WI(child)->navigate.get()(2, child, kNoMID), 0);
  InteractionSetChild(2, kNoMID, 1);
  EXPECT_EQ(events.posted.back().first, 114);
  EXPECT_EQ(InteractionAnyChildInstalled(), 0);
  EXPECT_EQ(Asserts(), 0u);
}

// Each step adds 3735928559 modulo 2 to the 32nd: twice that is 7471857118, and taking off
// 4294967296 leaves 3176889822. The generation is the serial plus the activation id, here 5 more.
TEST_F(WmlInteraction, GoSerialWrapsAndWindowKind) {
  EXPECT_EQ(WI(root)->goSerial, 0u);
  InteractionStepGoSerial(root);
  EXPECT_EQ(WI(root)->goSerial, 3735928559u);
  InteractionStepGoSerial(root);
  EXPECT_EQ(WI(root)->goSerial, 3176889822u);
  WI(root)->activation.activationId = 5;
  EXPECT_EQ(InteractionGeneration(root), 3176889827u);

  // Without a committed entry the kind is 0. The entry argument may be null when the caller wants
  // only the kind; otherwise it receives a copy of the current entry.
  EXPECT_EQ(InteractionWindowKind(root, nullptr), 0);
  Visit(root, "http://r/", 2 | kEntryFirstCard);
  WMLActivation entry{};
  EXPECT_EQ(InteractionWindowKind(root, &entry), 2);
  EXPECT_EQ(Url(&entry), "http://r/");
  // Display flags override the kind 2 that this entry gives by itself: the first-card dialog flag
  // gives 1, the full flag 3 and the dialog flag 1.
  WI(root)->displayFlags = kDisplayFirstCardDialog;
  EXPECT_EQ(InteractionWindowKind(root, nullptr), 1);
  WI(root)->displayFlags = kDisplayFull;
  EXPECT_EQ(InteractionWindowKind(root, nullptr), 3);
  WI(root)->displayFlags = kDisplayDialog;
  EXPECT_EQ(InteractionWindowKind(root, nullptr), 1);
  EXPECT_EQ(InteractionIsBusy(root), 1);
}

}  // namespace
