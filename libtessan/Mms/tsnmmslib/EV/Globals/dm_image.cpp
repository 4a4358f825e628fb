/*
 * Measures and scales the slides' images, estimates the size of the message and works out the
 * title's sound status. Picture data comes from the object manager or from the open parse session,
 * chosen by the object's storage kind. DM_Initialize shows the order needed: natural sizes are
 * measured first, then the view, and then the scaling rule compares the two and rewrites the
 * scaled sizes. The layout reads the scaled sizes, so they must be set before the regions are
 * placed. A picture that can't be read takes the size of a default picture.
 */
#include <algorithm>
#include <vector>

#include "libtessan/Mms/mmscommon/srce/om.h"
#include "libtessan/Mms/tsnmmslib/EV/Globals/dm_display.h"
#include "libtessan/Mms/tsnmmslib/EV/Globals/msg_size.h"
#include "libtessan/Mms/tsnmmslib/PP/pp_api.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_codes.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"

namespace {

// The picture's data for a measure, released through its record.
struct Fetched {
  // Both record kinds begin with their release function, so the destructor can release either one
  // through its first field. The data pointer is valid only while this object lives.
  void* record = nullptr;
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  uint32_t type = 0;
  ~Fetched() {
    if (record != nullptr) (*static_cast<MmsRelease*>(record))(record);
  }
};

// The lock counts while editing or previewing and is ignored in play mode.
bool Locked(const DmEditor* e, const SmilImageObject* image) {
  return image->forwardLock != 0 && e->mode != kDmPlayMode;
}

// Kind 1 is read from the object manager, kind 0 from the parse session. On an error the record
// stays null and the destructor releases nothing; the type may already be set, so callers go by
// the status alone.
uint32_t Fetch(const DmEditor* e, const SmilImageObject* image, Fetched* out) {
  if (image->storageKind == 1) {
    OmObjectAttrib* a = nullptr;
    uint32_t status = OM_GetAttrib(static_cast<int32_t>(image->objectId), &a);
    if (status != 0) return status;
    out->type = a->type;
    // Only the type is needed from the attributes, and releasing them here leaves nothing held if
    // the retrieval below fails.
    a->release(a);
    OmObjectItem* item = nullptr;
    status = OM_RetrieveObject(&item, static_cast<int32_t>(image->objectId));
    if (status != 0) return status;
    out->record = item;
    out->data = item->data;
    out->length = item->size;
    return 0;
  }
  // This status is kept apart because GetImageHeightWidth passes it on, while it answers other
  // failures with the default picture.
  if (image->storageKind != 0) return EUnknownError;
  if (e->hasSession == 0) return EInvalidMediaType;
  PPObjectData* data = nullptr;
  const uint32_t status = PP_GetObjectByID(e->session, image->objectId, &data);
  if (status != 0) return status;
  out->record = data;
  out->data = static_cast<const uint8_t*>(data->buffer);
  out->length = data->length;
  out->type = data->objectType;
  return 0;
}

// The callback may use slide->image unchecked, since empty nodes and slides without an image are
// skipped. A missing tree or document gives an empty walk.
template <typename F>
void ForEachImage(const DmEditor* e, F f) {
  const LLNode* n = e->tree != nullptr && e->tree->doc != nullptr ? e->tree->doc->slideList : nullptr;
  for (; n != nullptr; n = n->next) {
    auto* slide = static_cast<SmilSlide*>(n->info);
    if (slide != nullptr && slide->image != nullptr) f(slide);
  }
}

}  // namespace

// Bytes 6 to 9 holding 00 40 00 30 give a width of 64 and a height of 48. Without the resource,
// the outputs and the remembered size stay as they were.
uint32_t DM_DefaultPictureSize(DmEditor* editor, int resource, uint16_t* height, uint16_t* width) {
  const auto* picture = static_cast<const uint8_t*>(mms_DeviceOps().DeviceGetResource(resource));
  if (picture == nullptr) return EInvalidMediaType;
  // A decoded picture: big-endian width and height at bytes 6 and 8.
  *width = static_cast<uint16_t>(picture[6] << 8 | picture[7]);
  *height = static_cast<uint16_t>(picture[8] << 8 | picture[9]);
  editor->display.defaultImageHeight = *height;
  editor->defaultImageWidth = *width;
  return 0;
}

uint32_t GetImageHeightWidth(SmilSlide* slide, DmEditor* editor, uint16_t* height, uint16_t* width) {
  *height = 0;
  *width = 0;
  const SmilImageObject* image = slide != nullptr ? slide->image : nullptr;
  if (image == nullptr) return 0;
  if (Locked(editor, image)) return DM_DefaultPictureSize(editor, kDmLockedPicture, height, width);
  Fetched f;
  const uint32_t status = Fetch(editor, image, &f);
  if (status == EUnknownError) return status;
  // Success also needs both sides above 0: an answer of 0 x 40 falls through to the default
  // picture.
  if (status == 0 &&
      mms_DeviceOps().DeviceImageGetParameters(f.data, f.type, height, width, nullptr, nullptr, f.length) == 0 &&
      *height != 0 && *width != 0) {
    return 0;
  }
  return DM_DefaultPictureSize(editor, kDmUnreadablePicture, height, width);
}

