// Slides drawn by the display and view managers through the least display
// forms onto the emulated panel, shot with boardctl and compared with the
// golden pictures in golden/ (HANDSET_UPDATE_GOLDEN=1 writes them): a text
// slide, an image above its text (a JPEG from libjpeg's encoder), a GIF
// frame (giflib's encoder), a long text scrolled with its bar, and a
// stopped viewer's highlighted number.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "libtessan/mmsctr/least/least_display.h"
#include "libtessan/Mms/tsnmmslib/EV/Extract/extract.h"
#include "libtessan/Mms/tsnmmslib/EV/ViewMgr/vm_draw.h"
#include "libtessan/Mms/tsnmmslib/PP/pp_mime.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_events.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "tests/handset_app/MMI/look/golden_compare.h"
#include "tests/handset_app/MMI/look/look_test_util.h"

namespace {

// A w x h JPEG of a red-to-blue gradient with a green band.
std::vector<uint8_t> Jpeg(int w, int h) {
  // The error manager must be in place before jpeg_create_compress, which already reports through
  // it.
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  // With a null buffer and size 0, libjpeg allocates the output itself. The pointer and size are
  // final only after jpeg_finish_compress, so the bytes are copied after that and the buffer is
  // released with free.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, so that is set first; the quality follows
  // because the defaults would overwrite it.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
  while (c.next_scanline < c.image_height) {
    const int y = static_cast<int>(c.next_scanline);
    for (int x = 0; x < w; ++x) {
      // For a height of 48 the band covers rows 17 to 31, as both comparisons are strict.
      const bool band = y > h / 3 && y < 2 * h / 3;
      row[x * 3] = static_cast<uint8_t>(255 * x / w);
      row[x * 3 + 1] = band ? 200 : 0;
      row[x * 3 + 2] = static_cast<uint8_t>(255 - 255 * x / w);
    }
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&c, &p, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<uint8_t> bytes(out, out + size);
  std::free(out);
  return bytes;
}

// The write callback for giflib: UserData is the vector passed to EGifOpen. It must return n,
// since giflib takes any other count as a failed write.
int Append(GifFileType* gif, const GifByteType* bytes, int n) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), bytes, bytes + n);
  return n;
}

// A two-frame GIF of w x h: checks of black and yellow, then of blue.
std::vector<uint8_t> Gif(int w, int h) {
  std::vector<uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, Append, &error);
  GifColorType colours[4] = {{0, 0, 0}, {255, 220, 0}, {0, 0, 255}, {255, 255, 255}};
  // A giflib colour map needs a power of two entries, so there are four although the pixels use
  // only 0, 1 and 2.
  ColorMapObject* map = GifMakeMapObject(4, colours);
  // The version goes into the header that EGifPutScreenDesc writes, so it has to be chosen before
  // that call.
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, w, h, 2, 0, map);
  for (int f = 0; f < 2; ++f) {
    GraphicsControlBlock gcb{};
    // The delay is in hundredths of a second, so each frame lasts half a second. The control block
    // is written ahead of the image it applies to.
    gcb.DelayTime = 50;
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(EGifGCBToExtension(&gcb, ext)), ext);
    EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr);
    for (int y = 0; y < h; ++y) {
      std::vector<GifPixelType> line(static_cast<size_t>(w));
      // The cells are 8 pixels wide and high. At x = 8, y = 0 the sum is odd, giving colour 1
      // (yellow) in the first frame and 2 (blue) in the second; even cells are 0, black.
      for (int x = 0; x < w; ++x) line[x] = static_cast<GifPixelType>(((x / 8 + y / 8) % 2) != 0 ? 1 + f : 0);
      EGifPutLine(gif, line.data(), w);
    }
  }
  GifFreeMapObject(map);
  // Closing still writes the trailer through Append, so the vector is complete only after this
  // call.
  EGifCloseFile(gif, &error);
  return out;
}

// Widens byte by byte, which is right for ASCII only; a UTF-8 sequence would turn into several
// wrong characters.
std::u16string U(const std::string& s) { return std::u16string(s.begin(), s.end()); }

