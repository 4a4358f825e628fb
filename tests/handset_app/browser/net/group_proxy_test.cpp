// Group proxies over recording members, NAP proxies over the device's
// security modes and transactions, both on the virtual clock.
#include "handset_app/browser/net/group_proxy.h"

#include "tests/handset_app/browser/net/settings_fixture.h"

using namespace settings_test;
using namespace reqman;

namespace {

class GroupProxies : public SettingsFixture {
 protected:
  // A different logical number gives a different route. The caller gets one reference, and the
  // state can be changed later through FH(p)->state to play a change in the network.
  IProxy* Route(int logical, int state, int nap = 0, int bearer = 0) {
    HttpRoute r{logical, 0, nap, bearer, ServicePorts{}, nullptr, nullptr, 0};
    IProxy* p = FakeHttpObtain(r);
    FH(p)->state = state;
    return p;
  }
  // Adding a member hands its reference to the shell. A test that puts the same route into another
  // group therefore has to pass IProxyAddRef of it.
  GroupProxy* Group(std::initializer_list<std::pair<IProxy*, uint16_t>> members) {
    GroupProxy* shell = GroupProxyNewShell();
    for (auto [m, score] : members) GroupProxyAddMember(shell, m, score);
    return shell;
  }
  HZN32MID NewAction(uint8_t flags1 = 0, uint8_t bearer = 0, IProxy* proxy = nullptr) {
    Action d{};
    d.proxy = proxy;
    d.request.urlMID = MemNewStringMID("http://a.example/");
    d.control.flags1 = flags1;
    d.control.bearerId = bearer;
    d.block = &kBlock;
    return ActionFromDesc(d);
  }
  // Static because the callbacks in kBlock have no captures. It outlives a single test, so SetUp
  // clears it.
  static inline std::vector<uint32_t> completed;
  // A completion hands over one use of the headers and one of the action, and both callbacks give
  // them back. A test whose action completes must not release it again; one whose action never
  // completes must.
  static constexpr ActionBlock kBlock = {
      [](HZN32MID action, uint32_t status, HZN32MID headers) {
        completed.push_back(status);
        HZN32MemDecUseCount(headers);
        ActionDecUseCount(action);
      },
      [](HZN32MID action, uint32_t status, HZN32MID headers) {
        completed.push_back(status);
        HZN32MemDecUseCount(headers);
        ActionDecUseCount(action);
      }};
  void SetUp() override {
    SettingsFixture::SetUp();
    completed.clear();
    Mark();
  }
};

TEST_F(GroupProxies, MembersOrderedByScoreFiveAtMost) {
  IProxy* a = Route(0, kProxyReady);
  IProxy* b = Route(1, kProxyReady);
  IProxy* c = Route(2, kProxyReady);
  IProxy* d = Route(3, kProxyReady);
  IProxy* e = Route(4, kProxyReady);
  IProxy* low = Route(5, kProxyReady);
  IProxy* high = Route(6, kProxyReady);
  GroupProxy* g = Group({{a, 500}, {b, 700}, {c, 500}, {d, 900}, {e, 100}});
  std::vector<IProxy*> order(g->members, g->members + g->fNumProxies);
  // Equal scores keep the order of adding, so "a" stays ahead of "c" at 500.
  EXPECT_EQ(order, (std::vector<IProxy*>{d, b, a, c, e}));
  // A sixth below all five is dropped (its reference released).
  IProxyAddRef(low);
  GroupProxyAddMember(g, low, 50);
  EXPECT_EQ(g->fNumProxies, 5);
  EXPECT_EQ(low->fRefCnt, 1);
  // One above pushes the last out.
  GroupProxyAddMember(g, high, 800);
  order.assign(g->members, g->members + g->fNumProxies);
  EXPECT_EQ(order, (std::vector<IProxy*>{d, high, b, a, c}));
  // The group held the only reference to "e", so pushing it out starts its linger time.
  EXPECT_TRUE(IProxyLingers(e));
  IProxy* group = GroupProxyFinish(g);
  ASSERT_EQ(group, &g->base);
  EXPECT_TRUE(GroupProxyValid(group));
  IProxyDecRefCnt(group);
  IProxyDecRefCnt(low);
}

TEST_F(GroupProxies, FinishSharesSameMembersAndReturnsALoneRoute) {
  IProxy* a = Route(0, kProxyReady);
  IProxy* b = Route(1, kProxyReady);
  // With one member no group is needed: the route itself comes back, along with the reference the
  // shell held.
  IProxy* lone = GroupProxyFinish(Group({{a, 10}}));
  EXPECT_EQ(lone, a);
  IProxy* first = GroupProxyFinish(Group({{IProxyAddRef(a), 10}, {b, 5}}));
  // Same members in the same order: the new shell is dropped and the first group returned with
  // another reference. Swapped scores put the members in the other order, which makes a different
  // group.
  IProxy* same = GroupProxyFinish(Group({{IProxyAddRef(a), 10}, {IProxyAddRef(b), 5}}));
  IProxy* swapped = GroupProxyFinish(Group({{IProxyAddRef(a), 5}, {IProxyAddRef(b), 10}}));
  EXPECT_TRUE(GroupProxyValid(first));
  EXPECT_EQ(same, first);
  EXPECT_EQ(first->fRefCnt, 2);
  EXPECT_NE(swapped, first);
  EXPECT_EQ(a->fRefCnt, 3);  // lone, first, swapped
  EXPECT_EQ(GroupProxyFinish(Group({})), nullptr);
  for (IProxy* p : {lone, first, same, swapped}) IProxyDecRefCnt(p);
}

TEST_F(GroupProxies, CurrentMemberChoice) {
  struct Case {
    int first, second, current;
    int chosen;
  } cases[] = {
      {kProxyReady, kProxyReady, 0, 0},
      {kProxyMustActivate, kProxyConnected, 0, 1},
      {kProxyUnusable, kProxyReady, 0, 1},
      {kProxyReady, kProxyConnected, 1, 1},
      {kProxyConnected, kProxyConnected, 1, 1},  // a connected current member stays
      {kProxyUnusable, kProxyUnusable, 1, 1},    // none qualifies: unchanged
  };
  // Counts on through all cases, so each one gets fresh routes and not those still lingering from
  // the case before.
  int logical = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + "," + std::to_string(c.second) + " current " + std::to_string(c.current));
    IProxy* a = Route(logical++, c.first);
    IProxy* b = Route(logical++, c.second);
    GroupProxy* g = reinterpret_cast<GroupProxy*>(GroupProxyFinish(Group({{a, 10}, {b, 5}})));
    g->fCurProxy = static_cast<uint8_t>(c.current);
    int expectedState = c.chosen == 0 ? c.first : c.second;
    // Asking for the state is what makes the choice: the call may move fCurProxy and then reports
    // the state of the member chosen. A connected member wins over one that is ready or must be
    // activated, whichever is current.
    EXPECT_EQ(IProxyGetState(&g->base), expectedState);
    EXPECT_EQ(g->fCurProxy, c.chosen);
    IProxyDecRefCnt(&g->base);
  }
}

