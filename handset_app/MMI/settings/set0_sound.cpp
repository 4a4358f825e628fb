// The settings task's sound, alert and vibration operations: the working
// and stored ring melody and volume, the previews, the volume screen, the
// melody lists and the key-tone and alert choices.
#include <cstdio>
#include <cstring>
#include <mutex>

#include "handset_app/MMI/mbox/mbox_store.h"
#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/lk7_popup.h"
#include "handset_app/MMI/look/srce/lk8_mcc_display.h"
#include "handset_app/MMI/look/srce/lk8_mcc_neighbours.h"
#include "handset_app/MMI/look/srce/lk_longlist.h"
#include "handset_app/MMI/sms/sms_alert.h"
#include "handset_app/MMI/look/srce/lk_icons.h"
#include "handset_app/MMI/look/srce/lk_list.h"
#include "handset_app/MMI/look/srce/lk_menu.h"
#include "handset_app/MMI/look/srce/lk_toolkit_neighbours.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "handset_app/MMI/settings/set0_block.h"
#include "handset_app/MMI/settings/set0_task.h"
#include "handset_app/MMI/settings/set0if.h"
#include "handset_app/MMI/settings/set_neighbours.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/files/ffs.h"
#include "handset_app/hw/cyc/cyc.h"
#include "handset_app/hw/hau/hau.h"
#include "handset_app/hw/mel/mel.h"
#include "handset_app/hw/ring/ring.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/settings/set1eep.h"
#include "handset_app/trace/trace.h"
#include "handset_app/uitexts/lk_texts.h"

// Handles ring melody, volume and alert settings, from loading and previewing them to storing them
// and filling their lists. A value passes through up to three places: the stored blocks, the
// working and stored copies in gs_set, and live variables such as this level. Steps and previews
// mostly act on the copies, and separate records write them to a block, so a change can still be
// dropped. Vibration and light are started here and left to a timer, with mmi_vib_on_flag marking
// them as active.
uint8_t mmi_melody_level = 0;
uint8_t mmi_alert_type = 0;
uint8_t gv_set_CarKitVolume = 0;
uint8_t gv_set_Volume1Copy = 0;

