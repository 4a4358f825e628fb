// The least forms the display toolkit calls outside the look engine: the
// directory search answers with its error at once, and a script waiting
// for the directory's name-search replies takes its error path.
#include <cstring>
#include <vector>

#include "handset_app/MMI/look/srce/lk8_mcc_module.h"
#include "handset_app/MMI/look/srce/lk9_image.h"
#include "handset_app/MMI/look/srce/lk_mms_services.h"
#include "handset_app/MMI/look/srce/lk_sms_services.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_font.h"
#include "handset_app/MMI/look/srce/lk_toolkit_neighbours.h"
#include "handset_app/PROT/spv/spvmsg/sms_defaults.h"
#include "handset_app/ids/message_ids.h"
#include "tests/handset_app/MMI/look/fake_modules.h"
#include "tests/handset_app/MMI/look/ops_kernel_fixture.h"

namespace looktest {
namespace {

class DirectoryLeastFormTest : public OpsKernelTest {
 protected:
  void SetUp() override {
    OpsKernelTest::SetUp();
    lk_ResetMmiModuleTable();
  }
};

TEST_F(DirectoryLeastFormTest, TheNameSearchesHaveTheirRepliesInTheTable) {
  struct Case {
    uint16_t operation;
    MmiReplyPair pair;
  };
  const Case cases[] = {
      {0, {APPI_DIR_READ_CNF, APPI_DIR_READ_ERR}},
      {15, {MAPI_SMPB_READ_CNF, MAPI_SMPB_READ_ERR}},
  };
  for (const Case& c : cases) {
    MmiReplyPair pair{};
    ASSERT_TRUE(lk_FindMmiReply(LK_MOD_DIR, c.operation, &pair)) << c.operation;
    EXPECT_EQ(pair.cnf, c.pair.cnf);
    EXPECT_EQ(pair.err, c.pair.err);
  }
  MmiReplyPair pair{};
  ASSERT_TRUE(lk_FindMmiReply(LK_MOD_DIR, 7, &pair));
  EXPECT_EQ(pair.err, 0);
  EXPECT_FALSE(lk_FindMmiReply(LK_MOD_DIR, 16, &pair));
}

TEST_F(DirectoryLeastFormTest, AScriptWaitingForAPhonebookSearchTakesItsErrorPath) {
  Load("script lookup notrack\n"
       "  MCC_BSRP att1=dir att2=15 link=failed\n"
       "  MCC_GETKEY\n"
       "failed: MCC_EXIT_TO_ROOT\n");
  EXPECT_EQ(lk2_12start_menu_edit_fsm(Script("lookup"), nullptr), MCC_TAKEN);
  EXPECT_EQ(get_current_me_state(), MCC_BSRP_S);
  ASSERT_EQ(Messages(1), (std::vector<RtkMessageId>{MAPI_SMPB_READ_ERR}));
  EXPECT_EQ(FakeModules::DeliverMessage(MAPI_SMPB_READ_ERR), MCC_TO_ROOT);
}

TEST(ToolkitLeastForms, ListsAreEmptyAndNoPictureLoads) {
  EXPECT_EQ(lk_Sms().list_entry_text(0, 0), nullptr);
  EXPECT_EQ(sms6_GetMboxImageName(0), nullptr);
  EXPECT_EQ(lk_Mms().voice_list_name(0), nullptr);
  EXPECT_EQ(sms6_LoadMboxImage(0, 32768, 0), nullptr);
  EXPECT_EQ(sms6_ReadFixedImageHeader(3)->width, 0);
  uint16_t w = 1, h = 1, period = 1;
  EXPECT_EQ(lk_Mms().convert_image_to_lcd(nullptr, nullptr, 0, 0, 0, &w, &h, &period, 4, 1), 0);
  EXPECT_EQ(w + h + period, 0);
}

TEST(ToolkitLeastForms, AFittedTextEndsInDotsWithinTheWidth) {
  const uint8_t font = 7;
  const FontMetrics m = GetFontMetrics(font);
  char text[64] = "A rather long directory name that cannot fit";
  const uint16_t width = 60;
  dir2_FitTextWithEllipsis(text, width, font);
  const size_t n = std::strlen(text);
  ASSERT_GE(n, 3u);
  EXPECT_STREQ(text + n - 3, "...");
  EXPECT_LE(kreGetTextWidth(m.size, m.style, text, 0, 0), width);
  char short_text[16] = "Ann";
  dir2_FitTextWithEllipsis(short_text, width, font);
  EXPECT_STREQ(short_text, "Ann");
}

}  // namespace
}  // namespace looktest

namespace looktest {
namespace {

// The image records' helpers: a display image of the table with its frame
// count and rectangle, placed by the mode bits; a picture of the message
// picture store, which holds none, gives an empty record.
TEST(ImageRecordTest, RecordsFromTheTableAndFromThePictureStore) {
  LkImageRecord r;
  lk_InitImageRecord(&r, kLkImageSourceTable, kLkImagePowerOn);
  EXPECT_EQ(r.frame_count, 20);
  lk_LoadRecordFrame(&r);
  EXPECT_EQ(r.fx, 0);
  EXPECT_EQ(r.fy, 50);
  EXPECT_EQ(r.fwidth, 128);
  EXPECT_EQ(r.fheight, 28);
  EXPECT_EQ(r.period, 300);
  const LookRect box{4, 6, 20, 10};
  lk_PlaceImageRecord(&r, &box, 0x2);
  EXPECT_EQ(r.x, 4);
  EXPECT_EQ(r.y, 6);
  EXPECT_EQ(r.width, 128);
  lk_PlaceImageRecord(&r, &box, 0x6);
  EXPECT_EQ(r.width, 20);
  EXPECT_EQ(r.height, 10);
  lk_PlaceImageRecord(&r, nullptr, 0x6);
  EXPECT_EQ(r.y, 50);

  lk_InitImageRecord(&r, kLkImageSourceMailbox, 3);
  EXPECT_EQ(r.frame_count, 0);
  lk_LoadRecordFrame(&r);
  EXPECT_EQ(r.bitmap, nullptr);
  EXPECT_EQ(r.fwidth, 0);
  EXPECT_EQ(r.period, 0xFFFF);
  SmsImageHeader h{};
  EXPECT_FALSE(lk_ReadMboxImageHeader(3, &h));
}

}  // namespace
}  // namespace looktest