TEST_F(GroupProxies, ActionsPinTheMemberTheyStartedOn) {
  IProxy* a = Route(0, kProxyReady, 0, 0);
  IProxy* b = Route(1, kProxyReady, 0, 1);
  IProxy* group = GroupProxyFinish(Group({{a, 10}, {b, 5}}));
  GroupProxy* g = reinterpret_cast<GroupProxy*>(group);
  // A bearer-bound action picks the member on its bearer.
  HZN32MID action = NewAction(kBearerP, 1);
  EXPECT_EQ(group->ops->AcceptAction(group, action), 1);
  group->ops->StartAction(group, action);
  EXPECT_EQ(g->fCurProxy, 1);
  EXPECT_EQ(g->fNumActive, 1);
  // While it runs a better member does not take over.
  FH(a)->state = kProxyConnected;
  // The group goes on reporting the state of "b" while fNumActive is 1. Once the action is done,
  // the next question for the state moves it to the connected "a".
  EXPECT_EQ(IProxyGetState(group), kProxyReady);
  EXPECT_EQ(g->fCurProxy, 1);
  group->ops->ActionDone(group, action);
  EXPECT_EQ(g->fNumActive, 0);
  EXPECT_EQ(IProxyGetState(group), kProxyConnected);
  EXPECT_EQ(g->fCurProxy, 0);
  // A second done has nothing to end: an assertion.
  group->ops->ActionDone(group, action);
  EXPECT_TRUE(Reported(kModuleGroupProxy));
  ActionDecUseCount(action);
  IProxyDecRefCnt(group);
}

