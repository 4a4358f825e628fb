/*
 * Tests the table of device functions the engine calls: what the defaults answer, which outputs
 * they clear, and how an installed table overrides them. The installed table is global state, so
 * the fixture installs an empty TsnDeviceOps before and after each test; an entry replaced in one
 * test would otherwise stay in force for the next.
 */
#include "libtessan/Sms/tsnsmslib/heap/tsn_device.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class TsnDeviceDefaults : public ::testing::Test {
 protected:
  void SetUp() override { tsn_InstallDeviceOps(TsnDeviceOps{}); }
  void TearDown() override { tsn_InstallDeviceOps(TsnDeviceOps{}); }
  // Bound when the fixture is constructed, which is before SetUp runs. The install test calls
  // tsn_DeviceOps() again instead of reading through this reference.
  const TsnDeviceOps& ops = tsn_DeviceOps();
};

// Every default is callable with null pointers and zero values, and draws,
// plays and submits nothing.
TEST_F(TsnDeviceDefaults, EveryEntryIsSafeWithNullArguments) {
  // The results of this first group aren't looked at, so it only shows that the calls come back;
  // the entries further down are checked for a neutral 0 or null.
  ops.DeviceGetClientRect(nullptr);
  ops.DeviceClearOffscreenBuffer();
  ops.DeviceClearRegion(nullptr, 1);
  ops.DeviceInvertRegion(nullptr);
  ops.DeviceTextMeasure(nullptr, 0, 0, nullptr, nullptr);
  ops.DeviceDrawText(nullptr, nullptr, 0, 0);
  ops.DeviceDrawLine();
  ops.DeviceDrawRawBits(nullptr, nullptr);
  ops.DeviceRefreshScreen();
  ops.DeviceDrawScrollbarUpdate(1);
  ops.DeviceDrawGUIComponent();
  ops.DeviceDrawFocusLine(nullptr, nullptr);
  ops.DeviceKillTimer(25);
  ops.DeviceCancelMelody();
  ops.DeviceReleasePredefinedObject();
  ops.DeviceSetNewMessageIndication(1, 0);
  ops.DeviceReleaseDisplay(nullptr);
  ops.DeviceRequestDisplay(nullptr);
  ops.DeviceUpdateLogo(nullptr, 0);
  ops.DeviceDrawSoftKey(nullptr);
  ops.DeviceSetSoftKeyState(nullptr, 0);
  ops.DeviceNotify(0);
  ops.DeviceFocusChange(0, nullptr);

  EXPECT_EQ(ops.DeviceCreateTimer(500, 1), 0);
  EXPECT_EQ(ops.DevicePlayMelody(3, nullptr, 0), 0);
  EXPECT_EQ(ops.DeviceGetPredefinedObject(1, 0, nullptr), 0);
  EXPECT_EQ(ops.DeviceGetNextMsgRef16(nullptr), 0);
  EXPECT_EQ(ops.DeviceGetNextMsgRef(), 0);
  EXPECT_EQ(ops.DeviceSetTextEntryMode(1), 0);
  EXPECT_EQ(ops.DeviceGetKeyTimerInterval(), 0u);
  EXPECT_EQ(ops.DeviceGetNextChar(2, 1), 0);
  EXPECT_EQ(ops.DeviceGetResourceString(12), nullptr);
  EXPECT_EQ(ops.DeviceUpdateRingToneMelody(nullptr, 0, 0), 0);
  EXPECT_EQ(ops.DevicePersistMemoryAsync(nullptr), 0);
  EXPECT_EQ(ops.DeviceReadMemoryAsync(nullptr), 0);
  EXPECT_EQ(ops.DeviceEraseMemoryAsync(nullptr), 0);
  EXPECT_EQ(ops.DeviceGetTime(nullptr), 0);
  EXPECT_EQ(ops.DeviceSubmitSmsTpdu(nullptr, 0), 0);
  EXPECT_EQ(ops.DeviceQueryClipboard(), 0u);
  EXPECT_EQ(ops.DeviceCopyFromClipboard(0, nullptr), 0u);
  EXPECT_EQ(ops.DeviceCopyToClipboard(0, nullptr), 0u);
}

// The answers the engine relies on: an empty phone book, languages and
// identity buffers handed back unchanged, one bit per pixel.
TEST_F(TsnDeviceDefaults, AnswersTheEngineReliesOn) {
  EXPECT_EQ(ops.DevicePhoneBook(0, nullptr, nullptr, 0), 5);
  uint8_t imsi[9];
  // The pattern shows that the functions leave the bytes alone; comparing the returned pointer
  // wouldn't reveal a write.
  std::memset(imsi, 0xA5, sizeof imsi);
  EXPECT_EQ(ops.DeviceGetCurrentLanguage(imsi), imsi);
  EXPECT_EQ(ops.DeviceGetIMSI(imsi), imsi);
  EXPECT_EQ(ops.DeviceGetIMEI(imsi), imsi);
  for (uint8_t byte : imsi) EXPECT_EQ(byte, 0xA5);
  EXPECT_EQ(ops.DeviceGetMaxBitsPerPixel(), 1);
}

// Outputs are written, never left as the caller's garbage.
TEST_F(TsnDeviceDefaults, OutputsAreCleared) {
  // The starting values are nonzero, so a zero afterwards proves that the function wrote it.
  DeviceRect rect{1, 2, 3, 4};
  ops.DeviceGetClientRect(&rect);
  EXPECT_EQ(rect.topX, 0);
  EXPECT_EQ(rect.topY, 0);
  EXPECT_EQ(rect.bottomX, 0);
  EXPECT_EQ(rect.bottomY, 0);
  uint16_t width = 7, height = 7, high = 7;
  const uint16_t text[] = {'a', 'b'};
  ops.DeviceTextMeasure(text, 2, 0x14, &width, &height);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
  EXPECT_EQ(ops.DeviceGetNextMsgRef16(&high), 0);
  EXPECT_EQ(high, 0);
}

// At namespace scope because the lambda that counts in it has no capture.
int gDrawn;

// The entries an installed table names replace the defaults; the others
// keep theirs.
TEST_F(TsnDeviceDefaults, InstallKeepsTheEntriesNotNamed) {
  gDrawn = 0;
  // Fields not named in the initialiser get the same values as in TsnDeviceOps{}, and the phone
  // book must then still answer 5. C++ needs the named ones in declaration order.
  tsn_InstallDeviceOps(TsnDeviceOps{
      .DeviceRefreshScreen = [] { ++gDrawn; },
      .DeviceCreateTimer = [](uint32_t, uint8_t) -> uint8_t { return 25; },
  });
  tsn_DeviceOps().DeviceRefreshScreen();
  EXPECT_EQ(gDrawn, 1);
  EXPECT_EQ(tsn_DeviceOps().DeviceCreateTimer(10, 0), 25);
  EXPECT_EQ(tsn_DeviceOps().DevicePhoneBook(0, nullptr, nullptr, 1), 5);
  EXPECT_EQ(tsn_DeviceOps().DeviceSubmitSmsTpdu(nullptr, 0), 0);
}

}  // namespace
