// The settings records through the store and the test device's persistent
// copy: written at one start, read back at the next.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "libtessan/Sms/tsnsmslib/heap/engine_state.h"
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"
#include "libtessan/Sms/tsnsmslib/store/fs_store.h"
#include "libtessan/Sms/tsnsmslib/store/settings.h"
#include "tests/libtessan/Sms/tsnsmslib/device/test_device.h"
#include "tests/support/temp_root.h"

namespace {

constexpr uint32_t kImageBytes = kFsDataStart + 1024;

std::vector<uint8_t> Digest(const std::string& text) {
  std::vector<uint8_t> out(kFingerprintBytes);
  MDString(reinterpret_cast<const uint8_t*>(text.c_str()), out.data());
  return out;
}
std::vector<uint8_t> Field(const uint8_t* field) {
  return field != nullptr ? std::vector<uint8_t>(field, field + kFingerprintBytes) : std::vector<uint8_t>{};
}
const uint16_t* U(const char16_t* s) { return reinterpret_cast<const uint16_t*>(s); }
std::u16string Text(const uint16_t* s) { return s != nullptr ? reinterpret_cast<const char16_t*>(s) : u""; }

class SettingsStore : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    ASSERT_EQ(MemMgr_Initialise(heap_.data(), static_cast<uint32_t>(heap_.size())), 1);
    device_.Install();
    device_.imei = "490154203237518";
    device_.imsi = "208150123456789";
    g_dwRuntimeFlags = 0;
  }
  void TearDown() override {
    FS_Reset();
    device_.Uninstall();
    EXPECT_EQ(MemMgr_BlockCount(), 0);
    MemMgr_Terminate();
  }
  // A start: the image read from the persistent copy, blank when none.
  void Start() {
    std::memset(words_.data(), 0, sizeof words_);
    ASSERT_EQ(FS_Initialise(words_.data(), kImageBytes, 0), kEngineStoreStarted);
    device_.Deliver();
    if (FS_ReadFlash() != kEngineOk) FS_Blank();
  }
  // A shutdown: both records stored, the image persisted.
  void Stop() {
    ASSERT_EQ(IniSettings_Terminate(), kEngineOk);
    ASSERT_EQ(PISettings_Terminate(), kEngineOk);
    ASSERT_EQ(FS_WriteFlash(), kEngineStoreStarted);
    device_.Deliver();
    ASSERT_EQ(FS_WriteFlash(), kEngineOk);
  }
  handset_testing::TempDir dir_{"tsn-settings"};
  tsn_test::TestDevice device_{dir_.path()};
  alignas(8) std::array<uint8_t, 0x10000> heap_{};
  alignas(4) std::array<uint32_t, kImageBytes / 4> words_{};
};

TEST_F(SettingsStore, RecordsComeBackAtTheNextStart) {
  Start();
  ASSERT_EQ(IniSettings_Initialise(), kEngineOk);
  EXPECT_EQ(g_dwRuntimeFlags & kRuntimeSubscriberUnchanged, kRuntimeSubscriberUnchanged);
  EXPECT_EQ(IniSettings_MessageReference(), 0);
  IniSettings_SetSystemFlags(0x12345678);
  const SmsAddress server{4, 0x91, {0x21, 0x43}};
  EXPECT_EQ(IniSettings_AddServer(&server), 0);
  ASSERT_EQ(PISettings_Initialise(), kEngineOk);
  EXPECT_EQ(PISettings_SetSurname(U(u"Abcdefghijklmnopqrstuvwxy")), 1);
  EXPECT_EQ(PISettings_SetPostCode(U(u"75001")), 1);
  Stop();

  // Next start: the same handset and SIM.
  IniSettings_SetDefault();
  PISettings_SetDefault();
  g_dwRuntimeFlags = 0;
  Start();
  ASSERT_EQ(IniSettings_Initialise(), kEngineOk);
  EXPECT_EQ(g_dwRuntimeFlags & kRuntimeSubscriberUnchanged, kRuntimeSubscriberUnchanged);
  EXPECT_EQ(IniSettings_SystemFlags(), 0x12345678u);
  EXPECT_EQ(IniSettings_MessageReference(), 1);
  EXPECT_EQ(IniSettings_GetServerIndex(&server), 0);
  EXPECT_EQ(Field(IniSettings_IMEIFingerprint()), Digest(device_.imei));
  ASSERT_EQ(PISettings_Initialise(), kEngineOk);
  EXPECT_EQ(Text(PISettings_Surname()), u"Abcdefghijklmnopqrstuvwxy");
  EXPECT_EQ(Text(PISettings_PostCode()), u"75001");
  EXPECT_EQ(PISettings_Forename(), nullptr);
}

TEST_F(SettingsStore, AnotherSimStartsWithTheBitClearAnotherHandsetDoesNotStart) {
  Start();
  ASSERT_EQ(IniSettings_Initialise(), kEngineOk);
  Stop();
  device_.imsi = "208150000000000";
  Start();
  ASSERT_EQ(IniSettings_Initialise(), kEngineOk);
  EXPECT_EQ(g_dwRuntimeFlags & kRuntimeSubscriberUnchanged, 0u);
  EXPECT_EQ(Field(IniSettings_IMSIFingerprint()), Digest("208150123456789")) << "the first SIM's stays";
  device_.imei = "356938035643809";
  Start();
  EXPECT_EQ(IniSettings_Initialise(), kEngineRefused);
}

TEST_F(SettingsStore, ARecordOfAnotherSizeGivesTheDefaults) {
  Start();
  uint8_t shortRecord[60];
  std::memset(shortRecord, 0x5A, sizeof shortRecord);
  for (uint8_t kind : {kFsKindEngineSettings, kFsKindPersonalSettings}) {
    FileInfo info{};
    info.kind = kind;
    info.part = info.parts = 1;
    info.length = sizeof shortRecord;
    info.data = shortRecord;
    ASSERT_EQ(FS_StoreFile(&info), kEngineOk);
  }
  EXPECT_EQ(IniSettings_Read(), kEngineStoreReadFailed);
  ASSERT_EQ(IniSettings_Initialise(), kEngineOk);
  EXPECT_EQ(IniSettings_SystemFlags(), 0u);
  EXPECT_EQ(PISettings_Read(), kEngineStoreReadFailed);
  ASSERT_EQ(PISettings_Initialise(), kEngineOk);
  EXPECT_EQ(PISettings_Forename(), nullptr);
}

}  // namespace