namespace {

namespace blk = eep::block;

constexpr BlockName kSoundBits = blk::HEE_SOUNDSET_BITFIELDS;
constexpr BlockName kCallSettings = blk::HEE_ORVEX_CALL_SETTINGS;
constexpr size_t kLine1Name = 4, kLine2Name = 48, kLineNameSize = 44;
constexpr uint8_t kMailboxBit = 0x80;
constexpr uint8_t kMaxLevel = 5, kMinLevel = 1;
constexpr uint8_t kKindPreview = 5, kKindTone = 3, kKindAlert = 134, kKindStop1 = 1;
constexpr uint8_t kMmsSoundFolder = 19;
// Mailbox row 0 becomes melody 31 and row 9 becomes 40, which fits the six bits a line has for its
// melody.
constexpr uint8_t kBuiltInMelodyBase = 31;
constexpr uint8_t kMaxBuiltInIndex = 9;
constexpr unsigned kMelodyFileFirstRow = 3;
constexpr uint8_t kVolumeIconBase = 81;  // icon = volume - 81 (mod 256): 176..180
constexpr uint16_t kTextRingVolume = 949;
constexpr uint16_t kTextFirstMelody = 957, kTextPriority = 1834, kTextExternal = 3047, kTextInternal = 3046;
constexpr uint8_t kSoftkeyOk = 26, kSoftkeyBack = 15;
constexpr uint8_t kDisplayListType = 11;
constexpr uint8_t kContextIncoming = 11, kContextSms = 12, kContextMms = 13;
constexpr uint32_t kTwoSeconds = 256, kOneSecond = 128, kHalfSecond = 64, kThreeSeconds = 384;

uint8_t Index(uint8_t n) { return *set1_0read_eeprom(n); }
void Write(uint8_t n, uint8_t v) { set1_1write_eeprom(n, &v); }
uint8_t Low(uint16_t v) { return static_cast<uint8_t>(v & 0xFF); }
// Stays at 5 once there, and a 0 becomes 1.
uint8_t Up(uint8_t v) { return v >= kMaxLevel ? kMaxLevel : static_cast<uint8_t>(v + 1); }
// Stays at 1, and also lifts a 0 to 1.
uint8_t Down(uint8_t v) { return v <= kMinLevel ? kMinLevel : static_cast<uint8_t>(v - 1); }

void Play(uint8_t melody, uint8_t volume, uint8_t kind) { hmel1_20SendStartMessage_chk(melody, volume, kind); }

// Passes the same time twice, in ticks of 1/128 second and in milliseconds: 256 ticks are 2000 ms
// and 64 are 500 ms.
void StartTimer(uint32_t id, uint32_t ticks) { lk_StartMmiTimerTicks(id, ticks, 0, ticks * 1000 / 128); }

// Only starts the vibration; the end is left to the given timer.
void VibrateFor(uint32_t ticks, uint32_t timer) {
  mmi_vib_on_flag = 1;
  StartTimer(timer, ticks);
  hmel1_SetMultiPolyMelodyVibrator(1);
}

void StopAlertMenuTimers() {
  lk_StopMmiTimer(MMI_INCOMING_ALERT_SET_MENU_TIMER);
  lk_StopMmiTimer(MMI_SMS_ALERT_SET_MENU_TIMER);
  lk_StopMmiTimer(MMI_MMS_ALERT_SET_MENU_TIMER);
}

// The melody of a call-settings byte; a mailbox melody (bit 7) sets the
// melody kind flag.
uint8_t MelodyOfByte(uint8_t b) {
  // 0x85 gives melody 5 and sets the kind flag. A byte without the bit leaves melody_kind as it
  // was, so an earlier 1 remains.
  if ((b & kMailboxBit) != 0) {
    gs_set.melody_kind = 1;
    return static_cast<uint8_t>(b - kMailboxBit);
  }
  return b;
}

uint8_t CallByte(size_t offset) {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(kCallSettings);
  // A missing block reads as 0, the same as a stored 0.
  return b != nullptr ? b[offset] : 0;
}

// The melody of the open alert menu, with its group.
uint8_t AlertMenuMelody() {
  // The open menu decides both the byte and the group: byte 4 for incoming calls, 5 for SMS, 3 for
  // MMS. In any other context byte 5 is returned as stored and the group does not change.
  switch (gs_set.alert_context) {
    case kContextIncoming: gs_set.melody_group = 2; return MelodyOfByte(CallByte(4));
    case kContextSms: gs_set.melody_group = 3; return MelodyOfByte(CallByte(5));
    case kContextMms: gs_set.melody_group = 1; return MelodyOfByte(CallByte(3));
    default: return CallByte(5);
  }
}

bool SecondLine() { return gv_selected_line == 2; }

// The selected line's six melody bits of block 0x0F01.
uint8_t LineMelody(const uint8_t* b) {
  if (SecondLine()) return static_cast<uint8_t>((b[0] & 0x03) << 4 | (b[1] >> 4 & 0x0F));
  return static_cast<uint8_t>(b[0] >> 2 & 0x3F);
}
void SetLineMelody(uint8_t* b, uint8_t melody) {
  // Without the mask, a number above 63 would spill into the other line's bits. The low half of
  // byte 1 is kept as well, because set_TaskMelodyVolume reads its volume from there.
  melody &= 0x3F;
  if (SecondLine()) {
    b[0] = static_cast<uint8_t>((b[0] & 0xFC) | (melody >> 4));
    b[1] = static_cast<uint8_t>((b[1] & 0x0F) | (melody & 0x0F) << 4);
  } else {
    b[0] = static_cast<uint8_t>((b[0] & 0x03) | melody << 2);
  }
}
size_t LineName() { return SecondLine() ? kLine2Name : kLine1Name; }

template <typename Change>
void ChangeSoundBits(Change change) {
  set_ChangeBlock(kSoundBits, change);
}

void SaveCallByte(size_t offset, uint8_t value) {
  set_ChangeBlock(kCallSettings, [offset, value](uint8_t* b) { b[offset] = value; });
}

// List rows point into these texts after set_TaskMelodyList returns. There are 16 rows, so no list
// may have more, and a longer text is cut to 23 characters.
char g_melody_texts[16][24];

}  // namespace

