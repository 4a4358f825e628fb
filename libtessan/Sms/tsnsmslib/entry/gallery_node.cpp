// The media gallery (rows 26 to 38).
#include "libtessan/Sms/tsnsmslib/entry/gallery_node.h"

#include <cstring>

#include "libtessan/Sms/tsnsmslib/display/dl_draw.h"
#include "libtessan/Sms/tsnsmslib/display/engine_texts.h"
#include "libtessan/Sms/tsnsmslib/editor/editor.h"
#include "libtessan/Sms/tsnsmslib/ems/ems_tags.h"
#include "libtessan/Sms/tsnsmslib/entry/dialog.h"
#include "libtessan/Sms/tsnsmslib/entry/editor_node.h"
#include "libtessan/Sms/tsnsmslib/entry/message_types.h"
#include "libtessan/Sms/tsnsmslib/entry/node_functions.h"
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"
#include "libtessan/Sms/tsnsmslib/heap/tsn_util.h"
#include "libtessan/Sms/tsnsmslib/store/query/fs_query.h"

namespace {

// Lets the user step through stored or built-in pictures, animations and melodies to insert,
// delete or overwrite one. The Save and Add actions build a GalleryRequest and push a gallery row;
// Gallery_Initialise takes the request over and finds the items, and Gallery_Draw loads the
// current one into `shown` and draws or plays it. Keys, softkeys and the frame timer arrive in
// Gallery_Procedure. Questions are answered later: PressSoftkey notes in `state` what was asked,
// and ComingBack acts on `answer` once the gallery is in front again.
constexpr uint32_t kGlyphMelody = 13;
constexpr uint32_t kGlyphNewItem = 14;
constexpr uint32_t kGlyphBuiltinItems = 15;
constexpr uint16_t kItemBarHeight = 8;
constexpr uint32_t kTextSoundName = 197;
constexpr uint32_t kTextMelody = 211;
constexpr uint32_t kTextNewItem = 222;
constexpr uint32_t kTextBuiltinItems = 223;
constexpr uint32_t kMelodyStored = 2;
constexpr uint32_t kMelodyToneSequence = 1;
// Shown on the extra slot when the device has no text for it: the slot
// is there all the same.
constexpr uint16_t kNoText[1] = {0};

// The cast needs the node to be the first member of Gallery, and the node to belong to a gallery.
Gallery* Of(Node* node) { return reinterpret_cast<Gallery*>(node); }

bool Stored(uint32_t row) { return row >= kRowGalleryPictures && row <= kRowGalleryAddMelody && row != kRowGalleryNone; }
bool Builtin(uint32_t row) { return row >= kRowGalleryBuiltinPictures && row <= kRowGalleryBuiltinSounds; }
// Overlaps the two ranges above: the add rows list stored items and the built-in rows list
// constant ones, and both can insert into a message.
bool Adding(uint32_t row) { return row >= kRowGalleryAddPicture && row <= kRowGalleryBuiltinSounds; }

// The store kind of the items a gallery shows.
uint8_t KindOf(const Gallery* g) {
  // A built-in row fixes the kind by itself; other rows take it from the request, or 0 while there
  // is none.
  switch (g->node.row) {
    case kRowGalleryBuiltinPictures:
      return kFsKindPicture;
    case kRowGalleryBuiltinAnimations:
      return kFsKindAnimation;
    case kRowGalleryBuiltinSounds:
      return kFsKindMelody;
    default:
      return g->request != nullptr ? g->request->mediaKind : 0;
  }
}

// Only the pointer counts, so an empty text still gives a slot; that is why the openers fall back
// to kNoText.
bool HasExtraSlot(const Gallery* g) { return g->request != nullptr && g->request->extraText != nullptr; }

uint32_t FrameBytes(const EmsMedia& m) {
  // Bits are rounded up once for the whole frame, not per line: 16 by 16 at 1 bit gives 32 bytes,
  // and 5 by 5 gives (25 + 7) / 8 = 4.
  return (static_cast<uint32_t>(m.bitsPerPixel) * m.width * m.height + 7) / 8;
}

FsMedia ToStore(uint8_t kind, const EmsMedia& m) {
  FsMedia f{};
  f.number = m.number;
  // A picture without a frame count is stored as one frame; an animation's 0 is passed on
  // unchanged.
  f.frames = kind == kFsKindPicture && m.frames == 0 ? 1 : m.frames;
  f.bitsPerPixel = m.bitsPerPixel;
  f.width = m.width;
  f.height = m.height;
  f.loopCount = m.loopCount;
  f.format = m.format;
  f.dataLength = m.dataLength;
  f.frameTime = m.frameTime;
  // The data is borrowed, so `m` has to outlive the use of the result.
  f.data = m.data;
  return f;
}

void StopTimer(Gallery* g) {
  if (g->timer != 0) tsn_DeviceOps().DeviceKillTimer(g->timer);
  // With the id at 0, an expiry that still arrives for the old timer is ignored by
  // Gallery_Procedure.
  g->timer = 0;
}

void StopMelody(Gallery* g) {
  if (g->melody != 0) tsn_DeviceOps().DeviceCancelMelody();
  g->melody = 0;
}

void FreeShown(Gallery* g) {
  // Only data from FS_RetrieveMedia is owned; built-in items point to constant tables. Clearing
  // the flag below makes a second call harmless.
  if (g->shownOwned) MemMgr_Deallocate(g->shown.data);
  g->shown = EmsMedia{};
  g->shownBytes = 0;
  g->shownOwned = 0;
}

void FreeList(Gallery* g) {
  if (g->list != nullptr) FS_FreeFileInfo(g->list, g->count, 1);
  g->list = nullptr;
  g->count = 0;
}

void FreeRequest(GalleryRequest* request) {
  if (request == nullptr) return;
  // An add request owns its media record, while a save request points to the one found at the
  // viewer's focus.
  if (request->ownsMedia) MemMgr_Deallocate(request->media);
  MemMgr_Deallocate(request);
}

// Loads the current item into `shown`.
EngineResult LoadItem(Gallery* g) {
  // The old item goes first, since overwriting `shown` would lose its data. If loading fails,
  // `shown` stays empty.
  FreeShown(g);
  const uint32_t row = g->node.row;
  if (Builtin(row)) {
    if (row == kRowGalleryBuiltinSounds) {
      g->shown.number = static_cast<uint8_t>(g->index);
      g->shown.toneSequence = const_cast<uint8_t*>(Sounds.tone[g->index]);
      return kEngineOk;
    }
    g->shown = row == kRowGalleryBuiltinPictures ? UserDefPics[g->index] : Animations[g->index];
    // ShowFrame checks frames against this size: a built-in animation has 4 frames of 32 bytes, so
    // 128.
    g->shownBytes = g->shown.frames * FrameBytes(g->shown);
    return kEngineOk;
  }
  FsMedia f{};
  const EngineResult r = FS_RetrieveMedia(&g->list[g->index], &f);
  if (r != kEngineOk) return r;
  g->shown.number = f.number;
  g->shown.frames = f.frames;
  g->shown.bitsPerPixel = f.bitsPerPixel;
  g->shown.width = f.width;
  g->shown.height = f.height;
  g->shown.loopCount = f.loopCount;
  g->shown.format = f.format;
  g->shown.dataLength = f.dataLength;
  g->shown.frameTime = f.frameTime;
  g->shown.data = f.data;
  g->shownBytes = f.length;
  // From here FreeShown releases the data that the store returned.
  g->shownOwned = 1;
  // Insert takes the control from the request, so it has to follow the item shown.
  g->request->control = g->list[g->index].control;
  return kEngineOk;
}

void Centre(Gallery* g) {
  const DeviceRect area = DL_GetAvailableRect();
  // The area's bounds are inclusive: columns 0 to 95 are 96 wide, so a 16 wide picture starts at
  // (96 - 16) / 2 = 40. A picture larger than the area starts at its top left corner.
  const int width = area.bottomX - area.topX + 1;
  const int height = area.bottomY - area.topY + 1;
  const int dx = width > g->shown.width ? (width - g->shown.width) / 2 : 0;
  const int dy = height > g->shown.height ? (height - g->shown.height) / 2 : 0;
  g->left = static_cast<int16_t>(area.topX + dx);
  g->top = static_cast<int16_t>(area.topY + dy);
}

// Appends `n` in decimal to `text` (of `capacity` units, terminated).
void AppendDecimal(uint16_t* text, uint32_t capacity, uint32_t n) {
  char digits[12];
  int count = 0;
  // Runs at least once, so 0 gives "0". The digits come out lowest first, 12 as '2' then '1', and
  // the loop below writes them back in reverse; in a full buffer the low digits are dropped.
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  uint32_t at = GetStringChars(text);
  while (count > 0 && at + 1 < capacity) text[at++] = static_cast<uint16_t>(digits[--count]);
  text[at] = 0;
}

void CopyText(uint16_t* out, uint32_t capacity, const uint16_t* text) {
  uint32_t at = 0;
  // A null text gives an empty string and a long one is cut to capacity - 1 units, so the capacity
  // must be at least 1.
  while (text != nullptr && text[at] != 0 && at + 1 < capacity) {
    out[at] = text[at];
    ++at;
  }
  out[at] = 0;
}

// The current frame, then the next one on the frame timer while frames
// remain. A frame outside the item's bytes is not drawn.
void ShowFrame(Gallery* g) {
  DL_ClearDisplay();
  Gallery_DrawTitle(&g->node);
  const EmsMedia& m = g->shown;
  const uint32_t size = FrameBytes(m);
  // Computed in 64 bits so that a large frame cannot wrap round and pass the check. Frame 3 of 32
  // bytes ends at 128, which still fits 128 shown bytes.
  const uint64_t end = uint64_t{g->frame} * size + size;
  if (m.data != nullptr && size != 0 && g->frame < m.frames && end <= g->shownBytes) {
    const DeviceBitmap picture{m.height, m.width, m.data + uint32_t{g->frame} * size, m.bitsPerPixel};
    DL_DrawPicture(DevicePoint{g->left, g->top}, picture);
  }
  bool more = true;
  // `loops` counts whole passes and 0 means endless. With 4 frames and loops 2, eight frames are
  // shown; after the eighth, loops reaches 0, no timer is started and the last frame stays on the
  // screen.
  if (++g->frame >= m.frames) {
    g->frame = 0;
    if (g->loops != 0 && --g->loops == 0) more = false;
  }
  // A still picture has no next frame to wait for.
  if (more && m.frames > 1) g->timer = tsn_DeviceOps().DeviceCreateTimer(m.frameTime, 0);
  tsn_DeviceOps().DeviceRefreshScreen();
}

void ShowMelody(Gallery* g) {
  if (g->node.row == kRowGalleryBuiltinSounds) {
    // The names of the built-in sounds are consecutive texts: index 2 reads text 199.
    CopyText(g->text, sizeof g->text / sizeof g->text[0], GetResourceString(kTextSoundName + g->index));
  } else {
    CopyText(g->text, sizeof g->text / sizeof g->text[0], GetResourceString(kTextMelody));
    // Stored melodies are numbered from 1, so index 0 shows as 1.
    AppendDecimal(g->text, sizeof g->text / sizeof g->text[0], uint32_t{g->index} + 1);
  }
  StopTimer(g);
  StopMelody(g);
  Gallery_DrawDefText(&g->node, g->text, kGlyphMelody);
  if (g->node.row == kRowGalleryBuiltinSounds) {
    // The returned value is kept as the mark that something plays; StopMelody cancels only when it
    // is not 0.
    g->melody = tsn_DeviceOps().DevicePlayMelody(kMelodyToneSequence, g->shown.toneSequence, 0);
  } else {
    g->melody = tsn_DeviceOps().DevicePlayMelody(kMelodyStored, g->shown.data, g->shown.dataLength);
  }
  tsn_DeviceOps().DeviceRefreshScreen();
}

EngineResult Move(Gallery* g, bool forward) {
  StopTimer(g);
  StopMelody(g);
  const bool extra = HasExtraSlot(g);
  // The extra slot lies between the last item and the first. With three items, forward runs 0, 1,
  // 2, extra, 0, and backward from 0 goes to the extra slot, then to 2. With an empty list the
  // extra slot is the only place to be.
  if (g->extraSlot) {
    if (g->count != 0) {
      g->extraSlot = 0;
      g->index = forward ? 0 : static_cast<uint16_t>(g->count - 1);
    }
  } else if (forward) {
    if (g->index + 1 < g->count) {
      ++g->index;
    } else if (extra) {
      g->extraSlot = 1;
    } else {
      g->index = 0;
    }
  } else {
    if (g->index > 0) {
      --g->index;
    } else if (extra) {
      g->extraSlot = 1;
    } else if (g->count != 0) {
      g->index = static_cast<uint16_t>(g->count - 1);
    }
  }
  return Gallery_Draw(&g->node);
}

Node* NearestRow(uint32_t row) {
  // Walks from the node in front downwards, so of several nodes with this row the uppermost is
  // found.
  for (Node* n = Navigator_Foreground(); n != nullptr; n = n->next) {
    if (n->row == row) return n;
  }
  return nullptr;
}

EngineResult ConfirmDelete(Gallery* g) {
  switch (KindOf(g)) {
    case kFsKindPicture:
      // The dialog gets the address of g->answer, so the gallery must stay alive while it is open.
      // The result tells only whether the dialog came up.
      return DeletePictureConfirm(&g->answer);
    case kFsKindMelody:
      return DeleteMelodyConfirm(&g->answer);
    default:
      return DeleteAnimationConfirm(&g->answer);
  }
}

EngineResult ConfirmOverwrite(Gallery* g) {
  switch (KindOf(g)) {
    case kFsKindPicture:
      return OverwritePictureConfirm(&g->answer);
    case kFsKindMelody:
      return OverwriteMelodyConfirm(&g->answer);
    default:
      return OverwriteAnimationConfirm(&g->answer);
  }
}

EngineResult AcknowledgeSave(Gallery* g) {
  switch (KindOf(g)) {
    case kFsKindPicture:
      return SavePictureAcknowledge();
    case kFsKindMelody:
      return SaveMelodyAcknowledge();
    default:
      return SaveAnimationAcknowledge();
  }
}

EngineResult AcknowledgeDelete(Gallery* g) {
  switch (KindOf(g)) {
    case kFsKindPicture:
      return DeletePictureAcknowledge();
    case kFsKindMelody:
      return DeleteMelodyAcknowledge();
    default:
      return DeleteAnimationAcknowledge();
  }
}

// Hands the item shown to the composer below and goes back to it.
EngineResult Insert(Gallery* g) {
  Node* composer = NearestRow(kRowComposer);
  if (composer == nullptr) return kEngineRowNotServed;
  uint8_t insertion = g->request->insertionKind;
  // OpenBuiltin leaves insertionKind at its initial value, so for built-in items the row decides
  // it.
  if (g->node.row == kRowGalleryBuiltinPictures) insertion = kEmsBaseBuiltinPicture;
  if (g->node.row == kRowGalleryBuiltinAnimations) insertion = kEmsBasePredefAnim;
  if (g->node.row == kRowGalleryBuiltinSounds) insertion = kEmsBasePredefSound;
  NativeObject object{};
  object.count = 1;
  // The entry points into this gallery, so the composer must receive it before the gallery is
  // closed.
  object.entry[0] = NativeObjectEntry{EO_LookupMediaType(insertion, 0), g->request->control, &g->shown};
  const EngineResult r =
      composer->procedure(composer, kEditorInsertNative, 0, reinterpret_cast<uintptr_t>(&object));
  // The gallery closes even when the insertion failed, and nothing of `g` is read afterwards.
  Navigator_PopTo(kRowComposer);
  return r;
}

EngineResult OpenBuiltin(Gallery* g) {
  auto* request = static_cast<GalleryRequest*>(MemMgr_Allocate(sizeof(GalleryRequest)));
  if (request == nullptr) return kEngineOutOfMemory;
  *request = GalleryRequest{};
  request->mediaKind = KindOf(g);
  // Needs both row groups in the same order: one row after kRowGalleryAddPicture maps to one row
  // after kRowGalleryBuiltinPictures.
  const uint32_t row = g->node.row - kRowGalleryAddPicture + kRowGalleryBuiltinPictures;
  const EngineResult r = Navigator_Push(row, reinterpret_cast<uintptr_t>(request), 0);
  // Gallery_Initialise lets go of the request when it fails, so the request is still the opener's
  // to free.
  if (r != kEngineOk) FreeRequest(request);
  return r;
}

EngineResult PressSoftkey(Gallery* g, const uint32_t* position) {
  if (position == nullptr || *position > 2) return kEngineNoSoftkey;
  Node* node = &g->node;
  switch (node->softkeys[*position].command) {
    case kSoftkeyCommandBack:
      return Navigator_Pop(node->popCount);
    case kGalleryCommandSelect:
      if (!Adding(node->row)) return kEngineOk;
      // On an add row the extra slot is the way into the built-in items; otherwise Select inserts
      // the current item.
      if (g->extraSlot) return node->row < kRowGalleryBuiltinPictures ? OpenBuiltin(g) : kEngineOk;
      return g->count != 0 ? Insert(g) : kEngineOk;
    case kGalleryCommandDelete: {
      // Only a real stored item can be deleted, not the extra slot or a built-in one.
      if (g->extraSlot || g->count == 0 || !Stored(node->row)) return kEngineOk;
      const EngineResult r = ConfirmDelete(g);
      // Set only once the dialog is open, so a failed question leaves the gallery browsing.
      if (r == kEngineOk) g->state = kGalleryDeleteAsked;
      return r;
    }
    case kGalleryCommandSave: {
      if (g->request == nullptr || g->request->media == nullptr) return kEngineOk;
      // The extra slot stands for a new item and is stored at once; any other position would
      // replace an item, so the user is asked first.
      if (g->extraSlot) {
        const FsMedia f = ToStore(KindOf(g), *static_cast<const EmsMedia*>(g->request->media));
        EngineResult r = FS_StoreNewMedia(KindOf(g), g->request->control, &f);
        if (r != kEngineOk) return r;
        r = AcknowledgeSave(g);
        g->state = kGallerySaved;
        return r;
      }
      if (g->count == 0) return kEngineOk;
      const EngineResult r = ConfirmOverwrite(g);
      if (r == kEngineOk) g->state = kGalleryOverwriteAsked;
      return r;
    }
    default:
      return kEngineOk;
  }
}

EngineResult ComingBack(Gallery* g) {
  // These two states mean that the acknowledgement has been closed, so the gallery is left without
  // being drawn again.
  if (g->state == kGallerySaved) return Navigator_PopTo(kRowViewer);
  if (g->state == kGalleryDeleted) return Navigator_PopTo(kRowMediaLibrary);
  // Without a yes nothing is changed: the question is dropped and the item redrawn, and a gallery
  // that cannot draw closes itself.
  if (g->answer != kDialogYes || g->count == 0 || g->extraSlot) {
    g->answer = 0;
    g->state = kGalleryBrowsing;
    if (Node_Draw(&g->node) != kEngineOk) return Navigator_Pop(1);
    return kEngineOk;
  }
  // Cleared before acting, so one yes cannot serve a later question.
  g->answer = 0;
  EngineResult r = kEngineOk;
  if (g->state == kGalleryOverwriteAsked) {
    const FsMedia f = ToStore(KindOf(g), *static_cast<const EmsMedia*>(g->request->media));
    r = FS_ReplaceMedia(&g->list[g->index], &f);
    if (r == kEngineOk) {
      g->request->control = g->list[g->index].control;
      // Set before the note opens, because the next return to the front must take the exit at the
      // top.
      g->state = kGallerySaved;
      return AcknowledgeSave(g);
    }
  } else if (g->state == kGalleryDeleteAsked) {
    r = FS_DeleteMedia(&g->list[g->index]);
    if (r == kEngineOk) {
      // g->list still holds the deleted entry, so the gallery leaves for the media library instead
      // of browsing on.
      g->state = kGalleryDeleted;
      return AcknowledgeDelete(g);
    }
  }
  g->state = kGalleryBrowsing;
  if (Node_Draw(&g->node) != kEngineOk) Navigator_Pop(1);
  return r;
}

Node* DeleteNode(Node* node) {
  Gallery_Delete(node);
  return nullptr;
}

EngineResult NoTerminate(Node*) { return kEngineOk; }

EngineResult Draw(Node* node) { return Gallery_Draw(node); }

EngineResult OpenSave(uintptr_t index) {
  Node* viewer = NearestRow(kRowViewer);
  if (viewer == nullptr) return kEngineNoRecord;
  NativeObject focus{};
  const EngineResult found = Editor_GetFocusObject(viewer, &focus);
  if (found != kEngineOk) return found;
  // `index` is the object's position among those at the viewer's focus; one past the count, or an
  // entry without media, has nothing to save.
  if (index >= focus.count || focus.entry[index].media == nullptr) return kEngineNoRecord;
  const NativeObjectEntry& object = focus.entry[index];
  uint8_t kind = 0;
  uint32_t row = 0;
  switch (Gallery_CodeOfNative(object.mediaType)) {
    case kNativePicture:
      kind = kFsKindPicture;
      row = kRowGallerySavePicture;
      break;
    case kNativeUserAnim:
      kind = kFsKindAnimation;
      row = kRowGallerySaveAnimation;
      break;
    case kNativeMelody:
      kind = kFsKindMelody;
      row = kRowGallerySaveMelody;
      break;
    // Other native types, such as the predefined animations and sounds, have no save gallery and
    // are refused.
    default:
      return kEngineMediaNotSupported;
  }
  const FsMedia f = ToStore(kind, *object.media);
  // Space is checked before the gallery opens; a result other than 1 is reported as out of memory.
  if (FS_HasSpaceForMedia(kind, &f) != 1) return kEngineOutOfMemory;
  auto* request = static_cast<GalleryRequest*>(MemMgr_Allocate(sizeof(GalleryRequest)));
  if (request == nullptr) return kEngineOutOfMemory;
  *request = GalleryRequest{};
  // ownsMedia stays 0 since the media is only borrowed, so the viewer's object must outlive this
  // request.
  request->media = object.media;
  request->control = object.control;
  request->mediaKind = kind;
  const uint16_t* text = GetResourceString(kTextNewItem);
  request->extraText = text != nullptr ? text : kNoText;
  const EngineResult r = Navigator_Push(row, reinterpret_cast<uintptr_t>(request), 0);
  if (r != kEngineOk) FreeRequest(request);
  return r;
}

EngineResult OpenAdd(uint8_t kind, uint8_t insertion, uint32_t row) {
  auto* request = static_cast<GalleryRequest*>(MemMgr_Allocate(sizeof(GalleryRequest)));
  if (request == nullptr) return kEngineOutOfMemory;
  *request = GalleryRequest{};
  auto* media = static_cast<EmsMedia*>(MemMgr_Allocate(sizeof(EmsMedia)));
  if (media == nullptr) {
    // The media is not attached yet, so only the request has to go; from ownsMedia on, FreeRequest
    // releases both.
    MemMgr_Deallocate(request);
    return kEngineOutOfMemory;
  }
  *media = EmsMedia{};
  request->media = media;
  request->ownsMedia = 1;
  request->insertionKind = insertion;
  request->mediaKind = kind;
  const uint16_t* text = GetResourceString(kTextBuiltinItems);
  request->extraText = text != nullptr ? text : kNoText;
  const EngineResult r = Navigator_Push(row, reinterpret_cast<uintptr_t>(request), 0);
  if (r != kEngineOk) FreeRequest(request);
  return r;
}

}  // namespace

