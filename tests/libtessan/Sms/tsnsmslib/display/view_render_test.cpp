// The view window and the renderer over laid-out messages, on the test
// device (characters 6 pixels wide, a space 4, 10 high; a view of
// 60 x 100): the cursor blink on the engine timer, animation frames,
// the melodies of focused objects, pictures cut to the view, the selection
// and pending-word highlights, the scroll size; scrolling inside tall
// lines, line moves keeping the aim, the focus walk with its scrolling,
// the extractable data, and the edge lines.
#include "libtessan/Sms/tsnsmslib/display/render.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "libtessan/Sms/tsnsmslib/display/dl_draw.h"
#include "libtessan/Sms/tsnsmslib/display/softkey.h"
#include "libtessan/Sms/tsnsmslib/display/view.h"
#include "libtessan/Sms/tsnsmslib/ems/ems_tagedit.h"
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"
#include "tests/libtessan/Sms/tsnsmslib/device/test_device.h"
#include "tests/support/temp_root.h"

namespace {

class ViewRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    heap_.reset(new uint64_t[8192]);
    ASSERT_EQ(MemMgr_Initialise(heap_.get(), 8192 * 8), 1);
    device_.clientRect = DeviceRect{0, 0, 63, 99};
    device_.charWidth = 6;
    device_.spaceWidth = 4;
    device_.lineHeight = 10;
    device_.onGuiComponent = [this] {
      if (DL_GuiComponent.component == 0) scrollStates_.push_back(DL_GuiComponent.words[1]);
    };
    device_.Install();
    DL_ResetFontCache();  // the line height comes from this device
    queue_ = TagQueue{};
    context_ = TagEditContext{};
    context_.list = &queue_;
    view_ = DisplayView{};
    DisplayMgr_Preset(&view_);
    View_Preset(&view_);
    Render_Preset(&view_);
    view_.tags = &context_;
    ASSERT_EQ(DisplayMgr_Set(&view_), kEngineOk);
  }
  void TearDown() override {
    DisplayMgr_Reset(&view_);
    device_.Uninstall();
    MemMgr_Terminate();
  }

  TInfo* Add(TInfo t) {
    tags_.push_back(std::make_unique<TInfo>(t));
    TInfo* p = tags_.back().get();
    if (queue_.first == nullptr) {
      queue_.first = p;
    } else {
      TInfo* last = queue_.first;
      while (last->next != nullptr) last = last->next;
      last->next = p;
      p->prev = last;
    }
    return p;
  }
  TInfo* Text(const std::string& s, uint8_t line_end = 0, uint8_t sub_type = 0) {
    texts_.emplace_back(s.begin(), s.end());
    TInfo t{};
    t.baseType = kEmsBaseText;
    t.subType = sub_type;
    t.media.text = texts_.back().data();
    t.media.length = static_cast<uint16_t>(s.size());
    t.media.lineEnd = line_end;
    return Add(t);
  }
  // A 1-bit picture or animation whose frame f has every byte f + 1 and
  // whose byte i of the first frame is i (rows told apart).
  TInfo* Picture(uint8_t w, uint8_t h, uint8_t frames = 1, uint8_t loops = 0, uint8_t base = kEmsBasePicture) {
    const uint32_t frame_bytes = (static_cast<uint32_t>(w) * h + 7) / 8;
    pixels_.emplace_back(frame_bytes * frames);
    std::vector<uint8_t>& px = pixels_.back();
    for (uint32_t i = 0; i < px.size(); ++i) {
      px[i] = frames > 1 ? static_cast<uint8_t>(i / frame_bytes + 1) : static_cast<uint8_t>(i);
    }
    TInfo t{};
    t.baseType = base;
    t.control = 0x10;
    t.media.width = w;
    t.media.height = h;
    t.media.bitsPerPixel = 1;
    t.media.frames = frames;
    t.media.loopCount = loops;
    t.media.frameTime = 200;
    t.media.data = px.data();
    return Add(t);
  }
  // A user-defined sound (a music-note glyph).
  TInfo* Melody(uint8_t byte) {
    melodies_.push_back(std::vector<uint8_t>(12, byte));
    TInfo t{};
    t.baseType = kEmsBaseUserSound;
    t.iei = kIeiExtObject;
    t.media.number = 255;
    t.media.data = melodies_.back().data();
    t.media.dataLength = 12;
    return Add(t);
  }
  EmsMedia* SoundFor(TInfo* picture, uint8_t byte) {
    melodies_.push_back(std::vector<uint8_t>(9, byte));
    sounds_.push_back(std::make_unique<EmsMedia>());
    EmsMedia* s = sounds_.back().get();
    s->number = 0;
    s->data = melodies_.back().data();
    s->dataLength = 9;
    picture->media.colocatedSound = s;
    picture->soundControl = 0x20;
    return s;
  }

  void Mode(uint8_t mode) { context_.mode = mode; }
  EngineResult Draw(uint32_t mode = kRenderFull) {
    view_.render.mode = mode;
    return Render_Display(&view_);
  }
  // The device timer `handle` expires.
  EngineResult Fire(uint8_t handle, bool* taken) {
    device_.Expired(handle);
    return Render_TimerExpired(&view_, handle, taken);
  }
  const tsn_test::TestDevice::TimerStarted* LastTimer() const {
    return device_.timersStarted.empty() ? nullptr : &device_.timersStarted.back();
  }
  const ViewWindow& W() const { return view_.view; }
  TInfo* CursorTag() const { return context_.cursor.tag; }

  handset_testing::TempDir dir_{"tsn-view-render"};
  tsn_test::TestDevice device_{dir_.path()};
  std::vector<int32_t> scrollStates_;
  std::unique_ptr<uint64_t[]> heap_;
  std::vector<std::unique_ptr<TInfo>> tags_;
  std::vector<std::unique_ptr<EmsMedia>> sounds_;
  std::vector<std::vector<uint16_t>> texts_;
  std::vector<std::vector<uint8_t>> pixels_;
  std::vector<std::vector<uint8_t>> melodies_;
  TagQueue queue_{};
  TagEditContext context_{};
  DisplayView view_{};
};

