// A message composed by events played as a timed slide show on the
// emulated panel: each slide shot when its timer runs out and compared with
// the golden pictures in golden/ (HANDSET_UPDATE_GOLDEN=1 writes them).
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <strings.h>

#include <cstring>

#include <fstream>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk_timer.h"
#include "libtessan/Mms/tsnmmslib/dal/dal_post_msg.h"
#include "libtessan/mmsctr/srce/timer/mmsdal_timer.h"
#include "platform/devices/board_abi.h"
#include "tests/support/kernel_tables.h"

#include "libtessan/Mms/mmscommon/srce/om.h"
#include "libtessan/Mms/tsnmmslib/MM1/mm1.h"
#include "libtessan/Mms/tsnmmslib/TM/tm.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_codes.h"
#include "tests/libtessan/Mms/tsnmmslib/EV/EVMgr/show_display.h"
#include "libtessan/Mms/tsnmmslib/EV/EVMgr/evmgr.h"
#include "libtessan/Mms/tsnmmslib/EV/ViewMgr/viewmgr.h"
#include "libtessan/Mms/tsnmmslib/PP/pp_api.h"
#include "libtessan/Mms/tsnmmslib/Globals/engine_time.h"
#include "libtessan/Mms/tsnmmslib/dal/dal_event.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"
#include "libtessan/Mms/tsnmmslib/mm/mm.h"
#include "libtessan/Mms/tsnmmslib/mm/mm_utils.h"
#include "libtessan/Mms/tsnmmslib/network/netif.h"
#include "libtessan/Mms/tsnmmslib/Globals/tsnstr.h"
#include "platform/fs/root_fs.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "tests/handset_app/MMI/look/golden_compare.h"
#include "tests/handset_app/MMI/look/look_test_util.h"
#include "tests/support/run_tool.h"

namespace {

// One armed engine timer: the period asked for, and the request that Expire hands back to
// EVM_TimerHandler.
struct ShowTimer {
  uint32_t ms;
  EngineRequest* block;
};
// Armed timers by id. An entry leaves when the engine kills the timer or Expire fires it, so an
// empty map means that no timer runs.
std::map<uint32_t, ShowTimer> g_show;
// Raised before use, so the first id is 1. An id of 0 in an editor's timer slot means that it
// holds no timer.
uint32_t g_showNext = 0;
// Only Expire moves this clock, so the engine sees no time pass between two steps of a test,
// however slow the machine is.
uint32_t g_showNow = 1000000;  // seconds since 1970
// True while the controller's task dispatches the engine's events. Pump then does nothing, so that
// the test's thread never runs engine events beside the task.
bool g_onBoard = false;

std::vector<std::pair<uint32_t, DalValue>> g_ownerSeen;
// The sounds started: object type and length.
std::vector<std::pair<int, uint32_t>> g_melodies;

int ShowOwner(uint32_t event, uint16_t, DalValue value, EngineRequest*) {
  g_ownerSeen.emplace_back(event, value);
  return 0;
}

// The HTTP side of a retrieval: each GET and POST is recorded with the
// handle the toolkit gives it; the test answers them.
struct TkRequest {
  uint32_t event;
  EngineRequest* owner;
  uint32_t handle;
};
// Requests in order of arrival. Receive counts on an empty list at its start, and SetUp empties it
// for each test.
std::vector<TkRequest> g_tk;
uint32_t g_tkNext = 100;

// The handle is written back and the request recorded before the done event goes out, so whoever
// handles that event finds both in place. No data comes from here; Respond sends it later. Other
// events are ignored with 0.
int ShowToolkit(uint32_t event, uint16_t, DalValue value, void*) {
  if (event == ETSN_MM1UPMmsPostStart) {
    auto* r = reinterpret_cast<TkPostStartRequest*>(value);
    *r->handle = ++g_tkNext;
    g_tk.push_back({event, r->owner, *r->handle});
    DAL_ClientProcessMessage(ETSN_MM1UpMmsPostStartDone, 1, 0, r->owner);
  } else if (event == ETSN_MM1UPMmsGet) {
    auto* r = reinterpret_cast<TkGetRequest*>(value);
    *r->handle = ++g_tkNext;
    g_tk.push_back({event, r->owner, *r->handle});
    MMS_POST_EVENT(ETSN_MM1UpMmsGetDone, 1, 0, r->owner);
  }
  return 0;
}

// giflib's write callback. `UserData` is the string given to EGifOpen, and giflib takes any return
// value other than `n` as a write error.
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
  // giflib makes a colour map only for a power of two entries; four colours need 2 bits a pixel,
  // the depth passed to EGifPutScreenDesc.
  ColorMapObject* map = GifMakeMapObject(4, colours);
  // The loop count and the frame delays are GIF89 extensions. The version has to be set before
  // EGifPutScreenDesc, which writes the file's signature.
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, 32, 24, 2, 0, map);
  if (loops >= 0) {
    // The loop count follows the leading 1 with its low byte first: 300 would be stored as 44, 1,
    // and 0 as 0, 0.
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
    // The call in the length argument also fills `ext`. Arguments are evaluated before
    // EGifPutExtension is entered, so it finds the four bytes ready. The block must come before
    // the image it applies to.
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(EGifGCBToExtension(&gcb, ext)), ext);
    EGifPutImageDesc(gif, 0, 0, 32, 24, false, nullptr);
    for (int y = 0; y < 24; ++y) {
      GifPixelType line[32];
      // Squares of 4 by 4 pixels alternate between white and the frame's colour, index 1 in the
      // first frame and 2 in the second. At x = 5, y = 0 the sum is 1, so the pixel is coloured;
      // at x = 5, y = 4 it is 2, so the pixel is white.
      for (int x = 0; x < 32; ++x) line[x] = static_cast<GifPixelType>(((x / 4 + y / 4) % 2) != 0 ? 1 + f : 0);
      EGifPutLine(gif, line, 32);
    }
  }
  GifFreeMapObject(map);
  // Closing writes the trailer through AppendGif, so `out` is a whole file only after this call.
  EGifCloseFile(gif, &error);
  return out;
}