TEST_F(GroupProxies, AGroupWithoutMembers) {
  HZN32MID criteria = MemNewStringMID("criteria");
  IProxy* empty = GroupProxyForCriteria(criteria);
  ASSERT_NE(empty, nullptr);
  // Without members the group counts as activating and accepts actions, except while
  // bootstrapping, when it must be activated and refuses them.
  EXPECT_EQ(IProxyGetState(empty), kProxyActivating);
  EXPECT_EQ(empty->ops->AcceptAction(empty, kNoMID), 1);
  EXPECT_EQ(empty->ops->SetParam(empty, 10, "x"), 1);
  gIsBootstrapping = 1;
  EXPECT_EQ(IProxyGetState(empty), kProxyMustActivate);
  EXPECT_EQ(empty->ops->AcceptAction(empty, kNoMID), 0);
  // A global that other tests would see, so it is put back here.
  gIsBootstrapping = 0;
  char text[64];
  empty->ops->Describe(empty, text, sizeof text);
  EXPECT_EQ(std::string(text).compare(0, 12, "shell proxy "), 0);
  // Same criteria bytes: the same group.
  IProxy* again = GroupProxyForCriteria(MemNewStringMID("criteria"));
  EXPECT_EQ(again, empty);
  HZN32MID action = NewAction(0, 0, empty);
  ActionPrepare(action);
  empty->ops->StartAction(empty, action);
  // With no member to run on, the action ends during StartAction itself, and the callback has
  // already released it.
  EXPECT_EQ(completed, (std::vector<uint32_t>{kStatusNoProxy}));
  IProxyDecRefCnt(again);
  IProxyDecRefCnt(empty);
}

TEST_F(GroupProxies, CriteriaOnlyPoolRunsOut) {
  std::vector<IProxy*> groups;
  for (int i = 0; i < kProxyPoolSize[kProxyGroup]; ++i) {
    // Each group gets criteria of its own; equal ones would share a group and the pool would not
    // fill.
    groups.push_back(GroupProxyForCriteria(MemNewStringMID(std::to_string(i).c_str())));
    ASSERT_NE(groups.back(), nullptr);
  }
  EXPECT_EQ(GroupProxyForCriteria(MemNewStringMID("one more")), nullptr);
  EXPECT_TRUE(Reported(kModuleGroupProxy));
  EXPECT_EQ(GroupProxyNewShell(), nullptr);
  // A lingering group is given up for a new shell.
  IProxyDecRefCnt(groups[3]);
  EXPECT_NE(GroupProxyNewShell(), nullptr);
  for (IProxy* g : groups) {
    // The reference to groups[3] was given back above, and its place has since gone to the new
    // shell.
    if (g != groups[3]) IProxyDecRefCnt(g);
  }
}

TEST_F(GroupProxies, ReleasedGroupLingersThenReleasesItsMembers) {
  IProxy* a = Route(0, kProxyReady);
  IProxy* b = Route(1, kProxyReady);
  IProxy* group = GroupProxyFinish(Group({{a, 10}, {b, 5}}));
  IProxyDecRefCnt(group);
  EXPECT_TRUE(IProxyLingers(group));
  // A lingering group still holds its members, so they do not begin to linger until the group
  // itself is given up. A route can thus outlast the release by two linger times.
  EXPECT_EQ(a->fRefCnt, 1);
  EXPECT_FALSE(IProxyLingers(a));
  Advance(kProxyLingerMs - 1);
  EXPECT_TRUE(IProxyLingers(group));
  Advance(1);
  EXPECT_EQ(group->fRefCnt, 0);
  EXPECT_TRUE(IProxyLingers(a));
  EXPECT_TRUE(IProxyLingers(b));
  Advance(kProxyLingerMs);
  EXPECT_EQ(a->fRefCnt, 0);
  EXPECT_EQ(b->fRefCnt, 0);
}