class MmsScreens : public look_testing::ScreenFixture {
 protected:
  // The engine's memory manager comes up before the session row and the message tree are made, and
  // the device operations are installed before anything is drawn.
  void SetUp() override {
    ScreenFixture::SetUp();
    if (HasFatalFailure()) return;
    lcd_OpenDevice();
    lk_ApplyColorTheme();
    FillPage(0, kLcdWhite);
    heap_.assign(kMmsClientHeapSize + 16, 0);
    auto base = reinterpret_cast<uintptr_t>(heap_.data());
    // Rounds the start up to a multiple of 16: an address ending in 0x08 moves on to the next one
    // ending in 0x10. That skips at most 15 bytes, which the 16 extra bytes of heap_ cover.
    ASSERT_EQ(MMS_MemMgr_Initialise(reinterpret_cast<void*>((base + 15) & ~uintptr_t{15}), kMmsClientHeapSize), 1);
    MmsDeviceOps ops;
    mmsctr_LeastDisplayOps(&ops);
    mms_InstallDeviceOps(ops);
    mmsctr_SetDisplayStatus(kMmsDisplayHeld | kMmsDisplayShown);
    ev_InstallExtractHooks();
    Mime_Initialize();
    ASSERT_EQ(Mime_TakeSessionRow(&editor_.session), 0u);
    editor_.hasSession = 1;
    tree_ = CreateMsgTree(kMsgTreeSmil);
  }
  // The display information goes before the tree, since the editor refers to its slides. The tree
  // may still be null when SetUp stopped early.
  void TearDown() override {
    FreeDisplayInfo(&editor_);
    if (tree_ != nullptr) FreeMsgTree(tree_);
    Mime_UnInitialize();
    DM_SetExtractHooks(DmExtractHooks{});
    mmsctr_SetDisplayStatus(0);
    mms_InstallDeviceOps(MmsDeviceOps{});
    ScreenFixture::TearDown();
  }

  // An empty text leaves the slide with no text object at all. Otherwise one unit more than the
  // text is allocated and zeroed, which ends the string, while charCount leaves that unit out. The
  // slide count is kept in step with the list by hand.
  SmilSlide* AddSlide(const std::u16string& text) {
    SmilSlide* s = CreateSmilSlide();
    if (!text.empty()) {
      s->text = CreateSmilTextObject();
      s->text->text = static_cast<uint16_t*>(MMS_MemMgr_Callocate(static_cast<uint32_t>(text.size() + 1), 2));
      for (size_t k = 0; k < text.size(); ++k) s->text->text[k] = text[k];
      s->text->charCount = static_cast<int16_t>(text.size());
    }
    pp_AppendToList(&tree_->doc->slideList, s);
    ++tree_->doc->slideCount;
    return s;
  }

  // A part of the session holding the picture; the slide shows it at the size.
  void GiveImage(SmilSlide* slide, uint32_t type, std::vector<uint8_t> bytes, uint16_t width, uint16_t height) {
    // The part's data piece points straight into these bytes without a copy, so they must live as
    // long as the session uses them. The deque leaves earlier entries in place when another
    // picture is added.
    images_.push_back(std::move(bytes));
    std::vector<uint8_t>& data = images_.back();
    ObjInfoTable* o = nullptr;
    ObjDataPtr* piece = nullptr;
    ASSERT_EQ(CreateObjInfoTable(&o), 0u);
    ASSERT_EQ(CreateObjDataPtr(&piece), 0u);
    o->contentType.objectType = type;
    o->objectId = Mime_NextObjectId();
    piece->start = data.data();
    piece->end = piece->start + data.size();
    // The table comes with a first list entry already; the real data hangs behind it.
    o->data->next = piece;
    o->size = static_cast<uint32_t>(data.size());
    Mime_AppendObject(editor_.session, o);
    slide->image = CreateSmilImageObject();
    slide->image->storageKind = 0;
    slide->image->objectId = o->objectId;
    // The size is taken as given and not checked against the picture, which lets a test record a
    // size that differs from the real one.
    slide->image->scaledWidth = slide->image->naturalWidth = width;
    slide->image->scaledHeight = slide->image->naturalHeight = height;
  }

  // The slide, tree and mode must be set after InitDisplayInfo and before DM_CreateDisplayInfo,
  // which works out the layout from them. Tests set objectOrder or playState before calling this.
  void Play(SmilSlide* slide, uint16_t number = 1) {
    ASSERT_EQ(InitDisplayInfo(&editor_), 0u);
    editor_.tree = tree_;
    editor_.mode = kDmPlayMode;
    editor_.slideNumber = number;
    editor_.display.playSlide = slide;
    ASSERT_EQ(DM_CreateDisplayInfo(&editor_), 0u);
    Draw();
  }

  // Clears the draw states so that everything is painted again, also on a second call after
  // scrolling. The scroll bar is worked out first because it depends on the current position.
  void Draw() {
    VM_SetScrollBarInfo(&editor_);
    editor_.titleUpdate = 1;
    editor_.textDrawState = 0;
    editor_.imageDrawState = 0;
    editor_.offscreenCleared = 0;
    EXPECT_EQ(VM_PlayMessage(&editor_), 0u);
  }

  void ExpectGolden(const std::string& name) {
    // The drawn page must reach the panel first, as the screenshot is taken from there.
    lcd_FlushPage(0, 0, 0, kLcdWidth, kLcdHeight);
    look_testing::ExpectGoldenPicture(name, look_testing::Screenshot(root_), root_);
  }

