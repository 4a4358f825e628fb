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
#include "handset_app/MMI/mbox/mbox_store.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "tests/support/temp_root.h"

namespace looktest {
namespace {

// Adds one step to OpsKernelTest: a reset of the module table, so that the reply lookups and the
// running scripts of these tests start from the same table whatever an earlier test left in it.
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
  // Operations 0 and 15 each have both a confirm and an error message. Operation 15 is also the
  // one the script in the next test waits on.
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
  // A found entry need not have an error reply: operation 7 is in the table with err 0, so a true
  // result alone does not mean that an error message exists.
  ASSERT_TRUE(lk_FindMmiReply(LK_MOD_DIR, 7, &pair));
  EXPECT_EQ(pair.err, 0);
  // Operation 16 has no entry, and the lookup says so by returning false.
  EXPECT_FALSE(lk_FindMmiReply(LK_MOD_DIR, 16, &pair));
}

TEST_F(DirectoryLeastFormTest, AScriptWaitingForAPhonebookSearchTakesItsErrorPath) {
  // att1=dir and att2=15 select the operation whose error reply the test above reads from the
  // table. MCC_GETKEY stands between the wait and the label, so a script that merely ran on would
  // meet it before the exit to root.
  Load("script lookup notrack\n"
       "  MCC_BSRP att1=dir att2=15 link=failed\n"
       "  MCC_GETKEY\n"
       "failed: MCC_EXIT_TO_ROOT\n");
  EXPECT_EQ(lk2_12start_menu_edit_fsm(Script("lookup"), nullptr), MCC_TAKEN);
  // Starting the script leaves it waiting in MCC_BSRP_S. The error is already queued as the one
  // message, but the script moves on only when the test delivers it by hand.
  EXPECT_EQ(get_current_me_state(), MCC_BSRP_S);
  ASSERT_EQ(Messages(1), (std::vector<RtkMessageId>{MAPI_SMPB_READ_ERR}));
  // MCC_TO_ROOT comes from the line labelled failed, which shows that the link was followed.
  EXPECT_EQ(FakeModules::DeliverMessage(MAPI_SMPB_READ_ERR), MCC_TO_ROOT);
}

TEST(ToolkitLeastForms, ListsAreEmptyAndNoPictureLoads) {
  EXPECT_EQ(lk_Sms().list_entry_text(0, 0), nullptr);
  EXPECT_EQ(sms6_GetMboxImageName(0), nullptr);
  EXPECT_EQ(lk_Mms().voice_list_name(0), nullptr);
  uint32_t bytes = 0;
  EXPECT_EQ(sms6_LoadMboxImage(0, 0, &bytes), nullptr);
  // The result is dereferenced without a check, so even with no picture the function has to return
  // a header, here one of width 0.
  EXPECT_EQ(sms6_ReadFixedImageHeader(3)->width, 0);
  // The outputs start at 1 so that a function leaving them untouched is noticed. They are
  // unsigned, so their sum below is 0 only if each one was set to 0.
  uint16_t w = 1, h = 1, period = 1;
  EXPECT_EQ(lk_Mms().convert_image_to_lcd(nullptr, nullptr, 0, 0, 0, &w, &h, &period, 4, 1), 0);
  EXPECT_EQ(w + h + period, 0);
}

TEST(ToolkitLeastForms, AFittedTextEndsInDotsWithinTheWidth) {
  const uint8_t font = 7;
  const FontMetrics m = GetFontMetrics(font);
  // The text is shortened in place, so it has to be a writable array and not a pointer to a
  // literal.
  char text[64] = "A rather long directory name that cannot fit";
  const uint16_t width = 60;
  dir2_FitTextWithEllipsis(text, width, font);
  const size_t n = std::strlen(text);
  // This has to stop the test: with fewer than three characters, text + n - 3 would point before
  // the array.
  ASSERT_GE(n, 3u);
  EXPECT_STREQ(text + n - 3, "...");
  EXPECT_LE(kreGetTextWidth(m.size, m.style, text, 0, 0), width);
  char short_text[16] = "Ann";
  // A text that already fits must come back unchanged, without dots.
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
  // Setting up the record gives the frame count; the rectangle, period and bitmap of a frame are
  // checked only after this load.
  lk_LoadRecordFrame(&r);
  EXPECT_EQ(r.fx, 0);
  EXPECT_EQ(r.fy, 50);
  EXPECT_EQ(r.fwidth, 128);
  EXPECT_EQ(r.fheight, 28);
  EXPECT_EQ(r.period, 300);
  const LookRect box{4, 6, 20, 10};
  // Mode 0x2 takes only the position from the box, so the width stays at the frame's 128. Mode 0x6
  // takes the size as well and gives 20 x 10.
  lk_PlaceImageRecord(&r, &box, 0x2);
  EXPECT_EQ(r.x, 4);
  EXPECT_EQ(r.y, 6);
  EXPECT_EQ(r.width, 128);
  lk_PlaceImageRecord(&r, &box, 0x6);
  EXPECT_EQ(r.width, 20);
  EXPECT_EQ(r.height, 10);
  // Without a box the record goes back to the frame's own place, so y is 50 again although the
  // calls before had set it to 6.
  lk_PlaceImageRecord(&r, nullptr, 0x6);
  EXPECT_EQ(r.y, 50);

  // The same record is used again on purpose: the 20 frames, the rectangle and the period of the
  // table image must not survive.
  lk_InitImageRecord(&r, kLkImageSourceMailbox, 3);
  EXPECT_EQ(r.frame_count, 0);
  lk_LoadRecordFrame(&r);
  EXPECT_EQ(r.bitmap, nullptr);
  EXPECT_EQ(r.fwidth, 0);
  EXPECT_EQ(r.period, 0xFFFF);
  MboxPicture p{};
  EXPECT_FALSE(lk_ReadMboxImageHeader(3, &p));
}

}  // namespace
}  // namespace looktest

