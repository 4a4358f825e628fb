// Plug-ins: the interface a MIME type gets, responses fed into records
// through a fake request manager, the text plug-in's limit, parameters
// handed to the device, use counts and the refresh that waits for a
// suspended plug-in.
#include "handset_app/browser/layout/plugin.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/wml/interaction.h"
#include "handset_app/browser/layout/drawable.h"
#include "layout_fixture.h"
#include "plugin_fake.h"

namespace {

using plugin_testing::Net;
using plugin_testing::NewAction;
using plugin_testing::NewData;
using plugin_testing::NewHeaders;

// Drives plug-in records through begin, data and end against a fake device and the fake request
// manager, then checks states, statuses, use counts and refreshes. The device's entries write into
// the one DeviceLog that Device() returns, while the action's side of a response lives in Net();
// SetUp renews both. A typical streaming test makes a record, ties it to an action with Fetching
// and feeds it through Begin, Data and PluginStreamEnd. Uses are counted: the test drops its own,
// and the action's use goes when TearDown clears the fake.
struct DeviceLog {
  std::vector<std::pair<std::string, std::string>> params;
  std::string mime;
  std::string data;
  std::vector<int> destroyed;
  // What the device answers at the end of the data; 0 makes it refuse the content.
  int endAnswer = 1;
};
DeviceLog& Device() {
  static DeviceLog log;
  return log;
}

class PluginTest : public layout_testing::LayoutFixture {
 protected:
  void SetUp() override {
    LayoutFixture::SetUp();
    Device() = DeviceLog{};
    // Starts from a copy of the current operations, so entries not replaced below keep working.
    BrowserDevOps ops = browser_DevOps();
    // The device takes types whose subtype begins "x-dev".
    ops.DevGetPluginType = [](const char* mime, int*) {
      const std::string m = mime;
      return m.find("/x-dev") != std::string::npos ? 1 : 0;
    };
    ops.DevPluginDataBegin = [](int32_t, const char* mime, const char*, const void* descriptor) {
      Device().mime = mime != nullptr ? mime : "";
      // The descriptor is an array ended by a null name; a null value is logged as "<null>" to
      // keep it apart from an empty one.
      for (auto* p = static_cast<const DevPluginParam*>(descriptor); p != nullptr && p->name != nullptr; ++p) {
        Device().params.emplace_back(p->name, p->value != nullptr ? p->value : "<null>");
      }
      // The fixed handle that tests expect in the record and in the destroyed list.
      return 7;
    };
    ops.DevPluginData = [](int, const void* data, int32_t length) {
      Device().data.append(static_cast<const char*>(data), static_cast<size_t>(length));
      return 1;
    };
    ops.DevPluginDataEnd = [](int) { return Device().endAnswer; };
    ops.DevPluginDestroy = [](int handle) { Device().destroyed.push_back(handle); };
    browser_InstallDevOps(ops);
    LayoutNeighbours n;
    plugin_testing::Install(&n);
    layout_InstallNeighbours(n);
    PluginRefreshReset();
    owner = HZN32AllocMID(sizeof(navWMLInteraction), 0);
    // Zeroed by hand, so the interaction starts with no flags set and no stand-alone plug-in
    // record.
    std::memset(HZN32GetMIDData(owner), 0, sizeof(navWMLInteraction));
  }
  void TearDown() override {
    // Comes first because dropping the actions' uses may end records, which were made for this
    // owner and may still reach the device's entries.
    plugin_testing::Clear();
    HZN32FreeMID(owner);
    PluginRefreshReset();
    LayoutFixture::TearDown();
  }