  std::vector<uint8_t> heap_;
  std::deque<std::vector<uint8_t>> images_;
  MsgTree* tree_ = nullptr;
  DmEditor editor_{};
};

TEST_F(MmsScreens, TextSlide) {
  // An empty slide in front makes the shown one the second of two, matching the number passed to
  // Play.
  AddSlide(u"");
  SmilSlide* slide = AddSlide(U("Meet you at the station at half past six.\nBring the map!"));
  Play(slide, 2);
  EXPECT_EQ(editor_.display.scrollable, 0);
  ExpectGolden("mms_text_slide");
}

TEST_F(MmsScreens, ImageAboveText) {
  SmilSlide* slide = AddSlide(U("The harbour at dawn."));
  GiveImage(slide, 8, Jpeg(80, 48), 80, 48);
  AddSlide(U("next"));
  editor_.objectOrder = kDmImageFirstOrder;
  Play(slide);
  EXPECT_EQ(editor_.layoutType, kDmImageFirst);
  ExpectGolden("mms_image_above_text");
}

TEST_F(MmsScreens, GifFrame) {
  SmilSlide* slide = AddSlide(u"");
  GiveImage(slide, 9, Gif(48, 48), 48, 48);
  Play(slide);
  // Play has already drawn the picture once; resetting the state lets VM_DrawImage draw it again
  // on its own.
  editor_.imageDrawState = 0;
  EXPECT_EQ(VM_DrawImage(&editor_), 0u);
  ExpectGolden("mms_gif_frame");
}

TEST_F(MmsScreens, LongTextScrolledWithItsBar) {
  std::string text;
  for (int k = 1; k <= 30; ++k) text += "Line of text number " + std::to_string(k) + ". ";
  SmilSlide* slide = AddSlide(U(text));
  Play(slide);
  ASSERT_EQ(editor_.display.scrollable, 1);
  // The scroll bar takes 6 of the 128 columns, leaving 122 for the text.
  EXPECT_EQ(editor_.display.viewWidth, 122);
  for (int k = 0; k < 5; ++k) DM_ScrollDown(&editor_);
  Draw();
  ExpectGolden("mms_long_text_scrolled");
}

TEST_F(MmsScreens, HighlightedNumber) {
  SmilSlide* slide = AddSlide(U("Call me on +358401234567 or mail anna@example.com before noon."));
  // Set before Play so that the layout is made for a stopped viewer, with the first item, the
  // phone number, picked out as index 1.
  editor_.playState = kDmPlayStopped;
  Play(slide);
  EXPECT_EQ(editor_.display.extract.index, 1);
  // The highlight is drawn with the text; the next item follows on scrolling.
  EXPECT_EQ(DM_UpdateScrollInfo(ETSN_ScrollDown, &editor_), 0u);
  EXPECT_EQ(editor_.display.extract.index, 2);
  Draw();
  ExpectGolden("mms_highlighted_mail");
}

// A picture larger than the decode buffer is not decoded: the default
// picture shows in its place.
TEST_F(MmsScreens, OversizedImageShowsTheDefaultPicture) {
  SmilSlide* slide = AddSlide(U("Too large to show."));
  // Its recorded natural size fits the view, so nothing rescales it.
  GiveImage(slide, 8, Jpeg(300, 200), 100, 100);
  // The scaled size is the picture's real 300 by 200, so the decoder is asked for the full size.
  // The steps of Play are repeated by hand because Draw expects VM_PlayMessage to succeed, and
  // here it must return EInvalidMediaType.
  slide->image->scaledWidth = 300;
  slide->image->scaledHeight = 200;
  editor_.objectOrder = kDmImageFirstOrder;
  ASSERT_EQ(InitDisplayInfo(&editor_), 0u);
  editor_.tree = tree_;
  editor_.mode = kDmPlayMode;
  editor_.slideNumber = 1;
  editor_.display.playSlide = slide;
  ASSERT_EQ(DM_CreateDisplayInfo(&editor_), 0u);
  VM_SetScrollBarInfo(&editor_);
  editor_.titleUpdate = 1;
  editor_.offscreenCleared = 0;
  EXPECT_EQ(VM_PlayMessage(&editor_), EInvalidMediaType);
  EXPECT_EQ(editor_.imageRecord, nullptr);
  ExpectGolden("mms_default_picture");
}