TEST_F(GroupProxies, MemberChangesReachTheGroupsListeners) {
  IProxy* a = Route(0, kProxyMustActivate);
  IProxy* b = Route(1, kProxyUnusable);
  IProxy* group = GroupProxyFinish(Group({{a, 10}, {b, 5}}));
  static std::vector<int> told;
  told.clear();
  IProxyAddStatusCallback(group, [](IProxy*, int state, uintptr_t, const void*) { told.push_back(state); }, 0);
  FH(a)->state = kProxyReady;
  IProxyNotifyStatus(a, kProxyReady);
  // Adding the callback tells the current state at once; the second entry comes from the member's
  // change.
  EXPECT_EQ(told, (std::vector<int>{kProxyMustActivate, kProxyReady}));
  IProxyDecRefCnt(group);
}

TEST_F(GroupProxies, NapProxyStatesAndTransactions) {
  Set("phone:napdef..0.napid", "ap0");
  Set("phone:napdef..0.bearer..0", "GPRS");
  IProxy* nap = NapProxyObtain(0, 0);
  ASSERT_NE(nap, nullptr);
  EXPECT_EQ(NapProxyObtain(0, 0), nap);
  EXPECT_EQ(nap->fRefCnt, 2);
  IProxyDecRefCnt(nap);
  EXPECT_EQ(nap->ops->GetBearer(nap), 0);
  struct Case {
    int mode, state;
  } cases[] = {{2, kProxyActivating}, {3, kProxyConnected}, {4, kProxyMustActivate}, {1, kProxyUnusable},
               {0, kProxyUnusable}};
  // Modes 2, 3 and 4 each have a state of their own; 0 and 1 both mean unusable.
  for (const Case& c : cases) {
    device.security[{0, 0}] = c.mode;
    EXPECT_EQ(IProxyGetState(nap), c.state) << "mode " << c.mode;
  }
  // An access point not in the settings is not valid.
  IProxy* other = NapProxyObtain(3, 1);
  // The access point is in the high byte and the bearer in the low one: 3 and 1 give 0x0301.
  EXPECT_EQ(other->ops->GetBearer(other), 0x0301);
  EXPECT_EQ(IProxyGetState(other), kProxyUnusable);
  IProxyDecRefCnt(other);

  HZN32MID action = NewAction();
  nap->ops->StartAction(nap, action);
  nap->ops->ActionDone(nap, action);
  EXPECT_EQ(device.txns, (std::vector<std::string>{"start 0,0", "end 0,0"}));
  nap->ops->ActionDone(nap, action);
  // The extra done reaches no device call: the list still holds one start and one end, and only an
  // assertion is reported.
  EXPECT_EQ(device.txns.size(), 2u);
  EXPECT_TRUE(Reported(kModuleGroupProxy));
  ActionDecUseCount(action);

  static int told = 0;
  told = 0;
  IProxyAddStatusCallback(nap, [](IProxy*, int, uintptr_t, const void*) { ++told; }, 0);
  // Concerns access point 1, so this proxy on 0 stays silent; the one call counted comes from
  // adding the callback. Later -1 stands for any access point, while bearer 0xFF does not match
  // bearer 0.
  NapProxyNotifyBearer(1, -1);
  EXPECT_EQ(told, 1);
  NapProxyNotifyBearer(0, 0xFF);
  EXPECT_EQ(told, 1);
  NapProxyNotifyBearer(-1, 0);
  EXPECT_EQ(told, 2);
  IProxyDecRefCnt(nap);
}

}  // namespace
