// The object chooser on the panel: pictures and animations with their
// names and positions against golden screenshots, where each object is
// drawn, the live animation's timer, the taken picture shown; and the
// objects made for the engine, checked against the pictures' text form
// and the mailbox's files.
#include "handset_app/MMI/sms/tsn/tsn_chooser.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/lk7_title.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "handset_app/MMI/mbox/mbox_store.h"
#include "handset_app/MMI/sms/tsn/tsn_ems_objects.h"
#include "handset_app/MMI/sms/tsn/tsn_numbers.h"
#include "handset_app/uitexts/lk_texts.h"
#include "platform/fs/root_fs.h"
#include "libtessan/Sms/tsnsmslib/ems/ems_types.h"
#include "tests/handset_app/MMI/look/golden_compare.h"
#include "tests/handset_app/MMI/sms/tsn/tsn_test_fixture.h"

namespace {

using namespace tsn_testing;

// The predefined pictures read from their text form, row-major.
std::vector<std::vector<uint8_t>> PicturesFromText() {
  // Lines that are empty or start with '#' are skipped. A picture's own rows may contain '#'
  // without being lost, since such a line starts with the picture's number.
  std::ifstream in(TSN_PICTURES_TSV);
  std::vector<std::vector<uint8_t>> out;
  std::vector<int> rows_of;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream cols(line);
    int n = 0;
    std::string row;
    cols >> n >> row;
    // A number equal to the count so far opens a new, all-clear picture of 32 bytes (16 x 16
    // bits). The numbers must therefore start at 0 and rise without gaps, because rows_of[n] is
    // read unchecked.
    if (n == static_cast<int>(out.size())) {
      out.emplace_back(32, 0);
      rows_of.push_back(0);
    }
    // A row's place comes from the order of its lines within the picture, not from a column in the
    // file.
    const int r = rows_of[n]++;
    for (int c = 0; c < 16; ++c) {
      const int i = r * 16 + c;
      // Bits are packed from the top bit down: row 1, column 3 gives i = 19, so byte 2 and mask
      // 0x10.
      if (row[c] == '#') out[n][i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
    }
  }
  return out;
}

// A row-major picture with pixel i set where (i * 5 + salt) % 7 == 0.
std::vector<uint8_t> Pattern(uint16_t w, uint16_t h, int salt = 0) {
  // The index i runs on across rows, so a row does not start on a new byte unless the width is a
  // multiple of 8. Different salts from 0 to 6 set different pixels: salt 0 sets 0, 7, 14 and so
  // on, salt 1 sets 4, 11, 18. The tests use this to make the frames of one animation differ.
  std::vector<uint8_t> rows(tsn_RowBytes(w, h), 0);
  for (uint32_t i = 0; i < static_cast<uint32_t>(w) * h; ++i)
    if ((i * 5 + salt) % 7 == 0) rows[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
  return rows;
}

// Starts each test from a white page 0 with chooser and mailbox reset, since both are global state
// that an earlier test may have changed.
class TsnChooserTest : public TsnScreenTest {
 protected:
  void SetUp() override {
    TsnScreenTest::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so it has to be checked
    // here before the device is touched.
    if (HasFatalFailure()) return;
    lcd_OpenDevice();
    lk_ApplyColorTheme();
    FillPage(0, kWhite);
    tsn_ResetChooser();
    sms6_ResetMailbox();
  }
  void TearDown() override {
    // Drawing an animation leaves this timer running, and it must not expire into the next test.
    RtkStopTimer(MMI_TESSAN_ANIM_TIMER);
    TsnScreenTest::TearDown();
  }
  void ExpectGolden(const std::string& name) {
    // The tests draw into page 0; the flush brings it to the LCD, which is what the screenshot
    // reads.
    lcd_FlushPage(0, 0, 0, kLcdWidth, kLcdHeight);
    const plat::png::Picture565 got = look_testing::Screenshot(root_);
    ASSERT_EQ(got.width, kLcdWidth);
    look_testing::ExpectGoldenPicture(name, got, root_);
  }
  // A timer that is not running reads as 0 ticks left.
  static bool Runs(uint32_t id) { return RtkTimerExtractValue(id) != 0; }
  // The box around the black pixels of the object area (y 20 to 80).
  static std::array<int, 4> InkBox() {
    // The box starts inverted, so with no black pixel the left edge stays at kLcdWidth and the
    // right one at -1. Callers can detect an empty drawing by left > right. Both edges are
    // inclusive, and rows 20 to 81 are scanned.
    int x0 = kLcdWidth, y0 = kLcdHeight, x1 = -1, y1 = -1;
    for (int y = 20; y < 82; ++y)
      for (int x = 0; x < kLcdWidth; ++x)
        if (At(0, x, y) == kBlack) {
          x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    return {x0, y0, x1, y1};
  }
};

TEST_F(TsnChooserTest, ChooserScreensMatchTheirGoldens) {
  struct Case {
    uint8_t kind, row, frame, language;
    const char* golden;
  };
  // Names in another language are the language's.
  const Case cases[] = {
      {kTsnChooserPictures, 0, 0, 0, "tsn_chooser_picture_first"},
      {kTsnChooserPictures, 31, 0, 0, "tsn_chooser_picture_last"},
      {kTsnChooserAnimations, 3, 1, 0, "tsn_chooser_animation_large"},
      {kTsnChooserAnimations, 24, 2, 0, "tsn_chooser_animation_last"},
      {kTsnChooserAnimations, 6, 0, 2, "tsn_chooser_animation_french"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    // Without the refill, pixels of the previous case could show in this screenshot.
    FillPage(0, kWhite);
    // The language is global, so it is set just for the drawing and put back to 0 before the
    // comparison, which may leave early.
    gv_LkTextLanguage = c.language;
    tsn_DrawObjectChooser(c.kind, c.row, c.frame);
    gv_LkTextLanguage = 0;
    ExpectGolden(c.golden);
  }
}

TEST_F(TsnChooserTest, ObjectsAreDrawnAtTheirPlaces) {
  // Every predefined picture lies in the 16 x 16 square at (56, 58); a
  // large animation in the 48 x 48 square at (40, 42), a small one at
  // (56, 58).
  struct Case {
    uint8_t kind, row;
    int x, y, side;
  };
  std::vector<Case> cases;
  for (uint8_t r = 0; r < kTsnPredefinedPictures; ++r) cases.push_back({kTsnChooserPictures, r, 56, 58, 16});
  // Rows 0 to 14 are the large animations and rows 15 up the small ones.
  for (uint8_t r = 0; r < kTsnPredefinedAnimations; ++r)
    cases.push_back({kTsnChooserAnimations, r, r < 15 ? 40 : 56, r < 15 ? 42 : 58, r < 15 ? 48 : 16});
  for (const Case& c : cases) {
    // A picture has one frame to draw; an animation is checked in all four.
    for (uint8_t f = 0; f < (c.kind == kTsnChooserAnimations ? 4 : 1); ++f) {
      // The page is filled with kBack, not white, so that the white pixels checked below can only
      // come from the chooser's own clearing.
      FillPage(0, kBack);
      tsn_DrawObjectChooser(c.kind, c.row, f);
      const auto box = InkBox();
      // An inverted box means no black pixel was found; the edge checks after it would say nothing
      // useful then.
      ASSERT_LE(box[0], box[2]) << int(c.kind) << "/" << int(c.row) << " draws nothing";
      EXPECT_GE(box[0], c.x) << int(c.row);
      EXPECT_GE(box[1], c.y) << int(c.row);
      EXPECT_LT(box[2], c.x + c.side) << int(c.row);
      EXPECT_LT(box[3], c.y + c.side) << int(c.row);
      // The area is cleared to white around the object.
      EXPECT_EQ(At(0, 2, 22), kWhite);
      EXPECT_EQ(At(0, 125, 70), kWhite);
    }
  }
}

TEST_F(TsnChooserTest, AnimationsRunOnTheirTimer) {
  // A picture is drawn first to show that the timer belongs to animations and is not started by
  // the chooser as such.
  tsn_DrawObjectChooser(kTsnChooserPictures, 4, 0);
  EXPECT_FALSE(Runs(MMI_TESSAN_ANIM_TIMER));
  tsn_DrawObjectChooser(kTsnChooserAnimations, 20, 0);
  EXPECT_EQ(RtkTimerExtractValue(MMI_TESSAN_ANIM_TIMER) > 0, true);
  const std::vector<uint16_t> first = Snapshot();
  // Each expiry draws the next frame, the fourth wrapping to the first.
  for (uint8_t step = 1; step <= 4; ++step) {
    // The expiry handler is called directly, so the test does not wait for the real frame time.
    tsn_ChooserTimerExpired();
    EXPECT_EQ(TsnChooser.frame, step % 4);
    EXPECT_EQ(TsnChooser.row, 20);
    EXPECT_TRUE(Runs(MMI_TESSAN_ANIM_TIMER));
    // This checks both directions: steps 1 to 3 must look different from frame 0, and step 4 must
    // match it pixel for pixel.
    EXPECT_EQ(Snapshot() == first, step == 4) << int(step);
  }
  // The taken animation (row 25): its own frames at its place, at its frame time.
  std::vector<uint8_t> frames;
  // Two frames of 24 x 16 pixels, 48 bytes each, lie one after the other in a single buffer. The
  // salt makes them differ.
  for (int f = 0; f < 2; ++f) {
    const auto one = Pattern(24, 16, f);
    frames.insert(frames.end(), one.begin(), one.end());
  }
  ASSERT_TRUE(tsn_TakeEngineAnimation({2, 24, 16, 300, frames.data()}));
  // The timer still runs from the loop above. Stopping it makes the next check prove that drawing
  // the taken animation starts it.
  RtkStopTimer(MMI_TESSAN_ANIM_TIMER);
  FillPage(0, kWhite);
  tsn_DrawObjectChooser(kTsnChooserAnimations, kTsnChooserCurrent, 0);
  EXPECT_TRUE(Runs(MMI_TESSAN_ANIM_TIMER));
  const auto box = InkBox();
  // The object is centred on (64, 65): 24 x 16 pixels may cover x 52 to 75 and y 57 to 72.
  EXPECT_GE(box[0], 64 - 12);
  EXPECT_GE(box[1], 65 - 8);
  EXPECT_LT(box[2], 64 + 12);
  EXPECT_LT(box[3], 65 + 8);
  ExpectGolden("tsn_chooser_taken_animation");
}

TEST_F(TsnChooserTest, TheTakenPictureIsShownCentred) {
  // The Part's 72 x 28 picture: taken at (28, 41), shown at (28, 49).
  std::vector<uint8_t> rows(tsn_RowBytes(72, 28), 0);
  // Sets one pixel by row and column. With 72 columns a row takes exactly 9 bytes, so (1, 0) is
  // bit 72, the top bit of byte 9.
  auto set = [&rows](int r, int c) { rows[(r * 72 + c) / 8] |= static_cast<uint8_t>(0x80 >> ((r * 72 + c) % 8)); };
  // The border touches all four sides, so the ink box below gives the picture's exact position and
  // size. The diagonal from column 26, row 6 makes a mirrored or shifted row visible in the
  // golden.
  for (int c = 0; c < 72; ++c) set(0, c), set(27, c);
  for (int r = 0; r < 28; ++r) set(r, 0), set(r, 71);
  for (int r = 6; r < 22; ++r) set(r, r + 20);
  ASSERT_TRUE(tsn_TakeEnginePicture({72, 28, rows.data()}));
  // Centred on the 128-pixel width: (128 - 72) / 2 = 28. Showing the picture keeps this x and
  // draws it 8 rows lower than the stored y.
  EXPECT_EQ(TsnCurrentPicture.x, 28);
  EXPECT_EQ(TsnCurrentPicture.y, 41);
  tsn_ShowCurrentPicture();
  const auto box = InkBox();
  EXPECT_EQ(box[0], 28);
  EXPECT_EQ(box[1], 49);
  EXPECT_EQ(box[2], 28 + 71);
  EXPECT_EQ(box[3], 49 + 27);
  // Showing the picture must also ask for a refresh, not just change the page.
  EXPECT_FALSE(Refreshes(1).empty());
  ExpectGolden("tsn_chooser_show_picture");
}

TEST_F(TsnChooserTest, PredefinedObjectsMadeForTheEngine) {
  const auto text = PicturesFromText();
  ASSERT_EQ(text.size(), kTsnPredefinedPictures);
  for (uint8_t n = 0; n < kTsnPredefinedPictures; ++n) {
    // The maker takes the picture number from this global, which therefore has to be set before
    // the call.
    TsnLastPredefinedObject = n;
    EditorObject o{};
    ASSERT_TRUE(tsn_MakeEnginePicture(&o, kTsnSourcePredefined, n));
    EXPECT_EQ(o.type, kEmsBasePicture);
    EXPECT_EQ(o.bitsPerPixel, 1);
    EXPECT_EQ(o.width, 16);
    EXPECT_EQ(o.height, 16);
    // The length is asserted first because the next line reads 32 bytes from the object.
    ASSERT_EQ(o.length, 32);
    EXPECT_EQ(std::vector<uint8_t>(o.data, o.data + 32), text[n]) << int(n);
  }
  // The index passed below is a valid 0, so the refusal shows that the range check is made on the
  // global.
  TsnLastPredefinedObject = kTsnPredefinedPictures;
  EditorObject none{};
  EXPECT_FALSE(tsn_MakeEnginePicture(&none, kTsnSourcePredefined, 0));

  // Small animation 15 + i: four 16 x 16 frames of 32 bytes, each the
  // image's non-white pixels.
  for (uint8_t i = 0; i < 10; ++i) {
    EditorObject o{};
    ASSERT_TRUE(tsn_MakeEngineAnimation(&o, i, kTsnSourcePredefined));
    EXPECT_EQ(o.type, kEmsBaseUserAnim);
    EXPECT_EQ(o.frames, 4);
    EXPECT_EQ(o.frameTime, 500);
    EXPECT_EQ(o.width, 16);
    ASSERT_EQ(o.length, 128);
    for (int f = 0; f < 4; ++f) {
      // Four images per animation, with the large ones first: small animation 0 starts at image
      // 60, and animation 9 ends at image 99.
      const LkImageFrame& image = PredefinedAnimationImages[(15 + i) * 4 + f];
      for (int p = 0; p < 256; ++p) {
        // Image pixels are 16 bits, low byte first. Whatever is not 0xFFFF has to become a set
        // bit, so coloured pixels count as ink too.
        const uint16_t px = static_cast<uint16_t>(image.bitmap[2 * p] | image.bitmap[2 * p + 1] << 8);
        const bool ink = (o.data[f * 32 + p / 8] & (0x80 >> (p % 8))) != 0;
        ASSERT_EQ(ink, px != 0xFFFF) << int(i) << " frame " << f << " pixel " << p;
      }
    }
  }
  EditorObject o{};
  // For this source the index counts the small animations only, so 0 to 9 are valid and 10 is the
  // first one refused.
  EXPECT_FALSE(tsn_MakeEngineAnimation(&o, 10, kTsnSourcePredefined));
}

TEST_F(TsnChooserTest, MailboxObjectsMadeForTheEngine) {
  // 40 x 24 pixels make 120 bytes, the length that the picture read back must have.
  const std::vector<uint8_t> still = Pattern(40, 24);
  ASSERT_TRUE(tsn_TakeEnginePicture({40, 24, still.data()}));
  ASSERT_EQ(sms6_SaveCurrentPicture(kMboxEmptySlot, "Still"), 0);
  std::vector<uint8_t> frames;
  for (int f = 0; f < 4; ++f) {
    const auto one = Pattern(16, 16, f);
    frames.insert(frames.end(), one.begin(), one.end());
  }
  ASSERT_TRUE(tsn_TakeEngineAnimation({4, 16, 16, 250, frames.data()}));
  ASSERT_EQ(sms6_SaveCurrentPicture(kMboxEmptySlot, "Moving"), 0);
  // Resetting and loading again drops what the saves left in memory, so the objects below come
  // from the stored mailbox.
  sms6_ResetMailbox();
  sms6_LoadMailbox();
  ASSERT_EQ(gv_NbImage, 2);

  EditorObject o{};
  // The index depends on the source. The EMS list numbers pictures and animations separately, so
  // both start at 0 there; the image list has one numbering, with the still picture at 0 and the
  // animation at 1.
  ASSERT_TRUE(tsn_MakeEnginePicture(&o, kTsnSourceEmsList, 0));
  EXPECT_EQ(o.width, 40);
  EXPECT_EQ(o.height, 24);
  EXPECT_EQ(std::vector<uint8_t>(o.data, o.data + o.length), still);
  ASSERT_TRUE(tsn_MakeEnginePicture(&o, kTsnSourceImageList, 0));
  EXPECT_EQ(std::vector<uint8_t>(o.data, o.data + o.length), still);
  EXPECT_FALSE(tsn_MakeEnginePicture(&o, kTsnSourceEmsList, 1));  // the animation is no EMS picture
  EXPECT_FALSE(tsn_MakeEnginePicture(&o, kTsnSourceImageList, 2));

  for (uint8_t source : {kTsnSourceEmsList, kTsnSourceImageList}) {
    SCOPED_TRACE(int(source));
    ASSERT_TRUE(tsn_MakeEngineAnimation(&o, source == kTsnSourceEmsList ? 0 : 1, source));
    EXPECT_EQ(o.type, kEmsBaseUserAnim);
    EXPECT_EQ(o.frames, 4);
    EXPECT_EQ(o.frameTime, 250);
    EXPECT_EQ(std::vector<uint8_t>(o.data, o.data + o.length), frames);
  }
  // The EMS list holds a single animation, so index 1 is past its end.
  EXPECT_FALSE(tsn_MakeEngineAnimation(&o, 1, kTsnSourceEmsList));

  // A file gone: the header still gives the size, the pixels are clear.
  ASSERT_EQ(plat::fs::Unlink(sms6_ImagePath(gMboxFixedImageList[0])), 0);
  ASSERT_TRUE(tsn_MakeEnginePicture(&o, kTsnSourceImageList, 0));
  EXPECT_EQ(std::vector<uint8_t>(o.data, o.data + o.length), std::vector<uint8_t>(still.size(), 0));
}

TEST_F(TsnChooserTest, FocusedObjectsTaken) {
  const std::vector<uint8_t> still = Pattern(16, 8);
  // Large enough for any frame set described below, for example 9 frames of 32 bytes or 4 frames
  // of 288. A refused case is thus refused for its description.
  const std::vector<uint8_t> big(4096, 0xFF);
  const char melody[] = "BEGIN:IMELODY";
  struct Case {
    EditorFocusDescription d;
    uint8_t kind;
  };
  // The second number is the kind reported for the taken object, with 0 meaning nothing was taken.
  // The melody's length of 13 leaves out the terminating zero.
  const Case cases[] = {
      {{kEmsBasePicture, 0, 0, 1, 1, 16, 8, 0, 0, still.data()}, 1},
      {{kEmsBaseUserAnim, 0, 0, 4, 1, 16, 16, 400, 0, big.data()}, 2},
      {{kEmsBaseUserSound, 2, 0, 0, 0, 0, 0, 0, 13, melody}, 3},
      {{kEmsBaseUserAnim, 0, 0, 9, 1, 16, 16, 400, 0, big.data()}, 0},  // more frames than four
      {{kEmsBasePicture, 0, 0, 1, 1, 0, 8, 0, 0, still.data()}, 0},     // no width
      {{kEmsBasePicture, 0, 0, 1, 1, 16, 8, 0, 0, nullptr}, 0},
      {{kEmsBasePredefAnim, 0, 0, 4, 1, 48, 48, 500, 0, big.data()}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.d.type));
    EXPECT_EQ(tsn_TakeFocusedObject(c.d), c.kind);
  }
  // The melody was the third case; the refused objects that followed it must have left it as it
  // was.
  EXPECT_EQ(TsnCurrentMelody.format, 2);
  EXPECT_EQ(TsnCurrentMelody.length, 13);
}

TEST_F(TsnChooserTest, RecipientEntrySoftkeysFollowTheTextAndTheList) {
  struct Case {
    const char* text;
    int8_t position;
    uint16_t left, right;
  };
  // OK 88 / Phonebook 94; Add 95 while the list has room, else Back 93 / Exit 89.
  const Case cases[] = {
      {"0123", 0, 88, 95}, {"", 0, 94, 95}, {"0123", 3, 88, 95},
      {"0123", 4, 88, 93}, {"", 4, 94, 89}, {nullptr, 5, 94, 89},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text != nullptr ? c.text : "(none)") + " at " + std::to_string(c.position));
    FillPage(0, kWhite);
    // The expected page is drawn with the softkey call itself and kept. The page is then wiped and
    // drawn through the function under test, so a stray pixel anywhere also fails.
    SoftkeyDisplayInvalid(8, c.left, c.right);
    const std::vector<uint16_t> want = Snapshot();
    FillPage(0, kWhite);
    lk3_0InitEditBuffer();
    lk3_2WriteEditBuffer(c.text);
    lk3_1SetEditBufferPosition(2);
    tsn_UpdateEditSoftkeys(c.position);
    EXPECT_TRUE(Snapshot() == want);
  }
  // The edit buffer is global and would otherwise carry the last state into later tests.
  lk3_0InitEditBuffer();
}

}  // namespace