void set_TaskVolumeKind3(const MccRecord* r) {
  gs_set.volume_kind3 = Low(r->v_attrib3);
  hau3_3SetVolume(3, gs_set.volume_kind3);
}

void set_TaskLoadStored(const MccRecord* r) {
  if (r->v_attrib3 == 0) gs_set.stored_volume = Index(0);
  else if (r->v_attrib3 == 2) gs_set.stored_melody = Index(2);
}

// Record 4 tries the working melody at the stored volume, and record 5 the stored melody at the
// working volume. Any other record plays the melody it carries as a tone.
void set_TaskRingPreview(const MccRecord* r) {
  switch (r->v_attrib2) {
    case 4:
      gs_set.stored_volume = Index(0);
      // A stored volume of 0 is played at 2 for this preview, while stored_volume itself keeps the
      // 0.
      Play(gs_set.working_melody, gs_set.stored_volume == 0 ? 2 : gs_set.stored_volume, kKindPreview);
      return;
    case 5:
      gs_set.stored_melody = Index(2);
      Play(gs_set.stored_melody, gs_set.working_volume, kKindPreview);
      return;
    default:
      gs_set.stored_volume = Index(0);
      Play(Low(r->v_attrib3), gs_set.stored_volume, kKindTone);
      return;
  }
}

void set_TaskAlertPreview(const MccRecord*) {
  // Quiet mode is decided first and leaves without sound: setting 25 chooses between two seconds
  // of vibration and one second of backlight.
  if (mmi_quiet_mode_onoff.load() != 0) {
    gs_set.alert_state = 0;
    if (Index(25) == 0) {
      VibrateFor(kTwoSeconds, MMI_VIB_TIMER);
    } else {
      // The flag and timer are the ones vibration uses, though the motor is not started for the
      // light.
      mmi_vib_on_flag = 1;
      StartTimer(MMI_VIB_TIMER, kOneSecond);
      hen_SwitchBacklightOn();
    }
    return;
  }
  // The running tone and the menu timers are stopped first, so that nothing left from an earlier
  // preview runs into the new one.
  hmel1_21SendStopMessage(0, kKindTone);
  StopAlertMenuTimers();
  const uint8_t type = Index(7);
  tra1_3trace(PID_MMI, "mmi_alert_type:%d", type);
  switch (type) {
    case 0: {
      gs_set.alert_state = 1;
      gs_set.stored_volume = Index(0);
      // A pending melody takes precedence over the menu's melody, but only once: it is played and
      // then cleared, so the next preview uses the menu again.
      if (gs_set.pending_melody != 0) {
        Play(gs_set.pending_melody, gs_set.stored_volume, kKindAlert);
        gs_set.melody_group = 0;
        gs_set.pending_melody = 0;
        return;
      }
      Play(AlertMenuMelody(), gs_set.stored_volume, kKindAlert);
      return;
    }
    case 1:
      gs_set.alert_state = 0;
      VibrateFor(kTwoSeconds, MMI_VIB_TIMER);
      return;
    case 2:
      gs_set.alert_state = 0;
      // In this type only the vibration starts here. The level and, without a pending melody, the
      // preview melody are just put in place.
      mmi_melody_level = Index(0);
      if (gs_set.pending_melody != 0) {
        gs_set.pending_melody = 0;
        gs_set.melody_group = 0;
      } else {
        gs_set.alert_preview_melody = AlertMenuMelody();
      }
      gs_set.melody_light = 0;
      VibrateFor(kTwoSeconds, MMI_VIB_TIMER);
      return;
    default:
      gs_set.melody_light = 1;
      hen7_71MelodyLedOn();
      StartTimer(MMI_VIB_TIMER, kHalfSecond);
      return;
  }
}

