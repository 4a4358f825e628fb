// A message composed by events played as a timed slide show on the
// emulated panel: each slide shot when its timer runs out and compared with
// the golden pictures in golden/ (HANDSET_UPDATE_GOLDEN=1 writes them).
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <strings.h>

#include <fstream>

#include <map>
#include <string>
#include <vector>

#include "libtessan/Mms/mmscommon/srce/om.h"
#include "libtessan/mmsctr/least/least_display.h"
#include "libtessan/Mms/tsnmmslib/EV/EVMgr/evmgr.h"
#include "libtessan/Mms/tsnmmslib/EV/ViewMgr/viewmgr.h"
#include "libtessan/Mms/tsnmmslib/PP/pp_api.h"
#include "libtessan/Mms/tsnmmslib/Globals/engine_time.h"
#include "libtessan/Mms/tsnmmslib/dal/dal_event.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"
#include "libtessan/Mms/tsnmmslib/mm/mm.h"
#include "libtessan/Mms/tsnmmslib/mm/mm_utils.h"
#include "platform/fs/root_fs.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "tests/handset_app/MMI/look/golden_compare.h"
#include "tests/handset_app/MMI/look/look_test_util.h"
#include "tests/support/run_tool.h"

namespace {

struct ShowTimer {
  uint32_t ms;
  EngineRequest* block;
};
std::map<uint32_t, ShowTimer> g_show;
uint32_t g_showNext = 0;
uint32_t g_showNow = 1000000;  // seconds since 1970

std::vector<std::pair<uint32_t, DalValue>> g_ownerSeen;

int ShowOwner(uint32_t event, uint16_t, DalValue value, EngineRequest*) {
  g_ownerSeen.emplace_back(event, value);
  return 0;
}

int AppendGif(GifFileType* gif, const GifByteType* bytes, int n) {
  auto* out = static_cast<std::string*>(gif->UserData);
  out->append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
  return n;
}

// A two-frame 32 x 24 GIF from giflib's encoder: red checks, then blue ones;
// with `loops` >= 0 a NETSCAPE2.0 loop count (0: for ever).
std::string TwoFrameGif(int loops = -1) {
  std::string out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, AppendGif, &error);
  GifColorType colours[4] = {{255, 255, 255}, {220, 0, 0}, {0, 0, 220}, {0, 0, 0}};
  ColorMapObject* map = GifMakeMapObject(4, colours);
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, 32, 24, 2, 0, map);
  if (loops >= 0) {
    const GifByteType count[3] = {1, static_cast<GifByteType>(loops & 0xFF), static_cast<GifByteType>(loops >> 8)};
    EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
    EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0");
    EGifPutExtensionBlock(gif, 3, count);
    EGifPutExtensionTrailer(gif);
  }
  for (int f = 0; f < 2; ++f) {
    GraphicsControlBlock gcb{};
    gcb.DelayTime = 20;
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(EGifGCBToExtension(&gcb, ext)), ext);
    EGifPutImageDesc(gif, 0, 0, 32, 24, false, nullptr);
    for (int y = 0; y < 24; ++y) {
      GifPixelType line[32];
      for (int x = 0; x < 32; ++x) line[x] = static_cast<GifPixelType>(((x / 4 + y / 4) % 2) != 0 ? 1 + f : 0);
      EGifPutLine(gif, line, 32);
    }
  }
  GifFreeMapObject(map);
  EGifCloseFile(gif, &error);
  return out;
}