uint8_t Gallery_CodeOfNative(uint32_t nativeType) {
  // Types 7, 8 and 9 share code 7, so later types move down by two: 10 gives 8 and 12 gives 10. A
  // type of 13 or more gives 0xFF.
  static constexpr uint8_t kCodes[13] = {0, 1, 2, 3, 4, 5, 6, 7, 7, 7, 8, 9, 10};
  return nativeType < 13 ? kCodes[nativeType] : 0xFF;
}

EngineResult Gallery_New(Node** out) {
  if (out == nullptr) return kEngineRowNotServed;
  *out = nullptr;
  auto* g = static_cast<Gallery*>(MemMgr_Allocate(sizeof(Gallery)));
  if (g == nullptr) return kEngineOutOfMemory;
  std::memset(static_cast<void*>(g), 0, sizeof(Gallery));
  Gallery_Reset(&g->node);
  *out = &g->node;
  return kEngineOk;
}

// Pointers and handles are overwritten without being released, so this suits a fresh gallery, not
// one still holding a list, an item or a request.
EngineResult Gallery_Reset(Node* node) {
  Gallery* g = Of(node);
  Node_Preset(node);
  node->kind = kNodeKindGallery;
  node->state = kNodeKindGallery + 1;  // the procedure table's row of HandleEngineGallery
  node->del = DeleteNode;
  node->load = Gallery_Load;
  node->terminate = NoTerminate;
  node->draw = Draw;
  node->procedure = Gallery_Procedure;
  g->title = nullptr;
  g->list = nullptr;
  g->shown = EmsMedia{};
  g->shownBytes = 0;
  g->shownOwned = 0;
  g->timer = 0;
  g->melody = 0;
  g->answer = 0;
  g->count = 0;
  g->index = 0;
  g->frame = 0;
  g->loops = 0;
  g->extraSlot = 0;
  g->state = kGalleryBrowsing;
  g->request = nullptr;
  g->text[0] = 0;
  return kEngineOk;
}