void set_TaskStopKind1(const MccRecord*) { hmel1_21SendStopMessage(0, kKindStop1); }

// Copies within gs_set only; no block is written.
void set_TaskKeepWorking(const MccRecord* r) {
  if (r->v_attrib2 == 8) gs_set.stored_volume = gs_set.working_volume;
  else gs_set.stored_melody = gs_set.working_melody;
}

void set_TaskVolumeStep(const MccRecord* r) {
  const bool up = r->v_attrib2 == 11;
  if (gv_MmiCarKitState.load() != 0) {
    // The car-kit volume is in bits 3 to 6 of byte 3: 0x28 gives 5. Both branches start from the
    // stored value on each call and change only the copy.
    const uint8_t* b = hfd2_30ReadBlockNameInRamImage(blk::HEE_SETTINGS_BITFIELD);
    gv_set_CarKitVolume = b != nullptr ? static_cast<uint8_t>(b[3] >> 3 & 0x0F) : 0;
    if (up && gv_set_CarKitVolume != kMaxLevel) ++gv_set_CarKitVolume;
    if (!up && gv_set_CarKitVolume != kMinLevel) --gv_set_CarKitVolume;
    return;
  }
  gv_set_Volume1Copy = Index(1);
  if (up && gv_set_Volume1Copy != kMaxLevel) ++gv_set_Volume1Copy;
  if (!up && gv_set_Volume1Copy != kMinLevel) --gv_set_Volume1Copy;
}

void set_TaskMailboxMelody(const MccRecord*) {
  const uint16_t m = gv_MboxMelIndex;
  const uint16_t built_in = gv_BuiltInMelodyCount;
  uint8_t melody = 0;
  char name[kLineNameSize] = {};
  // A line holds either a melody number or a file name. Row 2 gives melody 33 and an empty name;
  // with 10 built-in melodies, row 12 gives melody 0 and the name of file 2. A row that fits
  // neither case clears both.
  if (m < built_in && m <= kMaxBuiltInIndex) {
    melody = static_cast<uint8_t>(m + kBuiltInMelodyBase);
  } else if (m >= built_in && m < built_in + gv_NbMMSMelody) {
    // The extra byte leaves room for a terminator; the stored field itself takes exactly 44 bytes.
    char got[kLineNameSize + 1] = {};
    mmscommon0_35TFSGetAsciiFileName(kMmsSoundFolder, static_cast<uint16_t>(m - built_in), got);
    std::memcpy(name, got, kLineNameSize);
  }
  // Number and name are written in one change, so the block is not saved with one new and the
  // other old.
  ChangeSoundBits([&](uint8_t* b) {
    SetLineMelody(b, melody);
    std::memcpy(b + LineName(), name, kLineNameSize);
  });
}

void set_TaskWorkingVolume(const MccRecord* r) { gs_set.working_volume = Low(r->v_attrib3); }

void set_TaskKeyTone(const MccRecord* r) {
  // Record 20 gives 0, 21 gives 1 and so on. The live value and copy 6 are set together; no block
  // is written here.
  const uint8_t v = static_cast<uint8_t>(r->v_attrib2 - 20);
  gv_KeyToneSetting = v;
  gs_set.copy[6] = v;
}

void set_TaskAlertType(const MccRecord* r) {
  const uint8_t v = static_cast<uint8_t>(r->v_attrib2 - 25);
  // The three copies of the alert type have to agree, so they are set together.
  mmi_alert_type = v;
  cal_VibrationMode = v;
  gs_set.copy[7] = v;
}