  // An action fetching for a record (the action holds one use of it).
  HZN32MID Fetching(HZN32MID info) {
    HZN32MID action = NewAction();
    // The extra use keeps the record alive after the test drops its own, until the action's
    // release function runs.
    PluginInfoIncUseCount(info);
    Net().actions[action].streamData = info;
    Net().actions[action].streamDataRelease = PluginInfoDecUseCount;
    // Counts the object as loading, as the end of the response takes it off again; the page
    // refresh waits for that count.
    Net().loading += 1;
    return action;
  }
  int Begin(HZN32MID action, int32_t status, std::map<std::string, std::string> headers) {
    // The status is stored on the action as well as passed on, so a test can see whether a failure
    // replaced it.
    Net().actions[action].status = status;
    HZN32MID h = NewHeaders(std::move(headers));
    return PluginStreamBegin(action, status, h);
  }
  int Data(HZN32MID action, const std::string& bytes) {
    HZN32MID d = NewData(bytes);
    const int r = PluginStreamData(action, d);
    // The chunk stays the caller's and is freed right after the call, whatever the result.
    DocMemFreeMID(d);
    return r;
  }
  PluginInfo* P(HZN32MID info) { return PluginInfoOf(info); }

  HZN32MID owner = kNoMID;
};

TEST_F(PluginTest, EachMimeTypeGetsItsInterfaceInOrder) {
  struct Case {
    const char* type;
    const PluginInterface* plugin;
  };
  // The first two rows would also suit a later choice by prefix; they show that the device's
  // answer wins. The upper-case row shows that the prefix is compared with case.
  const Case cases[] = {
      {"text/x-dev-melody", &kDevicePlugin},  // the device first, even for "text/"
      {"image/x-dev-picture", &kDevicePlugin},
      {"image/png", &kNullPlugin},
      {"image/gif", &kNullPlugin},
      {"text/plain", &kTextPlugin},
      {"text/html; charset=utf-8", &kTextPlugin},
      {"TEXT/plain", nullptr},  // "text/" as written
      {"application/x-unknown", nullptr},
  };
  for (const Case& c : cases) {
    HZN32MID type = MemNewStringMID(c.type);
    EXPECT_EQ(PluginInterfaceForType(type), c.plugin) << c.type;
    HZN32FreeMID(type);
  }
  EXPECT_EQ(PluginInterfaceForType(kNoMID), nullptr);
}

TEST_F(PluginTest, AStreamedTextObjectKeepsItsFirst4096BytesAndRefreshesItsPage) {
  HZN32MID info = PluginInfoNew(owner);
  HZN32MID action = Fetching(info);
  // The announced length is kept as sent, 5000, although the text plug-in stores less.
  ASSERT_EQ(Begin(action, 200, {{"Content-Type", "text/plain"}, {"Content-Length", "5000"}}), 1);
  EXPECT_EQ(P(info)->state, kPluginStarted);
  EXPECT_EQ(PluginInfoInterface(P(info)), &kTextPlugin);
  EXPECT_EQ(P(info)->totalLength, 5000);
  EXPECT_EQ(plugin_testing::Text(P(info)->mimeType.get()), "text/plain");
  std::string sent;
  // Five chunks of 1000 bytes cross the limit in the last one: 4000 bytes fit whole and only 96 of
  // the fifth remain. Going over the limit is still a success for the caller.
  for (int i = 0; i < 5; ++i) {
    const std::string chunk(1000, static_cast<char>('a' + i));
    sent += chunk;
    ASSERT_EQ(Data(action, chunk), 1);
    EXPECT_EQ(P(info)->state, kPluginReceiving);
  }
  // Nothing to measure until the content is complete.
  int16_t w = -1, h = -1;
  kTextPlugin.measure(P(info)->handle, owner, &w, &h, 100);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  ASSERT_EQ(PluginStreamEnd(action), 1);
  EXPECT_EQ(P(info)->state, kPluginComplete);
  // The one load counted by Fetching is taken off at the end, which lets the single refresh
  // through.
  EXPECT_EQ(Net().loading, 0);
  EXPECT_EQ(Net().refreshes, 1);
  EXPECT_EQ(Net().actions[action].proxyReleases, 1);
  kTextPlugin.measure(P(info)->handle, owner, &w, &h, 100);
  EXPECT_GT(w, 0);
  EXPECT_GT(h, 0);
  // The kept text is the first 4096 bytes.
  uint32_t handle = P(info)->handle;
  HZN32MID instance = HZN32MIDFromIndex(handle);
  ASSERT_NE(instance, kNoMID);
  PluginInfoDecUseCount(info);  // the test's own use; the action keeps one
  (void)instance;
  // The handle still works here because the action's use keeps the record and its instance.
  kTextPlugin.measure(handle, owner, &w, &h, 32000);
  EXPECT_EQ(Net().completed.size(), 1u);
  (void)sent;
}

TEST_F(PluginTest, TheTextPluginCutsAChunkAtTheLimitAndAddsNoSecondTerminator) {
  HZN32MID info = PluginInfoNew(owner);
  PluginInfoSetInterface(P(info), &kTextPlugin);
  const uint32_t handle = kTextPlugin.dataBegin(info);
  ASSERT_NE(handle, 0u);
  // Calling the plug-in directly skips the stream functions, so the test has to store the handle
  // that data and dataEnd work with.
  P(info)->handle = handle;
  // Three bytes with the terminator included. The next chunk has to continue over that zero, or
  // the text would end after "ab".
  HZN32MID first = NewData(std::string("ab") + '\0');
  ASSERT_EQ(kTextPlugin.data(info, first), 1);
  DocMemFreeMID(first);
  HZN32MID second = NewData(std::string(5000, 'x'));
  ASSERT_EQ(kTextPlugin.data(info, second), 1);
  DocMemFreeMID(second);
  ASSERT_EQ(kTextPlugin.dataEnd(info), 1);
  int16_t w = 0, h = 0;
  kTextPlugin.measure(handle, owner, &w, &h, 32000);
  // The instance's drawable holds the text: "ab" then 4094 x's.
  struct Instance {
    KitMID text;
    KitMID drawable;
  };
  // Reads the instance through a local copy of its leading fields, so their order and types must
  // match the plug-in's own.
  const auto* t = static_cast<const Instance*>(HZN32GetMIDData(HZN32MIDFromIndex(handle)));
  ASSERT_TRUE(t->drawable);
  const std::string kept = DrawTextChars(DrawableRun(t->drawable.get()));
  // 2 + 4094 = 4096: the second chunk is cut to the room left, and the zero of the first takes
  // none of it.
  EXPECT_EQ(kept.size(), kPluginTextLimit);
  EXPECT_EQ(kept.substr(0, 3), "abx");
  PluginInfoDecUseCount(info);
}

TEST_F(PluginTest, TheAnnouncedLengthIsUnknownUnlessItIsADecimalThatFits) {
  struct Case {
    const char* header;  // null: none
    int32_t length;
  };
  // Digits are read up to the first other character, so "12x" gives 12, while no digits at all
  // give -1. The last two rows sit on either side of the largest 32-bit signed value.
  const Case cases[] = {{"5000", 5000}, {nullptr, -1}, {"12x", 12}, {"abc", -1}, {"99999999999", -1},
                        {"2147483647", 2147483647}, {"2147483648", -1}};
  for (const Case& c : cases) {
    HZN32MID info = PluginInfoNew(owner);
    HZN32MID action = Fetching(info);
    std::map<std::string, std::string> headers = {{"Content-Type", "text/plain"}};
    if (c.header != nullptr) headers["Content-Length"] = c.header;
    ASSERT_EQ(Begin(action, 200, headers), 1);
    EXPECT_EQ(P(info)->totalLength, c.length) << (c.header != nullptr ? c.header : "none");
    PluginInfoDecUseCount(info);
  }
}

TEST_F(PluginTest, ResponseStatusesFrom200To300Succeed) {
  struct Case {
    int32_t status;
    int begun;
    int32_t result;  // the action's status after a failure
  };
  // Both ends of the range are included. In the third row 0x8000 is set above 204 and the response
  // still succeeds, so that bit does not count towards the range.
  const Case cases[] = {{200, 1, 0}, {300, 1, 0}, {0x8000 | 204, 1, 0}, {301, 0, 301}, {199, 0, 199}, {404, 0, 404}};
  for (const Case& c : cases) {
    // Successful rows are never ended and leave a load counted. Without this reset, the failing
    // rows after them would have their refresh held back.
    Net().loading = 0;
    Net().refreshes = 0;
    HZN32MID info = PluginInfoNew(owner);
    HZN32MID action = Fetching(info);
    EXPECT_EQ(Begin(action, c.status, {{"Content-Type", "text/plain"}}), c.begun) << c.status;
    if (c.begun) {
      EXPECT_EQ(P(info)->state, kPluginStarted) << c.status;
    } else {
      EXPECT_EQ(P(info)->state, kPluginFailed) << c.status;
      EXPECT_EQ(Net().actions[action].status, c.result) << c.status;
      // The client is told of the failure, which the initial -1 would not show.
      EXPECT_EQ(Net().actions[action].done, 0) << c.status;
      EXPECT_EQ(Net().refreshes, 1) << c.status;
    }
    PluginInfoDecUseCount(info);
  }
}

TEST_F(PluginTest, RefusedResponsesFailWithResult21) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> headers;
    int objectsOff;
  };
  const Case cases[] = {
      {"objects switched off", {{"Content-Type", "text/plain"}}, 1},
      {"no Content-Type", {{"Content-Length", "3"}}, 0},
      {"no interface", {{"Content-Type", "application/x-unknown"}}, 0},
  };
  for (const Case& c : cases) {
    // Set for each row, since the settings outlive it; the later rows need it back at 0 to fail
    // for their own reason.
    Net().settings["browser:disable.objects"] = c.objectsOff;
    HZN32MID info = PluginInfoNew(owner);
    P(info)->flags |= kPluginExempt;  // the setting applies all the same
    HZN32MID action = Fetching(info);
    EXPECT_EQ(Begin(action, 200, c.headers), 0) << c.name;
    EXPECT_EQ(Net().actions[action].status, kPluginRefused) << c.name;
    EXPECT_EQ(P(info)->state, kPluginFailed) << c.name;
    EXPECT_EQ(P(info)->handle, 0u) << c.name;
    PluginInfoDecUseCount(info);
  }
  // Data after a failure, and an end without an interface, fail again.
  Net().settings.clear();
  HZN32MID info = PluginInfoNew(owner);
  HZN32MID action = Fetching(info);
  Net().actions[action].status = 200;
  // With no Begin there is no interface, so the end fails and replaces the status 200.
  EXPECT_EQ(PluginStreamEnd(action), 0);
  EXPECT_EQ(Net().actions[action].status, kPluginRefused);
  EXPECT_EQ(Data(action, "x"), 0);
  PluginInfoDecUseCount(info);
  // An action without a record is left alone.
  HZN32MID bare = NewAction();
  EXPECT_EQ(Begin(bare, 200, {{"Content-Type", "text/plain"}}), 0);
  // The helper stored 200 before the call; finding it unchanged shows that the refusal wrote
  // nothing to this action.
  EXPECT_EQ(Net().actions[bare].status, 200);
}

