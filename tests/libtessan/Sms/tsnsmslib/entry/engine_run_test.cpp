// One run of the full engine stack through the test device: the Portal
// started over the device's store, the device opening the messaging (the
// main menu), the media library and its note, the exit writing the store
// and a restart reading it back. Each screen is compared with its golden
// picture in golden/ (HANDSET_UPDATE_GOLDEN=1 writes them).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "libtessan/Sms/tsnsmslib/display/dl_draw.h"
#include "libtessan/Sms/tsnsmslib/entry/client.h"
#include "libtessan/Sms/tsnsmslib/entry/dialog.h"
#include "libtessan/Sms/tsnsmslib/entry/menu_node.h"
#include "libtessan/Sms/tsnsmslib/entry/message_types.h"
#include "libtessan/Sms/tsnsmslib/entry/portal.h"
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"
#include "libtessan/Sms/tsnsmslib/store/fs_store.h"
#include "libtessan/Sms/tsnsmslib/store/query/fs_query.h"
#include "platform/png/png_image.h"
#include "tests/libtessan/Sms/tsnsmslib/device/test_device.h"
#include "tests/support/temp_root.h"

namespace {

alignas(8) uint8_t gHeap[kMemMgrMaxArea];
alignas(8) uint8_t gStore[8192];

class EngineRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    device_.imei = "356938035643809";
    device_.imsi = "234150000000001";
    const std::pair<int, const char16_t*> texts[] = {
        {26, u"Back"},     {29, u"Select"},        {34, u"Messages"}, {36, u"Write message"}, {37, u"Inbox"},
        {38, u"Drafts"},   {40, u"Outbox"},        {41, u"Media library"}, {42, u"Pictures"},
        {43, u"Animations"}, {44, u"Melodies"},    {132, u"Nothing stored yet."}};
    for (const auto& [id, text] : texts) device_.texts[id] = text;
    device_.post = [](uint32_t type, uint32_t param, uintptr_t data) {
      return ClientProcessMessage(type, param, data);
    };
    device_.Install();
    DL_ResetFontCache();
    FS_Reset();
  }
  void TearDown() override {
    Navigator_Pop(100);
    EXPECT_EQ(MemMgr_BlockCount(), 0);
    FS_Reset();
    device_.Uninstall();
    DL_ResetFontCache();
  }

  // The engine up to the Proxy, the store read from the device's copy.
  void Start() {
    ASSERT_EQ(ClientInitApplication(0, 0, 0, 0, sizeof gHeap, gHeap), kEngineOk);
    ASSERT_EQ(Navigator_Push(kRowPortal, 0, 0), kEngineOk);
    start_ = PortalStart{gHeap, sizeof gHeap, gStore, sizeof gStore, 0};
    ASSERT_EQ(ClientProcessMessage(kClientNotify, kNotifyStart, reinterpret_cast<uintptr_t>(&start_)), kEngineOk);
    ASSERT_EQ(device_.Deliver(), 1);
    ASSERT_NE(Navigator_Foreground(), nullptr);
    ASSERT_EQ(Navigator_Foreground()->row, kRowProxy);
  }
  void OpenMessaging() {
    control_ = ProxyControl{kControlOpenMessaging, 0, 0, kControlNoValue};
    ASSERT_EQ(ClientProcessMessage(kClientControlChange, 0, reinterpret_cast<uintptr_t>(&control_)), kEngineOk);
    ASSERT_EQ(Navigator_Foreground()->row, kRowMainMenu);
  }
  static EngineResult Press(uint32_t softkey) {
    return ClientProcessMessage(kClientSoftkey, 0, reinterpret_cast<uintptr_t>(&softkey));
  }
  static void Key(uint32_t type) { ASSERT_EQ(ClientProcessMessage(type, 0, 0), kEngineOk); }

  void ExpectScreen(const std::string& name) {
    const std::string path = std::string(TSN_GOLDEN_DIR) + "/" + name + ".png";
    std::string err;
    const char* update = std::getenv("HANDSET_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
      ASSERT_TRUE(device_.WriteFrame(path, &err)) << err;
      return;
    }
    plat::png::Picture565 want;
    ASSERT_TRUE(plat::png::ReadRgb565(path, &want, &err)) << err;
    const plat::png::Picture565& got = device_.frame;
    ASSERT_EQ(want.width, got.width) << name;
    ASSERT_EQ(want.height, got.height) << name;
    for (size_t i = 0; i < got.pixels.size(); ++i) {
      if (got.pixels[i] == want.pixels[i]) continue;
      device_.WriteFrame(dir_.path() + "/" + name + ".png", &err);
      FAIL() << name << ": pixel (" << i % got.width << ", " << i / got.width << ") differs from the golden";
    }
  }

  handset_testing::TempDir dir_{"tsn-engine-run"};
  tsn_test::TestDevice device_{dir_.path()};
  PortalStart start_{};
  ProxyControl control_{};
};

TEST_F(EngineRun, StartMenusExitAndRestart) {
  // First start: the device has no copy, the store starts blank.
  Start();
  OpenMessaging();
  ExpectScreen("tsn_main_menu");

  // The media library, then its note for pictures (none stored).
  for (int i = 0; i < 4; ++i) Key(kClientKeyDown);
  ExpectScreen("tsn_main_menu_media");
  ASSERT_EQ(Press(2), kEngineOk);
  ASSERT_EQ(Navigator_Foreground()->row, 6u);
  ExpectScreen("tsn_media_library");
  ASSERT_EQ(Press(2), kEngineOk);
  ASSERT_EQ(Navigator_Foreground()->row, kRowDialog);
  ExpectScreen("tsn_no_pictures_note");
  Key(kClientBack);
  ASSERT_EQ(Navigator_Foreground()->row, 6u);

  // A picture arrives in the store; exit writes it with the settings.
  uint8_t bits[8] = {0x18, 0x3C, 0x7E, 0xFF, 0xFF, 0x7E, 0x3C, 0x18};
  const FsMedia picture{0, 1, 1, 8, 8, 0, 0, 0, 0, 0, bits};
  ASSERT_EQ(FS_StoreNewMedia(kFsKindPicture, 0, &picture), kEngineOk);
  ASSERT_EQ(ClientProcessMessage(kClientExit, 0, 0), kEngineOk);
  EngineResult last = kEngineOk;
  device_.post = [&last](uint32_t type, uint32_t param, uintptr_t data) {
    last = ClientProcessMessage(type, param, data);
    return last;
  };
  ASSERT_EQ(device_.Deliver(), 1);
  EXPECT_EQ(last, kEngineClosed);
  EXPECT_EQ(Navigator_Foreground(), nullptr);

  // Restart over a cleared memory: everything comes back from the device.
  std::fill(std::begin(gStore), std::end(gStore), uint8_t{0});
  device_.post = [](uint32_t type, uint32_t param, uintptr_t data) {
    return ClientProcessMessage(type, param, data);
  };
  Start();
  EXPECT_EQ(FS_HowManyFiles(kFsKindPicture, kFsListAll), 1);
  EXPECT_EQ(FS_HowManyFiles(kFsKindEngineSettings, kFsListAll), 1);
  OpenMessaging();
  ExpectScreen("tsn_main_menu");
  // Back closes the messaging: the device is told and owns the display.
  ASSERT_EQ(Press(0), kEngineOk);
  ASSERT_EQ(Navigator_Foreground()->row, kRowProxy);
  ASSERT_FALSE(device_.notified.empty());
  EXPECT_EQ(device_.notified.back().kind, kControlMessagingClosed);
}

}  // namespace