void set_TaskVibrateOnce(const MccRecord*) {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(kSoundBits);
  // Bit 7 of byte 3 is the same bit that set_TaskLoadLive puts into copy 25. In quiet mode a set
  // bit suppresses the vibration and clears its flag.
  const bool quiet_vibration = b != nullptr && (b[3] & 0x80) != 0;
  if (mmi_quiet_mode_onoff.load() != 0 && quiet_vibration) {
    mmi_vib_on_flag = 0;
    return;
  }
  VibrateFor(kOneSecond, MMI_VIB_MEL_ONCE_TIMER);
}

void set_TaskStopPreviews(const MccRecord*) {
  hen7_72MelodyLedOff();
  mmi_vib_on_flag = 0;
  hmel1_SetMultiPolyMelodyVibrator(0);
  StopAlertMenuTimers();
}

void set_TaskChoice(const MccRecord* r) {
  const uint16_t t = r->v_attrib2;
  uint8_t n, v;
  // Each setting has its own run of records, and the value is the distance from the start of the
  // run: 33 gives setting 22 the value 2, and 35 gives setting 23 the value 1. The tests rely on
  // going upwards.
  if (t <= 33) n = 22, v = static_cast<uint8_t>(t - 31);
  else if (t <= 35) n = 23, v = static_cast<uint8_t>(t - 34);
  else if (t <= 37) n = 24, v = static_cast<uint8_t>(t - 36);
  else n = 25, v = static_cast<uint8_t>(t - 38);
  gs_set.copy[n] = v;
  if (n == 25) set1::gv_set_QuietAlertCopy = v;
}

void set_TaskSetting17(const MccRecord* r) { gs_set.copy[17] = Low(r->v_attrib3); }

void set_TaskKeyToneCopy(const MccRecord* r) {
  // Record 62 loads the copy and the other record writes it back, so an edit takes effect only
  // when it is written back.
  if (r->v_attrib2 == 62) {
    gs_set.keytone_copy = Index(6);
    return;
  }
  Write(6, gs_set.keytone_copy);
  gs_set.copy[6] = gs_set.keytone_copy;
}

void set_TaskKeyToneVolume(const MccRecord* r) {
  const bool up = r->v_attrib2 == 64;
  // The reference picks the volume to step, the car kit's own while it is connected and the
  // handset's otherwise.
  std::atomic<uint8_t>& v = gv_MmiCarKitState.load() != 0 ? gv_CarKitKeyToneVolume : keytone_volume;
  v = up ? Up(v.load()) : Down(v.load());
}

void set_TaskMmsSoundList(const MccRecord*) {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(kSoundBits);
  if (b == nullptr) return;
  const uint8_t melody = LineMelody(b);
  char line_name[kLineNameSize + 1] = {};
  std::memcpy(line_name, b + LineName(), kLineNameSize);
  const int files = mmscommon0_42TFSGetNumOfFiles(kMmsSoundFolder);
  tra1_3trace(PID_MMI, "number of files (MMSSound folder) = %d", files);
  // The count has 8 bits, so 300 files are listed as 255 and a negative result gives an empty
  // list.
  const uint8_t count = static_cast<uint8_t>(files < 0 ? 0 : (files > 255 ? 255 : files));
  CreateList(&DspList, kDisplayListType, count, 0);
  uint16_t selected = 0;
  for (uint16_t i = 0; i < count; ++i) {
    char name[kLineNameSize + 1] = {};
    mmscommon0_35TFSGetAsciiFileName(kMmsSoundFolder, i, name);
    AddList(&DspList, i, 2, name, 0);
    // Compared over the field length because a stored name may have no terminator. Without a
    // match, row 0 stays selected.
    if (std::strncmp(name, line_name, kLineNameSize) == 0) selected = i;
  }
  // A melody number other than 0 means the line does not use a sound file, so no row is selected.
  SetCurList(melody != 0 ? kLkNoListIndex : selected);
}