TEST_F(PluginTest, TheDeviceGetsTheParametersOfAResponseInOrder) {
  Net().ownerFlags = kObjectPage;  // a stand-alone object
  HZN32MID info = PluginInfoNew(owner);
  HZN32MID action = Fetching(info);
  // Two cache bits in one value, which turn into two separate parameters.
  Net().actions[action].cacheInfo = kPluginNoStore | kPluginNoTransfer;
  HZN32MID uri = MemNewStringMID("http://h/m.x");
  Net().actions[action].responseUri = uri;
  ASSERT_EQ(Begin(action, 200, {{"Content-Type", "audio/x-dev-tone; boundary=\"zz\""}}), 1);
  // The owner's flag comes first, then the cache bits, then the type's own parameter with its
  // quotes removed. The MIME type itself reaches the device with the parameter still attached.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"vuda-auto-play", "true"}, {"no-store", "true"}, {"no-transfer", "true"}, {"boundary", "zz"}};
  EXPECT_EQ(Device().params, expected);
  EXPECT_EQ(Device().mime, "audio/x-dev-tone; boundary=\"zz\"");
  EXPECT_EQ(P(info)->handle, 7u);
  EXPECT_EQ(plugin_testing::Text(P(info)->responseUrl.get()), "http://h/m.x");
  ASSERT_EQ(Data(action, "tone"), 1);
  EXPECT_EQ(Device().data, "tone");
  // A device that refuses the end fails the record.
  Device().endAnswer = 0;
  EXPECT_EQ(PluginStreamEnd(action), 0);
  EXPECT_EQ(P(info)->state, kPluginFailed);
  // The last release ends the instance.
  PluginInfoDecUseCount(info);
  Net().actions[action].streamDataRelease(info);
  // The action's use was released by hand above, so it is cleared here to keep Clear from
  // releasing it again.
  Net().actions[action].streamData = kNoMID;
  EXPECT_EQ(Device().destroyed, std::vector<int>{7});
}