EngineResult Gallery_Delete(Node* node) {
  if (node == nullptr) return kEngineOk;
  Gallery* g = Of(node);
  StopTimer(g);
  // A stored melody plays from g->shown.data, so it is stopped before FreeShown releases that
  // data.
  StopMelody(g);
  FreeList(g);
  FreeShown(g);
  FreeRequest(g->request);
  g->request = nullptr;
  MemMgr_Deallocate(g);
  return kEngineOk;
}

EngineResult Gallery_Load(Node* node, uint32_t row) {
  const EngineResult r = Node_Load(node, row);
  if (r != kEngineOk) return r;
  Gallery* g = Of(node);
  g->title = node->resource < kGalleryResources ? GetResourceString(grGallerys[node->resource]) : nullptr;
  g->state = kGalleryBrowsing;
  g->answer = 0;
  return kEngineOk;
}

EngineResult Gallery_Initialise(Node* node, uintptr_t param, uintptr_t) {
  Gallery* g = Of(node);
  auto* request = reinterpret_cast<GalleryRequest*>(param);
  if (request == nullptr || node->row == kRowGalleryNone) return kEngineRowNotServed;
  g->request = request;
  EngineResult r = kEngineOk;
  if (Stored(node->row)) {
    // Drops what an earlier initialisation left, so the node can be initialised again without
    // losing memory.
    FreeList(g);
    FreeShown(g);
    g->index = 0;
    if (request->mediaKind != kFsKindPicture && request->mediaKind != kFsKindMelody &&
        request->mediaKind != kFsKindAnimation) {
      r = kEngineMediaNotSupported;
    } else {
      r = FS_ListFiles(request->mediaKind, kFsListAll, &g->count, &g->list);
      if (r != kEngineOk) {
        g->list = nullptr;
        g->count = 0;
      }
    }
  } else if (Builtin(node->row)) {
    g->index = 0;
    g->count = node->row == kRowGalleryBuiltinPictures     ? kGalleryBuiltinPictures
               : node->row == kRowGalleryBuiltinAnimations ? kGalleryBuiltinAnimations
                                                           : kGalleryBuiltinSounds;
  } else {
    r = kEngineRowNotServed;
  }
  if (r != kEngineOk) {
    // The opener still holds the request and frees it.
    g->request = nullptr;
    return r;
  }
  // A gallery with an extra slot opens on it, ahead of the first item, even when the list is
  // empty.
  g->extraSlot = HasExtraSlot(g) ? 1 : 0;
  DL_Reset();
  return kEngineOk;
}

