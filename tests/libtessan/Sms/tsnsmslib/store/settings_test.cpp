#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "libtessan/Sms/tsnsmslib/heap/engine_state.h"
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"
#include "libtessan/Sms/tsnsmslib/heap/tsn_device.h"
#include "libtessan/Sms/tsnsmslib/store/settings.h"

namespace {

alignas(8) uint8_t gHeap[kMemMgrMaxArea];

const char* gImei = nullptr;
const char* gImsi = nullptr;
const char* gLanguage = nullptr;

// Writes the text with its terminator, at most the 16 bytes of the
// identity buffer.
uint8_t* Write(uint8_t* buffer, const char* text) {
  if (text != nullptr) std::memcpy(buffer, text, std::min<size_t>(std::strlen(text) + 1, kIdentityBufferBytes));
  return buffer;
}

TsnDeviceOps IdentityDevice() {
  TsnDeviceOps ops;
  ops.DeviceGetIMEI = [](uint8_t* buffer) { return Write(buffer, gImei); };
  ops.DeviceGetIMSI = [](uint8_t* buffer) { return Write(buffer, gImsi); };
  ops.DeviceGetCurrentLanguage = [](uint8_t* buffer) { return Write(buffer, gLanguage); };
  return ops;
}

std::vector<uint8_t> Digest(const char* text) {
  std::vector<uint8_t> out(kFingerprintBytes);
  MDString(reinterpret_cast<const uint8_t*>(text), out.data());
  return out;
}

std::vector<uint8_t> Field(const uint8_t* field) {
  return field != nullptr ? std::vector<uint8_t>(field, field + kFingerprintBytes) : std::vector<uint8_t>{};
}

class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(MemMgr_Initialise(gHeap, sizeof gHeap), 1);
    gImei = gImsi = gLanguage = nullptr;
    g_dwRuntimeFlags = 0;
    tsn_InstallDeviceOps(IdentityDevice());
  }
  void TearDown() override {
    tsn_InstallDeviceOps(TsnDeviceOps{});
    EXPECT_EQ(MemMgr_BlockCount(), 0);
  }
};

TEST_F(Settings, AFirstStartStoresBothFingerprintsAndDefaults) {
  gImei = "490154203237518";
  gImsi = "208150123456789";
  gLanguage = "EN";
  g_dwRuntimeFlags = 0x41;
  ASSERT_EQ(IniSettings_Initialise(), kEngineOk);
  EXPECT_EQ(Field(IniSettings_IMEIFingerprint()), Digest(gImei));
  EXPECT_EQ(Field(IniSettings_IMSIFingerprint()), Digest(gImsi));
  EXPECT_EQ(g_dwRuntimeFlags, 0x43u);
  EXPECT_EQ(IniSettings_LocaleCode(), 1);
  EXPECT_EQ(IniSettings_PhoneNumber(), nullptr);
  EXPECT_EQ(IniSettings_NumberOfServers(), 0);
  // The first reference handed out is 0, then it counts and wraps.
  EXPECT_EQ(IniSettings_MessageReference(), 0);
  EXPECT_EQ(IniSettings_MessageReference(), 1);
  IniSettings_SetSystemFlags(0x80000001u);
  EXPECT_EQ(IniSettings_SystemFlags(), 0x80000001u);
  EXPECT_EQ(gIniSettings[0], 0x80) << "stored big-endian";
}

TEST_F(Settings, TheDefaultDeviceGivesAStableDigest) {
  tsn_InstallDeviceOps(TsnDeviceOps{});
  // The buffers are zeroed before the device leaves them untouched: the
  // digest is that of the empty text, every time.
  static const uint8_t kEmptyMD5[16] = {0xd4, 0x1d, 0x8c, 0xd9, 0x8f, 0x00, 0xb2, 0x04,
                                        0xe9, 0x80, 0x09, 0x98, 0xec, 0xf8, 0x42, 0x7e};
  for (int run = 0; run < 3; ++run) {
    ASSERT_EQ(IniSettings_Initialise(), kEngineOk);
    EXPECT_EQ(Field(IniSettings_IMEIFingerprint()), std::vector<uint8_t>(kEmptyMD5, kEmptyMD5 + 16));
    EXPECT_EQ(Field(IniSettings_IMSIFingerprint()), std::vector<uint8_t>(kEmptyMD5, kEmptyMD5 + 16));
    EXPECT_EQ(g_dwRuntimeFlags & kRuntimeSubscriberUnchanged, kRuntimeSubscriberUnchanged);
    EXPECT_EQ(IniSettings_LocaleCode(), kIniNone);
  }
}