class SlideShow : public look_testing::ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    // A failed assertion in the base SetUp returns only from that function, so it has to be
    // checked for here.
    if (HasFatalFailure()) return;
    lcd_OpenDevice();
    lk_ApplyColorTheme();
    FillPage(0, kLcdWhite);
    // The timers, the clock and the logs are globals that outlive a test, so each test resets
    // them.
    g_show.clear();
    g_showNext = 0;
    g_showNow = 1000000;
    g_TimerToBeIgnoredCount = 0;
    MmsDeviceOps ops;
    // Comes first, so that the assignments below win for any operation set in both places.
    show_DisplayOps(&ops);
    // The timer is only noted down. It runs out when a test calls Expire, so a show of several
    // seconds takes no real waiting.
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
    // A retrieval's network phases and its answer to the server.
    ops.DeviceNetworkActivate = [](uint32_t) -> uint32_t { return 0; };
    ops.DeviceNetworkDeactivate = [](uint32_t, int) -> uint32_t { return 0; };
    ops.DeviceBeginRetrieval = [](uint32_t) {};
    ops.DeviceEndRetrieval = [](uint32_t, uint32_t) {};
    ops.DeviceBeginAck = [](uint32_t) {};
    ops.DeviceEndAck = [](uint32_t, uint32_t) {};
    // Every notification is answered with an immediate retrieval; Receive relies on this to find
    // the GET in g_tk straight after the push.
    ops.DeviceCheckMmsRetrievalCondition = [](uint32_t, uint32_t, uint8_t, const uint16_t*) {
      return static_cast<int>(kMmsRetrieveNow);
    };
    ops.MMS_DeviceConfigDefaultServer = [](MSafeString* s) {
      s->text = GetUcs2String("http://mmsc.test.invalid/mms");
      s->length = MMS_GetStringBytes(s->text);
      return 0;
    };
    // Only the type and length are kept and the request is never completed, so a clip that was
    // started never reports its end in these tests.
    ops.DeviceMMSPlayMelody = [](int type, const uint8_t*, uint32_t length, EngineRequest*) -> uint8_t {
      g_melodies.emplace_back(type, length);
      return 1;
    };
    mms_InstallDeviceOps(ops);
    g_melodies.clear();
    show_SetDisplayStatus(kMmsDisplayHeld | kMmsDisplayShown);
    vm_BindColourNames();
    MmsEngineLayers layers;
    mm_BindEngineLayer(&layers);
    pp_BindEngineLayer(&layers);
    tm_BindEngineLayer(&layers);
    // The toolkit's place in the layers is taken by the test's own handler, which keeps retrievals
    // off the network.
    layers.tk_handler = ShowToolkit;
    mms_InstallEngineLayers(layers);
    g_ownerSeen.clear();
    g_tk.clear();
    ASSERT_EQ(DAL_ApplicationInitialise(heap_.data(), kMmsClientHeapSize), 0);
    ASSERT_EQ(OM_Initialise(), ENoError);
    owner_.complete = ShowOwner;
  }
  void TearDown() override {
    if (pEditor != nullptr) EV_Uninitialize();
    Pump();
    OM_Closedown();
    DAL_ApplicationUnInitialise();
    show_SetDisplayStatus(0);
    mms_InstallEngineLayers(MmsEngineLayers{});
    mms_InstallDeviceOps(MmsDeviceOps{});
    ScreenFixture::TearDown();
  }
  static void Pump() {
    // On the board the controller's task dispatches every event.
    if (g_onBoard) return;
    while (DAL_ProcessRTOSMessage(-1) == 1) {
    }
  }
  // `e_` is a copy of pEditor. A test that closes the editor and opens another must set it again,
  // or the timer helpers would read the closed one.
  void NewDocument() {
    ASSERT_EQ(EV_CreateDocument(&owner_, 4, 0), 0u);
    e_ = pEditor;
  }
  // The text goes into the slide just inserted, so calls in sequence build the show in playing
  // order. `duration` is in milliseconds. An assertion that fails here ends only this helper, not
  // the test that called it.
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
  // Gives the period the timer was armed with, not the time left, and 0 when the slot is empty or
  // its timer is no longer armed.
  uint32_t Running(int slot) const {
    const auto it = g_show.find(e_->timers[slot].id);
    return e_->timers[slot].id == 0 || it == g_show.end() ? 0 : it->second.ms;
  }
  // The timer is copied and erased before its handler runs, as the handler may arm the next one.
  // The clock moves first, so that the handler sees the time as passed. It counts whole seconds,
  // rounded up: 4000 ms add 4, and 200 ms add 1.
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
    // Id 3 is the first one the object manager gives. It must stand for the file just written,
    // also when a test calls this helper twice with different loop counts under the same file
    // name.
    ASSERT_EQ(EVM_SmilEventHandler(ETSN_InsertObject, 3, 0), 0u);
    Pump();
    Play();
  }
  // A 40 by 30 picture coded by cjpeg.
  std::string Jpeg() const {
    std::string ppm = "P6\n40 30\n255\n";
    for (int i = 0; i < 40 * 30; ++i) {
      ppm += std::string{static_cast<char>(i % 40 * 6), static_cast<char>(i / 40 * 8), 'd'};
    }
    std::ofstream(root_ + "/photo.ppm", std::ios::binary) << ppm;
    handset_testing::RunTool(root_,
                             {"cjpeg", "-quality", "90", "-outfile", root_ + "/photo.jpg", root_ + "/photo.ppm"});
    return handset_testing::ReadWholeFile(root_ + "/photo.jpg");
  }
  // What was drawn on the page is flushed to the panel first, as the screenshot is to hold all of
  // it.
  plat::png::Picture565 Shot() {
    lcd_FlushPage(0, 0, 0, kLcdWidth, kLcdHeight);
    return look_testing::Screenshot(root_);
  }
  void ExpectGolden(const std::string& name) {
    lcd_FlushPage(0, 0, 0, kLcdWidth, kLcdHeight);
    look_testing::ExpectGoldenPicture(name, look_testing::Screenshot(root_), root_);
  }

  // Runs a tool in the test's root and fails the test on a bad exit.
  void Tool(const std::vector<std::string>& args) { handset_testing::RunTool(root_, args); }
  // The encoders take their input as JSON, which cannot hold raw bytes. The cast keeps bytes from
  // 0x80 up from giving a negative index: 0xAF becomes "af".
  std::string Hex(const std::string& b) const {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (const char c : b) {
      out += digits[static_cast<uint8_t>(c) >> 4];
      out += digits[static_cast<uint8_t>(c) & 15];
    }
    return out;
  }
  // The record is posted to the owner of the request and carries the handle that ShowToolkit gave
  // it. It is not freed here.
  static void TkStatus(uint32_t event, const TkRequest& r) {
    auto* s = static_cast<TkStatusRecord*>(MMS_MemMgr_Callocate(1, sizeof(TkStatusRecord)));
    *s = TkStatusRecord{r.handle, 0};
    MMS_POST_EVENT(event, 1, reinterpret_cast<DalValue>(s), r.owner);
  }
  // The server's answer to a request, in pieces of 500 bytes.
  static void Respond(const TkRequest& r, const std::string& bytes) {
    // Start, data and end are all queued in this order before Pump runs any of them. An answer of
    // 1200 bytes goes out as 500, 500 and 200; an empty one has only the start and the end, which
    // is how the acknowledgement is answered.
    TkStatus(ETSN_MM1HandleMessageStart, r);
    for (size_t at = 0; at < bytes.size(); at += 500) {
      const std::string piece = bytes.substr(at, 500);
      auto* d = static_cast<TkDataRecord*>(MMS_MemMgr_Callocate(1, sizeof(TkDataRecord)));
      d->handle = r.handle;
      d->length = static_cast<uint32_t>(piece.size());
      d->bytes = static_cast<uint8_t*>(MMS_MemMgr_Allocate(d->length));
      std::memcpy(d->bytes, piece.data(), piece.size());
      MMS_POST_EVENT(ETSN_MM1HandleMessageData, 1, reinterpret_cast<DalValue>(d), r.owner);
    }
    TkStatus(ETSN_MM1HandleMessageEnd, r);
    Pump();
  }
  // A notification pushed, the message fetched at once from the server as
  // `retrieveConf`, and the fetch acknowledged: the inbox entry's id.
  int32_t Receive(const std::string& retrieveConf) {
    // The announced size is the real length of the answer, and the transaction id R1 is the one
    // that the test's retrieve-conf carries too.
    const std::string notification =
        R"([["message-type",130],["transaction-id","R1"],["mms-version",16],["from","+4471000001/TYPE=PLMN"],)"
        R"(["message-class","personal"],["message-size",)" +
        std::to_string(retrieveConf.size()) +
        R"(],["expiry",[0,86400]],["content-location","http://mmsc.test.invalid/m/1"]])";
    std::ofstream(root_ + "/notification.json") << notification;
    Tool({"python3", MMS_PDU_TOOL, "encode", root_ + "/notification.json", root_ + "/notification.pdu"});
    const std::string pdu = handset_testing::ReadWholeFile(root_ + "/notification.pdu");
    auto* d = static_cast<Mm1DataRecord*>(MMS_MemMgr_Callocate(1, sizeof(Mm1DataRecord)));
    d->length = static_cast<uint32_t>(pdu.size());
    d->bytes = static_cast<uint8_t*>(MMS_MemMgr_Allocate(d->length));
    std::memcpy(d->bytes, pdu.data(), pdu.size());
    // The callback ignores the result; what the push led to is read from g_tk and the message list
    // instead. The request lives on the stack and is used only while this function runs its Pump
    // calls.
    EngineRequest push{};
    push.complete = [](uint32_t, uint16_t, DalValue, EngineRequest*) { return 0; };
    EXPECT_EQ(TM_MMSHandlePushMessageAsync(&push, d), 0u);
    Pump();
    // Exactly one GET must have come by now, then exactly one POST after the answer; anything else
    // gives -1. Nothing here empties g_tk, so a second call in the same test would find too many
    // entries and give -1 as well.
    if (g_tk.size() != 1 || g_tk[0].event != ETSN_MM1UPMmsGet) return -1;
    Respond(g_tk[0], retrieveConf);
    if (g_tk.size() != 2 || g_tk[1].event != ETSN_MM1UPMmsPostStart) return -1;
    Respond(g_tk[1], "");
    int32_t id = -1;
    // The whole list is walked, so with several messages in the inbox the last one in list order
    // is returned. With none the id stays -1.
    for (const MessageNode* n = mm_message_list.first; n != nullptr; n = n->next) {
      if (n->header.folder == kMmFolderInbox && IsMMS(n->header.type)) id = n->header.id;
    }
    return id;
  }

  // Held as 32-bit words so that the heap starts on a four-byte boundary; a quarter of the size in
  // words is the full size in bytes.
  std::vector<uint32_t> heap_ = std::vector<uint32_t>(kMmsClientHeapSize / 4);
  EngineRequest owner_{};
  EditorRecord* e_ = nullptr;
};