// At the start every image is measured from its data and, wider than the
// view, scaled into it; unreadable and locked pictures take the default
// picture's size.
TEST_F(MmsScreens, ImagesAreMeasuredAndScaledIntoTheView) {
  SmilSlide* slide = AddSlide(U("Scaled to the width."));
  // The recorded 1 by 1 is wrong on purpose: DM_Initialize has to replace it with the measured 300
  // by 200. Scaled to a width of 128, the height is 200 * 128 / 300 = 85.3, cut to 85.
  GiveImage(slide, 8, Jpeg(300, 200), 1, 1);
  SmilSlide* broken = AddSlide(u"");
  GiveImage(broken, 8, std::vector<uint8_t>{'n', 'o', 't', ' ', 'a', ' ', 'J', 'P', 'E', 'G'}, 1, 1);
  editor_.objectOrder = kDmImageFirstOrder;
  ASSERT_EQ(InitDisplayInfo(&editor_), 0u);
  editor_.tree = tree_;
  editor_.mode = kDmPlayMode;
  editor_.slideNumber = 1;
  ASSERT_EQ(DM_Initialize(&editor_), 0u);
  EXPECT_EQ(editor_.display.playSlide, slide);
  EXPECT_EQ(slide->image->naturalWidth, 300);
  EXPECT_EQ(slide->image->naturalHeight, 200);
  EXPECT_EQ(slide->image->scaledWidth, 128);
  EXPECT_EQ(slide->image->scaledHeight, 85);
  EXPECT_EQ(broken->image->naturalWidth, kMmsDefaultPictureSide);
  EXPECT_EQ(broken->image->scaledHeight, kMmsDefaultPictureSide);
  uint16_t h = 0;
  uint16_t w = 0;
  // The lock counts only in edit mode, where the default picture's side is returned; in play mode
  // the same locked picture gives its real width of 300.
  slide->image->forwardLock = 1;
  editor_.mode = kDmEditMode;
  EXPECT_EQ(GetImageHeightWidth(slide, &editor_, &h, &w), 0u);
  EXPECT_EQ(h, kMmsDefaultPictureSide);
  editor_.mode = kDmPlayMode;
  EXPECT_EQ(GetImageHeightWidth(slide, &editor_, &h, &w), 0u);
  EXPECT_EQ(w, 300);
  slide->image->forwardLock = 0;
  // The content scrolls: the scroll bar narrows the view and the image is
  // scaled again into its width.
  ASSERT_EQ(DM_CreateDisplayInfo(&editor_), 0u);
  EXPECT_EQ(editor_.display.viewWidth, 122);
  EXPECT_EQ(slide->image->scaledWidth, 122);
  // 200 * 122 / 300 = 81.3, cut to 81.
  EXPECT_EQ(slide->image->scaledHeight, 81);
  Draw();
  ExpectGolden("mms_scaled_image");
}

// The edit view: the whole slide with the cursor bar after "Anna".
TEST_F(MmsScreens, EditViewWithCursor) {
  SmilSlide* slide = AddSlide(U("Dear Anna,\nsee you at six at the corner cafe."));
  ASSERT_EQ(InitDisplayInfo(&editor_), 0u);
  editor_.tree = tree_;
  editor_.mode = kDmEditMode;
  editor_.slideNumber = 1;
  editor_.cursorSlide = slide;
  editor_.cursorPosition = 9;
  editor_.lastEvent = ETSN_CursorRight;
  ASSERT_EQ(DM_CreateDisplayInfo(&editor_), 0u);
  EXPECT_EQ(editor_.display.cursorLine, 1);
  editor_.titleUpdate = 1;
  editor_.cursorDrawMode = 0;
  EXPECT_EQ(VM_DisplayMessage(&editor_), 0u);
  ExpectGolden("mms_edit_view_cursor");
}

TEST_F(MmsScreens, TitleMediaStatusOfTheSlideSound) {
  SmilSlide* slide = AddSlide(U("AMR"));
  // GiveImage serves here only to put a part of type 10 into the session; the sound object then
  // borrows its id. The bytes are just the AMR file header, with no frames behind it.
  GiveImage(slide, 10, std::vector<uint8_t>{'#', '!', 'A', 'M', 'R', '\n'}, 1, 1);
  SmilSoundObject sound{};
  sound.storageKind = 0;
  sound.objectId = slide->image->objectId;
  editor_.mode = kDmPlayMode;
  EXPECT_EQ(DM_SoundMediaStatus(&editor_, &sound), kDmPlayableSound);
  sound.forwardLock = 1;
  EXPECT_EQ(DM_SoundMediaStatus(&editor_, &sound), kDmPlayableSound);
  editor_.mode = kDmEditMode;
  EXPECT_EQ(DM_SoundMediaStatus(&editor_, &sound), kDmLockedSound);
  // The sound is still locked and the mode is still edit, yet the answer is kDmOtherSound: a part
  // that cannot be found outweighs the lock. A null sound is a separate case, kDmNoSound.
  sound.objectId = 0xFFFF;  // no such part
  EXPECT_EQ(DM_SoundMediaStatus(&editor_, &sound), kDmOtherSound);
  EXPECT_EQ(DM_SoundMediaStatus(&editor_, nullptr), kDmNoSound);
}

}  // namespace