TEST_F(Settings, AnIdentityFillingItsBufferIsCutAtItsEnd) {
  gImei = "0123456789ABCDEFGHIJ";
  gImsi = "";
  ASSERT_EQ(IniSettings_Initialise(), kEngineOk);
  EXPECT_EQ(Field(IniSettings_IMEIFingerprint()), Digest("0123456789ABCDEF"));
  EXPECT_EQ(Field(IniSettings_IMSIFingerprint()), Digest(""));
}

TEST_F(Settings, ServerSlots) {
  IniSettings_SetDefault();
  SmsAddress address{11, 0x91, {0x44, 0x77, 0x00, 0x10, 0x09, 0xF0}};
  for (uint16_t i = 0; i < kIniServerSlots; ++i) {
    address.octets[5] = static_cast<uint8_t>(0xF0 | i);
    EXPECT_EQ(IniSettings_AddServer(&address), i);
  }
  EXPECT_EQ(IniSettings_NumberOfServers(), 10);
  uint8_t before[kIniSettingsBytes];
  std::memcpy(before, gIniSettings, sizeof before);
  EXPECT_EQ(IniSettings_AddServer(&address), kIniNone);
  EXPECT_EQ(std::memcmp(before, gIniSettings, sizeof before), 0) << "a full list is left unchanged";

  address.octets[5] = 0xF3;
  EXPECT_EQ(IniSettings_GetServerIndex(&address), 3);
  EXPECT_EQ(IniSettings_DeleteServer(3), 1);
  EXPECT_EQ(IniSettings_DeleteServer(3), 0);
  EXPECT_EQ(IniSettings_DeleteServer(10), 0);
  EXPECT_EQ(IniSettings_NumberOfServers(), 9);
  EXPECT_EQ(IniSettings_GetServerNumber(3), nullptr);
  EXPECT_EQ(IniSettings_GetServerNumber(10), nullptr);
  EXPECT_EQ(IniSettings_GetServerIndex(&address), kIniNone);
  EXPECT_EQ(IniSettings_AddServer(&address), 3) << "the first free slot";
  ASSERT_NE(IniSettings_GetServerNumber(3), nullptr);
  EXPECT_EQ(IniSettings_GetServerNumber(3)->octets[5], 0xF3);
  EXPECT_EQ(gIniSettings[kIniServersAt + 3 * kIniServerSlotBytes], 1) << "used flag";
  EXPECT_EQ(gIniSettings[kIniServersAt + 3 * kIniServerSlotBytes + 1], 11) << "digit count";
}

