// The items of the user-prompt menus (17 to 19): the picture, animation or
// melody of a received message, whose tag is the item's first data word,
// kept as a logo or ring tone through the device, or discarded.
#include "libtessan/Sms/tsnsmslib/ems/ems_types.h"
#include "libtessan/Sms/tsnsmslib/entry/dialog.h"
#include "libtessan/Sms/tsnsmslib/entry/menu_items.h"
#include "libtessan/Sms/tsnsmslib/heap/tsn_device.h"

namespace {

const TInfo* TagOf(uintptr_t data1) { return reinterpret_cast<const TInfo*>(data1); }

EngineResult SaveLogo(uintptr_t argument, uintptr_t data1, EngineResult (*acknowledge)()) {
  const TInfo* tag = TagOf(data1);
  if (tag == nullptr || tag->media.data == nullptr) return kEngineNothingToActOn;
  const DeviceLogoPicture picture{tag->media.height, tag->media.width, tag->media.data, tag->media.bitsPerPixel};
  tsn_DeviceOps().DeviceUpdateLogo(&picture, static_cast<int>(argument));
  return acknowledge();
}

}  // namespace

EngineResult upi_SavePictureAsLogo(Node*, uintptr_t argument, uintptr_t data1, uintptr_t) {
  return SaveLogo(argument, data1, UPISavePictureLogoAcknowledge);
}

EngineResult upi_SaveAnimationAsLogo(Node*, uintptr_t argument, uintptr_t data1, uintptr_t) {
  return SaveLogo(argument, data1, UPISaveAnimationLogoAcknowledge);
}

EngineResult upi_SaveMelodyAsRingtone(Node*, uintptr_t, uintptr_t data1, uintptr_t) {
  const TInfo* tag = TagOf(data1);
  if (tag == nullptr || tag->media.data == nullptr) return kEngineNothingToActOn;
  constexpr int kMelodyFormat = 2;
  // A ring tone the device did not take is not acknowledged as saved.
  if (tsn_DeviceOps().DeviceUpdateRingToneMelody(tag->media.data, tag->media.dataLength, kMelodyFormat) == 0) {
    return kEngineRingtoneRefused;
  }
  return UPISaveRingtoneAcknowledge();
}

EngineResult upi_DiscardPicture(Node*, uintptr_t, uintptr_t, uintptr_t) { return UPIPictureDiscardedAcknowledge(); }

EngineResult upi_DiscardAnimation(Node*, uintptr_t, uintptr_t, uintptr_t) {
  return UPIAnimationDiscardedAcknowledge();
}

EngineResult upi_DiscardMelody(Node*, uintptr_t, uintptr_t, uintptr_t) { return UPIMelodyDiscardedAcknowledge(); }
