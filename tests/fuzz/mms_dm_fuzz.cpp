// libFuzzer target: a SMIL part read by the presentation parser, its slides
// given texts cut from the input, then laid out by the display manager in
// play mode (the first slide, scrolled down and up) and in edit mode (the
// cursor moved down and up). Nothing may stay on the engine heap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "libtessan/Mms/tsnmmslib/EV/Extract/extract.h"
#include "libtessan/Mms/tsnmmslib/EV/Globals/dm_display.h"
#include "libtessan/Mms/tsnmmslib/EV/ViewMgr/viewmgr.h"
#include "libtessan/Mms/tsnmmslib/Globals/tsnstr.h"
#include "libtessan/Mms/tsnmmslib/PP/smil_parser.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_events.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"
#include "tests/fuzz/seed_dir.h"

namespace {

std::vector<uint8_t> gHeap(kMmsClientHeapSize + 16);
std::string gParts[] = {"JPEGDATA", "Hello", "#!AMR\n"};

void Start() {
  auto base = reinterpret_cast<uintptr_t>(gHeap.data());
  if (MMS_MemMgr_Initialise(reinterpret_cast<void*>((base + 15) & ~uintptr_t{15}), kMmsClientHeapSize) != 1) abort();
  MmsDeviceOps ops;
  ops.DeviceMMSGetClientRect = [](MmsDeviceRect* r) { *r = MmsDeviceRect{0, 18, 121, 109}; };
  ops.DeviceGetMaxFilenameLength = [] { return 16; };
  // Widths of 0 to 9 pixels by character, lines 12 high.
  ops.DeviceMMSTextMeasure = [](const uint16_t* t, uint16_t n, uint8_t, uint16_t* w, uint16_t* h) {
    uint32_t width = 0;
    for (uint16_t k = 0; k < n; ++k) width += t[k] % 10;
    *w = static_cast<uint16_t>(width);
    *h = 12;
  };
  mms_InstallDeviceOps(ops);
  vm_BindColourNames();
  ev_InstallExtractHooks();
}

uint16_t MakeSession() {
  uint16_t session = 0;
  if (Mime_TakeSessionRow(&session) != 0) abort();
  const struct {
    uint32_t type;
    const char* location;
  } parts[] = {{8, "a.jpg"}, {17, "t.txt"}, {10, "s.amr"}};
  for (size_t k = 0; k < 3; ++k) {
    ObjInfoTable* o = nullptr;
    ObjDataPtr* piece = nullptr;
    if (CreateObjInfoTable(&o) != 0 || CreateObjDataPtr(&piece) != 0) abort();
    o->contentType.objectType = parts[k].type;
    o->contentType.charset = kCharsetUtf8;
    o->contentLocation = GetUcs2String(parts[k].location);
    o->objectId = Mime_NextObjectId();
    piece->start = reinterpret_cast<uint8_t*>(gParts[k].data());
    piece->end = piece->start + gParts[k].size();
    o->data->next = piece;
    o->size = static_cast<uint32_t>(gParts[k].size());
    Mime_AppendObject(session, o);
  }
  return session;
}

PPObjectData* Data(const uint8_t* bytes, uint32_t n) {
  PPObjectData* d = nullptr;
  if (CreateObjData(&d, n + 1, 0) != 0) abort();
  for (uint32_t k = 0; k < n; ++k) static_cast<uint16_t*>(d->buffer)[k] = bytes[k];
  d->length = n;
  d->objectType = 15;
  return d;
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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  WriteSeedsInto(*argc, *argv,
                 {std::string("<smil><body><par><img src=\"a.jpg\"/><text src=\"t.txt\"/></par><par><text "
                              "src=\"t.txt\"/></par></body></smil>") +
                      std::string(1, '\0') + "H\0e\0l\0l\0o\0 \0w\0w\0w\0.\0a\0b\0.\0f\0i\0\n\0+\0001\0002\0003\0",
                  std::string("<smil><body><par><text src=\"t.txt\"/></par></body></smil>") + std::string(1, '\0') +
                      std::string(600, 'A')});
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
  const uint16_t session = MakeSession();
  MsgTree* tree = nullptr;
  const uint32_t r = Parser_ParseDoc(Data(data, static_cast<uint32_t>(cut)), session, &tree);
  if (r == 0 && tree != nullptr && tree->doc != nullptr && tree->doc->slideList != nullptr &&
      tree->doc->slideList->info != nullptr) {
    GiveTexts(tree, text, textSize);
    DmEditor editor{};
    Play(editor, tree);
    Edit(editor, tree);
  }
  if (tree != nullptr) tree->release(tree);
  Mime_UnInitialize();
  if (MMS_MemMgr_UsedList().blocks != before) abort();
  return 0;
}