TEST_F(Settings, AddressComparison) {
  struct Case {
    SmsAddress a, b;
    int equal;
  };
  const Case cases[] = {
      // 11 digits: six octets count, the filler half included.
      {{11, 0x91, {1, 2, 3, 4, 5, 0xF6}}, {11, 0x91, {1, 2, 3, 4, 5, 0xF6, 9}}, 1},
      {{11, 0x91, {1, 2, 3, 4, 5, 0xF6}}, {11, 0x91, {1, 2, 3, 4, 5, 0xF7}}, 0},
      {{10, 0x91, {1, 2, 3, 4, 5, 0xAA}}, {10, 0x91, {1, 2, 3, 4, 5, 0xBB}}, 1},
      {{10, 0x91, {1, 2, 3, 4, 5}}, {10, 0x81, {1, 2, 3, 4, 5}}, 0},
      {{10, 0x91, {1, 2, 3, 4, 5}}, {9, 0x91, {1, 2, 3, 4, 5}}, 0},
      {{0, 0x91, {7}}, {0, 0x91, {7, 1}}, 1},
      {{0, 0x91, {7}}, {0, 0x91, {8}}, 0},
      // A count beyond the address compares its ten octets, no more.
      {{255, 0x91, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}, {255, 0x91, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareSMSAddresses(&c.a, &c.b), c.equal) << int{c.a.digits};
    EXPECT_EQ(CompareSMSAddresses(&c.b, &c.a), c.equal) << int{c.a.digits};
  }
}

std::u16string Chars(size_t n, char16_t c) { return std::u16string(n, c); }
const uint16_t* U(const std::u16string& s) { return reinterpret_cast<const uint16_t*>(s.c_str()); }

TEST_F(Settings, PersonalInformationLimitsAndFields) {
  PISettings_SetDefault();
  EXPECT_EQ(PISettings_Surname(), nullptr);
  struct Case {
    int (*set)(const uint16_t*);
    const uint16_t* (*get)();
    size_t limit;
    char16_t c;
  };
  const Case cases[] = {{PISettings_SetForename, PISettings_Forename, 15, u'f'},
                        {PISettings_SetSurname, PISettings_Surname, 25, u's'},
                        {PISettings_SetHouseNumber, PISettings_HouseNumber, 15, u'h'},
                        {PISettings_SetPostCode, PISettings_PostCode, 10, u'p'}};
  // Each field takes its limit and refuses one more, leaving what it had.
  for (const Case& c : cases) {
    const std::u16string full = Chars(c.limit, c.c);
    EXPECT_EQ(c.set(U(full)), 1);
    EXPECT_EQ(c.set(U(Chars(c.limit + 1, u'x'))), 0);
    ASSERT_NE(c.get(), nullptr);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(c.get())), full);
  }
  // All four full at once: no field runs into another.
  for (const Case& c : cases) {
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(c.get())), Chars(c.limit, c.c));
  }
  EXPECT_EQ(PISettings_SetSurname(U(Chars(26, u'x'))), 0);
  EXPECT_EQ(PISettings_SetSurname(U(Chars(25, u'y'))), 1);
  // A shorter text clears what was there.
  EXPECT_EQ(PISettings_SetSurname(U(u"Li")), 1);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(PISettings_Surname())), u"Li");
  EXPECT_EQ(gPISettings.surname[2], 0);
  EXPECT_EQ(gPISettings.surname[24], 0);
  EXPECT_EQ(PISettings_SetPostCode(U(u"")), 1);
  EXPECT_EQ(PISettings_PostCode(), nullptr);
  EXPECT_EQ(PISettings_SetPostCode(nullptr), 1);
}

TEST_F(Settings, Locales) {
  struct Case {
    const char* language;
    uint16_t index;
  };
  for (const Case c : {Case{"EN", 1}, Case{"FR", 0}, Case{"DE", kIniNone}, Case{"ENG", kIniNone},
                       Case{nullptr, kIniNone}}) {
    gLanguage = c.language;
    EXPECT_EQ(Locale_CurrentIndex(), c.index) << (c.language ? c.language : "none");
  }
  EXPECT_STREQ(Locale_GetMnemonic(0), "FR");
  EXPECT_EQ(Locale_GetMnemonic(2), nullptr);
  EXPECT_EQ(Locale_GetCode(1), 826);
  EXPECT_EQ(Locale_GetCode(2), kIniNone);
}

TEST_F(Settings, WithoutAStoreImageTheRecordsFallBackToDefaults) {
  // No image is given to the store here: writes are refused, reads find
  // nothing, and both records start from their defaults.
  IniSettings_SetDefault();
  IniSettings_SetSystemFlags(5);
  EXPECT_NE(IniSettings_Terminate(), kEngineOk);
  EXPECT_NE(IniSettings_Read(), kEngineOk);
  EXPECT_EQ(IniSettings_SystemFlags(), 5u) << "a failed read leaves the record";
  EXPECT_EQ(PISettings_SetForename(U(u"Ann")), 1);
  EXPECT_NE(PISettings_Terminate(), kEngineOk);
  EXPECT_EQ(PISettings_Initialise(), kEngineOk);
  EXPECT_EQ(PISettings_Forename(), nullptr);
}

}  // namespace
