/*
 * Checks how the device table answers when no porting layer has filled it in. The table is global
 * state: the fixture installs an empty one before and after each test, and the tests then call its
 * entries directly. One test installs a single entry of its own and checks that the rest still
 * give their default answers.
 */
#include "handset_app/browser/core/dev_ops.h"

#include <gtest/gtest.h>

namespace {

class BrowserDevDefaults : public ::testing::Test {
 protected:
  void SetUp() override { browser_InstallDevOps(BrowserDevOps{}); }
  // Puts the defaults back so that an entry installed by one test cannot be called by a later one.
  void TearDown() override { browser_InstallDevOps(BrowserDevOps{}); }
  // Bound while the fixture is constructed, before SetUp runs, so it shows the defaults only as
  // long as installing a table updates this same object.
  const BrowserDevOps& ops = browser_DevOps();
};

// Every default is callable with null pointers and zero values: timers,
// drawing and indications do nothing.
TEST_F(BrowserDevDefaults, EveryEntryIsSafeWithNullArguments) {
  EXPECT_EQ(ops.DevGetTickCount(), 0u);
  EXPECT_EQ(ops.DevCurrentTimeSeconds(), 0u);
  ops.DevTimerSchedule(100);
  ops.DevTimerCancel();
  ops.DevGenerateRandomBytes(nullptr, 0);
  EXPECT_EQ(ops.DevGetModel(), nullptr);
  ops.DevSocketClose(3, 1);
  ops.DevDnsCancelResolve(1);
  ops.DevNapTxnStarted(0, 0, 0);
  ops.DevNapTxnEnded(0, 0, 0);
  EXPECT_EQ(ops.DevRunRegisteredCallbacks(), 0);
  ops.DevGetDisplaySize(nullptr, nullptr);
  ops.DevClearAreaColor(0, 0, 128, 96, 0, 0xFFFFFF);
  ops.DevBitBlt(0, 0, 1, 1, 0, 0, nullptr, 0);
  // The value returned by the default push goes straight into the pop, so the pair has to work
  // together even without a display.
  ops.DevPopClipRect(ops.DevPushClipRect(0, 0, 10, 10));
  ops.DevBeginScroll(0, 0, 10, 10, 0, 5);
  ops.DevEndScroll();
  EXPECT_EQ(ops.DevGetClearColor(1), 0u);
  ops.DevIFontTextMeasure(nullptr, 0, nullptr, nullptr, nullptr, nullptr);
  ops.DevIFontTextDraw(0, 0, nullptr, 0, nullptr);
  ops.DevSpecialMeasure(2, nullptr, nullptr, nullptr, nullptr);
  ops.DevSpecialDraw(2, nullptr, 0, 0);
  ops.DevBeginBusy();
  ops.DevEndBusy();
  ops.DevStartWait(3);
  ops.DevEndWait();
  EXPECT_EQ(ops.DevITextCharLen(nullptr), 0);
  EXPECT_EQ(ops.DevITextIsSpace(nullptr), 0);
  EXPECT_EQ(ops.DevITextIsAlpha(nullptr), 0);
  EXPECT_EQ(ops.DevITextIsDigit(nullptr), 0);
  EXPECT_EQ(ops.DevClipboardGetMaxSize(), 0u);
  EXPECT_EQ(ops.DevClipboardGetData(nullptr, 0), 0u);
  ops.DevClipboardSetData(nullptr, 0);
  ops.DevKeyLegal(1, 0);
  ops.DevActivate(0);
  ops.DevDeactivate();
  ops.DevNotifyOn(0, 1, nullptr, nullptr);
  ops.DevNotifyOff();
  ops.DevSecure(2);
}

// Without the porting layer nothing reaches the network, the handset's
// calls or its settings: sockets, look-ups, calls and identities fail.
TEST_F(BrowserDevDefaults, RequestsFailWithoutThePortingLayer) {
  // Failure is signalled in different ways here: a negative number from sockets, 0 from look-ups
  // and calls, non-zero from the client identity and a status code from stored objects.
  EXPECT_LT(ops.DevSocketTCPOpen(0, 0, 0x7F000001, 0, 80), 0);
  EXPECT_LT(ops.DevSocketUDPOpen(0, 0, 0x7F000001, 9200), 0);
  EXPECT_LT(ops.DevSocketTCPListen(0, 0, 2948), 0);
  EXPECT_LT(ops.DevSocketTCPAccept(1, nullptr), 0);
  char buffer[4];
  EXPECT_LT(ops.DevSocketRead(1, buffer, sizeof buffer), 0);
  EXPECT_LT(ops.DevSocketWrite(1, "GET", 3), 0);
  int32_t request = 5;
  uint32_t address = 0;
  int count = 0;
  EXPECT_EQ(ops.DevDnsResolveHostname("example.org", 0, &request, &address, &count), 0);
  EXPECT_EQ(ops.DevCall("5551234", nullptr, nullptr, nullptr), 0);
  uint8_t id[36];
  size_t length = 0;
  EXPECT_NE(ops.DevGetClientID(id, sizeof id, &length), 0);
  EXPECT_EQ(ops.DevWriteObject("prov.network.pin", "1234", 4, 0), kStsMMCBadObject);
  EXPECT_EQ(ops.DevPushSourceAllowed(), 0);
}

// Outputs are written; the character set is UTF-8 and long operations go on.
TEST_F(BrowserDevDefaults, OutputsAndAnswers) {
  // The outputs start at 9 so that a default which left them untouched would fail the checks for
  // 0.
  int16_t width = 9, height = 9, baseline = 9;
  ops.DevGetDisplaySize(&width, &height);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
  width = height = baseline = 9;
  ops.DevIFontTextMeasure("ab", 2, nullptr, &width, &height, &baseline);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
  EXPECT_EQ(baseline, 0);
  width = height = baseline = 9;
  ops.DevSpecialMeasure(9, nullptr, &width, &height, &baseline);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
  EXPECT_EQ(baseline, 0);
  // The read fails and also sets the length from 100 to 0, so a caller does not go on with its old
  // buffer size.
  int32_t objectLength = 100;
  EXPECT_EQ(ops.DevReadObject("phone:slmode", nullptr, &objectLength, 0), kStsMMCBadObject);
  EXPECT_EQ(objectLength, 0);
  // 106 is the registered character set number of UTF-8.
  EXPECT_EQ(ops.DevGetNativeCharset(), 106);
  EXPECT_NE(ops.DevCheckInterrupt(3), 0);
  EXPECT_EQ(ops.DevPushFilter(), 0);
}

// Lives outside the test because the lambda that writes it captures nothing.
int gScheduled;

TEST_F(BrowserDevDefaults, InstallKeepsTheEntriesNotNamed) {
  gScheduled = 0;
  browser_InstallDevOps(BrowserDevOps{.DevTimerSchedule = [](uint32_t ms) { gScheduled = static_cast<int>(ms); }});
  browser_DevOps().DevTimerSchedule(250);
  EXPECT_EQ(gScheduled, 250);
  // This entry was not named in the installed table, yet it can be called and still fails with a
  // negative value.
  EXPECT_LT(browser_DevOps().DevSocketWrite(1, "x", 1), 0);
}

}  // namespace
