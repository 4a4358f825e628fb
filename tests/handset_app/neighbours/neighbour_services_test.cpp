// The neighbours' tables: an installation takes its non-null entries and
// keeps the others, touches no other table, and a reset brings back every
// default.
#include "handset_app/neighbours/neighbour_services.h"

#include <gtest/gtest.h>

namespace {

int g_contrast = -1;
int g_controls = 0;

class NeighbourServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hs_ResetNeighbourServices();
    g_contrast = -1;
    g_controls = 0;
  }
  void TearDown() override { hs_ResetNeighbourServices(); }
};

TEST_F(NeighbourServicesTest, NullEntriesKeepTheOnesInUse) {
  hs_InstallServices(HsDisplayServices{.lcd_SetContrast = [](unsigned char v) { g_contrast = v; }});
  hs_InstallServices(HsDisplayServices{.lcd_Control = [](int, int) { ++g_controls; }});
  hs_Services<HsDisplayServices>().lcd_SetContrast(61);
  hs_Services<HsDisplayServices>().lcd_Control(4, 1);
  EXPECT_EQ(g_contrast, 61);
  EXPECT_EQ(g_controls, 1);
}

TEST_F(NeighbourServicesTest, ATableHeldByAReaderStaysAsItWas) {
  const HsMmiServices& before = hs_Services<HsMmiServices>();
  hs_InstallServices(HsMmiServices{.lk_IsInCall = [] { return 1; }});
  EXPECT_EQ(before.lk_IsInCall(), 0);
  EXPECT_EQ(hs_Services<HsMmiServices>().lk_IsInCall(), 1);
}

TEST_F(NeighbourServicesTest, OneTablesInstallLeavesTheOthersAndResetRestoresAll) {
  hs_InstallServices(HsWifiServices{.wifi_LogVerbose = [] { return 3; }});
  hs_InstallServices(HsCallControlServices{.CallMgr_Start = [] { return 7; }});
  EXPECT_EQ(wifi_LogVerbose(), 3);
  EXPECT_EQ(CallMgr_Start(), 7);
  EXPECT_EQ(hs_Services<HsAudioManagerServices>().IPTkvdInit(), 0);
  EXPECT_EQ(hs_Services<HsMmiServices>().lk_IsInAlertDisplayState(), 0);
  hs_ResetNeighbourServices();
  EXPECT_EQ(wifi_LogVerbose(), 0);
  EXPECT_EQ(CallMgr_Start(), 0);
}

}  // namespace
