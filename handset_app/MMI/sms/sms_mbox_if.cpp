#include "handset_app/MMI/sms/sms_mbox_if.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/lk_longlist.h"
#include "handset_app/MMI/look/srce/lk_menu.h"
#include "handset_app/settings/set0_small.h"
#include "handset_app/MMI/mbox/mbox_store.h"
#include "handset_app/MMI/sms/sms_module.h"
#include "handset_app/MMI/sms/sms_trace.h"
#include "handset_app/hw/mel/mel.h"
#include "handset_app/uitexts/lk_texts.h"

namespace sms {
namespace {

constexpr uint16_t kNoNameText = 1798;
constexpr uint8_t kBrowserMelodies = 3;
constexpr uint8_t kMelodyChannels[] = {2, 3};

uint8_t Eq(uint32_t a, uint32_t b) { return a == b ? 1 : 0; }
uint16_t Pictures() { return static_cast<uint16_t>(gv_NbImage + gv_NbMMSImage); }
uint16_t Melodies() { return static_cast<uint16_t>(gv_NbMelody + gv_NbMMSMelody); }
uint16_t Selected() { return gs_sms.mbox_selected; }

// Edit-buffer slot 0 as typed.
std::string Typed() {
  lk3_1SetEditBufferPosition(1);
  const char* t = lk3_3ReadEditBuffer();
  return t != nullptr ? t : "";
}

// The selected row's MMS sound file name, or null for a fixed melody or
// a row past the list.
const char* SelectedMmsSound() {
  if (Selected() < gv_NbMelody) return nullptr;
  return sms6_MmsFileName(kMboxDirSound, static_cast<uint16_t>(Selected() - gv_NbMelody));
}

// The text of the selected row of the pictures or the melodies.
const char* SelectedRowName() {
  return gs_sms.browser_kind == kBrowserMelodies ? sms6_GetMboxMelodyName(Selected())
                                                 : sms6_GetMboxImageName(Selected());
}

// The extension of a file name, from its last dot ("" without one).
std::string ExtensionOf(const char* name) {
  const char* dot = name != nullptr ? std::strrchr(name, '.') : nullptr;
  return dot != nullptr ? dot : "";
}

// The typed name (leading blanks skipped) is empty, or is the selected
// row's name without its four-character extension.
bool TypedIsEmptyOrTheSame() {
  const std::string t = Typed();
  const size_t first = t.find_first_not_of(' ');
  if (first == std::string::npos) return true;
  const char* name = SelectedRowName();
  if (name == nullptr) return false;
  const size_t n = std::strlen(name);
  return n >= 4 && t.compare(first, std::string::npos, name, n - 4) == 0;
}

// The typed name with the selected picture's extension is already a
// stored MMS picture's name ("No name" stands for an empty one).
bool TypedPictureNameExists() {
  SMS_TRACE("IF_MBOX_EXIST_NAME");
  const char* selected = Selected() >= gv_NbImage
                             ? sms6_MmsFileName(kMboxDirImage, static_cast<uint16_t>(Selected() - gv_NbImage))
                             : nullptr;
  std::string name = Typed();
  if (name.empty()) name = lk_get_text(kNoNameText);
  name += ExtensionOf(selected);
  for (uint16_t i = 0; i < gv_NbMMSImage; ++i) {
    const char* f = sms6_MmsFileName(kMboxDirImage, i);
    if (f != nullptr && name == f) return true;
  }
  return false;
}

// The typed name is a fixed melody's name.
bool TypedMelodyNameExists() {
  const std::string t = Typed();
  for (uint8_t i = 0; i < gv_NbMelody; ++i) {
    const char* n = gMboxMelodyHeaders[gMboxMelodyList[i]].name;
    if (t == std::string(n, strnlen(n, kMboxNameSize))) return true;
  }
  return false;
}

// The selected melody: 1 a fixed melody fit for EMS, 0 another fixed
// melody, 2 an MMS sound.
uint8_t SelectedMelodyKind() {
  SMS_TRACE("IF_MBOX_EMS_SOUND");
  if (Selected() >= gv_NbMelody) return 2;
  return sms6_IsEmsMelody(Selected()) ? 1 : 0;
}

// Clears the voice and melody bits of the sound delete selection that
// have nothing to delete; true when no bit is left.
bool NothingLeftToDeleteAmongSounds() {
  if (sms6_IsNothingToDelete(kMboxKindVoices) == 1) gs_sms.sound_delete &= static_cast<uint8_t>(~kSoundDeleteVoice);
  if (sms6_IsNothingToDelete(kMboxKindMelodies) == 1)
    gs_sms.sound_delete &= static_cast<uint8_t>(~kSoundDeleteMelody);
  return gs_sms.sound_delete == 0;
}

bool SelectedSoundFolderHoldsFiles() {
  return ((gs_sms.sound_delete & kSoundDeleteVoice) != 0 && gv_NbMMSVoice != 0) ||
         ((gs_sms.sound_delete & kSoundDeleteMelody) != 0 && gv_NbMMSMelody != 0);
}

// Voice clips for the voice bit, MMS sounds for the melody bit, both for
// both.
uint8_t SoundsToDeleteExist() {
  const uint8_t sel = gs_sms.sound_delete & (kSoundDeleteVoice | kSoundDeleteMelody);
  if (sel == kSoundDeleteVoice) return gv_NbMMSVoice != 0 ? 1 : 0;
  if (sel == kSoundDeleteMelody) return gv_NbMMSMelody != 0 ? 1 : 0;
  if (sel == (kSoundDeleteVoice | kSoundDeleteMelody)) return gv_NbMMSVoice != 0 && gv_NbMMSMelody != 0 ? 1 : 0;
  return 0;
}

uint8_t PicturesExistAndListOnTheWallpaper() {
  const uint16_t w = sms6_GetWallpaperIndex();
  lk_SetCurLongList(LK_LONG_MBOX_PICTURES,
                    sms6_WallpaperKind() >= kMboxWallpaperFirstSlot && w != kMboxNoIndex ? w : 0);
  return Pictures() != 0 ? 1 : 0;
}

uint8_t MelodiesExistAndListOnTheRingtone() {
  const uint16_t r = Mbox_IsUseAsRingtone();
  if (r != kMboxNoIndex) lk_SetCurLongList(LK_LONG_MBOX_MELODIES, r);
  return Melodies() != 0 ? 1 : 0;
}

uint8_t SelectedIsNotInUse() {
  if (gs_sms.browser_kind == kBrowserMelodies) return Mbox_IsUseAsRingtone() != Selected() ? 1 : 0;
  return sms6_GetWallpaperIndex() != Selected() ? 1 : 0;
}

// The selected MMS sound is the selected line's ringtone.
uint8_t SelectedSoundIsTheLinesRingtone() { return sms6_IsRingtoneMmsSound(gv_selected_line, SelectedMmsSound()) ? 1 : 0; }

// The typed name with the selected sound's extension is the selected
// line's ringtone file.
uint8_t TypedNameIsTheRingtoneFile() {
  const std::string name = Typed() + ExtensionOf(SelectedMmsSound());
  return sms6_IsRingtoneMmsSound(gv_selected_line, name.c_str()) ? 1 : 0;
}

// A fixed melody's entry gives its name (not empty); an MMS sound's is
// empty when the folder holds no file at that row.
uint8_t SelectedMelodyEntryEmpty() {
  if (Selected() < gv_NbMelody) return 0;
  return SelectedMmsSound() == nullptr ? 1 : 0;
}

// The selected melody is an iMelody: both melody channels are stopped.
uint8_t SelectedMelodyIsImelody() {
  if (Selected() >= gv_NbMelody) return 0;
  if (gMboxMelodyHeaders[gMboxMelodyList[Selected()]].format != kMboxMelodyImelody) return 0;
  for (uint8_t channel : kMelodyChannels) hmel1_21SendStopMessage(0, channel);
  return 1;
}

uint8_t CountFor(uint16_t att3) {
  switch (att3) {
    case 1: sms_RefreshMailboxCount(1); return gs_sms.mbox_images;
    case 2: sms_RefreshMailboxCount(0); return gs_sms.mbox_animations;
    case 3: sms_RefreshMailboxCount(2); return gs_sms.mbox_melodies;
    default: return 0;
  }
}

}  // namespace

void sms_RefreshMailboxCount(uint8_t which) {
  uint8_t list[kMboxSlots];
  if (which == 0) gs_sms.mbox_animations = sms6_AnimationList(list);
  else if (which == 1) gs_sms.mbox_images = sms6_EmsPictureList(list);
  else if (which == 2) gs_sms.mbox_melodies = sms6_EmsMelodyList(list);
}

void sms_RefreshMailboxCounts() {
  for (uint8_t which = 0; which < 3; ++which) sms_RefreshMailboxCount(which);
}

bool sms_MailboxCondition(uint16_t test, uint16_t a, uint8_t* result) {
  uint8_t r = 0;
  switch (test) {
    case 0x27: r = CountFor(a) != 0 ? 1 : 0; break;
    case 0x50: r = PicturesExistAndListOnTheWallpaper(); break;
    case 0x51: r = MelodiesExistAndListOnTheRingtone(); break;
    case 0x54: r = gv_NbImage >= kMboxSlots ? 1 : 0; break;
    case 0x55: r = gv_NbMelody >= kMboxSlots ? 1 : 0; break;
    case 0x56: r = SoundsToDeleteExist(); break;
    case 0x57: r = gs_sms.mbox_animations != 0 ? 1 : 0; break;
    case 0x58: r = gs_sms.mbox_images != 0 ? 1 : 0; break;
    case 0x5A: r = SelectedIsNotInUse(); break;
    case 0x5C: r = Mbox_IsUseAsRingtone() == Selected() ? 1 : 0; break;
    case 0x5D: r = sms6_GetWallpaperIndex() == Selected() ? 1 : 0; break;
    case 0x5E: r = SelectedSoundIsTheLinesRingtone(); break;
    case 0x5F: r = TypedNameIsTheRingtoneFile(); break;
    case 0x60: r = SelectedMelodyEntryEmpty(); break;
    case 0x61: r = SelectedMelodyIsImelody(); break;
    case 0x62:
    case 0x64: r = TypedIsEmptyOrTheSame() ? 1 : 0; break;
    case 0x63: r = TypedPictureNameExists() ? 1 : 0; break;
    case 0x66: r = TypedMelodyNameExists() ? 1 : 0; break;
    case 0x78: r = Pictures() != 0 ? 1 : 0; break;
    case 0x79: r = gv_NbMMSVoice != 0 ? 1 : 0; break;
    case 0x7A: r = Melodies() != 0 ? 1 : 0; break;
    case 0x7B: r = gv_NbMMSVoice != 0 && gv_NbMelody != 0 && gv_NbMMSMelody != 0 ? 1 : 0; break;
    case 0x7D:
      SMS_TRACE("EMS_IMAGE");
      r = Selected() < gv_NbImage ? 1 : 0;
      break;
    case 0x7E: r = sms6_IsEmsPicture(gv_ImageListIndex) ? 1 : 0; break;
    case 0x7F: r = Eq(SelectedMelodyKind(), a); break;
    case 0x80: r = Eq(Selected() >= gv_NbMelody && Selected() < Melodies(), a); break;
    case 0x81: {
      const uint16_t slot = GetSelectedIndex();
      r = slot < kMboxSlots && gMboxImageHeaders[slot].slot == slot ? 1 : 0;
      break;
    }
    case 0x83:
      r = a == 1 ? sms6_IsNothingToDelete(kMboxKindImages) : a == 2 || a == 3 ? NothingLeftToDeleteAmongSounds() : 1;
      break;
    case 0x86: r = SelectedSoundFolderHoldsFiles() ? 1 : 0; break;
    default: return false;
  }
  *result = r;
  return true;
}

}  // namespace sms