EngineResult Gallery_DrawTitle(Node* node) {
  Gallery* g = Of(node);
  DLEditText text{};
  text.text = const_cast<uint16_t*>(g->title);
  DLItemBar bar{};
  bar.text = g->title != nullptr ? &text : nullptr;
  DL_DrawTitleBar(&bar);
  return kEngineOk;
}

EngineResult Gallery_DrawDefText(Node*, const uint16_t* text, uint32_t glyph) {
  const DeviceRect area = DL_GetAvailableRect();
  DLEditText line{};
  line.text = const_cast<uint16_t*>(text);
  DLItemBar bar{};
  bar.glyphs[0] = glyph | kDLGlyphPresent;
  bar.text = text != nullptr ? &line : nullptr;
  const uint16_t height = DL_GetItemBarHeight(bar.text, kItemBarHeight);
  // The bottom bound is inclusive, hence the - 1: a bar of height 8 at top 10 ends at 17.
  DL_DrawItemBar(&bar, DeviceRect{area.topX, area.topY, area.bottomX, static_cast<int16_t>(area.topY + height - 1)});
  return kEngineOk;
}

EngineResult Gallery_Draw(Node* node) {
  Gallery* g = Of(node);
  // The frame timer belongs to the item drawn before; ShowFrame starts a new one if this item
  // needs it.
  StopTimer(g);
  DL_ClearDisplay();
  Gallery_DrawTitle(node);
  if (g->extraSlot) {
    StopMelody(g);
    // The rows below kRowGalleryAddPicture offer a new item in this slot, the add rows the
    // built-in items.
    const uint32_t glyph = node->row < kRowGalleryAddPicture ? kGlyphNewItem : kGlyphBuiltinItems;
    // The request is set here, since extraSlot is turned on only after HasExtraSlot has found its
    // text.
    Gallery_DrawDefText(node, g->request->extraText, glyph);
    tsn_DeviceOps().DeviceRefreshScreen();
    return kEngineOk;
  }
  // An empty gallery shows just its title.
  if (g->count == 0 || g->index >= g->count) {
    StopMelody(g);
    tsn_DeviceOps().DeviceRefreshScreen();
    return kEngineOk;
  }
  const EngineResult r = LoadItem(g);
  if (r != kEngineOk) return r;
  if (KindOf(g) == kFsKindMelody) {
    ShowMelody(g);
    return kEngineOk;
  }
  StopMelody(g);
  g->frame = 0;
  // A loop count of 0 in the item makes it run without end.
  g->loops = g->shown.loopCount;
  Centre(g);
  ShowFrame(g);
  return kEngineOk;
}