class SlideShow : public look_testing::ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    if (HasFatalFailure()) return;
    lcd_OpenDevice();
    lk_ApplyColorTheme();
    FillPage(0, kLcdWhite);
    g_show.clear();
    g_showNext = 0;
    g_showNow = 1000000;
    g_TimerToBeIgnoredCount = 0;
    MmsDeviceOps ops;
    mmsctr_LeastDisplayOps(&ops);
    ops.DeviceMMSCreateTimer = [](uint32_t ms, uint8_t, EngineRequest* b) -> uint32_t {
      g_show[++g_showNext] = ShowTimer{ms, b};
      return g_showNext;
    };
    ops.DeviceMMSKillTimer = [](uint32_t id) {
      g_show.erase(id);
      return 1;
    };
    ops.DeviceGetMaxFilenameLength = [] { return 16; };
    ops.DeviceGetMaximumCharsToDisplay = []() -> uint32_t { return kMmsMaxCharsToDisplay; };
    ops.mms3_201StriCmp = [](const char* a, const char* b) {
      return a == nullptr || b == nullptr ? 2 : strcasecmp(a, b) == 0 ? 0 : 1;
    };
    ops.DeviceMMSGetTime = [](EngineDateTime* t) { TIM_ConvertTimeStamp(t, g_showNow); };
    mms_InstallDeviceOps(ops);
    mmsctr_SetDisplayStatus(kMmsDisplayHeld | kMmsDisplayShown);
    vm_BindColourNames();
    MmsEngineLayers layers;
    mm_BindEngineLayer(&layers);
    pp_BindEngineLayer(&layers);
    mms_InstallEngineLayers(layers);
    g_ownerSeen.clear();
    ASSERT_EQ(DAL_ApplicationInitialise(heap_.data(), kMmsClientHeapSize), 0);
    ASSERT_EQ(OM_Initialise(), ENoError);
    owner_.complete = ShowOwner;
  }
  void TearDown() override {
    if (pEditor != nullptr) EV_Uninitialize();
    Pump();
    OM_Closedown();
    DAL_ApplicationUnInitialise();
    mmsctr_SetDisplayStatus(0);
    mms_InstallEngineLayers(MmsEngineLayers{});
    mms_InstallDeviceOps(MmsDeviceOps{});
    ScreenFixture::TearDown();
  }
  static void Pump() {
    while (DAL_ProcessRTOSMessage(-1) == 1) {
    }
  }
  void NewDocument() {
    ASSERT_EQ(EV_CreateDocument(&owner_, 4, 0), 0u);
    e_ = pEditor;
  }
  void AddSlide(uint32_t duration, const std::string& text) {
    auto* q = static_cast<EvSlideRequest*>(MMS_MemMgr_Callocate(1, sizeof(EvSlideRequest)));
    q->release = MMS_MemMgr_Deallocate;
    q->duration = duration;
    ASSERT_EQ(EvmDispatchToStateTable(ETSN_InsertNewSlide, reinterpret_cast<DalValue>(q), 0), 0u);
    auto* t = static_cast<EvStringRecord*>(MMS_MemMgr_Callocate(1, sizeof(EvStringRecord)));
    t->release = [](void* r) {
      MMS_MemMgr_Deallocate(static_cast<EvStringRecord*>(r)->text);
      MMS_MemMgr_Deallocate(r);
    };
    t->text = static_cast<uint16_t*>(MMS_MemMgr_Callocate(static_cast<uint32_t>(text.size() + 1), 2));
    for (size_t i = 0; i < text.size(); ++i) t->text[i] = static_cast<unsigned char>(text[i]);
    t->byteLength = static_cast<uint32_t>(2 * text.size() + 2);
    ASSERT_EQ(EVM_SmilEventHandler(ETSN_InsertString, reinterpret_cast<DalValue>(t), 0), 0u);
    Pump();
  }
  // The preview plays from the first slide; a suspended viewer starts it once resumed.
  void Play() {
    ASSERT_EQ(EVM_SmilEventHandler(ETSN_Preview, 0, 0), 0u);
    ASSERT_EQ(EVM_SmilEventHandler(ETSN_Resume, 0, 0), 0u);
    Pump();
  }
  uint32_t Running(int slot) const {
    const auto it = g_show.find(e_->timers[slot].id);
    return e_->timers[slot].id == 0 || it == g_show.end() ? 0 : it->second.ms;
  }
  void Expire(int slot) {
    const uint32_t id = e_->timers[slot].id;
    ASSERT_NE(id, 0u);
    const ShowTimer t = g_show[id];
    g_show.erase(id);
    g_showNow += (t.ms + 999) / 1000;
    EVM_TimerHandler(ETSN_Timer, 0, id, t.block);
    Pump();
  }
  // A slide of 5 s with the two-frame GIF (`loops` as TwoFrameGif's),
  // inserted from the media folder and played.
  void PlayAnimatedSlide(int loops) {
    std::ofstream(plat::fs::Map("/data/mms/mmsimage/anim.gif"), std::ios::binary | std::ios::trunc)
        << TwoFrameGif(loops);
    const std::u16string name = u"anim.gif";
    ASSERT_EQ(EV_InsertObjectByName(7, reinterpret_cast<const uint16_t*>(name.c_str())), 0u);
    Pump();
    NewDocument();
    AddSlide(5000, "Animated");
    ASSERT_EQ(EVM_SmilEventHandler(ETSN_InsertObject, 3, 0), 0u);
    Pump();
    Play();
  }
  plat::png::Picture565 Shot() {
    lcd_FlushPage(0, 0, 0, kLcdWidth, kLcdHeight);
    return look_testing::Screenshot(root_);
  }
  void ExpectGolden(const std::string& name) {
    lcd_FlushPage(0, 0, 0, kLcdWidth, kLcdHeight);
    look_testing::ExpectGoldenPicture(name, look_testing::Screenshot(root_), root_);
  }

  std::vector<uint32_t> heap_ = std::vector<uint32_t>(kMmsClientHeapSize / 4);
  EngineRequest owner_{};
  EditorRecord* e_ = nullptr;
};

