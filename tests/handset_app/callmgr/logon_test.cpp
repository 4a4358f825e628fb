// Logon and logoff over the settings store: a new user's label files go,
// a returning user's stay, unnamed registration, and logoff's reload.
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "handset_app/MMI/settings/h323_items.h"
#include "handset_app/callmgr/list_nav.h"
#include "platform/fs/root_fs.h"
#include "tests/handset_app/callmgr/callmgr_fixture.h"
#include "tests/handset_app/eep/eep_fixture.h"

namespace {

// Runs logon and logoff against a booted settings store and real label files, and checks which
// files and labels survive. A test sets the extension in the profile block, marks the user as new
// or the same, and calls CallMgr_LogOn, which compares with the extension stored at the last
// logon. The mark has to come before the logon, and labels must be set again after a logon that
// wiped them.
class Logon : public eep_testing::EepFixture {
 protected:
  void SetUp() override {
    EepFixture::SetUp();
    // A fatal failure in the base set-up returns from that function only, so it has to be tested
    // here before the store is used.
    if (HasFatalFailure()) return;
    BootDirect();
    eep::SetWriterPhase(eep::WriterPhase::kNotStarted);
    h323set::SetCurrentProfileIndex(0);
    CallMgrOutlet o{};
    o.send = [](int, const void*, int len) { return len; };
    o.setIndicator = [](int id, int on) { Indicators()[id] = on; };
    CallMgr_SetOutlet(&o);
    CallMgr_ResetState();
    // Cleared after the reset, so that indicator changes made by the set-up do not count in a
    // test.
    Indicators().clear();
  }
  void TearDown() override {
    CallMgr_SetOutlet(nullptr);
    EepFixture::TearDown();
  }
  // A static map lets the outlet's lambda, which captures nothing, reach it.
  static std::map<int, int>& Indicators() {
    static std::map<int, int> m;
    return m;
  }
  static void SetExtension(const char* ext) {
    uint8_t block[372];
    // The whole block is copied, changed and saved back, so its other fields keep their values.
    // The extension field is 14 bytes at 166; `ext` must not be longer, or it runs into the bytes
    // behind.
    std::memcpy(block, hfd2_30ReadBlockNameInRamImage(0x2402), sizeof block);
    std::memset(block + 166, 0, 14);
    std::memcpy(block + 166, ext, std::strlen(ext));
    hfd2_31SaveBlockNameInRamImage(0x2402, block);
  }
  static std::string LastExtension() { return reinterpret_cast<const char*>(hfd2_30ReadBlockNameInRamImage(0x0929)); }
  static bool Exists(const char* path) {
    struct stat st;
    return plat::fs::Stat(path, &st) == 0;
  }
  static void Label(int index) {
    const uint8_t text[] = {'L', 'i', 'n', 'e'};
    CallMgr_SetBtnLabel(index, text, sizeof text, kCaFbFlagCa | 0x20);
  }
  // A failed assertion here ends this helper and not the calling test.
  static void WriteAllFiles() {
    ASSERT_EQ(CallMgr_WriteLabelFile(kLabelFileFbAcp, 0, true), 0);
    ASSERT_EQ(CallMgr_WriteLabelFile(kLabelFileFbUsr, 0, false), 0);
    ASSERT_EQ(CallMgr_WriteLabelFile(kLabelFileEuAcp, kCaFbOwnButtons, true), 0);
    ASSERT_EQ(CallMgr_WriteLabelFile(kLabelFileEuUsr, kCaFbOwnButtons, false), 0);
  }
};

TEST_F(Logon, NewUserRemovesTheLabelFilesAndAReturningOneKeepsThem) {
  SetExtension("4711");
  Label(1);
  WriteAllFiles();
  CallMgr_MarkNewUser();
  CallMgr_LogOn(0);
  EXPECT_EQ(LastExtension(), "4711");
  for (const char* f : {kLabelFileFbAcp, kLabelFileFbUsr, kLabelFileEuAcp, kLabelFileEuUsr}) EXPECT_FALSE(Exists(f)) << f;
  EXPECT_EQ(pCaFb[1].serverLabel[0], 0);
  EXPECT_EQ(CaFb_IsCa(1), 0);
  // The same extension again removes nothing.
  Label(1);
  WriteAllFiles();
  CallMgr_MarkNewUser();
  CallMgr_LogOn(0);
  EXPECT_TRUE(Exists(kLabelFileFbAcp));
  // The label is still in memory too: the logon reset neither the files nor the records.
  EXPECT_EQ(pCaFb[1].serverLabel[0], 'L');
  // A returning user only clears the mark.
  CallMgr_ResetState();
  CallMgr_MarkSameUser();
  CallMgr_LogOn(0);
  EXPECT_FALSE(gv_CallMgr.sameUser);
  EXPECT_TRUE(Exists(kLabelFileFbUsr));
}

TEST_F(Logon, AfterTheDownloadANewUsersUserLabelsAreDropped) {
  Label(0);
  pCaFb[2].userLabel[0] = 'U';
  pCaFb[2].userLabelPresent = 1;
  CallMgr_MarkNewUser();
  // Labels 1 to 23 leave record 2's user label alone, so its loss is the work of the logon at the
  // end.
  for (int i = 1; i < 24; ++i) Label(i);  // record 23 ends the download and runs the logon
  EXPECT_FALSE(gv_CallMgr.logonPending);
  EXPECT_EQ(pCaFb[2].userLabelPresent, 0);
  EXPECT_TRUE(Exists(kLabelFileFbUsr));
}

TEST_F(Logon, UnnamedRegistrationAndLogoff) {
  CallMgr_EnterUnnamedRegi();
  EXPECT_EQ(CallMgr_IsUnnamedRegi(), 1);
  EXPECT_EQ(Indicators()[kIndicatorUnnamed], 1);
  pCaFb[kCaFbUnnamed].state = caActive;
  CallMgr_LeaveUnnamedRegi();
  EXPECT_EQ(CallMgr_IsUnnamedRegi(), 0);
  EXPECT_EQ(Indicators()[kIndicatorUnnamed], 0);
  EXPECT_EQ(pCaFb[kCaFbUnnamed].state, caIdle);
  // Logoff with no server label file makes it empty, and reloads what is
  // stored.
  Label(3);
  ASSERT_EQ(CallMgr_WriteLabelFile(kLabelFileEuAcp, kCaFbOwnButtons, true), 0);
  // The label wrote its file; without it the reload starts empty.
  ASSERT_EQ(plat::fs::Unlink(kLabelFileFbAcp), 0);
  LogOff();
  std::string data;
  ASSERT_EQ(plat::fs::ReadFile(kLabelFileFbAcp, &data, 4096), 0);
  // 24 labels of 28 bytes and 24 flag bytes make 696.
  EXPECT_EQ(data, std::string(696, '\0'));
  EXPECT_EQ(pCaFb[3].serverLabel[0], 0);
  Label(3);
  ASSERT_EQ(CallMgr_WriteLabelFile(kLabelFileFbAcp, 0, true), 0);
  // Memory is emptied first, so the label checked below can come from the file alone.
  CallMgr_ResetState();
  LogOff();
  EXPECT_EQ(pCaFb[3].serverLabel[0], 'L');
}

}  // namespace
