/*
 * Pins down what the device operations do when no porting layer has replaced them: which calls are
 * harmless with null pointers, which report failure, and which clear their outputs. The fixture
 * installs a default-constructed MmsDeviceOps before and after each test, so a test starts from
 * the defaults and leaves no entry of its own behind. Most tests call through one reference to the
 * installed table; the last installs a table with a single entry replaced and fetches it anew.
 */
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"

#include <gtest/gtest.h>

namespace {

class MmsDeviceDefaults : public ::testing::Test {
 protected:
  // A default-constructed table already holds a callable function in each entry used here, so
  // installing one works as a reset.
  void SetUp() override { mms_InstallDeviceOps(MmsDeviceOps{}); }
  void TearDown() override { mms_InstallDeviceOps(MmsDeviceOps{}); }
  // Bound while the fixture is constructed, before SetUp runs, so the tests count on an install
  // writing into this same table.
  const MmsDeviceOps& ops = mms_DeviceOps();
};

// Every default is callable with null pointers and zero values: the lock,
// the reports and the display do nothing.
TEST_F(MmsDeviceDefaults, EveryEntryIsSafeWithNullArguments) {
  EXPECT_EQ(ops.DeviceCreateSyncObject(nullptr), 0);
  // Entries without a result have nothing to compare; coming back from the call is the whole
  // check.
  ops.TraceDeviceEnterCriticalSection(0, __LINE__, __FILE__);
  ops.TraceDeviceLeaveCriticalSection(0, __LINE__, __FILE__);
  ops.DevicePostRTOSMessage(3);
  EXPECT_EQ(ops.DeviceIdle(), 0);
  EXPECT_EQ(ops.DeviceDrawMMSBitStruct(nullptr, nullptr), 0);
  EXPECT_EQ(ops.SimLog_AddEntry(nullptr, nullptr, 0, 0, 0), 0);
  ops.DeviceMemoryBlock(nullptr, 0);
  EXPECT_EQ(ops.DevicePostError(42, 1), 0);
  ops.DeviceNotifyMessageChange(1);
  EXPECT_EQ(ops.DeviceGetFromName(nullptr, nullptr), 0);
  EXPECT_EQ(ops.DeviceNetworkDeactivate(1, 0), 0u);
  ops.DeviceBeginRetrieval(1);
  ops.DeviceEndRetrieval(1, 0);
  ops.DeviceBeginAck(1);
  ops.DeviceEndAck(1, 0);
  ops.DeviceNotifyMMSDelivered(1, nullptr, 0);
  EXPECT_EQ(ops.DeviceFindFieldValueInWDPHeaders(nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(ops.DeviceFindFieldValueInWSPHeaders(nullptr, nullptr, 0xAF, nullptr), 0);
  EXPECT_EQ(ops.DeviceMaxReceivedMMSMessageSize(), 0u);
  EXPECT_EQ(ops.DeviceConfigMmsDeliverReport(), 0);
  EXPECT_EQ(ops.DeviceConfigMmsReadReply(), 0);
  EXPECT_EQ(ops.DeviceConfigMmsReportsAllowed(), 0);
  ops.DeviceConfigMmsExpiryTime(nullptr);
  ops.DeviceConfigMmsDeliverTime(nullptr);
  ops.DeviceMMSGetTime(nullptr);
  EXPECT_EQ(ops.DeviceGetSystemTick(), 0u);
  // Given a real rectangle this entry writes four zeros, so it has to test the pointer first. The
  // same goes for the two outputs of DeviceMMSTextMeasure below.
  ops.DeviceMMSGetClientRect(nullptr);
  ops.DeviceSetBackgroundColour(-1);
  EXPECT_EQ(ops.DeviceGetMaxFilenameLength(), 0);
  ops.DeviceMMSRequestDisplay();
  ops.DeviceMMSReleaseDisplay();
  ops.DeviceMMSClearOffscreenBuffer();
  ops.DeviceMMSClearRegion(nullptr);
  ops.DeviceUpdateScreen();
  ops.DeviceUpdateScreenRegion(nullptr);
  EXPECT_EQ(ops.DeviceMMSDrawText(nullptr, nullptr, 0, 0, 0), 0);
  ops.DeviceMMSTextMeasure(nullptr, 0, 0, nullptr, nullptr);
  EXPECT_EQ(ops.DeviceSetTitle(nullptr), 0);
  ops.DeviceEnableScroll();
  ops.DeviceDisableScroll();
  EXPECT_EQ(ops.DeviceSetScroll(nullptr), 0);
  EXPECT_EQ(ops.DeviceMMSFocusChange(nullptr, 4, 0), 0);
  EXPECT_EQ(ops.DeviceHighlightRegion(nullptr), 0);
  EXPECT_EQ(ops.DeviceGetMaximumCharsToDisplay(), 0u);
  EXPECT_EQ(ops.DeviceGetResource(1), nullptr);
  ops.DeviceGetImageScalingRules(nullptr);
  EXPECT_EQ(ops.DeviceImageDeallocate(nullptr, 8), 0);
  ops.DeviceMMSCancelMelody(1);
  EXPECT_EQ(ops.DeviceMMSGetKeyTimerInterval(), 0u);
  EXPECT_EQ(ops.DeviceMMSGetNextChar(2, 1), 0);
  EXPECT_EQ(ops.DeviceMMSCopyToClipboard(0, nullptr), 0u);
  EXPECT_EQ(ops.DeviceMMSCopyFromClipboard(0, nullptr), 0u);
}

// Without a porting layer nothing goes out or starts: no network, no
// immediate retrieval, no timer, no sound, no server.
TEST_F(MmsDeviceDefaults, NothingStartsWithoutThePortingLayer) {
  // Activation must report failure, so that a caller does not carry on as if it had a connection.
  EXPECT_EQ(ops.DeviceNetworkActivate(7), ENetworkFailure);
  EXPECT_EQ(ops.DeviceCheckMmsRetrievalCondition(7, 1000, 128, nullptr), kMmsRetrieveDeferred);
  // Creating a timer yields 0, yet killing one returns 1 even for an id that was never handed out.
  EXPECT_EQ(ops.DeviceMMSCreateTimer(500, 1, nullptr), 0u);
  EXPECT_EQ(ops.DeviceMMSKillTimer(5), 1);
  EXPECT_EQ(ops.DeviceMMSPlayMelody(33, nullptr, 0, nullptr), 0);
  EXPECT_EQ(ops.MMS_DeviceConfigDefaultServer(nullptr), 1);
  EXPECT_EQ(ops.MMS_DeviceConfigDefaultProxyServer(nullptr), 1);
  // These two settings have non-zero defaults, unlike the delivery-report and read-reply settings,
  // which are 0.
  EXPECT_EQ(ops.DeviceConfigMmsPriority(), 129);
  EXPECT_EQ(ops.DeviceConfigMmsHideOrigin(), 1);
}

// Outputs are written, never left as the caller's garbage.
TEST_F(MmsDeviceDefaults, OutputsAreCleared) {
  // Starts from 99 so that an output left untouched fails the test; the rectangle and the two
  // sizes below are preset for the same reason.
  uint32_t handle = 99;
  EXPECT_EQ(ops.DeviceCreateSyncObject(&handle), 0);
  EXPECT_EQ(handle, 0u);
  MmsDeviceRect rect{1, 2, 3, 4};
  ops.DeviceMMSGetClientRect(&rect);
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.top, 0);
  EXPECT_EQ(rect.right, 0);
  EXPECT_EQ(rect.bottom, 0);
  uint16_t width = 7, height = 7;
  const uint16_t text[] = {'x'};
  // One real character is measured, and the result is still 0 by 0.
  ops.DeviceMMSTextMeasure(text, 1, 0, &width, &height);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
}

// A global, since the installed lambda captures nothing.
int gPosted;

TEST_F(MmsDeviceDefaults, InstallKeepsTheEntriesNotNamed) {
  gPosted = 0;
  // The designated initialiser names one member and leaves the others at their defaults, so the
  // installed table is complete: slot 12 reaches the lambda while network activation still fails.
  mms_InstallDeviceOps(MmsDeviceOps{.DevicePostRTOSMessage = [](int32_t slot) { gPosted = slot; }});
  mms_DeviceOps().DevicePostRTOSMessage(12);
  EXPECT_EQ(gPosted, 12);
  EXPECT_EQ(mms_DeviceOps().DeviceNetworkActivate(1), ENetworkFailure);
}

}  // namespace