TEST_F(SlideShow, EachSlideShowsWhenThePreviousSlidesTimerRunsOut) {
  NewDocument();
  AddSlide(4000, "First slide: see you at six.");
  AddSlide(3000, "Second slide: bring the map.");
  Play();
  ASSERT_EQ(Running(kTimerSlide), 4000u);
  ExpectGolden("mms_show_first_slide");
  Expire(kTimerSlide);
  EXPECT_EQ(Running(kTimerSlide), 3000u);
  ExpectGolden("mms_show_second_slide");
}

TEST_F(SlideShow, PauseHoldsTheSlideResumeGoesOnAndStopEndsTheTimers) {
  NewDocument();
  AddSlide(4000, "Paused slide.");
  AddSlide(3000, "After the pause.");
  Play();
  ASSERT_NE(Running(kTimerSlide), 0u);
  ASSERT_EQ(EVM_SmilEventHandler(ETSN_PlayMode, 1, 0), 0u);
  Pump();
  EXPECT_EQ(Running(kTimerSlide), 0u);
  ExpectGolden("mms_show_paused");
  ASSERT_EQ(EVM_SmilEventHandler(ETSN_PlayMode, 0, 0), 0u);
  Pump();
  ASSERT_NE(Running(kTimerSlide), 0u);
  Expire(kTimerSlide);
  ExpectGolden("mms_show_after_pause");
  ASSERT_EQ(EVM_SmilEventHandler(ETSN_PlayMode, 3, 0), 0u);
  Pump();
  EXPECT_TRUE(g_show.empty());
}

TEST_F(SlideShow, AComposedMessageSavedAndOpenedPlaysTheSame) {
  // A 40 by 30 picture coded by cjpeg.
  std::string ppm = "P6\n40 30\n255\n";
  for (int i = 0; i < 40 * 30; ++i) ppm += std::string{static_cast<char>(i % 40 * 6), static_cast<char>(i / 40 * 8), 'd'};
  std::ofstream(root_ + "/photo.ppm", std::ios::binary) << ppm;
  handset_testing::RunTool(root_, {"cjpeg", "-quality", "90", "-outfile", root_ + "/photo.jpg", root_ + "/photo.ppm"});
  const std::string jpeg = handset_testing::ReadWholeFile(root_ + "/photo.jpg");
  ASSERT_GT(jpeg.size(), 100u);
  std::ofstream(plat::fs::Map("/data/mms/mmsimage/photo.jpg"), std::ios::binary) << jpeg;
  const std::u16string name = u"photo.jpg";
  ASSERT_EQ(EV_InsertObjectByName(7, reinterpret_cast<const uint16_t*>(name.c_str())), 0u);
  Pump();
  const uint32_t picture = 3;  // the object manager's first id

  auto* h = static_cast<MessageHeader*>(MMS_MemMgr_Callocate(1, sizeof(MessageHeader)));
  h->release = FreeDynamicMessageHeader;
  h->type = 3;
  h->folder = kMmFolderDraft;
  h->date = EngineDateTime{2, 2026, 5, 1, 12, 0, 0, 0};
  g_ownerSeen.clear();
  MM_CreateMessageEntryAsync(&owner_, h);
  Pump();
  ASSERT_EQ(g_ownerSeen.size(), 1u);
  ASSERT_EQ(g_ownerSeen[0].first, ETSN_FileOpDone);
  const auto id = static_cast<uint32_t>(g_ownerSeen[0].second);

  ASSERT_EQ(EV_CreateDocument(&owner_, 4, id), 0u);
  e_ = pEditor;
  ASSERT_EQ(EVM_SmilEventHandler(ETSN_Resume, 0, 0), 0u);
  Pump();
  AddSlide(4000, "Photo of the day");
  ASSERT_EQ(EVM_SmilEventHandler(ETSN_InsertObject, picture, 0), 0u);
  Pump();
  AddSlide(3000, "The end.");
  Play();
  ExpectGolden("mms_show_composed_first");
  Expire(kTimerSlide);
  ExpectGolden("mms_show_composed_second");
  ASSERT_EQ(EVM_SmilEventHandler(ETSN_Edit, 0, 0), 0u);
  Pump();
  g_ownerSeen.clear();
  ASSERT_EQ(EVM_SmilEventHandler(ETSN_SaveMsg, 0, 0), 0u);
  Pump();
  ASSERT_FALSE(g_ownerSeen.empty());
  EXPECT_EQ(g_ownerSeen.back().first, ETSN_FileOpDone);
  ASSERT_EQ(EV_Uninitialize(), 0u);
  Pump();

  // Opened for playing, resumed and played from its first slide: the same frames.
  FillPage(0, kLcdWhite);
  ASSERT_EQ(EV_PlayMessage(&owner_, id), 0u);
  Pump();
  e_ = pEditor;
  ASSERT_NE(e_, nullptr);
  ASSERT_EQ(EVM_SmilEventHandler(ETSN_Resume, 0, 0), 0u);
  Pump();
  ASSERT_EQ(EVM_SmilEventHandler(ETSN_PlayMode, 0, 0), 0u);
  Pump();
  ASSERT_NE(Running(kTimerSlide), 0u);
  ExpectGolden("mms_show_composed_first");
  Expire(kTimerSlide);
  ExpectGolden("mms_show_composed_second");
}

