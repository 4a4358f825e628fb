// The media preview node (rows 41 to 43).
#include "libtessan/Sms/tsnsmslib/entry/preview_node.h"

#include <cstring>

#include "libtessan/Sms/tsnsmslib/display/dl_draw.h"
#include "libtessan/Sms/tsnsmslib/ems/packet/sms_packet.h"
#include "libtessan/Sms/tsnsmslib/editor/editor.h"
#include "libtessan/Sms/tsnsmslib/entry/message_types.h"
#include "libtessan/Sms/tsnsmslib/entry/node_functions.h"
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"

namespace {

// The title text id of each resource of the preview node.
constexpr uint32_t prPreviews[4] = {0, 1, 2, 3};
constexpr uint32_t kMelodyGlyph = 13;
constexpr uint32_t kMelodyFormat = 2;
constexpr uint16_t kMelodyBarHeight = 8;

struct Preview {
  Node node;
  const uint16_t* title;
  uint8_t timer;
  int melody;
  uint32_t word1;
  uint32_t word2;
  TInfo** media;
  uint8_t suspended;
};

Preview* Of(Node* node) { return reinterpret_cast<Preview*>(node); }

TInfo* TagOf(const Preview* p) { return p->media != nullptr ? *p->media : nullptr; }

void StartTimer(Preview* p, const EmsMedia& m) {
  if (p->timer == 0) p->timer = tsn_DeviceOps().DeviceCreateTimer(m.frameTime, 0);
}

void StopTimer(Preview* p) { Node_StopTimer(&p->timer); }

void PlayMelody(Preview* p, const EmsMedia& m) {
  p->melody = tsn_DeviceOps().DevicePlayMelody(kMelodyFormat, m.data, m.dataLength);
}

void StopMelody(Preview* p) {
  tsn_DeviceOps().DeviceCancelMelody();
  p->melody = 0;
}

void DrawTitle(const Preview* p) {
  DLEditText text{};
  text.text = const_cast<uint16_t*>(p->title);
  DLItemBar bar{};
  bar.text = p->title != nullptr ? &text : nullptr;
  DL_DrawTitleBar(&bar);
}

// The current frame at the tag's drawing position (x in the low half, y in
// the high half); nothing for an index or a frame outside the data.
void DrawFrame(const EmsMedia& m) {
  if (m.data == nullptr || m.number >= m.frames) return;
  const uint32_t size = Preview_FrameSize(m);
  const uint32_t offset = static_cast<uint32_t>(m.number) * size;
  if (size == 0 || offset + size > kMemMgrMaxArea) return;
  const DevicePoint at{static_cast<int16_t>(m.drawPosition & 0xFFFF), static_cast<int16_t>(m.drawPosition >> 16)};
  const DeviceBitmap picture{m.height, m.width, m.data + offset, m.bitsPerPixel};
  DL_DrawPicture(at, picture);
}

void DrawMelodyGlyph(const Preview* p, uint32_t glyph) {
  DL_ClearDisplay();
  DrawTitle(p);
  const DeviceRect area = DL_GetAvailableRect();
  DLItemBar bar{};
  bar.glyphs[0] = glyph | kDLGlyphPresent;
  DL_DrawItemBar(&bar, DeviceRect{area.topX, area.topY, area.bottomX,
                                  static_cast<int16_t>(area.topY + kMelodyBarHeight - 1)});
  tsn_DeviceOps().DeviceRefreshScreen();
}

// Clearing the display takes the title away: it is drawn again, so every
// frame and an empty item keep it.
EngineResult DrawMediaItem(Preview* p) {
  DL_ClearDisplay();
  DrawTitle(p);
  TInfo* tag = TagOf(p);
  if (tag != nullptr) {
    EmsMedia& m = tag->media;
    switch (tag->baseType) {
      case kEmsBasePicture:
      case kEmsBaseUserAnim:
        // User media carry 255 in the index: start such a one at frame 0.
        if (m.number >= m.frames) m.number = 0;
        DrawFrame(m);
        // A still picture has no next frame to wait for.
        if (Preview_NextFrame(&m) == 1 && m.frames > 1) StartTimer(p, m);
        break;
      case kEmsBaseUserSound:
        DrawMelodyGlyph(p, kMelodyGlyph);
        StopMelody(p);
        PlayMelody(p, m);
        break;
      default:
        break;
    }
  }
  tsn_DeviceOps().DeviceRefreshScreen();
  return kEngineOk;
}

EngineResult ReDraw(Node* node) {
  Preview* p = Of(node);
  DrawTitle(p);
  return DrawMediaItem(p);
}

EngineResult Load(Node* node, uint32_t row) {
  const EngineResult r = Node_Load(node, row);
  if (r != kEngineOk) return r;
  const uint32_t id = node->resource < 4 ? prPreviews[node->resource] : 0;
  Of(node)->title = tsn_DeviceOps().DeviceGetResourceString(static_cast<int>(id));
  return kEngineOk;
}

EngineResult Terminate(Node* node) {
  StopTimer(Of(node));
  return kEngineOk;
}

Node* Delete(Node* node) {
  MemMgr_Deallocate(node);
  return nullptr;
}

EngineResult Procedure(Node* node, uint32_t type, uint32_t param, uintptr_t data) {
  Preview* p = Of(node);
  switch (type) {
    case kClientTimerExpired:
      if (p->timer != 0 && data == p->timer) {
        StopTimer(p);
        DrawMediaItem(p);
      }
      return kEngineOk;
    case kClientStoreContext:
      p->suspended = 1;
      StopTimer(p);
      StopMelody(p);
      return Node_StoreContext(node);
    case kClientRestoreContext: {
      const EngineResult r = Node_RestoreContext();
      p->suspended = 0;
      return r;
    }
    case kClientExit:
      return Node_Exit(node, data);
    case kClientNotify:
      if (param == kEditorNotifyNewMessage) {
        tsn_DeviceOps().DeviceSetNewMessageIndication(1, 0);
        return kEngineOk;
      }
      if (param == kNotifyToFront && node->pending == 0) return Node_Draw(node);
      return kEngineOk;
    case kEditorStorePacket:
      return PDU_ASM_StoreSMSPacket(reinterpret_cast<const SmsStreamPair*>(data), 1);
    case kEditorSoftkey: {
      const auto* index = reinterpret_cast<const uint32_t*>(data);
      if (index != nullptr && *index < 3 && node->softkeys[*index].command == kSoftkeyCommandBack) {
        return Navigator_Pop(1);
      }
      return kEngineOk;
    }
    case kClientBack:
      Node_CancelLong(node);
      return kEngineOk;
    default:
      return kEngineOk;
  }
}

}  // namespace