// BoardSlideShow compares its frames with the same two golden pictures, so the slide texts in both
// tests have to stay equal.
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
  // In the tests here ETSN_PlayMode takes 1 to pause, 0 to play or go on and 3 to stop.
  ASSERT_EQ(EVM_SmilEventHandler(ETSN_PlayMode, 1, 0), 0u);
  Pump();
  EXPECT_EQ(Running(kTimerSlide), 0u);
  ExpectGolden("mms_show_paused");
  ASSERT_EQ(EVM_SmilEventHandler(ETSN_PlayMode, 0, 0), 0u);
  Pump();
  // The resumed timer may be armed with the rest of the slide's time, so only a running timer is
  // asked for, not a period.
  ASSERT_NE(Running(kTimerSlide), 0u);
  Expire(kTimerSlide);
  ExpectGolden("mms_show_after_pause");
  ASSERT_EQ(EVM_SmilEventHandler(ETSN_PlayMode, 3, 0), 0u);
  Pump();
  EXPECT_TRUE(g_show.empty());
}

TEST_F(SlideShow, AComposedMessageSavedAndOpenedPlaysTheSame) {
  const std::string jpeg = Jpeg();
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
  // The completion's value is the id of the new entry. The document is created under it, and after
  // saving it is what EV_PlayMessage opens.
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
  // Playing is left for editing before the message is saved.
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
  // The editor was closed and a new one opened, so the fixture's copy must follow before Running
  // and Expire use it.
  e_ = pEditor;
  ASSERT_NE(e_, nullptr);
  ASSERT_EQ(EVM_SmilEventHandler(ETSN_Resume, 0, 0), 0u);
  Pump();
  // A message opened for playing starts out stopped, so resuming it is not enough; the play event
  // starts the slide timer.
  ASSERT_EQ(EVM_SmilEventHandler(ETSN_PlayMode, 0, 0), 0u);
  Pump();
  ASSERT_NE(Running(kTimerSlide), 0u);
  // The same golden names as before saving: any change to text, picture or layout on the way
  // through the store shows up here.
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
  // The slide's own timer is still armed for its full period; a new frame neither ends nor
  // replaces it with another length.
  EXPECT_EQ(Running(kTimerSlide), 5000u);
}