EngineResult Gallery_Procedure(Node* node, uint32_t type, uint32_t param, uintptr_t data) {
  Gallery* g = Of(node);
  switch (type) {
    case kClientTimerExpired:
      // An expiry for a timer already stopped or replaced carries another id and is ignored.
      if (g->timer != 0 && data == g->timer) {
        g->timer = 0;
        ShowFrame(g);
      }
      return kEngineOk;
    case kClientStoreContext:
      // No frame or tone may go on once the context is stored; the redraw on coming back to the
      // front starts them again.
      StopTimer(g);
      StopMelody(g);
      return Node_StoreContext(node);
    case kClientSoftkey:
      return PressSoftkey(g, reinterpret_cast<const uint32_t*>(data));
    case kClientBack:
      // Back itself does not close the gallery; that happens through the back softkey in
      // PressSoftkey.
      Node_CancelLong(node);
      return kEngineOk;
    case kClientKeyUp:
    case kClientKeyLeft:
    case kClientKeyUpAlternative:
      return Move(g, false);
    case kClientKeyDown:
    case kClientKeyRight:
    case kClientKeyDownAlternative:
      return Move(g, true);
    case kClientNotify:
      if (param == kNotifyNewMessage) {
        tsn_DeviceOps().DeviceSetNewMessageIndication(1, 0);
        return kEngineOk;
      }
      if (param == kNotifyToFront) return ComingBack(g);
      return kEngineOk;
    default:
      return Node_Answer(node, type, data);
  }
}

// The object's index comes from the second action value, and the kind is worked out from the
// object, which is why the three Save actions are alike.
EngineResult SavePicture(Node*, uintptr_t, uintptr_t index, uintptr_t) { return OpenSave(index); }
EngineResult SaveAnimation(Node*, uintptr_t, uintptr_t index, uintptr_t) { return OpenSave(index); }
EngineResult SaveMelody(Node*, uintptr_t, uintptr_t index, uintptr_t) { return OpenSave(index); }

EngineResult AddPicture(Node*, uintptr_t, uintptr_t, uintptr_t) {
  return OpenAdd(kFsKindPicture, kEmsBasePicture, kRowGalleryAddPicture);
}
EngineResult AddAnimation(Node*, uintptr_t, uintptr_t, uintptr_t) {
  return OpenAdd(kFsKindAnimation, kEmsBaseUserAnim, kRowGalleryAddAnimation);
}
EngineResult AddMelody(Node*, uintptr_t, uintptr_t, uintptr_t) {
  return OpenAdd(kFsKindMelody, kEmsBaseUserSound, kRowGalleryAddMelody);
}