uint32_t Preview_FrameSize(const EmsMedia& m) {
  return (static_cast<uint32_t>(m.bitsPerPixel) * m.width * m.height + 7) / 8;
}

int Preview_NextFrame(EmsMedia* m) {
  ++m->number;
  if (m->number < m->frames) return 1;
  m->number = 0;
  if (m->loopCount != 0) {
    --m->loopCount;
    if (m->loopCount == 0) return 0;
  }
  return 1;
}

EngineResult Preview_New(Node** out) {
  if (out == nullptr) return kEngineRowNotServed;
  *out = nullptr;
  auto* p = static_cast<Preview*>(MemMgr_Allocate(sizeof(Preview)));
  if (p == nullptr) return kEngineOutOfMemory;
  std::memset(static_cast<void*>(p), 0, sizeof(Preview));
  Node* node = &p->node;
  Node_PresetKind(node, kNodeKindPreview, Delete, Load, ReDraw, Procedure);
  node->terminate = Terminate;
  *out = node;
  return kEngineOk;
}

EngineResult Preview_Initialise(Node* node, uintptr_t param, uintptr_t) {
  const auto* in = reinterpret_cast<const PreviewParameter*>(param);
  if (in == nullptr) return kEngineRowNotServed;
  Preview* p = Of(node);
  p->media = in->media;
  p->title = in->title;
  p->word1 = in->word1;
  p->word2 = in->word2;
  DL_Reset();
  return kEngineOk;
}