// A picture without a loop count runs once: its last frame stays for its
// delay and then for good. One that loops for ever starts again at its first.
TEST_F(SlideShow, AnAnimatedPictureLoopsBackToItsFirstFrameOnlyWhenItLoops) {
  // Both rounds go from the first frame to the second. Without a loop count the next expiry keeps
  // the second frame and arms no timer; with count 0 it brings back the first frame with another
  // 200 ms, and then the second again.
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
    // The next round creates a document of its own, so this editor has to be closed first.
    EV_Uninitialize();
    Pump();
  }
}

}  // namespace

namespace {

bool SamePicture(const plat::png::Picture565& a, const plat::png::Picture565& b) {
  return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

// The same pixels left of the scroll bar, whose thumb follows
// the estimated line count.
bool SameLeftOfTheBar(const plat::png::Picture565& a, const plat::png::Picture565& b) {
  if (a.width != b.width || a.height != b.height) return false;
  for (int y = 0; y < a.height; ++y) {
    // Pixels from kMmsScrollBarX on are left out; the minimum keeps a picture narrower than that
    // from being read past its row.
    for (int x = 0; x < std::min<int>(a.width, kMmsScrollBarX); ++x) {
      const auto at = static_cast<size_t>(y * a.width + x);
      if (a.pixels[at] != b.pixels[at]) return false;
    }
  }
  return true;
}

// The user's scrolling moves a stopped slide's long text on screen and back;
// a resize redraws the same view.
TEST_F(SlideShow, ScrollingAStoppedSlideRedrawsItAndAResizeDrawsTheSameView) {
  NewDocument();
  std::string text;
  // Forty sentences make the text higher than the view, which scrolling needs.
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
  // One scroll event moves the text by exactly one line height, so a single step up has to end at
  // 0 again.
  EXPECT_EQ(e_->dm.display.scrollPosition, e_->dm.display.lineHeight);
  const plat::png::Picture565 down = Shot();
  EXPECT_FALSE(SamePicture(top, down)) << "the scrolled text is drawn";
  ASSERT_EQ(EVM_SmilEventHandler(ETSN_ScrollUp, 0, 0), 0u);
  Pump();
  EXPECT_EQ(e_->dm.display.scrollPosition, 0);
  EXPECT_TRUE(SamePicture(top, Shot())) << "back at the top, nothing of the scrolled view left";
}

// A resize of a slide scrolled beyond its first view lays out the lines
// down to the view again and draws the same picture.
TEST_F(SlideShow, AResizeOfAScrolledSlideDrawsTheSameView) {
  NewDocument();
  std::string text;
  for (int i = 1; i <= 40; ++i) text += "Line " + std::to_string(i) + " of a long note. ";
  AddSlide(5000, text);
  Play();
  ASSERT_EQ(EVM_SmilEventHandler(ETSN_PlayMode, 3, 0), 0u);
  Pump();
  // Twelve lines are meant to pass a whole view height, and the assertion below makes sure of it;
  // otherwise the resize would not have to lay out lines above the view.
  for (int k = 0; k < 12; ++k) {
    ASSERT_EQ(EVM_SmilEventHandler(ETSN_ScrollDown, 0, 0), 0u);
    Pump();
  }
  const int32_t scrolled = e_->dm.display.scrollPosition;
  ASSERT_GT(scrolled, e_->dm.display.viewHeight) << "scrolled past the first view";
  const plat::png::Picture565 before = Shot();
  ASSERT_EQ(EVM_SmilEventHandler(ETSN_ResizeScreen, 0, 0), 0u);
  Pump();
  EXPECT_EQ(e_->dm.display.scrollPosition, scrolled);
  EXPECT_TRUE(SameLeftOfTheBar(before, Shot())) << "the same lines after a resize";
  ASSERT_EQ(EVM_SmilEventHandler(ETSN_ScrollDown, 0, 0), 0u);
  Pump();
  EXPECT_EQ(e_->dm.display.scrollPosition, scrolled + e_->dm.display.lineHeight) << "and it scrolls on";
}

// The edit view measures a picture when it comes and again when another
// replaces it, and drops the shown picture's data when it goes.
TEST_F(SlideShow, TheEditViewMeasuresAPictureWhenItComesOrIsReplaced) {
  std::ofstream(plat::fs::Map("/data/mms/mmsimage/photo.jpg"), std::ios::binary) << Jpeg();
  std::ofstream(plat::fs::Map("/data/mms/mmsimage/anim.gif"), std::ios::binary) << TwoFrameGif();
  // The order matters: ids are given as objects are inserted, so the photo gets 3 and the
  // animation 4.
  for (const std::u16string name : {u"photo.jpg", u"anim.gif"}) {
    ASSERT_EQ(EV_InsertObjectByName(7, reinterpret_cast<const uint16_t*>(name.c_str())), 0u);
    Pump();
  }
  const uint32_t photo = 3;  // the object manager's ids in insertion order
  const uint32_t anim = 4;
  NewDocument();
  AddSlide(5000, "Pictures");
  ASSERT_EQ(EVM_SmilEventHandler(ETSN_InsertObject, photo, 0), 0u);
  Pump();
  // The slide stays the same one while its picture is replaced and deleted, so `slide` is fetched
  // once, but `slide->image` has to be read again after each event.
  const SmilSlide* slide = EvCurrentSlide(e_);
  ASSERT_NE(slide->image, nullptr);
  EXPECT_EQ(slide->image->naturalWidth, 40);
  EXPECT_EQ(slide->image->naturalHeight, 30);
  EXPECT_EQ(e_->imageLayoutState, kDmImageLaidOut);
  ASSERT_EQ(EVM_SmilEventHandler(ETSN_InsertObject, anim, 0), 0u);
  Pump();
  ASSERT_NE(slide->image, nullptr);
  EXPECT_EQ(slide->image->objectId, anim);
  EXPECT_EQ(slide->image->naturalWidth, 32) << "the replacing picture is measured";
  EXPECT_EQ(slide->image->naturalHeight, 24);
  ASSERT_EQ(EVM_SmilEventHandler(ETSN_DeleteObject, 1, 0), 0u);
  Pump();
  EXPECT_EQ(slide->image, nullptr);
  EXPECT_EQ(e_->dm.imageRecord, nullptr) << "the removed picture's data is released";
  EXPECT_EQ(e_->dm.imageDecoder, nullptr);
  // A slide without a picture counts as laid out too, so nothing is left waiting to be measured.
  EXPECT_EQ(e_->imageLayoutState, kDmImageLaidOut);
}

TEST_F(SlideShow, TheMessageSizeIsCountedOnRequest) {
  NewDocument();
  AddSlide(5000, "Size");
  // Set to 0 first, so that the value found below can only come from the request.
  e_->dm.messageSize = 0;
  ASSERT_EQ(EVM_SmilEventHandler(ETSN_GetMessageSize, 0, 0), 0u);
  EXPECT_GT(e_->dm.messageSize, 0u);
  EXPECT_EQ(e_->dm.display.title.messageSize, e_->dm.messageSize);
}

}  // namespace

namespace {

// A message another handset sent: a SMIL presentation of two slides (a
// picture above its text with a voice clip, then an animated picture with
// its text), coded as a WSP multipart by the codec fixture's encoder, sent
// as an m-retrieve-conf by the relay's encoder, fetched and stored by the
// transaction manager, and played from the inbox.
TEST_F(SlideShow, AReceivedMessagePlaysAsATimedSlideShow) {
  // Each `src` must equal the `location` of a part in the multipart below. The durations of 4 s
  // and 5 s come back as the slide timers of 4000 and 5000 ms.
  const std::string smil =
      "<smil><head><layout><root-layout width=\"128\" height=\"92\"/>"
      "<region id=\"Image\" top=\"0\" left=\"0\" width=\"100%\" height=\"50%\"/>"
      "<region id=\"Text\" top=\"50%\" left=\"0\" width=\"100%\" height=\"50%\"/></layout></head><body>"
      "<par dur=\"4s\"><img src=\"photo.jpg\" region=\"Image\"/><text src=\"hello.txt\" region=\"Text\"/>"
      "<audio src=\"voice.amr\"/></par>"
      "<par dur=\"5s\"><img src=\"anim.gif\" region=\"Image\"/><text src=\"bye.txt\" region=\"Text\"/></par>"
      "</body></smil>";
  // Six header bytes and 320 bytes of filling make 326, the length the melody operation must be
  // given if the clip arrives whole.
  const std::string amr = "#!AMR\n" + std::string(320, '\x3C');
  // Binary parts travel as hex. The parts do not follow the order of the presentation: hello.txt
  // stands before photo.jpg, though the first slide names the picture first.
  const std::string spec =
      R"({"type":51,"params":[[9,"application/smil"],[10,"<start>"]],"parts":[)"
      R"({"type":"application/smil","location":"start.smil","id":"<start>","data_hex":")" + Hex(smil) + R"("},)"
      R"({"type":3,"charset":106,"location":"hello.txt","data":"Greetings from the harbour"},)"
      R"({"type":"image/jpeg","location":"photo.jpg","data_hex":")" + Hex(Jpeg()) + R"("},)"
      R"({"type":"audio/amr","location":"voice.amr","data_hex":")" + Hex(amr) + R"("},)"
      R"({"type":"image/gif","location":"anim.gif","data_hex":")" + Hex(TwoFrameGif(0)) + R"("},)"
      R"({"type":3,"charset":106,"location":"bye.txt","data":"See you soon"}]})";
  std::ofstream(root_ + "/body.json") << spec;
  Tool({"python3", MSGCODECS_FIXTURE, "body", root_ + "/body.json", root_ + "/body.bin"});
  // The body is the multipart just encoded, so body.bin must exist by now. The transaction id has
  // to be R1, as in the notification that Receive pushes.
  std::ofstream(root_ + "/conf.json")
      << R"({"headers":[["message-type",132],["transaction-id","R1"],["mms-version",16],["message-id","srv-7"],)"
         R"(["from","+4471000001/TYPE=PLMN"],["to","4712/TYPE=PLMN"],["subject","Harbour"]],"body":")" +
             Hex(handset_testing::ReadWholeFile(root_ + "/body.bin")) + R"("})";
  Tool({"python3", MMS_PDU_TOOL, "encode", root_ + "/conf.json", root_ + "/conf.pdu"});
  const int32_t id = Receive(handset_testing::ReadWholeFile(root_ + "/conf.pdu"));
  ASSERT_GE(id, 0) << "the message was fetched and stored";

  ASSERT_EQ(EV_PlayMessage(&owner_, static_cast<uint32_t>(id)), 0u);
  Pump();
  e_ = pEditor;
  ASSERT_NE(e_, nullptr);
  ASSERT_EQ(EVM_SmilEventHandler(ETSN_Resume, 0, 0), 0u);
  Pump();
  ASSERT_EQ(EVM_SmilEventHandler(ETSN_PlayMode, 0, 0), 0u);
  Pump();
  // The first slide: its picture, text and clip for 4 s.
  EXPECT_EQ(Running(kTimerSlide), 4000u);
  ASSERT_EQ(g_melodies.size(), 1u);
  EXPECT_EQ(g_melodies[0].first, static_cast<int>(pp_type::kAmr));
  EXPECT_EQ(g_melodies[0].second, amr.size());
  ExpectGolden("mms_received_first");

  // Paused: the slide stays and its timer stops; resumed, it goes on.
  ASSERT_EQ(EVM_SmilEventHandler(ETSN_PlayMode, 1, 0), 0u);
  Pump();
  EXPECT_EQ(Running(kTimerSlide), 0u);
  ASSERT_EQ(EVM_SmilEventHandler(ETSN_PlayMode, 0, 0), 0u);
  Pump();
  ASSERT_NE(Running(kTimerSlide), 0u);
  EXPECT_EQ(g_melodies.size(), 1u) << "the clip that played on through the pause is not started again";
  // No clip waits to be started either, so resuming has not put the sound off until later.
  EXPECT_EQ(e_->melody.queued, nullptr);
  Expire(kTimerSlide);

  // The second slide: the animated picture's two frames.
  EXPECT_EQ(Running(kTimerSlide), 5000u);
  ExpectGolden("mms_received_second");
  ASSERT_EQ(Running(kTimerAnimation), 200u);
  Expire(kTimerAnimation);
  ExpectGolden("mms_received_second_next_frame");

  // Stopped: no timer runs and the slide stays on screen.
  ASSERT_EQ(EVM_SmilEventHandler(ETSN_PlayMode, 3, 0), 0u);
  Pump();
  // A stop ends the animation's timer together with the slide's, so the second frame has to stay.
  EXPECT_TRUE(g_show.empty());
  ExpectGolden("mms_received_second_next_frame");
}

}  // namespace

