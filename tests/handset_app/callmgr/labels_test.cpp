// Button labels: their places on the pages, the label files written only
// on a change, user labels, alternate labels and the expansion unit.
#include <string>
#include <vector>

#include "platform/fs/root_fs.h"
#include "tests/handset_app/callmgr/callmgr_fixture.h"
#include "tests/support/temp_root.h"

namespace {

class Labels : public CallMgrTest {
 protected:
  static void Label(int index, const std::string& text, uint8_t flags) {
    CallMgr_SetBtnLabel(index, reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()), flags);
  }
  // Records 0 to 2 call appearances, 3 to 23 feature buttons.
  static void Download() {
    for (int i = 0; i < kCaFbOwnButtons; ++i) Label(i, "B" + std::to_string(i), i < 3 ? 0x0C : 0x04);
  }
  static std::vector<int> Column(int table, int col, int from, int to) {
    std::vector<int> v;
    for (int row = from; row <= to; ++row) v.push_back(gv_CallMgr.layout[table][row][col]);
    return v;
  }
  static std::string File(const char* path) {
    std::string data;
    if (plat::fs::ReadFile(path, &data, 4096) < 0) return "missing";
    return data;
  }
};

TEST_F(Labels, PlacementAndPageCounts) {
  Download();
  using V = std::vector<int>;
  // Full width: one appearance a row, then left columns and right columns page by page.
  EXPECT_EQ(Column(0, 0, 0, 5), (V{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(Column(0, 1, 0, 5), (V{0, 1, 2, 6, 7, 8}));
  EXPECT_EQ(Column(0, 0, 6, 11), (V{9, 10, 11, 12, 13, 14}));
  EXPECT_EQ(Column(0, 1, 6, 11), (V{15, 16, 17, 18, 19, 20}));
  EXPECT_EQ(Column(0, 0, 12, 15), (V{21, 22, 23, -1}));
  EXPECT_EQ(Column(0, 1, 12, 14), (V{-1, -1, -1}));
  EXPECT_EQ(gv_CallMgr.pageCount[0], 3);
  // Half width: six to a column.
  EXPECT_EQ(Column(1, 0, 0, 5), (V{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(Column(1, 1, 0, 5), (V{6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(Column(1, 0, 6, 11), (V{12, 13, 14, 15, 16, 17}));
  EXPECT_EQ(Column(1, 1, 6, 11), (V{18, 19, 20, 21, 22, 23}));
  EXPECT_EQ(gv_CallMgr.pageCount[1], 2);
  // Pages and slots in the records.
  EXPECT_EQ(pCaFb[7].page[0], 0);
  EXPECT_EQ(pCaFb[7].slot[0], 6 + 4);
  EXPECT_EQ(pCaFb[21].page[0], 2);
  EXPECT_EQ(pCaFb[21].slot[0], 0);
  EXPECT_EQ(pCaFb[20].page[1], 1);
  EXPECT_EQ(pCaFb[20].slot[1], 6 + 2);
  // The same download again places everything where it was.
  Download();
  EXPECT_EQ(Column(0, 1, 0, 5), (V{0, 1, 2, 6, 7, 8}));
  EXPECT_EQ(gv_CallMgr.pageCount[0], 3);
}

TEST_F(Labels, FilesWrittenOnChangeOnly) {
  handset_testing::TempRoot root("callmgr-labels");
  ASSERT_TRUE(root.ok()) << root.error();
  Label(0, "a 4711", 0x0C);
  const std::string first = File(kLabelFileFbAcp);
  ASSERT_EQ(first.size(), static_cast<size_t>(kLabelFileBytes));
  EXPECT_EQ(first.substr(0, 4), std::string("\0a\0 ", 4));
  EXPECT_EQ(static_cast<uint8_t>(first[kLabelTableBytes]), 0x0C);
  // The same label: no file written.
  ASSERT_EQ(plat::fs::Unlink(kLabelFileFbAcp), 0);
  Label(0, "a 4711", 0x0C);
  EXPECT_EQ(File(kLabelFileFbAcp), "missing");
  // A user label, then a server relabel drops it from memory and its file.
  const std::u16string mine = u"Mine";
  uint16_t label[kCaFbLabelUnits] = {};
  for (size_t k = 0; k < mine.size(); ++k) label[k] = mine[k];
  EXPECT_EQ(SaveLabel(0, label), 1);
  EXPECT_EQ(pCaFb[0].userLabelPresent, 1);
  EXPECT_EQ(File(kLabelFileFbUsr).substr(0, 8), std::string("\0M\0i\0n\0e", 8));
  Label(0, "a 4712", 0x0C);
  EXPECT_EQ(pCaFb[0].userLabelPresent, 0);
  EXPECT_EQ(File(kLabelFileFbUsr), std::string(kLabelTableBytes, '\0'));
  EXPECT_EQ(File(kLabelFileFbAcp).substr(0, 12), std::string("\0a\0 \0" "4\0" "7\0" "1\0" "2", 12));
  // Expansion records are refused.
  EXPECT_EQ(SaveLabel(kCaFbOwnButtons, label), 0);
}

TEST_F(Labels, UserAndAlternateLabels) {
  handset_testing::TempRoot root("callmgr-altlabels");
  ASSERT_TRUE(root.ok()) << root.error();
  Download();
  const uint8_t user[] = {'M', 'y', ' ', 'k', 'e', 'y'};
  ProgAltBtnLabel(4, user, sizeof user, 0x02);
  EXPECT_EQ(pCaFb[4].userLabelPresent, 1);
  EXPECT_EQ(pCaFb[4].userLabel[0], u'M');
  EXPECT_EQ(File(kLabelFileFbUsr).substr(4 * 28, 4), std::string("\0M\0y", 4));
  // An empty user label drops it.
  ProgAltBtnLabel(4, user, 0, 0x02);
  EXPECT_EQ(pCaFb[4].userLabelPresent, 0);
  // Alternate labels: half width while on, cleared when off; records 0 to 11 only.
  const uint8_t alt[] = {'A', 'l', 't'};
  ProgAltBtnLabel(3, alt, sizeof alt, 0x00);
  EXPECT_TRUE(gv_CallMgr.altMode);
  EXPECT_EQ(gv_CallMgr.widthMode, 1);
  EXPECT_EQ(pCaFb[3].altLabel[0], u'A');
  ProgAltBtnLabel(12, alt, sizeof alt, 0x00);
  EXPECT_EQ(pCaFb[12].altLabel[0], 0);
  ProgAltBtnLabel(0, alt, 0, 0x01);
  EXPECT_FALSE(gv_CallMgr.altMode);
  EXPECT_EQ(gv_CallMgr.widthMode, 0);
  EXPECT_EQ(pCaFb[3].altLabel[0], 0);
}

TEST_F(Labels, ExpansionAndUnnamedChangeNothing) {
  const uint8_t text[] = {'X'};
  SetFkeuLabel(0, text, 1, 0x0C);
  EXPECT_EQ(pCaFb[kCaFbOwnButtons].serverLabel[0], 0);
  CallMgr_EnterUnnamedRegi();
  Label(1, "b", 0x0C);
  EXPECT_EQ(pCaFb[1].serverLabel[0], 0);
  EXPECT_EQ(gv_CallMgr.layout[0][0][0], -1);
}

TEST_F(Labels, RestoreTakesFirstFreePlaces) {
  handset_testing::TempRoot root("callmgr-restore");
  ASSERT_TRUE(root.ok()) << root.error();
  Label(0, "a", 0x0C);
  Label(5, "Dir", 0x04);
  ASSERT_EQ(CallMgr_WriteLabelFile(kLabelFileFbAcp, 0, true), 0);
  CallMgr_ResetState();
  ASSERT_EQ(CallMgr_ReadLabelFile(kLabelFileFbAcp, 0, true), 0);
  EXPECT_EQ(gv_CallMgr.layout[0][0][0], 0);
  EXPECT_EQ(gv_CallMgr.layout[0][0][1], 0);
  EXPECT_EQ(gv_CallMgr.layout[0][1][0], 5);
  EXPECT_TRUE(gv_CallMgr.callAppearance[0]);
  EXPECT_FALSE(gv_CallMgr.callAppearance[5]);
  EXPECT_EQ(pCaFb[5].page[1], 0);
  EXPECT_EQ(pCaFb[5].slot[1], 1);
}

}  // namespace