// A failure doesn't end the walk: the other images are still measured and the first error is
// returned. Scaled sizes start equal to the natural ones, so an image that the scaling rule leaves
// alone keeps its own size.
uint32_t DM_SetImageHeightWidth(DmEditor* editor) {
  uint32_t result = 0;
  ForEachImage(editor, [&](SmilSlide* slide) {
    uint16_t h = 0;
    uint16_t w = 0;
    const uint32_t status = GetImageHeightWidth(slide, editor, &h, &w);
    if (status != 0 && result == 0) result = status;
    slide->image->naturalHeight = slide->image->scaledHeight = h;
    slide->image->naturalWidth = slide->image->scaledWidth = w;
  });
  return result;
}

// The scaled size is reset as well, so the scaling rule has to be applied again afterwards, as
// DM_CreateDisplayInfo does.
uint32_t DM_SetCurrentImageHeightWidth(DmEditor* editor) {
  SmilSlide* slide = editor->cursorSlide;
  if (slide == nullptr || slide->image == nullptr) return 0;
  uint16_t h = 0;
  uint16_t w = 0;
  const uint32_t status = GetImageHeightWidth(slide, editor, &h, &w);
  slide->image->naturalHeight = slide->image->scaledHeight = h;
  slide->image->naturalWidth = slide->image->scaledWidth = w;
  return status;
}

// The decoder goes first because its deallocation needs imageType, which is cleared at the end.
// The pointers end up null, so a second call releases nothing.
void FreeImageData(DmEditor* e) {
  if (e->imageDecoder != nullptr) {
    mms_DeviceOps().DeviceImageDeallocate(&e->imageDecoder, static_cast<int>(e->imageType));
    e->imageDecoder = nullptr;
  }
  if (e->imageRecord != nullptr) {
    MmsRelease release = *static_cast<MmsRelease*>(e->imageRecord);
    if (release != nullptr) release(e->imageRecord);
  }
  e->imageRecord = nullptr;
  e->imageData = nullptr;
  e->imageLength = 0;
  e->imageType = 0;
}

uint32_t DM_SetImageScaledHeightWidth(DmEditor* editor, uint16_t height, uint16_t width) {
  uint32_t result = 0;
  // The device takes the box as one number, height in the upper 16 bits: 200 high and 176 wide is
  // 200 * 65536 + 176 = 13107376.
  const uint32_t box = static_cast<uint32_t>(height) << 16 | width;
  ForEachImage(editor, [&](SmilSlide* slide) {
    SmilImageObject* image = slide->image;
    uint16_t h = 0;
    uint16_t w = 0;
    Fetched f;
    // A locked image is not fetched at all; it goes straight to the default size.
    const bool fetched = !Locked(editor, image) && Fetch(editor, image, &f) == 0;
    if (!fetched || mms_DeviceOps().DeviceImageGetScaledSize(f.data, f.type, box, &h, &w, f.length) != 0) {
      const uint32_t status = DM_DefaultPictureSize(editor, kDmUnreadablePicture, &h, &w);
      if (status != 0 && result == 0) result = status;
    }
    image->scaledHeight = h;
    image->scaledWidth = w;
  });
  return result;
}

// The two maxima are independent and may come from different images: 120 high by 80 wide and 60
// high by 200 wide give 120 and 200. Without images both are 0.
void DM_GetImageMaxHeightWidth(const DmEditor* editor, uint16_t* height, uint16_t* width) {
  *height = 0;
  *width = 0;
  ForEachImage(editor, [&](const SmilSlide* slide) {
    *height = std::max(*height, slide->image->naturalHeight);
    *width = std::max(*width, slide->image->naturalWidth);
  });
}

void DM_GetImageMaxScaledHeightWidth(const DmEditor* editor, uint16_t* height, uint16_t* width) {
  *height = 0;
  *width = 0;
  ForEachImage(editor, [&](const SmilSlide* slide) {
    *height = std::max(*height, slide->image->scaledHeight);
    *width = std::max(*width, slide->image->scaledWidth);
  });
}

// With a view 176 wide, a tallest image of 300 and a widest of 240, rule 1 scales into 300 x 176,
// so only the width limits. The comparison uses natural sizes, so a repeated call does not build
// on an earlier scaling. Any other rule leaves the scaled sizes unchanged.
uint32_t DM_ApplyImageScalingRule(DmEditor* editor) {
  int rule = 0;
  mms_DeviceOps().DeviceGetImageScalingRules(&rule);
  uint16_t height = 0;
  uint16_t width = 0;
  DM_GetImageMaxHeightWidth(editor, &height, &width);
  const DisplayInfo& d = editor->display;
  if (rule == 1 && width > d.viewWidth) return DM_SetImageScaledHeightWidth(editor, height, d.viewWidth);
  if (rule == 2 && (width > d.viewWidth || height > d.viewHeight)) {
    return DM_SetImageScaledHeightWidth(editor, d.viewHeight, d.viewWidth);
  }
  return 0;
}