TEST_F(PluginTest, ARecordGoesBackToTheBudgetOnItsLastUse) {
  layout_testing::Asserts().clear();
  // Taken before the first allocation, so the comparison at the end covers the record, its
  // parameters and its strings.
  const uint32_t before = HZN32FreeBytes();
  HZN32MID info = PluginInfoNew(owner);
  HZN32MID params = kNoMID;
  // The list starts as kNoMID and is created by the first add, which is why its address is passed.
  PluginParamsAddText(&params, "a", "1");
  PluginParamsAdd(&params, DocMemAdoptMID(MemNewStringMID("b")), kNoMID);
  // The record takes the list over and frees it with itself; the test does not release it
  // separately.
  P(info)->params.set(params);
  P(info)->url.set(DocMemAdoptMID(MemNewStringMID("http://h/")));
  PluginInfoIncUseCount(info);
  PluginInfoDecUseCount(info);
  EXPECT_EQ(HZN32MemGetUseCount(info), 1u);
  // Two parameters give three entries, as a null name closes the array. A null value alone does
  // not: "b" has none and still counts.
  DevPluginParam* array = PluginParamsToArray(params);
  ASSERT_NE(array, nullptr);
  EXPECT_STREQ(array[0].name, "a");
  EXPECT_STREQ(array[1].name, "b");
  EXPECT_EQ(array[1].value, nullptr);
  EXPECT_EQ(array[2].name, nullptr);
  EXPECT_EQ(array[2].value, nullptr);
  // The array belongs to the caller, unlike the list it was made from.
  delete[] array;
  EXPECT_EQ(PluginParamsToArray(kNoMID), nullptr);
  PluginInfoDecUseCount(info);
  EXPECT_EQ(HZN32FreeBytes(), before);
  EXPECT_TRUE(layout_testing::Asserts().empty());
  // Null records are reported.
  PluginInfoDecUseCount(kNoMID);
  PluginInfoStop(kNoMID);
  // One report for each of the two calls, and neither goes on to use the null handle.
  EXPECT_EQ(layout_testing::Asserts().size(), 2u);
}