// ---------------------------------------------------------------- renderer
TEST_F(ViewRenderTest, DroppingACoLocatedSoundStopsItsMedia) {
  Mode(kTagEditModeEditor);
  TInfo* anim = Picture(16, 16, 4, 0, kEmsBaseUserAnim);
  SoundFor(anim, 0xD4);
  ASSERT_EQ(View_TopOfMessage(&view_), kEngineOk);
  context_.cursor = TagPosition{anim, 0, 0, 0};
  ASSERT_EQ(DisplayMgr_UpdateCursor(&view_), kEngineOk);
  ASSERT_EQ(Draw(), kEngineOk);
  ASSERT_EQ(device_.melodies.size(), 1u);
  ASSERT_NE(view_.render.animTimer, 0);
  const uint8_t timer = view_.render.animTimer;
  const int cancels = device_.melodyCancels;
  // Backspace on a picture with a sound drops only the sound.
  ASSERT_EQ(TagManager_Backspace(&context_), 0u);
  EXPECT_EQ(anim->media.colocatedSound, nullptr);
  EXPECT_EQ(device_.melodyCancels, cancels + 1);
  EXPECT_EQ(view_.render.animTimer, 0);
  EXPECT_FALSE(device_.TimerLive(timer));
  EXPECT_EQ(view_.render.melody, 0);
}


TEST_F(ViewRenderTest, PresetsAndSizeBeforeTheFirstActivation) {
  EXPECT_EQ(W().width, 60);
  EXPECT_EQ(W().height, 100);
  EXPECT_EQ(W().step, 20);
  EXPECT_EQ(W().topLine, kDLNoLine);
  EXPECT_EQ(W().bottomLine, kDLNoLine);
  EXPECT_EQ(W().lastLine, kDLNoLine);
  RenderScrollSize size{7, 7, 7, 0};
  EXPECT_EQ(Render_Size(&view_, &size), kEngineOk);
  EXPECT_EQ(size.flag, 1);
  EXPECT_EQ(size.total, 0);
  EXPECT_EQ(size.top, 0);
  EXPECT_EQ(size.bottom, 0);
}

TEST_F(ViewRenderTest, CursorBlinksOnTheEngineTimerAndAFullRedrawShowsIt) {
  Mode(kTagEditModeEditor);
  Text("abc");
  ASSERT_EQ(View_TopOfMessage(&view_), kEngineOk);
  context_.cursor = TagPosition{queue_.first, 1, 0, 0};
  ASSERT_EQ(DisplayMgr_UpdateCursor(&view_), kEngineOk);
  ASSERT_EQ(Draw(), kEngineOk);
  EXPECT_EQ(view_.cursorMode, kCursorText);
  // The text, then the cursor column right of "ab": x 2 + 12, line height 12, text y 2.
  ASSERT_EQ(device_.drawnTexts.size(), 1u);
  EXPECT_EQ(device_.drawnTexts[0], u"abc");
  ASSERT_EQ(device_.inverted.size(), 1u);
  const DeviceRegion column = device_.inverted[0];
  EXPECT_EQ(column.x, 14);
  EXPECT_EQ(column.y, 2);
  EXPECT_EQ(column.height, 10);
  EXPECT_EQ(column.width, 1);
  EXPECT_NE(view_.render.flags & kRenderCursorDrawn, 0);
  ASSERT_NE(LastTimer(), nullptr);
  EXPECT_EQ(LastTimer()->ms, kRenderBlinkMs);
  EXPECT_EQ(device_.refreshes, 1);

  // Each tick toggles the cursor by the same inversion and starts 500 ms again.
  const uint8_t shown[] = {0, 1, 0, 1};
  for (uint8_t expect_drawn : shown) {
    const uint8_t handle = view_.render.blinkTimer;
    ASSERT_NE(handle, 0);
    bool taken = false;
    device_.inverted.clear();
    ASSERT_EQ(Fire(handle, &taken), kEngineOk);
    EXPECT_TRUE(taken);
    ASSERT_EQ(device_.inverted.size(), 1u);
    EXPECT_EQ(device_.inverted[0].x, column.x);
    EXPECT_EQ(view_.render.flags & kRenderCursorDrawn, expect_drawn);
    EXPECT_EQ(LastTimer()->ms, kRenderBlinkMs);
    EXPECT_NE(view_.render.blinkTimer, handle);
  }
  // Hidden after an odd tick count? A full redraw shows it at once.
  const uint8_t before = view_.render.blinkTimer;
  bool taken = false;
  ASSERT_EQ(Fire(before, &taken), kEngineOk);
  EXPECT_EQ(view_.render.flags & kRenderCursorDrawn, 0);
  ASSERT_EQ(Draw(), kEngineOk);
  EXPECT_NE(view_.render.flags & kRenderCursorDrawn, 0);
  EXPECT_EQ(device_.ActiveTimers(), 1);  // the old blink timer was stopped
  Render_StopCursorBlinking(&view_);
  EXPECT_EQ(device_.ActiveTimers(), 0);
  // A timer that is not the renderer's is left alone.
  EXPECT_EQ(Fire(200, &taken), kEngineOk);
  EXPECT_FALSE(taken);
}