void set_TaskSmsAlert(const MccRecord* r) {
  switch (r->v_attrib2) {
    // The row counts only when v_attrib3 is 1; any other value stores 0.
    case 69: sms2_SetAlertSetting(0, r->v_attrib3 == 1 ? Low(GetSelectedIndex()) : 0); return;
    case 70: sms2_SetAlertSetting(1, Low(r->v_attrib3)); return;
    default: sms2_SetAlertSetting(2, Low(r->v_attrib3)); return;
  }
}

void set_TaskMmsAlert(const MccRecord* r) {
  switch (r->v_attrib2) {
    // The slots run against the record order: 72 saves slot 3, 73 slot 2 and the remaining record
    // slot 1.
    case 72: mms3_91SaveAlertInfo(3, r->v_attrib3 == 1 ? Low(GetSelectedIndex()) : 0); return;
    case 73: mms3_91SaveAlertInfo(2, Low(r->v_attrib3)); return;
    default: mms3_91SaveAlertInfo(1, Low(r->v_attrib3)); return;
  }
}

void set_TaskLoadLive(const MccRecord* r) {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(kSoundBits);
  switch (r->v_attrib2) {
    case 93:
      mmi_alert_type = CallByte(2);
      cal_VibrationMode = mmi_alert_type;
      return;
    // Copy 23 is bit 4 of byte 2, copy 24 is bit 0 of byte 2 and copy 25 is bit 7 of byte 3. Each
    // becomes 0 if the block is missing.
    case 94: gs_set.copy[23] = b != nullptr ? (b[2] >> 4 & 1) : 0; return;
    case 95: gs_set.copy[24] = b != nullptr ? (b[2] & 1) : 0; return;
    default: gs_set.copy[25] = b != nullptr ? (b[3] >> 7 & 1) : 0; return;
  }
}

void set_LoadLiveSoundSettings() {
  gs_set.copy[6] = Index(6);
  gv_KeyToneSetting = gs_set.copy[6];
  gs_set.copy[7] = CallByte(2);
  mmi_alert_type = gs_set.copy[7];
  cal_VibrationMode = mmi_alert_type;
}

void set_LoadLiveSettings() {
  set_LoadLiveSoundSettings();
  set_LoadLiveDisplaySettings();
}

void set_TaskLoadRing(const MccRecord*) {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(kSoundBits);
  gs_set.working_melody = b != nullptr ? LineMelody(b) : 0;
  gs_set.working_volume = CallByte(0);
  // Remembers the volume from before any steps, so that set_TaskRestoreVolume can bring it back.
  gs_set.volume_saved = gs_set.working_volume;
}

void set_TaskVolumeScreen(const MccRecord*) {
  const uint8_t melody = MelodyOfByte(CallByte(5));
  gs_set.melody_group = 3;
  Play(melody, gs_set.working_volume, kKindAlert);
  StartTimer(MMI_USER_DELAY, kThreeSeconds);
  // After a volume step only the icon's area is cleared and redrawn; on first opening the whole
  // box is drawn and the full 128 by 128 screen is refreshed.
  const bool redraw = gs_set.volume_redraw != 0;
  if (redraw) {
    FillBoxColorInvalid(14, 37, 99, 60, ListNormalColor);
  } else {
    lk_DrawReportBox(lk_get_text(kTextRingVolume), lk_get_sofk(kSoftkeyOk), 0, lk_get_sofk(kSoftkeyBack), 0);
  }
  IconTimerId = static_cast<uint8_t>(gs_set.working_volume - kVolumeIconBase);
  IconTimerV = 0;
  DisplayIcon(0);
  lk_DrawIconAt(IconTimerId, 14, 40, 7);
  if (redraw) lk4_InvalidateRect(14, 34, 99, 66, 0);
  else lk4_InvalidateRect(0, 0, 128, 128, 0);
  // Cleared so that the next opening draws the full box again; set_TaskRingVolumeStep sets it.
  gs_set.volume_redraw = 0;
}