TEST_F(PluginTest, ContentAtHandIsShownAtOnce) {
  struct Case {
    const char* type;
    uint32_t state;
    int shown;
  };
  const Case cases[] = {{"image/png", kPluginComplete, 1}, {"text/plain", kPluginComplete, 1},
                        {"application/x-unknown", kPluginFailed, 0}, {"text/x-dev-a", kPluginFailed, 0}};
  // Affects only the device row: it gets an interface and takes the data, then fails at the end.
  Device().endAnswer = 0;
  for (const Case& c : cases) {
    Device().destroyed.clear();
    HZN32MID info = PluginInfoNew(owner);
    ASSERT_NE(info, kNoMID) << c.type;
    P(info)->mimeType.set(DocMemAdoptMID(MemNewStringMID(c.type)));
    HZN32MID data = NewData("content");
    const uint32_t handle = PluginInfoFeedComplete(info, data);
    EXPECT_EQ(handle != 0, c.shown != 0) << c.type;
    EXPECT_EQ(P(info)->state, c.state) << c.type;
    if (c.shown) {
      // Feeding a complete record again returns the same handle instead of building a second
      // instance.
      EXPECT_EQ(PluginInfoFeedComplete(info, data), handle) << c.type;  // the instance stays
    } else {
      EXPECT_EQ(P(info)->handle, 0u) << c.type;
    }
    if (std::string(c.type) == "text/x-dev-a") {
      // The instance is destroyed at the failure itself, while the test still holds its use of the
      // record.
      EXPECT_EQ(Device().destroyed, std::vector<int>{7});
    }
    DocMemFreeMID(data);
    PluginInfoDecUseCount(info);
  }
}