uint32_t DM_Initialize(DmEditor* editor) {
  if (editor->mode == kDmPlayMode && editor->tree != nullptr && editor->tree->doc != nullptr &&
      editor->tree->doc->slideList != nullptr) {
    editor->display.playSlide = static_cast<SmilSlide*>(editor->tree->doc->slideList->info);
    editor->titleUpdate = 1;
  }
  uint32_t status = DM_SetImageHeightWidth(editor);
  if (status == 0) {
    // The view must be known before the rule runs, since the rule compares the images with it.
    DM_TakeClientRect(&editor->display);
    status = DM_ApplyImageScalingRule(editor);
  }
  return status;
}

namespace {

// The kind is part of the key because the two stores are separate: the same id in each names two
// objects.
struct Seen {
  uint32_t storageKind;
  uint32_t objectId;
  uint32_t size;
};

// An attachment whose attributes can't be had counts 0 bytes here; the caller still adds its fixed
// share.
uint32_t AttachmentSize(const DmEditor* e, const PPMimeObject* object) {
  if (object->storageKind == 1) {
    OmObjectAttrib* a = nullptr;
    if (OM_GetAttrib(static_cast<int32_t>(object->objectId), &a) != 0) return 0;
    const uint32_t size = a->size;
    a->release(a);
    return size;
  }
  if (e->hasSession == 0) return 0;
  PPObjectAttributes* a = nullptr;
  if (PP_GetObjectAttributes(e->session, object->objectId, &a) != 0) return 0;
  const uint32_t size = a->size;
  a->release(a);
  return size;
}

}  // namespace

// Two slides showing the same image of 5000 bytes add two slide shares, but the 5000 bytes and the
// media share once. The result goes to the editor and to the title, which must agree.
uint32_t DM_GetMessageSize(DmEditor* editor) {
  const MsgTree* tree = editor->tree;
  const LLNode* slides = tree != nullptr && tree->doc != nullptr ? tree->doc->slideList : nullptr;
  const LLNode* attachments = tree != nullptr ? tree->attachments : nullptr;
  if (slides == nullptr && attachments == nullptr) return editor->messageSize;
  uint32_t size = kMsgSizeDocument;
  // Each image and sound once, however many slides show it.
  std::vector<Seen> objects;
  auto add = [&](uint32_t kind, uint32_t id, uint32_t bytes) {
    for (const Seen& s : objects) {
      if (s.storageKind == kind && s.objectId == id) return;
    }
    objects.push_back({kind, id, bytes});
  };
  for (const LLNode* n = slides; n != nullptr; n = n->next) {
    const auto* slide = static_cast<const SmilSlide*>(n->info);
    if (slide == nullptr) continue;
    size += kMsgSizeSlide;
    if (slide->text != nullptr) size += slide->text->byteCount + kMsgSizeTextObject;
    if (slide->image != nullptr) add(slide->image->storageKind, slide->image->objectId, slide->image->size);
    if (slide->sound != nullptr) add(slide->sound->storageKind, slide->sound->objectId, slide->sound->size);
  }
  for (const Seen& s : objects) size += s.size + kMsgSizeMediaObject;
  for (const LLNode* n = attachments; n != nullptr; n = n->next) {
    const auto* object = static_cast<const PPMimeObject*>(n->info);
    if (object != nullptr) size += AttachmentSize(editor, object) + kMsgSizeAttachment;
  }
  editor->messageSize = size;
  editor->display.title.messageSize = size;
  return size;
}

// The type stays 0 when the attributes can't be read, and 0 is not in the playable list, so such a
// sound reports kDmOtherSound. The lock is looked at only for a playable type.
uint32_t DM_SoundMediaStatus(const DmEditor* editor, const SmilSoundObject* sound) {
  if (sound == nullptr) return kDmNoSound;
  uint32_t type = 0;
  if (sound->storageKind == 1) {
    OmObjectAttrib* a = nullptr;
    if (OM_GetAttrib(static_cast<int32_t>(sound->objectId), &a) == 0) {
      type = a->type;
      a->release(a);
    }
  } else if (sound->storageKind == 0 && editor->hasSession != 0) {
    PPObjectAttributes* a = nullptr;
    if (PP_GetObjectAttributes(editor->session, sound->objectId, &a) == 0) {
      type = a->objectType;
      a->release(a);
    }
  }
  for (uint32_t known : kDmPlayableSounds) {
    if (type != known) continue;
    return sound->forwardLock != 0 && editor->mode != kDmPlayMode ? kDmLockedSound : kDmPlayableSound;
  }
  return kDmOtherSound;
}