namespace looktest {
namespace {

// A mailbox picture (1-bit pages, as its slot file holds it) drawn by the
// image store: every pixel black where its page bit is set, white
// elsewhere; an animation steps through its four frames.
TEST(ImageRecordTest, AMailboxPictureIsDrawnFromItsPages) {
  handset_testing::TempRoot root("look-mbox");
  ASSERT_TRUE(root.ok()) << root.error();
  sms6_ResetMailbox();
  struct Case {
    uint16_t width, height, frame_time;
  };
  // The second picture is 10 rows high, which is no multiple of 8, so its second page is only
  // partly used.
  for (const Case c : {Case{16, 16, kMboxStill}, Case{24, 10, 400}}) {
    SCOPED_TRACE(c.width);
    const bool animated = c.frame_time != kMboxStill;
    // One byte holds eight rows of one column, with the rows rounded up to whole pages: 24 x 10
    // takes 24 * 2 = 48 bytes a frame, and four frames take 192.
    const uint16_t page_bytes = static_cast<uint16_t>(c.width * ((c.height + 7) / 8));
    MboxImageHeader h{};
    h.width = c.width;
    h.height = c.height;
    h.byte_size = static_cast<uint16_t>(page_bytes * (animated ? 4 : 1));
    h.bits = 1;
    h.version = 1;
    h.frame_time = c.frame_time;
    h.slot = kMboxEmptySlot;
    std::strncpy(h.name, "Pic", sizeof h.name - 1);
    // Frame f: pixel (col, row) is ink when (col + 2 * row + f) % 3 == 0.
    auto ink = [&](int f, int col, int row) { return (col + 2 * row + f) % 3 == 0; };
    std::vector<uint8_t> data(h.byte_size, 0);
    for (int f = 0; f < (animated ? 4 : 1); ++f) {
      for (int row = 0; row < c.height; ++row) {
        for (int col = 0; col < c.width; ++col) {
          // Bit 0 is the top row of a page. In the 24-wide picture, frame 1, row 9, column 5 is
          // ink (5 + 18 + 1 = 24) and goes to byte 48 + 24 + 5 = 77, bit 1.
          if (ink(f, col, row)) data[f * page_bytes + row / 8 * c.width + col] |= static_cast<uint8_t>(1 << (row % 8));
        }
      }
    }
    uint8_t slot = kMboxEmptySlot;
    ASSERT_EQ(Mbox_UserSaveImage(&h, data.data(), &slot), 0);

    LkImageRecord r;
    lk_InitImageRecord(&r, kLkImageSourceMailbox, slot);
    EXPECT_EQ(r.frame_count, animated ? 4 : 1);
    const LookRect at{10, 30, 0, 0};
    for (uint16_t f = 0; f < r.frame_count; ++f) {
      // The frame number is read by the load, so it has to be set first; the placing then uses the
      // rectangle that the load filled in.
      r.frame = f;
      lk_LoadRecordFrame(&r);
      lk_PlaceImageRecord(&r, &at, 0x2);
      ASSERT_NE(r.bitmap, nullptr);
      EXPECT_EQ(r.fwidth, c.width);
      EXPECT_EQ(r.fheight, c.height);
      EXPECT_EQ(r.size, page_bytes);
      EXPECT_EQ(r.period, c.frame_time);
      r.raster = 0;
      // The fill is neither black nor white, so a pixel the drawing misses counts as wrong, and
      // one it touches outside the picture shows up too.
      std::fill_n(vScreenMem, kLcdPagePixels, 0x1234);
      cur_frame(&r);
      int wrong = 0;
      for (int row = 0; row < c.height; ++row) {
        for (int col = 0; col < c.width; ++col) {
          const uint16_t want = ink(f, col, row) ? 0x0000 : 0xFFFF;
          wrong += vScreenMem[(30 + row) * kLcdWidth + 10 + col] != want;
        }
      }
      EXPECT_EQ(wrong, 0) << "frame " << f;
      // This is the pixel just right of the picture's top row, for example column 26 of row 30 for
      // the 16-wide one.
      EXPECT_EQ(vScreenMem[30 * kLcdWidth + 10 + c.width], 0x1234) << "drawn past the picture";
    }
  }
}

}  // namespace
}  // namespace looktest
