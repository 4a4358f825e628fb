// A message composed by events (text, a picture file, a second slide),
// saved through the presentation parser into the message store, opened
// again for editing and for playing: the same slides, texts and objects.
#include <gtest/gtest.h>

#include <strings.h>

#include <fstream>
#include <string>
#include <vector>

#include "libtessan/Mms/mmscommon/srce/om.h"
#include "tests/libtessan/Mms/tsnmmslib/EV/EVMgr/show_display.h"
#include "libtessan/Mms/tsnmmslib/EV/EVMgr/evmgr.h"
#include "libtessan/Mms/tsnmmslib/EV/ViewMgr/viewmgr.h"
#include "libtessan/Mms/tsnmmslib/PP/pp_api.h"
#include "libtessan/Mms/tsnmmslib/dal/dal_event.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"
#include "libtessan/Mms/tsnmmslib/mm/mm.h"
#include "libtessan/Mms/tsnmmslib/mm/mm_utils.h"
#include "platform/fs/root_fs.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_root.h"

namespace {

constexpr uint32_t kImageDirectory = 7;
// The picture types the view was asked to draw.
std::vector<uint32_t> g_rendered;

// Record gets only an EngineRequest pointer and casts it back to Completions, so `base` has to
// stay the first member. The braces in `{{Record}, {}}` set the callback and start with an empty
// log.
struct Completions {
  EngineRequest base;
  std::vector<std::pair<uint32_t, DalValue>> seen;
};

int Record(uint32_t event, uint16_t, DalValue value, EngineRequest* r) {
  reinterpret_cast<Completions*>(r)->seen.emplace_back(event, value);
  return 0;
}

// A slide that is null, or one without a text object or text, gives an empty string, so a
// comparison fails instead of reading through null. Each 16-bit unit is cut to one byte, which
// suits the ASCII texts used here.
std::string Text(const SmilSlide* s) {
  std::string out;
  if (s == nullptr || s->text == nullptr || s->text->text == nullptr) return out;
  for (const uint16_t* p = s->text->text; *p != 0; ++p) out += static_cast<char>(*p);
  return out;
}

// `n` counts from 0. A list with `n` slides or fewer gives null, which Text accepts.
const SmilSlide* SlideAt(const MsgTree* t, int n) {
  const LLNode* l = t->doc->slideList;
  for (int i = 0; i < n && l != nullptr; ++i) l = l->next;
  return l == nullptr ? nullptr : static_cast<const SmilSlide*>(l->info);
}

class Save : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok()) << root_.error();
    MmsDeviceOps ops;
    ops.DeviceMMSGetClientRect = [](MmsDeviceRect* r) { *r = MmsDeviceRect{0, 18, 127, 109}; };
    ops.DeviceGetMaxFilenameLength = [] { return 16; };
    ops.DeviceGetMaximumCharsToDisplay = []() -> uint32_t { return kMmsMaxCharsToDisplay; };
    // Every timer gets id 1 and none ever fires, so nothing in this test moves on by time.
    ops.DeviceMMSCreateTimer = [](uint32_t, uint8_t, EngineRequest*) -> uint32_t { return 1; };
    ops.DeviceImageRender = [](const uint8_t*, uint32_t type, uint16_t, uint16_t, int16_t, int16_t, uint16_t, uint8_t,
                               uint16_t*, void**, uint32_t) -> uint32_t {
      g_rendered.push_back(type);
      return 0;
    };
    g_rendered.clear();
    // Gives 2 when either string is null, 0 when they match without regard to case and 1 when they
    // differ.
    ops.mms3_201StriCmp = [](const char* a, const char* b) {
      return a == nullptr || b == nullptr ? 2 : strcasecmp(a, b) == 0 ? 0 : 1;
    };
    mms_InstallDeviceOps(ops);
    vm_BindColourNames();
    MmsEngineLayers layers;
    mm_BindEngineLayer(&layers);
    pp_BindEngineLayer(&layers);
    mms_InstallEngineLayers(layers);
    // The engine is handed this vector's storage, so `heap_` must not be resized before
    // DAL_ApplicationUnInitialise has run.
    heap_.assign(kMmsClientHeapSize, 0);
    ASSERT_EQ(DAL_ApplicationInitialise(heap_.data(), kMmsClientHeapSize), 0);
    ASSERT_EQ(OM_Initialise(), 0u);
  }
  // An editor is still open here only when an assertion ended the test early. It is closed and its
  // queued events are run while the object manager and the heap still exist; then the layers go
  // down in the reverse order of SetUp.
  void TearDown() override {
    if (pEditor != nullptr) EV_Uninitialize();
    Pump();
    OM_Closedown();
    DAL_ApplicationUnInitialise();
    mms_InstallEngineLayers(MmsEngineLayers{});
    mms_InstallDeviceOps(MmsDeviceOps{});
  }
  // Handlers may post further events, so the loop goes on until a call reports that it dispatched
  // none.
  static void Pump() {
    while (DAL_ProcessRTOSMessage(-1) == 1) {
    }
  }
  // The result is the id of the new draft, or -1 unless exactly one completion came and it was
  // ETSN_FileOpDone. `c` lives on the stack, so Pump must run the completion before the return.
  int32_t NewMessage() {
    auto* h = static_cast<MessageHeader*>(MMS_MemMgr_Callocate(1, sizeof(MessageHeader)));
    h->release = FreeDynamicMessageHeader;
    h->type = 3;
    h->folder = kMmFolderDraft;
    h->date = EngineDateTime{2, 2026, 5, 1, 12, 0, 0, 0};
    Completions c{{Record}, {}};
    MM_CreateMessageEntryAsync(&c.base, h);
    Pump();
    return c.seen.size() == 1 && c.seen[0].first == ETSN_FileOpDone ? static_cast<int32_t>(c.seen[0].second) : -1;
  }
  // The result is the handler's immediate answer. What the event sets off later runs in Pump and
  // shows in `owner_.seen` or in the editor.
  uint32_t Send(uint32_t event, DalValue first) {
    const uint32_t r = EVM_SmilEventHandler(event, first, 0);
    Pump();
    return r;
  }
  static DalValue Slide() {
    auto* q = static_cast<EvSlideRequest*>(MMS_MemMgr_Callocate(1, sizeof(EvSlideRequest)));
    q->release = MMS_MemMgr_Deallocate;
    q->duration = 4000;
    return reinterpret_cast<DalValue>(q);
  }
  static DalValue String(const std::string& s) {
    auto* q = static_cast<EvStringRecord*>(MMS_MemMgr_Callocate(1, sizeof(EvStringRecord)));
    q->release = [](void* r) {
      MMS_MemMgr_Deallocate(static_cast<EvStringRecord*>(r)->text);
      MMS_MemMgr_Deallocate(r);
    };
    // One unit more than the text is allocated for the terminating zero, and `byteLength` counts
    // it: the 12 characters of "Hello\r\nthere" give 2 * 12 + 2 = 26 bytes.
    q->text = static_cast<uint16_t*>(MMS_MemMgr_Callocate(static_cast<uint32_t>(s.size() + 1), 2));
    for (size_t i = 0; i < s.size(); ++i) q->text[i] = static_cast<unsigned char>(s[i]);
    q->byteLength = static_cast<uint32_t>(2 * s.size() + 2);
    return reinterpret_cast<DalValue>(q);
  }

  handset_testing::TempRoot root_{"mms-ev-save-test", true};
  Completions owner_{{Record}, {}};
  handset_testing::DefenceRecorder defences_;
  std::vector<uint8_t> heap_;
};