void set_TaskRingVolumeStep(const MccRecord* r) {
  if (r->v_attrib2 == 99) {
    // The tests keep steps within 1 to 5: 4 still goes up to 5, and 1 does not go down.
    if (gs_set.working_volume <= 4) ++gs_set.working_volume;
  } else if (gs_set.working_volume > 1) {
    --gs_set.working_volume;
  }
  gs_set.volume_redraw = 1;
  gv_lk_VolumePopupFlag = 1;
  // While smafplaying2 is set no new preview is started, but the volume and the redraw request
  // have already changed.
  if (smafplaying2.load() == 0) Play(gs_set.working_melody, gs_set.working_volume, kKindPreview);
}

void set_TaskSaveRingVolume(const MccRecord*) {
  // Byte 0 is the one set_TaskLoadRing reads, so the saved volume returns as the working volume.
  // The live level follows at once.
  SaveCallByte(0, gs_set.working_volume);
  mmi_melody_level = gs_set.working_volume;
}

void set_TaskMelodyVolume(const MccRecord*) {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(kSoundBits);
  // Bits 1 to 3 of byte 1 hold the volume: 0x0A gives 5.
  mel_vol = b != nullptr ? static_cast<uint8_t>(b[1] >> 1 & 0x07) : 0;
}

void set_TaskSelectLine(const MccRecord*) {
  const uint16_t i = GetSelectedIndex();
  // Rows other than 0 and 1 leave the selected line as it was.
  if (i == 0) gv_selected_line = 1;
  else if (i == 1) gv_selected_line = 2;
}

void set_TaskMelodyHeaders(const MccRecord*) {
  for (unsigned i = 0; i < 16; ++i) {
    uint8_t* row = gs_set.melody_headers[i];
    // Cleared before the file is opened, so a missing file leaves an empty header and a short read
    // leaves zeros at the end.
    std::memset(row, 0, 32);
    const char* path = ffsFileNameOfRow(kMelodyFileFirstRow + i);
    int fd = -1;
    if (path == nullptr || ffsOpenFile(&fd, path, 0) != kFfsOk) continue;
    uint32_t got = 0;
    ffsReadFile(fd, row, 32, &got);
    ffsCloseFile(fd);
    for (unsigned k = 0; k < 32; ++k) {
      // Bytes of 0xFF are turned into 0, so an unset byte and a missing file look alike to the
      // reader of the header.
      if (row[k] == 255) row[k] = 0;
    }
  }
}

void set_TaskMelodyList(const MccRecord* r) {
  const uint16_t a = r->v_attrib3;
  // Counts from 1, so 0 means that no row is marked.
  uint16_t checked = 0;
  uint16_t count = 16;
  switch (a) {
    case 0:
      checked = Index(2);
      count = gs_set.melody_kind != 0 ? 16 : 8;
      break;
    case 1:
      checked = dir_CurrentMelodyByte();
      gs_set.melody_group = 0;
      break;
    case 2:
      checked = dir_CurrentMelody();
      gs_set.melody_group = 0;
      break;
    default: checked = 0; break;
  }
  SetListItem* items = set_NewListItems(kSetListMelodies, count);
  if (items == nullptr) return;
  // Named rows take consecutive texts starting at kTextFirstMelody; otherwise the group's text is
  // followed by the row number, counted from 1.
  const bool named = a != 0 || gs_set.melody_kind != 0;
  const uint16_t base = gs_set.melody_group == 1 ? kTextPriority
                       : gs_set.melody_group == 3 ? kTextExternal
                                                  : kTextInternal;
  static SetListRecord record{};
  record = SetListRecord{count, 0, items};
  for (uint16_t i = 0; i < count; ++i) {
    if (named) std::snprintf(g_melody_texts[i], sizeof g_melody_texts[i], "%s", lk_get_text(kTextFirstMelody + i));
    else std::snprintf(g_melody_texts[i], sizeof g_melody_texts[i], "%s%d", lk_get_text(base), i + 1);
    items[i].text = g_melody_texts[i];
    items[i].mark = (i + 1 == checked) ? 1 : 0;
    if (items[i].mark != 0) record.highlighted = i;
  }
  lk3_9WritePointer(&record);
}