TEST_F(ViewRenderTest, BofCursorOfAnEmptyMessageFollowsTheAlignment) {
  Mode(kTagEditModeEditor);
  struct Case {
    uint8_t alignment;
    int16_t x;
  };
  for (const Case c : {Case{0, 2}, Case{1, 30}, Case{2, 58}, Case{3, 2}}) {
    SCOPED_TRACE(c.alignment);
    context_.alignment = c.alignment;
    ASSERT_EQ(View_TopOfMessage(&view_), kEngineOk);
    device_.ClearDrawing();
    ASSERT_EQ(Draw(), kEngineOk);
    ASSERT_EQ(device_.inverted.size(), 1u);
    EXPECT_EQ(device_.inverted[0].x, c.x);
    EXPECT_EQ(device_.inverted[0].y, 0);
    EXPECT_EQ(device_.inverted[0].height, 11);  // from 0 to the height of "lg"
  }
}

TEST_F(ViewRenderTest, AnimationFramesFollowTheLoopByte) {
  struct Case {
    uint8_t loops;
    std::vector<uint16_t> frames;  // shown after the first, one per tick
    bool stops;
  };
  const Case cases[] = {
      {2, {1, 2, 3, 0, 1, 2, 3}, true},
      {1, {1, 2, 3}, true},
      {0, {1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loops);
    TearDown();
    SetUp();
    Mode(kTagEditModeViewer);
    Text("a");
    TInfo* anim = Picture(16, 16, 4, c.loops, kEmsBaseUserAnim);
    ASSERT_EQ(View_TopOfMessage(&view_), kEngineOk);
    ASSERT_EQ(CursorTag(), anim);
    ASSERT_EQ(Draw(), kEngineOk);
    ASSERT_EQ(view_.cursorMode, kCursorFocus);
    ASSERT_NE(view_.render.animTimer, 0);
    EXPECT_EQ(LastTimer()->ms, 200u);
    EXPECT_EQ(view_.render.frame, 0);
    std::vector<uint16_t> shown;
    for (size_t i = 0; i < c.frames.size(); ++i) {
      const uint8_t handle = view_.render.animTimer;
      ASSERT_NE(handle, 0) << "stopped after " << i;
      device_.ClearDrawing();
      const int refreshes = device_.refreshes;
      bool taken = false;
      ASSERT_EQ(Fire(handle, &taken), kEngineOk);
      ASSERT_TRUE(taken);
      ASSERT_EQ(device_.bits.size(), 1u);
      shown.push_back(static_cast<uint16_t>(device_.bits[0].bytes[0] - 1));
      EXPECT_EQ(device_.refreshes, refreshes + 1);
    }
    EXPECT_EQ(shown, c.frames);
    EXPECT_EQ(view_.render.animTimer == 0, c.stops);
    // A full redraw keeps the frame of the cursor's own picture.
    device_.ClearDrawing();
    ASSERT_EQ(Draw(), kEngineOk);
    ASSERT_EQ(device_.bits.size(), 1u);
    EXPECT_EQ(device_.bits[0].bytes[0] - 1, c.frames.back());
    Render_StopMediaPlaying(&view_);
    EXPECT_EQ(view_.render.frame, 0);
    EXPECT_EQ(view_.render.animTimer, 0);
  }
}

TEST_F(ViewRenderTest, FocusedObjectsPlayTheirMelodies) {
  Mode(kTagEditModeViewer);
  TInfo* pic = Picture(16, 16);
  EmsMedia* sound = SoundFor(pic, 0xA1);
  Text("x");
  TInfo* note = Melody(0xB2);
  ASSERT_EQ(View_TopOfMessage(&view_), kEngineOk);
  ASSERT_EQ(CursorTag(), pic);
  ASSERT_EQ(Draw(), kEngineOk);
  ASSERT_EQ(device_.melodies.size(), 1u);
  EXPECT_EQ(device_.melodies[0].kind, 2u);
  EXPECT_EQ(device_.melodies[0].data, sound->data);
  EXPECT_EQ(device_.melodies[0].length, 9u);
  // The focus frame around the picture at (2, 2).
  ASSERT_EQ(device_.focusLines.size(), 1u);
  EXPECT_EQ(device_.focusLines[0].first.x, 0);
  EXPECT_EQ(device_.focusLines[0].first.y, 0);
  EXPECT_EQ(device_.focusLines[0].second.x, 2 + 16 + 1);
  EXPECT_EQ(device_.focusLines[0].second.y, 2 + 16 + 1);

  // Forward: the music note takes the focus; the picture's melody is
  // cancelled before the note's starts.
  bool scrolled = false;
  ASSERT_EQ(View_Forward(&view_, &scrolled), kEngineOk);
  ASSERT_EQ(CursorTag(), note);
  const int cancels = device_.melodyCancels;
  ASSERT_EQ(Draw(), kEngineOk);
  ASSERT_EQ(device_.melodies.size(), 2u);
  EXPECT_EQ(device_.melodies[1].data, note->media.data);
  EXPECT_EQ(device_.melodies[1].length, 12u);
  EXPECT_GT(device_.melodyCancels, cancels);
  // A redraw of the same focus does not start it again.
  ASSERT_EQ(Draw(), kEngineOk);
  EXPECT_EQ(device_.melodies.size(), 2u);
  // Forward with no further focus and nothing to scroll: played again.
  ASSERT_EQ(View_Forward(&view_, &scrolled), kEngineOk);
  EXPECT_FALSE(scrolled);
  EXPECT_EQ(CursorTag(), note);
  EXPECT_EQ(device_.melodies.size(), 3u);
}

TEST_F(ViewRenderTest, MelodyStopsWhenNoDrawnPictureCarriesASound) {
  Mode(kTagEditModeViewer);
  TInfo* note = Melody(0xB2);
  for (int i = 0; i < 12; ++i) Text("line\n", 1);
  ASSERT_EQ(View_TopOfMessage(&view_), kEngineOk);
  ASSERT_EQ(CursorTag(), note);
  ASSERT_EQ(Draw(), kEngineOk);
  ASSERT_EQ(device_.melodies.size(), 1u);
  const int cancels = device_.melodyCancels;
  // Scroll the note out of view; the focus goes back to the BOF.
  bool scrolled = false;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(View_Forward(&view_, &scrolled), kEngineOk);
  EXPECT_GT(W().topLine, 0);
  EXPECT_EQ(CursorTag(), nullptr);
  ASSERT_EQ(Draw(), kEngineOk);
  EXPECT_EQ(device_.melodyCancels, cancels + 1);
  EXPECT_EQ(view_.render.melody, 0);
}

TEST_F(ViewRenderTest, WidePictureIsCutOnTheRightAndBelowTheView) {
  Mode(kTagEditModeEditor);
  Picture(80, 120);  // laid out 56 wide: rows of 10 bytes drawn 56 pixels wide
  ASSERT_EQ(View_TopOfMessage(&view_), kEngineOk);
  const uint16_t blocks = MemMgr_BlockCount();
  ASSERT_EQ(Draw(), kEngineOk);
  EXPECT_EQ(MemMgr_BlockCount(), blocks);  // every row copy freed
  // Rows from y 2 (the line's top gap) to the view's last row 99.
  ASSERT_EQ(device_.bits.size(), 98u);
  for (size_t row = 0; row < device_.bits.size(); ++row) {
    const auto& b = device_.bits[row];
    EXPECT_EQ(b.at.x, 2);
    EXPECT_EQ(b.at.y, 2 + static_cast<int>(row));
    EXPECT_EQ(b.bitmap.height, 1);
    EXPECT_EQ(b.bitmap.width, 56);
    ASSERT_EQ(b.bytes.size(), 7u);
    EXPECT_EQ(b.bytes[0], static_cast<uint8_t>(row * 10));
  }
}

TEST_F(ViewRenderTest, RowCopyWithoutMemoryEndsTheDrawingUnrefreshed) {
  Mode(kTagEditModeEditor);
  Picture(80, 40);
  ASSERT_EQ(View_TopOfMessage(&view_), kEngineOk);
  std::vector<void*> taken;
  for (uint32_t n = 4096; n > 0; n /= 2) {
    while (void* p = MemMgr_Allocate(n)) taken.push_back(p);
  }
  const int refreshes = device_.refreshes;
  const size_t states = scrollStates_.size();
  EXPECT_EQ(Draw(), kEngineOutOfMemory);
  EXPECT_EQ(device_.refreshes, refreshes);
  EXPECT_EQ(scrollStates_.size(), states + 1);  // still sent
  EXPECT_EQ(view_.render.blinkTimer, 0);
  for (void* p : taken) MemMgr_Deallocate(p);
  EXPECT_EQ(Draw(), kEngineOk);
  EXPECT_EQ(device_.refreshes, refreshes + 1);
}

TEST_F(ViewRenderTest, OffsetRawBitsAlignsTheRowsOnAByte) {
  struct Case {
    uint16_t width, height, first;
    std::vector<uint8_t> in, out;
  };
  const Case cases[] = {
      // 8 wide: whole bytes.
      {8, 3, 1, {0x11, 0x22, 0x33}, {0x22, 0x33}},
      // 12 wide: row 1 starts at bit 12.
      {12, 2, 1, {0xAB, 0xCD, 0xEF}, {0xDE, 0xF0}},
      // 4 wide, 2 bits per pixel? here 1 bit: row 3 at bit 12.
      {4, 4, 3, {0x12, 0x34}, {0x40}},
      {8, 2, 0, {0x5A, 0xA5}, {0x5A, 0xA5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width * 100 + c.first);
    DeviceBitmap b{c.height, c.width, c.in.data(), 1};
    ASSERT_EQ(Render_OffsetRawBits(c.first, &b), kEngineOk);
    EXPECT_EQ(b.height, c.height - c.first);
    EXPECT_NE(b.data, c.in.data());
    EXPECT_EQ(std::vector<uint8_t>(b.data, b.data + c.out.size()), c.out);
    MemMgr_Deallocate(const_cast<uint8_t*>(b.data));
  }
}

TEST_F(ViewRenderTest, SelectionAndPendingWordAreInverted) {
  Mode(kTagEditModeEditor);
  TInfo* t = Text("abcdef");
  ASSERT_EQ(View_TopOfMessage(&view_), kEngineOk);
  // Selection from after 'b' (anchor) to after 'd' (cursor).
  view_.anchorTag = TagPosition{t, 1, 0, 0};
  context_.cursor = TagPosition{t, 3, 0, 0};
  view_.selecting = 1;
  view_.cursorMode = kCursorSelecting;
  ASSERT_EQ(DisplayMgr_UpdateCursor(&view_), kEngineOk);
  ASSERT_EQ(Draw(), kEngineOk);
  ASSERT_EQ(device_.inverted.size(), 1u);  // the selecting cursor draws nothing here
  EXPECT_EQ(device_.inverted[0].x, 2 + 12);
  EXPECT_EQ(device_.inverted[0].width, 12);
  EXPECT_EQ(device_.inverted[0].height, 10);
  EXPECT_EQ(view_.render.blinkTimer, 0);  // no blinking while selecting
  // The reversed order gives the same region.
  view_.anchorTag = TagPosition{t, 3, 0, 0};
  context_.cursor = TagPosition{t, 1, 0, 0};
  ASSERT_EQ(DisplayMgr_UpdateCursor(&view_), kEngineOk);
  device_.ClearDrawing();
  ASSERT_EQ(Draw(), kEngineOk);
  ASSERT_EQ(device_.inverted.size(), 1u);
  EXPECT_EQ(device_.inverted[0].x, 14);
  EXPECT_EQ(device_.inverted[0].width, 12);

  // The pending word "cd" with one following character: the word inverted
  // whole, the follow text framed on three sides.
  view_.selecting = 0;
  view_.cursorMode = kCursorText;
  context_.cursor = TagPosition{t, 3, 2, 1};
  DisplayMgr_Invalidate(&view_, nullptr);
  ASSERT_EQ(DisplayMgr_UpdateCursor(&view_), kEngineOk);
  device_.ClearDrawing();
  ASSERT_EQ(Draw(), kEngineOk);
  ASSERT_EQ(device_.drawnTexts.size(), 4u);
  EXPECT_EQ(device_.drawnTexts[0], u"ab");
  EXPECT_EQ(device_.drawnTexts[1], u"cd");
  EXPECT_EQ(device_.drawnTexts[3], u"f");
  EXPECT_EQ(device_.drawnTexts[2], u"e");
  const int16_t wx = device_.textAt[1].x, ex = device_.textAt[2].x;
  std::vector<DeviceRegion> expect = {
      {wx, 2, 10, 12},                          // the word
      {ex, 2, 1, 6},                            // follow: top row
      {ex, 11, 1, 6},                           // bottom row
      {static_cast<int16_t>(ex + 6), 2, 10, 1}  // the column right of it
  };
  ASSERT_GE(device_.inverted.size(), 4u);
  for (size_t i = 0; i < expect.size(); ++i) {
    EXPECT_EQ(device_.inverted[i].x, expect[i].x) << i;
    EXPECT_EQ(device_.inverted[i].y, expect[i].y) << i;
    EXPECT_EQ(device_.inverted[i].height, expect[i].height) << i;
    EXPECT_EQ(device_.inverted[i].width, expect[i].width) << i;
  }
}

TEST_F(ViewRenderTest, ScrollStateAndScrollSizeFollowTheView) {
  Mode(kTagEditModeEditor);
  for (int i = 0; i < 12; ++i) Text("line\n", 1);  // 13 lines of 12 pixels
  ASSERT_EQ(View_TopOfMessage(&view_), kEngineOk);
  ASSERT_EQ(Draw(), kEngineOk);
  ASSERT_FALSE(scrollStates_.empty());
  EXPECT_EQ(scrollStates_.back(), static_cast<int32_t>(kRenderContentBelow));
  RenderScrollSize size{};
  ASSERT_EQ(Render_Size(&view_, &size), kEngineOk);
  EXPECT_EQ(size.flag, 0);
  EXPECT_EQ(size.total, 13 * 12);
  EXPECT_EQ(size.bottom, 100);
  EXPECT_EQ(size.top, 0);

  bool scrolled = false;
  ASSERT_EQ(View_ScrollDown(&view_, &scrolled), kEngineOk);
  ASSERT_TRUE(scrolled);
  ASSERT_EQ(Draw(), kEngineOk);
  EXPECT_EQ(scrollStates_.back(), static_cast<int32_t>(kRenderContentAbove | kRenderContentBelow));
  ASSERT_EQ(Render_Size(&view_, &size), kEngineOk);
  EXPECT_EQ(size.bottom, 12 + 100);
  EXPECT_EQ(size.top, 12);

  // A message shorter than the view.
  TearDown();
  SetUp();
  Mode(kTagEditModeEditor);
  Text("ab");
  ASSERT_EQ(View_TopOfMessage(&view_), kEngineOk);
  ASSERT_EQ(Draw(), kEngineOk);
  EXPECT_EQ(scrollStates_.back(), 0);
  size = RenderScrollSize{};
  ASSERT_EQ(Render_Size(&view_, &size), kEngineOk);
  EXPECT_EQ(size.flag, 0);
  EXPECT_EQ(size.total, 12);
  EXPECT_EQ(size.bottom, 12);
  EXPECT_EQ(size.top, 0);
  // Only what is laid out: a fresh layout is not read.
  DisplayMgr_Invalidate(&view_, nullptr);
  size = RenderScrollSize{0, 0, 0, 1};
  ASSERT_EQ(Render_Size(&view_, &size), kEngineOk);
  EXPECT_EQ(size.flag, 1);
  EXPECT_EQ(size.total, 0);
}

// ------------------------------------------------------------- view window

TEST_F(ViewRenderTest, TallLineScrollsInStepsBeforeTheNextLineComesUp) {
  Mode(kTagEditModeEditor);
  Picture(40, 198);  // line 0: 200 pixels in a view of 100, step 20
  for (int i = 0; i < 10; ++i) Text("line\n", 1);
  ASSERT_EQ(View_TopOfMessage(&view_), kEngineOk);
  EXPECT_EQ(W().topLineHeight, 200);
  EXPECT_EQ(W().bottomLine, 0);
  std::vector<std::pair<uint16_t, uint16_t>> seen;  // (top line, offset)
  for (int i = 0; i < 12; ++i) {
    bool scrolled = false;
    ASSERT_EQ(View_ScrollDown(&view_, &scrolled), kEngineOk);
    if (!scrolled) break;
    seen.emplace_back(W().topLine, W().topOffset);
    if (W().topLine != 0) break;
  }
  const std::vector<std::pair<uint16_t, uint16_t>> expect = {{0, 20},  {0, 40},  {0, 60}, {0, 80}, {0, 100},
                                                             {0, 120}, {0, 140}, {0, 160}, {0, 180}, {1, 0}};
  EXPECT_EQ(seen, expect);
  EXPECT_EQ(W().lastLine, kDLNoLine);
  // Up again: the tall line comes back with its bottom part showing.
  bool scrolled = false;
  ASSERT_EQ(View_ScrollUp(&view_, &scrolled), kEngineOk);
  EXPECT_TRUE(scrolled);
  EXPECT_EQ(W().topLine, 0);
  EXPECT_EQ(W().topOffset, 180);
  ASSERT_EQ(View_ScrollUp(&view_, &scrolled), kEngineOk);
  EXPECT_EQ(W().topOffset, 160);
}

TEST_F(ViewRenderTest, ScrollUpAtTheFirstLineReportsNoScroll) {
  Mode(kTagEditModeEditor);
  Text("abc");
  ASSERT_EQ(View_TopOfMessage(&view_), kEngineOk);
  bool scrolled = true;
  ASSERT_EQ(View_ScrollUp(&view_, &scrolled), kEngineOk);
  EXPECT_FALSE(scrolled);
  ASSERT_EQ(View_ScrollDown(&view_, &scrolled), kEngineOk);
  EXPECT_FALSE(scrolled);  // all of it is shown
  EXPECT_EQ(W().lastLine, 0);
  EXPECT_EQ(W().bottomOverflow, 0);
}

TEST_F(ViewRenderTest, LineMovesKeepTheAim) {
  Mode(kTagEditModeEditor);
  TInfo* a = Text("aaaaaaa\n", 1);
  TInfo* b = Text("bb\n", 1);
  TInfo* c = Text("ccccccc");
  ASSERT_EQ(View_TopOfMessage(&view_), kEngineOk);
  context_.cursor = TagPosition{a, 5, 0, 0};
  ASSERT_EQ(DisplayMgr_UpdateCursor(&view_), kEngineOk);
  View_UpdateHorizontalAim(&view_);
  EXPECT_EQ(W().aim, 2 + 36);
  struct Step {
    bool down;
    TInfo* tag;
    uint16_t index;
  };
  const Step steps[] = {
      {true, b, 1},   // the short line: after its last character
      {true, c, 5},   // the long line: back under the aim
      {true, c, 5},   // the last line: nothing moves
      {false, b, 1},  // up again through the short line
      {false, a, 5},
      {false, nullptr, 0},  // from line 0: before the first tag
  };
  for (const Step& s : steps) {
    bool scrolled = false;
    ASSERT_EQ(s.down ? View_ForwardLine(&view_, &scrolled) : View_BackwardLine(&view_, &scrolled), kEngineOk);
    EXPECT_EQ(CursorTag(), s.tag);
    EXPECT_EQ(context_.cursor.index, s.index);
    EXPECT_EQ(W().aim, 38);
  }
}

TEST_F(ViewRenderTest, LineEndsAndMessageEnds) {
  Mode(kTagEditModeEditor);
  TInfo* a = Text("aaaa bbbb cccc");  // line 0 "aaaa bbbb", line 1 " cccc"
  Softkey key{kSoftkeyRight, 5, 9, 0};
  view_.thirdSoftkey = &key;
  ASSERT_EQ(View_TopOfMessage(&view_), kEngineOk);
  EXPECT_EQ(CursorTag(), nullptr);
  EXPECT_EQ(key.enabled, 0);
  context_.cursor = TagPosition{a, 2, 0, 0};
  ASSERT_EQ(DisplayMgr_UpdateCursor(&view_), kEngineOk);
  ASSERT_EQ(View_RightOfLine(&view_), kEngineOk);
  EXPECT_EQ(context_.cursor.index, 8);  // after the last 'b'
  EXPECT_EQ(key.enabled, 1);
  ASSERT_EQ(View_LeftOfLine(&view_), kEngineOk);
  EXPECT_EQ(CursorTag(), nullptr);  // line 0 starts at the BOF
  context_.cursor = TagPosition{a, 12, 0, 0};
  ASSERT_EQ(DisplayMgr_UpdateCursor(&view_), kEngineOk);
  ASSERT_EQ(View_LeftOfLine(&view_), kEngineOk);
  EXPECT_EQ(context_.cursor.index, 9);  // after the swallowed space: the line's start
  EXPECT_EQ(view_.cursor.line, 1);
  ASSERT_EQ(View_RightOfLine(&view_), kEngineOk);
  EXPECT_EQ(context_.cursor.index, 13);  // the line ends at the EOF
  ASSERT_EQ(View_TopOfMessage(&view_), kEngineOk);
  ASSERT_EQ(View_BottomOfMessage(&view_), kEngineOk);
  EXPECT_EQ(CursorTag(), a);
  EXPECT_EQ(context_.cursor.index, 13);
  // Character moves go through the tag manager.
  bool scrolled = false;
  ASSERT_EQ(View_Backward(&view_, &scrolled), kEngineOk);
  EXPECT_EQ(context_.cursor.index, 12);
  ASSERT_EQ(View_Forward(&view_, &scrolled), kEngineOk);
  EXPECT_EQ(context_.cursor.index, 13);
  // No mode: refused.
  Mode(0);
  EXPECT_EQ(View_TopOfMessage(&view_), kEngineRefused);
  EXPECT_EQ(View_Forward(&view_, &scrolled), kEngineRefused);
  bool moved = true;
  EXPECT_EQ(View_FocusForward(&view_, &moved), kEngineRefused);
  EXPECT_FALSE(moved);
}

TEST_F(ViewRenderTest, EditorScrollsTheCursorIntoView) {
  Mode(kTagEditModeEditor);
  std::vector<TInfo*> lines;
  for (int i = 0; i < 12; ++i) lines.push_back(Text("line\n", 1));
  ASSERT_EQ(View_TopOfMessage(&view_), kEngineOk);
  EXPECT_EQ(W().bottomLine, 8);  // 9 lines of 12 reach 100 with the rule's one pixel
  ASSERT_EQ(View_BottomOfMessage(&view_), kEngineOk);
  EXPECT_EQ(W().lastLine, 12);
  EXPECT_EQ(W().bottomLine, 12);
  EXPECT_EQ(W().bottomOverflow, 0);
  EXPECT_EQ(view_.cursorMode, kCursorText);
  // Cursor far above: the view follows it line by line.
  context_.cursor = TagPosition{lines[1], 2, 0, 0};
  ASSERT_EQ(DisplayMgr_UpdateCursor(&view_), kEngineOk);
  bool scrolled = false;
  ASSERT_EQ(View_ScrollCursorIntoView(&view_, &scrolled), kEngineOk);
  EXPECT_TRUE(scrolled);
  EXPECT_EQ(W().topLine, 1);
  EXPECT_EQ(W().topOffset, 0);
  // A cursor line outside the view hides the cursor.
  ASSERT_EQ(View_ScrollDown(&view_, &scrolled), kEngineOk);
  EXPECT_EQ(view_.cursorMode, kCursorHidden);
}

TEST_F(ViewRenderTest, ViewerWithoutFocusScrollsALinePerPress) {
  Mode(kTagEditModeViewer);
  for (int i = 0; i < 12; ++i) Text("line\n", 1);
  ASSERT_EQ(View_TopOfMessage(&view_), kEngineOk);
  EXPECT_EQ(W().topLine, 0);
  std::vector<uint16_t> tops;
  for (int i = 0; i < 8; ++i) {
    bool scrolled = false;
    ASSERT_EQ(View_Forward(&view_, &scrolled), kEngineOk);
    tops.push_back(W().topLine);
    EXPECT_EQ(view_.cursor.element, DisplayMgr_GetBOF(&view_));
    EXPECT_EQ(CursorTag(), nullptr);
  }
  // 13 lines of 12 pixels in 100: from top line 5 on the rest shows whole.
  EXPECT_EQ(tops, (std::vector<uint16_t>{1, 2, 3, 4, 5, 5, 5, 5}));
  EXPECT_EQ(device_.melodies.size(), 0u);
}

TEST_F(ViewRenderTest, FocusWalkScrollsToObjectsAndWalksBack) {
  Mode(kTagEditModeViewer);
  Text("aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmm nnnn");  // wraps: 7 lines
  TInfo* p1 = Picture(16, 16);
  SoundFor(p1, 0xC3);
  TInfo* hot = Text("555", 0, 1);  // a telephone number
  TInfo* p2 = Picture(16, 16, 1, 0, kEmsBasePredefAnim);
  p2->media.number = 3;
  ASSERT_EQ(View_TopOfMessage(&view_), kEngineOk);
  EXPECT_EQ(CursorTag(), nullptr);  // nothing focusable in view
  device_.focusChanges.clear();
  struct Step {
    bool forward;
    TInfo* focus;
  };
  // The first press scrolls the cut picture line into view and focuses
  // it; at the end nothing moves; backward at the top keeps the picture,
  // whose line is still partly shown.
  const Step steps[] = {
      {true, p1}, {true, hot}, {true, p2}, {true, p2}, {false, hot}, {false, p1}, {false, p1}, {false, p1},
  };
  int i = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(i++);
    bool scrolled = false;
    ASSERT_EQ(s.forward ? View_Forward(&view_, &scrolled) : View_Backward(&view_, &scrolled), kEngineOk);
    EXPECT_EQ(CursorTag(), s.focus);
    // The hot text is underlined exactly while it has the focus.
    EXPECT_EQ((hot->media.format & 0x40) != 0, s.focus == hot);
  }
  // Extractable data seen on the way: the picture with its sound, the
  // telephone number, the predefined animation (nothing).
  bool saw_picture = false, saw_number = false;
  for (const auto& list : device_.focusChanges) {
    if (list.size() == 2 && list[0].mediaType == 4 && list[0].flags == 0x10 && list[1].mediaType == 6 &&
        list[1].flags == 0x20) {
      saw_picture = true;
    }
    if (list.size() == 1 && list[0].mediaType == 7) saw_number = true;
  }
  EXPECT_TRUE(saw_picture);
  EXPECT_TRUE(saw_number);
  EXPECT_EQ(W().topLine, 0);
  // Top and bottom of the message.
  ASSERT_EQ(View_BottomOfMessage(&view_), kEngineOk);
  EXPECT_EQ(CursorTag(), p2);
  EXPECT_EQ(device_.focusChanges.back().size(), 0u);
  ASSERT_EQ(View_TopOfMessage(&view_), kEngineOk);
  EXPECT_EQ(W().topLine, 0);
  EXPECT_EQ(CursorTag(), nullptr);
  EXPECT_EQ(device_.focusChanges.back().size(), 0u);
  EXPECT_EQ(hot->media.format & 0x40, 0);
}

TEST_F(ViewRenderTest, FocusedHotTextLosesItsUnderlineWhenItLeavesTheView) {
  Mode(kTagEditModeViewer);
  TInfo* hot = Text("123", 0, 1);
  hot->media.format = 0x40;  // underlined by the sender
  Text("\n", 1);
  for (int i = 0; i < 12; ++i) Text("line\n", 1);
  ASSERT_EQ(View_TopOfMessage(&view_), kEngineOk);
  ASSERT_EQ(CursorTag(), hot);
  EXPECT_EQ(hot->media.format, 0x00);  // the focus toggles the underline
  bool scrolled = false;
  ASSERT_EQ(View_Forward(&view_, &scrolled), kEngineOk);
  EXPECT_TRUE(scrolled);
  EXPECT_EQ(W().topLine, 1);
  EXPECT_EQ(CursorTag(), nullptr);
  EXPECT_EQ(hot->media.format, 0x40);  // the sender's format again
  ASSERT_FALSE(device_.focusChanges.empty());
  EXPECT_EQ(device_.focusChanges.back().size(), 0u);
  ASSERT_EQ(View_TopOfMessage(&view_), kEngineOk);
  EXPECT_EQ(CursorTag(), hot);
  ASSERT_EQ(View_BottomOfMessage(&view_), kEngineOk);
  EXPECT_EQ(CursorTag(), nullptr);
  EXPECT_EQ(hot->media.format, 0x40);
}

TEST_F(ViewRenderTest, BackwardFromTheBofStartsAtTheBottomLine) {
  Mode(kTagEditModeViewer);
  Text("x");
  TInfo* p1 = Picture(16, 16);
  Text("y\n", 1);
  TInfo* p2 = Picture(16, 16);
  ASSERT_EQ(View_TopOfMessage(&view_), kEngineOk);
  ASSERT_EQ(CursorTag(), p1);
  bool moved = false;
  ASSERT_EQ(View_FocusBackward(&view_, &moved), kEngineOk);
  EXPECT_FALSE(moved);  // nothing before the first picture: it keeps the focus
  EXPECT_EQ(CursorTag(), p1);
  ASSERT_EQ(View_TopOfMessage(&view_), kEngineOk);
  context_.cursor = TagPosition{};
  view_.cursor = DisplayPosition{DisplayMgr_GetBOF(&view_), 0, 0};
  ASSERT_EQ(View_FocusBackward(&view_, &moved), kEngineOk);
  EXPECT_TRUE(moved);
  EXPECT_EQ(CursorTag(), p2);
  EXPECT_EQ(view_.cursorMode, kCursorFocus);
}

}  // namespace
