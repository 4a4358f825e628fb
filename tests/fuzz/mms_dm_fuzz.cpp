// libFuzzer target: a SMIL part read by the presentation parser, its slides
// given texts cut from the input, then laid out by the display manager in
// play mode (the first slide, scrolled down and up) and in edit mode (the
// cursor moved down and up); then the message opened in the viewer from its
// parts and its first slide played. Nothing may stay on the engine heap.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "libtessan/Mms/tsnmmslib/EV/EVMgr/evmgr.h"
#include "libtessan/Mms/tsnmmslib/EV/Extract/extract.h"
#include "libtessan/Mms/tsnmmslib/EV/Globals/dm_display.h"
#include "libtessan/Mms/tsnmmslib/Globals/engine_time.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_events.h"
#include "tests/fuzz/mms_fuzz_session.h"
#include "tests/fuzz/seed_dir.h"

namespace {

// The engine's timers: each runs out at its deadline on a clock of the
// target's own.
struct Timer {
  uint32_t id;
  uint64_t deadline;  // ms
  EngineRequest* block;
};
std::vector<Timer> gTimers;
uint32_t gNextTimer = 0;
uint64_t gNowMs = 0;

void Start() {
  MmsDeviceOps ops;
  ops.DeviceMMSGetClientRect = [](MmsDeviceRect* r) { *r = MmsDeviceRect{0, 18, 121, 109}; };
  // Widths of 0 to 9 pixels by character, lines 12 high.
  ops.DeviceMMSTextMeasure = [](const uint16_t* t, uint16_t n, uint8_t, uint16_t* w, uint16_t* h) {
    uint32_t width = 0;
    for (uint16_t k = 0; k < n; ++k) width += t[k] % 10;
    *w = static_cast<uint16_t>(width);
    *h = 12;
  };
  ops.DeviceMMSCreateTimer = [](uint32_t ms, uint8_t, EngineRequest* block) -> uint32_t {
    gTimers.push_back(Timer{++gNextTimer, gNowMs + ms, block});
    return gNextTimer;
  };
  ops.DeviceMMSKillTimer = [](uint32_t id) {
    std::erase_if(gTimers, [id](const Timer& t) { return t.id == id; });
    return 1;
  };
  // Each sound ends at once.
  ops.DeviceMMSPlayMelody = [](int, const uint8_t*, uint32_t, EngineRequest* done) -> uint8_t {
    MMS_POST_EVENT(ETSN_MelodyTermination, 0, 0, done);
    return 1;
  };
  ops.DeviceMMSGetTime = [](EngineDateTime* t) {
    TIM_ConvertTimeStamp(t, 1000000 + static_cast<uint32_t>(gNowMs / 1000));
  };
  mms_fuzz::Start(ops);
  ev_InstallExtractHooks();
}

// Each slide's text becomes a piece of `text`, as 16-bit units.
void GiveTexts(MsgTree* tree, const uint8_t* text, size_t size) {
  size_t at = 0;
  for (LLNode* n = tree->doc->slideList; n != nullptr; n = n->next) {
    auto* slide = static_cast<SmilSlide*>(n->info);
    if (slide == nullptr || slide->text == nullptr) continue;
    const size_t units = std::min<size_t>((size - at) / 2, 5120);
    MMS_MemMgr_Deallocate(slide->text->text);
    slide->text->text = static_cast<uint16_t*>(MMS_MemMgr_Callocate(static_cast<uint32_t>(units + 1), 2));
    if (slide->text->text == nullptr) abort();
    for (size_t k = 0; k < units; ++k) {
      slide->text->text[k] = static_cast<uint16_t>(text[at + 2 * k] | (text[at + 2 * k + 1] << 8));
    }
    slide->text->charCount = static_cast<int16_t>(units);
    at += units * 2;
  }
}

void Play(DmEditor& e, MsgTree* tree) {
  e = DmEditor{};
  e.tree = tree;
  e.mode = kDmPlayMode;
  e.playState = kDmPlayStopped;
  e.display.playSlide = static_cast<SmilSlide*>(tree->doc->slideList->info);
  if (e.display.playSlide->image != nullptr) e.display.playSlide->image->scaledHeight = 40;
  const uint32_t r = DM_CreateDisplayInfo(&e);
  if (r != 0 && r != EDmSegmentMemory) abort();
  for (int k = 0; k < 40 && r == 0; ++k) {
    const int32_t before = e.display.scrollPosition;
    DM_UpdateScrollInfo(ETSN_ScrollDown, &e);
    if (e.display.scrollPosition < before) abort();
    if (e.display.scrollPosition == before && k > 30) break;
  }
  DM_UpdateScrollInfo(ETSN_ScrollUp, &e);
  DM_ReleaseExtractList(&e.display);
  DM_FreeSegments(&e.display);
}

void Edit(DmEditor& e, MsgTree* tree) {
  e = DmEditor{};
  e.tree = tree;
  e.mode = kDmEditMode;
  e.slideNumber = 1;
  e.cursorSlide = static_cast<SmilSlide*>(tree->doc->slideList->info);
  if (DM_CreateDisplayInfo(&e) != 0) {
    DM_FreeSegments(&e.display);
    return;
  }
  const int32_t length = e.cursorSlide->text != nullptr ? e.cursorSlide->text->charCount : 0;
  for (int k = 0; k < 40; ++k) {
    const int32_t next = DM_GetNewCursorPositionDown(&e);
    if (next < 0) break;
    if (next > length) abort();
    e.cursorPosition = static_cast<uint32_t>(next);
    e.lastEvent = ETSN_CursorDown;
    DM_CursorHandler(&e);
  }
  for (int k = 0; k < 40; ++k) {
    const int32_t next = DM_GetNewCursorPositionUp(&e);
    if (next < 0) break;
    if (next > length) abort();
    e.cursorPosition = static_cast<uint32_t>(next);
    e.lastEvent = ETSN_CursorUp;
    DM_CursorHandler(&e);
  }
  DM_FreeSegments(&e.display);
}

// The message opened in the viewer from the session and its first slide
// played: the slide's object timers run out in time order until its slide
// timer is the next; then the viewer stops and closes.
void PlayFirstSlide(uint16_t session) {
  gTimers.clear();
  if (EV_Initialize() != 0) abort();
  EditorRecord* e = pEditor;
  EngineRequest owner{};
  owner.complete = [](uint32_t, uint16_t, DalValue, EngineRequest*) { return 0; };
  e->owner = &owner;
  e->playState = 5;
  e->mode = 1;
  e->state = 5;
  e->session = static_cast<int16_t>(session);
  EvmStartOpenedDocument(e);
  mms_fuzz::Pump();
  // Resumed as the screens resume a viewer, and played.
  EVM_SmilEventHandler(ETSN_Resume, 0, 0);
  EVM_SmilEventHandler(ETSN_PlayMode, 0, 0);
  mms_fuzz::Pump();
  for (int k = 0; k < 64 && pEditor != nullptr && !gTimers.empty(); ++k) {
    const auto next = std::min_element(gTimers.begin(), gTimers.end(),
                                       [](const Timer& a, const Timer& b) { return a.deadline < b.deadline; });
    if (next->id == pEditor->timers[kTimerSlide].id) break;
    const Timer t = *next;
    gTimers.erase(next);
    gNowMs = std::max(gNowMs, t.deadline);
    EVM_TimerHandler(ETSN_Timer, 0, t.id, t.block);
    mms_fuzz::Pump();
  }
  if (pEditor != nullptr) {
    EVM_StopPlay(pEditor);
    EV_Uninitialize();
  }
  mms_fuzz::Pump();
  if (!gTimers.empty()) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  WriteSeedsInto(*argc, *argv,
                 {std::string("<smil><body><par><img src=\"a.jpg\"/><text src=\"t.txt\"/></par><par><text "
                              "src=\"t.txt\"/></par></body></smil>") +
                      std::string(1, '\0') + "H\0e\0l\0l\0o\0 \0w\0w\0w\0.\0a\0b\0.\0f\0i\0\n\0+\0001\0002\0003\0",
                  std::string("<smil><body><par><text src=\"t.txt\"/></par></body></smil>") + std::string(1, '\0') +
                      std::string(600, 'A'),
                  std::string("<smil><body><par dur=\"4s\"><img src=\"a.jpg\" begin=\"1s\" end=\"3s\"/><text "
                              "src=\"t.txt\" begin=\"2s\"/><audio src=\"s.amr\" end=\"2s\"/></par><par dur=\"2s\">"
                              "<text src=\"t.txt\"/></par></body></smil>")});
  Start();
  return 0;
}

// The input: a SMIL text, a zero byte, then the slide texts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t cut = 0;
  while (cut < size && data[cut] != 0) ++cut;
  const uint8_t* text = cut < size ? data + cut + 1 : data + size;
  const size_t textSize = cut < size ? size - cut - 1 : 0;
  Mime_Initialize();
  const uint32_t before = MMS_MemMgr_UsedList().blocks;
  const uint16_t session = mms_fuzz::MakeSession(data, cut);
  MsgTree* tree = nullptr;
  const uint32_t r = Parser_ParseDoc(mms_fuzz::SmilData(data, static_cast<uint32_t>(cut)), session, &tree);
  if (r == 0 && tree != nullptr && tree->doc != nullptr && tree->doc->slideList != nullptr &&
      tree->doc->slideList->info != nullptr) {
    GiveTexts(tree, text, textSize);
    DmEditor editor{};
    Play(editor, tree);
    Edit(editor, tree);
  }
  if (tree != nullptr) tree->release(tree);
  if (r == 0) PlayFirstSlide(session);
  Mime_UnInitialize();
  if (MMS_MemMgr_UsedList().blocks != before) abort();
  return 0;
}