TEST_F(SlideShow, AnAnimatedPictureMovesToItsNextFrameWhenItsDelayRunsOut) {
  PlayAnimatedSlide(-1);
  ExpectGolden("mms_show_gif_first_frame");
  ASSERT_EQ(Running(kTimerAnimation), 200u) << "the frame's delay of 20 hundredths";
  Expire(kTimerAnimation);
  ExpectGolden("mms_show_gif_next_frame");
  EXPECT_EQ(Running(kTimerSlide), 5000u);
}

// A picture without a loop count runs once: its last frame stays for its
// delay and then for good. One that loops for ever starts again at its first.
TEST_F(SlideShow, AnAnimatedPictureLoopsBackToItsFirstFrameOnlyWhenItLoops) {
  for (const int loops : {-1, 0}) {
    SCOPED_TRACE(loops);
    PlayAnimatedSlide(loops);
    Expire(kTimerAnimation);
    ExpectGolden("mms_show_gif_next_frame");
    ASSERT_EQ(Running(kTimerAnimation), 200u);
    if (loops < 0) {
      Expire(kTimerAnimation);
      ExpectGolden("mms_show_gif_next_frame");
      EXPECT_EQ(Running(kTimerAnimation), 0u);
    } else {
      Expire(kTimerAnimation);
      ExpectGolden("mms_show_gif_first_frame");
      ASSERT_EQ(Running(kTimerAnimation), 200u);
      Expire(kTimerAnimation);
      ExpectGolden("mms_show_gif_next_frame");
    }
    EV_Uninitialize();
    Pump();
  }
}

}  // namespace

namespace {

bool SamePicture(const plat::png::Picture565& a, const plat::png::Picture565& b) {
  return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

// The user's scrolling moves a stopped slide's long text on screen and back;
// a resize redraws the same view.
TEST_F(SlideShow, ScrollingAStoppedSlideRedrawsItAndAResizeDrawsTheSameView) {
  NewDocument();
  std::string text;
  for (int i = 1; i <= 40; ++i) text += "Line " + std::to_string(i) + " of a long note. ";
  AddSlide(5000, text);
  Play();
  ASSERT_EQ(EVM_SmilEventHandler(ETSN_PlayMode, 3, 0), 0u);
  Pump();
  EXPECT_EQ(e_->dm.display.scrollPosition, 0) << "the preview starts at the top";
  const plat::png::Picture565 top = Shot();
  ASSERT_EQ(EVM_SmilEventHandler(ETSN_ResizeScreen, 0, 0), 0u);
  Pump();
  EXPECT_TRUE(SamePicture(top, Shot())) << "the same view after a resize";
  ASSERT_EQ(EVM_SmilEventHandler(ETSN_ScrollDown, 0, 0), 0u);
  Pump();
  EXPECT_EQ(e_->dm.display.scrollPosition, e_->dm.display.lineHeight);
  const plat::png::Picture565 down = Shot();
  EXPECT_FALSE(SamePicture(top, down)) << "the scrolled text is drawn";
  ASSERT_EQ(EVM_SmilEventHandler(ETSN_ScrollUp, 0, 0), 0u);
  Pump();
  EXPECT_EQ(e_->dm.display.scrollPosition, 0);
  EXPECT_TRUE(SamePicture(top, Shot())) << "back at the top, nothing of the scrolled view left";
}

TEST_F(SlideShow, TheMessageSizeIsCountedOnRequest) {
  NewDocument();
  AddSlide(5000, "Size");
  e_->dm.messageSize = 0;
  ASSERT_EQ(EVM_SmilEventHandler(ETSN_GetMessageSize, 0, 0), 0u);
  EXPECT_GT(e_->dm.messageSize, 0u);
  EXPECT_EQ(e_->dm.display.title.messageSize, e_->dm.messageSize);
}

}  // namespace