namespace {

using plat::board::Clock;
using plat::devices::kRelTickNanos;

// A job the test hands to the controller's task, as a post of this slot.
constexpr int32_t kRunJob = -1000;
// Guards g_job and g_jobRan, which the test's thread and the controller's task share. There is
// room for one job at a time, so InTask must be called from one thread only.
std::mutex g_jobMu;
std::condition_variable g_jobDone;
std::function<void()> g_job;
bool g_jobRan = false;

// The controller's dispatch: a posted engine event, or the test's job.
const RtkTransition* OnBoardPost(RtkReceived* r) {
  const auto* m = reinterpret_cast<const MmsDalPostRtosMsg*>(r->message);
  if (m->slot != kRunJob) {
    DAL_ProcessRTOSMessage(m->slot);
    return nullptr;
  }
  // The job is copied under the lock but runs without it. InTask needs the same lock to give up
  // its wait, so a job that held it could block the test beyond the time limit.
  std::function<void()> job;
  {
    std::lock_guard<std::mutex> lock(g_jobMu);
    job = g_job;
  }
  job();
  {
    // Setting the flag under the lock keeps the notification from falling between the waiter's
    // check and its sleep.
    std::lock_guard<std::mutex> lock(g_jobMu);
    g_jobRan = true;
  }
  g_jobDone.notify_all();
  return nullptr;
}

// The engine's wake-up for a queued event: the controller's task runs
// every event of the slide show.
void BoardPostRtosMessage(int32_t slot) {
  auto* m = static_cast<MmsDalPostRtosMsg*>(RtkGetMemory(sizeof(MmsDalPostRtosMsg)));
  if (m == nullptr) return;
  m->slot = slot;
  m->spare = 0;
  // A message that was sent now belongs to the receiving side; only one that was refused is
  // released here.
  if (Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMS), RtkAddress(0, PID_MMS), MMSDAL_POST_RTOS_MSG, m) != RtkOk)
    RtkReleaseMemory(m);
}