TEST_F(Save, AComposedMessageIsSavedAndOpensAgainTheSame) {
  // A 40 by 30 picture, coded by libjpeg-turbo's cjpeg.
  std::string ppm = "P6\n40 30\n255\n";
  // Red follows the column and green the row, with blue fixed at 'd' (100). Pixel 45 is column 5
  // of row 1 and becomes 30, 8, 100; the largest values, 234 and 232, still fit a byte.
  for (int i = 0; i < 40 * 30; ++i) ppm += std::string{static_cast<char>(i % 40 * 6), static_cast<char>(i / 40 * 8), 'd'};
  const std::string dir = root_.path();
  std::ofstream(dir + "/photo.ppm", std::ios::binary) << ppm;
  handset_testing::RunTool(dir, {"cjpeg", "-quality", "90", "-outfile", dir + "/photo.jpg", dir + "/photo.ppm"});
  const std::string jpeg = handset_testing::ReadWholeFile(dir + "/photo.jpg");
  ASSERT_GT(jpeg.size(), 100u);
  std::ofstream(plat::fs::Map("/data/mms/mmsimage/photo.jpg"), std::ios::binary) << jpeg;
  const std::u16string name = u"photo.jpg";
  ASSERT_EQ(EV_InsertObjectByName(kImageDirectory, reinterpret_cast<const uint16_t*>(name.c_str())), 0u);
  Pump();
  const uint32_t picture = 3;  // the object manager's first id
  const int32_t id = NewMessage();
  ASSERT_GT(id, 0);

  ASSERT_EQ(EV_CreateDocument(&owner_.base, 4, static_cast<uint32_t>(id)), 0u);
  ASSERT_EQ(Send(ETSN_Resume, 0), 0u);
  ASSERT_EQ(Send(ETSN_InsertNewSlide, Slide()), 0u);
  ASSERT_EQ(Send(ETSN_InsertString, String("Hello\r\nthere")), 0u);
  ASSERT_EQ(Send(ETSN_InsertObject, picture), 0u);
  // g_rendered was emptied in SetUp, so this also asks that the picture was drawn exactly once.
  EXPECT_EQ(g_rendered, std::vector<uint32_t>{8}) << "the edit view shows the picture";
  ASSERT_EQ(Send(ETSN_InsertNewSlide, Slide()), 0u);
  ASSERT_EQ(Send(ETSN_Character, 'x'), 0u);
  // The 2 * 12 is the text at two bytes a character: "Hello\nthere" counts 11, its CR LF being one
  // line break, and "x" counts 1. The picture adds its file size and one media object.
  EXPECT_EQ(pEditor->messageSize, kMsgSizeNewSmil + 2 * kMsgSizeSlide + 2 * kMsgSizeTextObject + 2 * 12 +
                                      static_cast<uint32_t>(jpeg.size()) + kMsgSizeMediaObject);
  // Events from composing are dropped, so the checks below see only what the save reported.
  owner_.seen.clear();
  ASSERT_EQ(Send(ETSN_SaveMsg, 0), 0u);
  ASSERT_FALSE(owner_.seen.empty());
  EXPECT_EQ(owner_.seen.back().first, ETSN_FileOpDone);
  for (const auto& [event, value] : owner_.seen) EXPECT_NE(event, ETSN_OpError) << std::hex << value;
  // The editor has to be closed before the message is opened again; a second open meets
  // EClientBusy, as the end of this test shows.
  ASSERT_EQ(EV_Uninitialize(), 0u);
  Pump();

  // Opened for editing: the same two slides, the picture on the first.
  owner_.seen.clear();
  ASSERT_EQ(EV_OpenDocument(&owner_.base, id, 0), 0u);
  Pump();
  ASSERT_FALSE(owner_.seen.empty());
  EXPECT_EQ(owner_.seen.back().first, ETSN_FileOpDone);
  ASSERT_NE(pEditor, nullptr);
  ASSERT_NE(pEditor->tree, nullptr);
  // SlideAt gives null for a slide that is not there, so the count is asserted before the slides
  // are read through its result.
  ASSERT_EQ(pEditor->tree->doc->slideCount, 2);
  EXPECT_EQ(Text(SlideAt(pEditor->tree, 0)), "Hello\nthere");
  EXPECT_EQ(Text(SlideAt(pEditor->tree, 1)), "x");
  ASSERT_NE(SlideAt(pEditor->tree, 0)->image, nullptr);
  EXPECT_EQ(SlideAt(pEditor->tree, 0)->duration, 4000u);
  EXPECT_EQ(pEditor->state, 3u) << "the cursor stands in the first slide's text";
  EXPECT_EQ(pEditor->suspended, 1u);
  ASSERT_EQ(EV_Uninitialize(), 0u);
  Pump();

  // Opened for playing: stopped and suspended until resumed.
  owner_.seen.clear();
  ASSERT_EQ(EV_PlayMessage(&owner_.base, id), 0u);
  Pump();
  ASSERT_NE(pEditor, nullptr);
  EXPECT_EQ(pEditor->mode, 1u);
  EXPECT_EQ(pEditor->playState, 3u);
  EXPECT_EQ(pEditor->suspended, 1u);
  EXPECT_EQ(pEditor->slideNumber, 1);
  EXPECT_GT(pEditor->messageSize, 0u);
  EXPECT_EQ(Text(EvCurrentSlide(pEditor)), "Hello\nthere");
  EXPECT_EQ(EV_PlayMessage(&owner_.base, id), EClientBusy);
  ASSERT_EQ(EV_Uninitialize(), 0u);
  Pump();
  // The log was not emptied after the play request, so only its last entry is checked: closing the
  // player reports ETSN_End to the owner.
  EXPECT_EQ(owner_.seen.back().first, ETSN_End);
}

}  // namespace
