#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "handset_app/browser/core/api/kit.h"
#include "handset_app/browser/core/base/early_globals.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/store/store.h"
#include "handset_app/browser/core/navbase/pointer_blocks.h"
#include "handset_app/browser/core/navbase/store_keys.h"
#include "handset_app/browser/nav/dialogs.h"
#include "tests/handset_app/browser/core/kit_recorder.h"

namespace {

using Steps = std::vector<std::string>;

Steps& Log() {
  static Steps steps;
  return steps;
}

TEST(NavDialogs, KindsByCode) {
  KitRecorder rec;
  struct Case {
    uint32_t code;
    const char* kind;
  } cases[] = {{0, "info"}, {0xFFFF, "info"}, {0x10000, "error"}, {0x20051, "confirm"}, {0x20052, "confirm"}};
  for (const Case& c : cases) EXPECT_STREQ(NavDialogKind(c.code), c.kind) << c.code;
  EXPECT_TRUE(rec.reports.empty());
  EXPECT_EQ(NavDialogKind(0x30000), nullptr);
  EXPECT_NE(rec.log.find("Not yet implemented"), std::string::npos);
}

TEST(NavDialogs, SecureTransitions) {
  struct Case {
    const char* current;
    int level;
    const char* target;
    const char* home;
    int result;
  } cases[] = {
      {"https://bank/", 0, "device:home", "http://home/", -1},
      {"https://bank/", 0, "device:home", "https://home/", 0},
      {"https://bank/", 0, "device:home", nullptr, 0},
      {"https://bank/", 0, "internal:menu", nullptr, 0},
      {"https://bank/", 0, "HTTPS://other/", nullptr, 0},
      {"https://bank/", 0, "proxys://p/", nullptr, 0},
      {"https://bank/", 0, "http://plain/", nullptr, -1},
      {"proxys://p/", 0, "http://plain/", nullptr, -1},
      {"http://plain/", 0, "http://other/", nullptr, 0},
      {"http://plain/", 1, "http://other/", nullptr, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GoSecureTransitionUrls(c.current, c.level, c.target, c.home), c.result) << c.current << " -> " << c.target;
  }
}

class KitArea : public ::testing::Test {
 protected:
  void SetUp() override {
    BrowserEarlyGlobalsClear();
    browser_early_globals.apiDepth = 1;
    area.assign(kBytes / 4, 0);
  }
  void TearDown() override {
    browser_InstallNeighbours(BrowserNeighbours{});
    BrowserEarlyGlobalsClear();
  }
  static constexpr uint32_t kBytes = 1024 * 1024;
  std::vector<uint32_t> area;
  KitRecorder rec;
};

TEST_F(KitArea, TheModulesStartAndStopInOrder) {
  Log().clear();
  BrowserNeighbours n;
#define HS_STEP(entry) n.entry = [] { Log().push_back(#entry); }
  HS_STEP(NavEngineInit);
  HS_STEP(UIInit);
  HS_STEP(ScriptHeapInit);
  HS_STEP(NetStart);
  HS_STEP(PushInit);
  HS_STEP(ImageMemInit);
  HS_STEP(BuiltinInit);
  HS_STEP(UIStart);
  HS_STEP(AlertListInit);
  HS_STEP(ShowInit);
  HS_STEP(UIStop);
  HS_STEP(AlertListStop);
  HS_STEP(TextPredictionStop);
  HS_STEP(ScriptHeapStop);
  HS_STEP(PushStop);
  HS_STEP(NetStop);
  HS_STEP(NavEngineStop);
#undef HS_STEP
  browser_InstallNeighbours(n);
  EXPECT_EQ(BrowserStart(area.data(), kBytes, kKitRevisions), 1);
  EXPECT_EQ(Log(), (Steps{"NavEngineInit", "UIInit", "ScriptHeapInit", "NetStart", "PushInit", "ImageMemInit",
                          "BuiltinInit", "UIStart", "AlertListInit", "ShowInit"}));
  EXPECT_FALSE(rec.Has(kErrorHdrRevisions));
  Log().clear();
  BrowserStop();
  EXPECT_EQ(Log(), (Steps{"UIStop", "AlertListStop", "TextPredictionStop", "ScriptHeapStop", "PushStop", "NetStop",
                          "NavEngineStop"}));
}

TEST_F(KitArea, ARevisionMismatchIsReportedAndTheStartGoesOn) {
  EXPECT_EQ(BrowserStart(area.data(), kBytes, "dev.h$Revision: #1 $"), 1);
  EXPECT_TRUE(rec.Has(kErrorHdrRevisions));
  // The started browser takes events.
  EXPECT_EQ(EventPost(113, 0), 0);
  BrowserStop();
}

TEST_F(KitArea, RepostPromptSettingAndPointerBlocks) {
  ASSERT_EQ(BrowserStart(area.data(), kBytes, kKitRevisions), 1);
  EXPECT_EQ(RepostPromptEnabled(), 1);
  for (const char* value : {"off", "OFF", "on"}) {
    HZN32MID v = HZN32AllocMID(static_cast<uint32_t>(std::strlen(value)), 0);
    std::memcpy(HZN32GetMIDData(v), value, std::strlen(value));
    StoreKeySet(kNoMID, v, "ui:RepostPrompt");
    HZN32MemDecUseCount(v);
    EXPECT_EQ(RepostPromptEnabled(), std::strcmp(value, "OFF") == 0 ? 0 : 1) << value;
  }
  auto* block = static_cast<char*>(MemAllocPtr(10));
  ASSERT_NE(block, nullptr);
  std::memcpy(block, "0123456789", 10);
  block = static_cast<char*>(MemReallocPtr(block, 40));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::string(block, 10), "0123456789");
  MemFreePtr(block);
  MemFreePtr(nullptr);
  void* high = MemAllocHighPtr(64);
  EXPECT_NE(high, nullptr);
  MemFreeHighPtr(high);
  EXPECT_EQ(HZN32CheckHeap(), 1);
  BrowserStop();
}

}  // namespace