// All eight private timers lead to the same expiry handler, and engine posts and test jobs share
// one message. Any other message is dropped by the default row.
const RtkTransition kBoardState[] = {
    RtkRow(MMSDAL_POST_RTOS_MSG, OnBoardPost, nullptr),
    RtkRow(MMSDAL_PRIVATE_TIMER1, mmsdal1_1ExpiryPrivateTimer, nullptr),
    RtkRow(MMSDAL_PRIVATE_TIMER2, mmsdal1_1ExpiryPrivateTimer, nullptr),
    RtkRow(MMSDAL_PRIVATE_TIMER3, mmsdal1_1ExpiryPrivateTimer, nullptr),
    RtkRow(MMSDAL_PRIVATE_TIMER4, mmsdal1_1ExpiryPrivateTimer, nullptr),
    RtkRow(MMSDAL_PRIVATE_TIMER5, mmsdal1_1ExpiryPrivateTimer, nullptr),
    RtkRow(MMSDAL_PRIVATE_TIMER6, mmsdal1_1ExpiryPrivateTimer, nullptr),
    RtkRow(MMSDAL_PRIVATE_TIMER7, mmsdal1_1ExpiryPrivateTimer, nullptr),
    RtkRow(MMSDAL_PRIVATE_TIMER8, mmsdal1_1ExpiryPrivateTimer, nullptr),
    RtkDefaultRow([](RtkReceived*) -> const RtkTransition* { return nullptr; }, nullptr),
};
RtkFsmControl g_boardFsm{};
const RtkProcessRecord kBoardRecord = {&g_boardFsm, nullptr, kBoardState, kRtkStateMachine, PID_MMS};
const RtkTaskDescriptor kBoardDescriptor = {&kBoardRecord, 1, 1, 1};