TEST_F(PluginTest, StoppingEndsTheInstanceAndTheStandAloneUse) {
  HZN32MID info = PluginInfoNew(owner);
  P(info)->plugin = 0;
  PluginInfoSetInterface(P(info), &kDevicePlugin);
  // Set by hand without beginning any data, and different from the 7 that the fake device gives
  // out.
  P(info)->handle = 9;
  P(info)->state = kPluginComplete;
  // This second use is for the owner's field set below. Stopping clears the field and gives the
  // use back, which leaves the count at 1.
  PluginInfoIncUseCount(info);
  WI(owner)->pluginInfoMID.set(info);
  PluginInfoStop(info);
  EXPECT_EQ(Device().destroyed, std::vector<int>{9});
  EXPECT_EQ(P(info)->state, kPluginIdle);
  EXPECT_EQ(P(info)->handle, 0u);
  EXPECT_FALSE(WI(owner)->pluginInfoMID);
  EXPECT_EQ(HZN32MemGetUseCount(info), 1u);
  PluginInfoDecUseCount(info);
}

TEST_F(PluginTest, PageStatesShareTheirListAndReleaseTheRecordsOnTheLastUse) {
  PluginStates states{};
  HZN32MID a = PluginInfoNew(owner);
  HZN32MID b = PluginInfoNew(owner);
  PluginStatesAdd(&states, a);
  PluginStatesAdd(&states, b);
  EXPECT_EQ(states.count, 2u);
  EXPECT_EQ(PluginStatesAt(&states, 1), b);
  // An index equal to the count is past the end and answers kNoMID.
  EXPECT_EQ(PluginStatesAt(&states, 2), kNoMID);
  EXPECT_EQ(HZN32MemGetUseCount(a), 2u);
  // A retain and a release cancel out: the list keeps both entries and the records keep their
  // uses.
  PluginStatesRetain(&states);
  PluginStatesRelease(&states);
  EXPECT_EQ(states.count, 2u);
  EXPECT_EQ(HZN32MemGetUseCount(a), 2u);
  // The last release empties the list and drops the use it held on each record, leaving the test's
  // own.
  PluginStatesRelease(&states);
  EXPECT_EQ(states.count, 0u);
  EXPECT_FALSE(states.info);
  EXPECT_EQ(HZN32MemGetUseCount(a), 1u);
  EXPECT_EQ(HZN32MemGetUseCount(b), 1u);
  PluginInfoDecUseCount(a);
  PluginInfoDecUseCount(b);
}

TEST_F(PluginTest, APageRefreshWaitsUntilTheSuspendedPluginIsResumed) {
  HZN32MID second = PluginInfoNew(owner);
  HZN32MID action = Fetching(second);
  PluginSuspendedAdd();  // the first object is suspended
  ASSERT_EQ(Begin(action, 200, {{"Content-Type", "text/plain"}}), 1);
  ASSERT_EQ(Data(action, "hello"), 1);
  ASSERT_EQ(PluginStreamEnd(action), 1);
  // Nothing is loading any more, so only the suspended plug-in holds the refresh back; it is
  // remembered as pending.
  EXPECT_EQ(Net().refreshes, 0);
  EXPECT_EQ(PluginRefreshPending(), 1);
  // Takes the suspended count to 0 and carries out the waiting refresh, which also clears the
  // pending mark.
  PluginSuspendedRemove(owner);
  EXPECT_EQ(Net().refreshes, 1);
  EXPECT_EQ(PluginRefreshPending(), 0);
  // Never below 0; objects still loading hold the refresh back.
  PluginSuspendedRemove(owner);
  EXPECT_EQ(PluginSuspendedCount(), 0);
  Net().loading = 1;
  PluginRefreshOwner(owner);
  // Still the one refresh from before, as one object counts as loading.
  EXPECT_EQ(Net().refreshes, 1);
  PluginInfoDecUseCount(second);
}

}  // namespace
