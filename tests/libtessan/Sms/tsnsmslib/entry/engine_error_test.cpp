// The engine's error state: the four types that leave it, their next state
// and result; the new-message indication and the reset of the statics.
#include <gtest/gtest.h>

#include <vector>

#include "libtessan/Sms/tsnsmslib/entry/client.h"
#include "libtessan/Sms/tsnsmslib/entry/engine_error.h"
#include "libtessan/Sms/tsnsmslib/heap/engine_state.h"
#include "libtessan/Sms/tsnsmslib/store/fs_store.h"
#include "libtessan/Sms/tsnsmslib/store/query/fs_query.h"
#include "tests/libtessan/Sms/tsnsmslib/device/test_device.h"
#include "tests/support/temp_root.h"

namespace {

// Puts the engine into its error state by writing its globals, then posts message types and checks
// which of them leave that state, with what result and with how many indications and display
// releases. Two further tests call the indication and reset functions directly. The globals
// outlive a test, so TearDown sets them back to 0.
class EngineError : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    device_.indications.clear();
    device_.displayReleases = 0;
    device_.Install();
    gEngineState = kEngineStateError;
    g_dwRuntimeFlags = kRuntimeInError;
    gLastError = 7;
  }
  void TearDown() override {
    device_.Uninstall();
    gEngineState = 0;
    g_dwRuntimeFlags = 0;
    gLastError = 0;
  }
  handset_testing::TempDir dir_{"tsn-engine-error"};
  tsn_test::TestDevice device_{dir_.path()};
};

TEST_F(EngineError, TheLeavingTypesSetTheNextStateAndResult) {
  struct Case {
    uint32_t type;
    EngineResult result;
    uint32_t state;
    uint32_t last_error;
    size_t indications;
  };
  // Storing the context and exiting clear the last error, while types 44 and 45 keep the 7 written
  // by SetUp. Exit is the only one of the four that goes to state 2 and gives no indication.
  const Case cases[] = {
      {kClientStoreContext, kEngineOk, 3, 0, 1},
      {kClientExit, kEngineOk, 2, 0, 0},
      {44, kEngineErrorStateHandled, 3, 7, 1},
      {45, kEngineErrorStateHandled, 3, 7, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Run again by hand for each case, because the case before has left the error state. It also
    // clears the device's counts, so each expected number covers one message.
    SetUp();
    EXPECT_EQ(ClientProcessMessage(c.type, 5, 0), c.result);
    EXPECT_EQ(gEngineState, c.state);
    EXPECT_EQ(g_dwRuntimeFlags & kRuntimeInError, 0u);
    EXPECT_EQ(device_.displayReleases, 1);
    EXPECT_EQ(gLastError, c.last_error);
    EXPECT_EQ(device_.indications.size(), c.indications);
  }
}

TEST_F(EngineError, OtherTypesLeaveTheEngineInTheErrorState) {
  for (uint32_t type : {2u, 4u, 36u, 46u}) {
    EXPECT_EQ(ClientProcessMessage(type, 0, 0), kEngineOk);
    EXPECT_EQ(gEngineState, kEngineStateError);
    EXPECT_EQ(g_dwRuntimeFlags, kRuntimeInError);
    EXPECT_EQ(device_.displayReleases, 0);
    EXPECT_EQ(gLastError, 7u);
  }
}

TEST_F(EngineError, TheNewMessageMarkIsConsumedByTheIndication) {
  // Two bits are set so that the test shows only the mark being consumed.
  g_dwRuntimeFlags = kRuntimeNewMessageMark | kRuntimeKeptOnReset;
  DetermineNewMessageIndicator();
  EXPECT_EQ(device_.indications, (std::vector<int>{1}));
  EXPECT_EQ(g_dwRuntimeFlags, kRuntimeKeptOnReset);
  // Without the mark an empty store gives no indication.
  CheckNewMessageArrived();
  EXPECT_EQ(device_.indications, (std::vector<int>{1, 0}));
}

TEST_F(EngineError, ResetStaticsKeepsOnlyBitOneAndIndicates) {
  gFileInfo.kind = 3;
  gFileInfo.id = 9;
  // With every bit set, the new-message mark is among them, hence the indication of 1, and only
  // the kept bit survives.
  g_dwRuntimeFlags = 0xFFFFFFFFu;
  ResetStatics();
  EXPECT_EQ(g_dwRuntimeFlags, kRuntimeKeptOnReset);
  EXPECT_EQ(device_.indications, (std::vector<int>{1}));
  EXPECT_EQ(gFileInfo.kind, 0);
  EXPECT_EQ(gFileInfo.id, 0);
}

}  // namespace