// The process instance is created before the loop starts, so that messages for PID_MMS have a
// receiver. Its number is not needed afterwards.
void* BoardMmsTask(void*) {
  uint8_t instance = 0;
  Rtk05_3CreateProcessInstance(PID_MMS, &instance);
  RtkTaskLoop(&kBoardDescriptor);
  return nullptr;
}

// The slide show in the controller's task, its timers on the controller's
// private timers over the board's timer driver, its time the board clock.
class BoardSlideShow : public SlideShow {
 protected:
  // The base SetUp starts the engine on the test's thread while g_onBoard is still false. Only
  // then is the kernel started and the operations exchanged; g_onBoard is set last, when the task
  // can take over the dispatching.
  void SetUp() override {
    SlideShow::SetUp();
    if (HasFatalFailure()) return;
    for (auto& p : index_) p = RtkProcessIndex{};
    index_[PID_MMS] = RtkProcessIndex{&kBoardDescriptor, 0};
    tasks_[0] = {"Task0", 1, 4096, nullptr, 0xFD, 0xFF};
    tasks_[1] = {"MmsShow", 76, 262144, BoardMmsTask, 0xFF, 0xFF};
    RtkInitWithTables(handset_testing::KernelTables(tasks_, index_).Program());
    // Starts from the operations already installed and replaces only the wake-up, the two timer
    // calls and the time; display, sound and the rest stay as in SlideShow.
    MmsDeviceOps ops = mms_DeviceOps();
    ops.DevicePostRTOSMessage = BoardPostRtosMessage;
    ops.DeviceMMSCreateTimer = DeviceMMSCreateTimer;
    ops.DeviceMMSKillTimer = DeviceMMSKillTimer;
    ops.DeviceMMSGetTime = [](EngineDateTime* t) {
      TIM_ConvertTimeStamp(t, 1000000 + static_cast<uint32_t>(Clock::Now() / 1000000000));
    };
    mms_InstallDeviceOps(ops);
    mmsdal1_19KillAllPrivateTimers();
    mmsdal1_0InitPrivateTimer();
    // Moves the clock to a tick boundary, so that the tests can count whole ticks. With ticks of
    // 7.8125 ms a clock at 10 ms moves 5.625 ms on to 15.625 ms, which is two ticks.
    Clock::Advance(kRelTickNanos - Clock::Now() % kRelTickNanos);
    g_onBoard = true;
  }
  void TearDown() override {
    // The editor is closed in the task that owns it, and its last events are run there before the
    // kernel stops. With g_onBoard false again, the base TearDown can pump on the test's thread. A
    // SetUp that ended early skips all this.
    if (g_onBoard) {
      InTask([] {
        if (pEditor != nullptr) EV_Uninitialize();
      });
      Settle();
      RtkStop();
      RtkCloseTimerDevice();
      g_onBoard = false;
    }
    SlideShow::TearDown();
  }
  // Runs `job` in the controller's task and waits for it.
  static void InTask(std::function<void()> job) {
    {
      // The job is in place before its message is sent, as the task may run it at once. A job must
      // not call InTask itself: the task would wait for a message that only it can handle.
      std::lock_guard<std::mutex> lock(g_jobMu);
      g_job = std::move(job);
      g_jobRan = false;
    }
    auto* m = static_cast<MmsDalPostRtosMsg*>(RtkGetMemory(sizeof(MmsDalPostRtosMsg)));
    ASSERT_NE(m, nullptr);
    m->slot = kRunJob;
    m->spare = 0;
    ASSERT_EQ(Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMS), RtkAddress(0, PID_MMS), MMSDAL_POST_RTOS_MSG, m), RtkOk);
    std::unique_lock<std::mutex> lock(g_jobMu);
    // The flag is checked before sleeping, so a job that ended before the wait began is noticed
    // too. A failed assertion ends only InTask, and the test goes on.
    ASSERT_TRUE(g_jobDone.wait_for(lock, std::chrono::seconds(20), [] { return g_jobRan; }));
  }
  // Waits until the engine's queue is empty: every event posted so far,
  // and those they posted, dispatched.
  static void Settle() {
    // The queue is looked at from inside the task, behind the posts already sent to it. Events
    // that keep posting new ones would never let it empty, so the rounds are limited.
    for (int k = 0; k < 1000; ++k) {
      bool pending = false;
      InTask([&pending] {
        uint32_t event = 0;
        pending = DAL_ReadMessageQueue(-1, &event) == 1;
      });
      if (!pending) return;
    }
    ADD_FAILURE() << "the engine's queue never emptied";
  }
  // Runs the board clock `n` ticks on, then waits (bounded) until `done`
  // holds in the controller's task.
  static bool TicksUntil(uint32_t n, const std::function<bool()>& done, int tries = 2000) {
    // The clock jumps by all the ticks at once, but the expiry reaches the task through other
    // threads, so `done` is polled with short real pauses. A check that something does not happen
    // uses up every try, which is why those calls pass 100 instead of 2000.
    Clock::Advance(static_cast<int64_t>(n) * kRelTickNanos);
    for (int k = 0; k < tries; ++k) {
      bool now = false;
      InTask([&] { now = done(); });
      if (now) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  void GoldenInTask(const std::string& name) {
    // Events still queued may draw, so they are run first. The comparison itself is a job, so the
    // task cannot draw while the picture is taken.
    Settle();
    InTask([&] { ExpectGolden(name); });
  }
  // The task changes the timer slots, so this is called from within jobs. It gives 0 without an
  // editor and while no slide timer is armed.
  uint32_t SlideTimerId() const { return e_ == nullptr ? 0 : e_->timers[kTimerSlide].id; }

  RtkTaskDefinition tasks_[2];
  RtkProcessIndex index_[kRtkLiveProcessCount];
};

// The frames are those of the same show on the test's own timers; each
// slide changes only when its period's last tick has run.
TEST_F(BoardSlideShow, TheBoardsTimerDriverRunsTheSlideShow) {
  // Pump returns at once on the board, so what these calls queue runs only after the job has
  // ended. Settle has to follow before the show is started.
  InTask([&] {
    NewDocument();
    AddSlide(4000, "First slide: see you at six.");
    AddSlide(3000, "Second slide: bring the map.");
  });
  Settle();
  InTask([] {
    ASSERT_EQ(EVM_SmilEventHandler(ETSN_Preview, 0, 0), 0u);
    ASSERT_EQ(EVM_SmilEventHandler(ETSN_Resume, 0, 0), 0u);
  });
  Settle();
  uint32_t first = 0;
  InTask([&] { first = SlideTimerId(); });
  // The tests take a changed timer id as the sign of the next slide, so there must be a first id
  // to compare with.
  ASSERT_NE(first, 0u);
  GoldenInTask("mms_show_first_slide");

  // 4000 ms are 512 ticks of 7.8125 ms.
  EXPECT_FALSE(TicksUntil(511, [&] { return SlideTimerId() != first; }, 100)) << "one tick early";
  // An id of 0 is not enough: it would only say that the first timer is gone, not that the second
  // slide has started its own.
  ASSERT_TRUE(TicksUntil(1, [&] { return SlideTimerId() != first && SlideTimerId() != 0; }));
  GoldenInTask("mms_show_second_slide");

  // 3000 ms later the show ends and says so.
  auto ended = [] {
    for (const auto& seen : g_ownerSeen) {
      if (seen.first == ETSN_PreviewComplete) return true;
    }
    return false;
  };
  // 3000 ms are 384 ticks, checked as 383 and then one more. Nothing since the second slide's
  // timer was armed has moved the clock, so the count starts at its beginning.
  EXPECT_FALSE(TicksUntil(383, ended, 100));
  EXPECT_TRUE(TicksUntil(1, ended));
}

// A pause holds the slide however long the board clock runs; resumed, the
// slide's time left runs out and the show goes on; a stop ends every timer.
TEST_F(BoardSlideShow, PauseResumeAndStopOnTheBoardsTimers) {
  InTask([&] {
    NewDocument();
    AddSlide(4000, "Paused slide.");
    AddSlide(3000, "After the pause.");
  });
  Settle();
  InTask([] {
    ASSERT_EQ(EVM_SmilEventHandler(ETSN_Preview, 0, 0), 0u);
    ASSERT_EQ(EVM_SmilEventHandler(ETSN_Resume, 0, 0), 0u);
  });
  Settle();
  uint32_t first = 0;
  InTask([&] { first = SlideTimerId(); });
  ASSERT_NE(first, 0u);
  // 128 ticks of 7.8125 ms are 1000 ms. The condition holds at once, so this only moves the clock
  // and passes one job through the task.
  ASSERT_TRUE(TicksUntil(128, [] { return true; }));  // one second of the slide
  InTask([] { ASSERT_EQ(EVM_SmilEventHandler(ETSN_PlayMode, 1, 0), 0u); });
  Settle();
  InTask([&] { EXPECT_EQ(SlideTimerId(), 0u); });
  GoldenInTask("mms_show_paused");
  // 2560 ticks are 20 s, five times the slide's whole period, so a timer that was still running
  // would have ended long before.
  EXPECT_FALSE(TicksUntil(20 * 128, [&] { return SlideTimerId() != 0; }, 100)) << "nothing runs while paused";
  InTask([] { ASSERT_EQ(EVM_SmilEventHandler(ETSN_PlayMode, 0, 0), 0u); });
  Settle();
  uint32_t resumed = 0;
  InTask([&] { resumed = SlideTimerId(); });
  ASSERT_NE(resumed, 0u);
  // About 3000 of the 4000 ms are left, or 384 ticks. The 512 ticks of a whole slide cover that
  // without depending on the exact rest.
  ASSERT_TRUE(TicksUntil(512, [&] { return SlideTimerId() != resumed && SlideTimerId() != 0; }));
  GoldenInTask("mms_show_after_pause");
  InTask([] { ASSERT_EQ(EVM_SmilEventHandler(ETSN_PlayMode, 3, 0), 0u); });
  Settle();
  // The slots are read in the task, and all of them are checked, not only the slide's.
  InTask([&] {
    for (const EditorTimerSlot& t : e_->timers) EXPECT_EQ(t.id, 0u);
  });
}

}  // namespace