void set_TaskStoreMelody(const MccRecord* r) {
  if (r->v_attrib3 == 0) {
    // Row 0 is stored as 1, the same counting that set_TaskMelodyList uses for its mark. The low
    // byte of v_attrib4 says which setting is written.
    gs_set.stored_melody = static_cast<uint8_t>(GetSelectedIndex() + 1);
    Write(Low(r->v_attrib4), gs_set.stored_melody);
    return;
  }
  if (r->v_attrib3 != 1) return;
  char name[kLineNameSize] = {};
  if (r->v_attrib4 != 0) {
    // One byte less than the name size is copied, so the zeroed buffer still ends the name.
    std::memcpy(name, gv_MMSSoundFileName, kMmsSoundFileNameSize - 1);
  } else {
    const uint16_t i = DspList.current;
    // If the list has no such row or the row has no text, the name stays empty and the line's file
    // name is cleared below.
    if (DspList.items != nullptr && i < DspList.count && DspList.items[i].text1 != nullptr) {
      std::snprintf(name, kMmsSoundFileNameSize, "%s", DspList.items[i].text1);
    }
  }
  tra1_3trace(PID_MMI, "gv_selected_line= [%d]", gv_selected_line);
  tra1_3trace(PID_MMI, "SELECT = [%d]", DspList.current);
  tra1_3trace(PID_MMI, "File nane = [%s]", name);
  ChangeSoundBits([&](uint8_t* b) {
    // Melody 0 marks the line as using the file name, which is how set_TaskMmsSoundList tells the
    // two cases apart.
    SetLineMelody(b, 0);
    std::memset(b + LineName(), 0, kLineNameSize);
    std::memcpy(b + LineName(), name, kMmsSoundFileNameSize);
    const char* stored = reinterpret_cast<const char*>(b + LineName());
    if (SecondLine()) {
      tra1_3trace(PID_MMI, "***SELECT2 = [%d]***", LineMelody(b));
      tra1_3trace(PID_MMI, "***File name2 = [%s]***", stored);
    } else {
      tra1_3trace(PID_MMI, "***SELECT1 = [%d]***", LineMelody(b));
      tra1_3trace(PID_MMI, "***File name1 = [%s]***", stored);
    }
  });
  // Called after the change, so that it finds the new name in the block.
  Mbox_IsUseAsRingtone();
}

void set_TaskAlertMelody(const MccRecord*) { gs_set.alert_preview_melody = Index(2); }

void set_TaskWorkingMelody(const MccRecord* r) { gs_set.working_melody = Low(r->v_attrib3); }

void set_TaskLevel(const MccRecord* r) {
  // Record 259 steps up and any other steps down, within 1 to 5.
  gs_set.level_1_5 = r->v_attrib2 == 259 ? Up(gs_set.level_1_5) : Down(gs_set.level_1_5);
}

void set_TaskMelodyListKind(const MccRecord* r) {
  if (r->v_attrib2 == 285) gs_set.melody_list_kind = Low(r->v_attrib3);
  else gs_set.melody_group = Low(r->v_attrib3);
}

// Undoes the steps since set_TaskLoadRing; a volume already saved to the block is not changed
// back.
void set_TaskRestoreVolume(const MccRecord*) { gs_set.working_volume = gs_set.volume_saved; }
