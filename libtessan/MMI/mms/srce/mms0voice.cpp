// The voice-recording and sound-file task operations: the recorder screen
// and its maximum, storing, loading, naming, renaming and deleting clips and
// MMS sounds, a sound as ringtone, the built-in sounds and the factory
// reset's deletions, as rows of the module's task table.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/lk7_title.h"
#include "handset_app/MMI/look/srce/lk_icons.h"
#include "handset_app/MMI/look/srce/lk_longlist.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "handset_app/MMI/srg/srg.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/files/ffs.h"
#include "handset_app/hw/mel/mel.h"
#include "handset_app/settings/set0_small.h"
#include "handset_app/trace/trace.h"
#include "libtessan/MMI/mms/srce/mms0if.h"
#include "libtessan/MMI/mms/srce/mms0task.h"
#include "libtessan/MMI/mms/srce/mms1disp.h"
#include "libtessan/MMI/mms/srce/mms1text.h"
#include "libtessan/MMI/mms/srce/mms2bs.h"
#include "libtessan/MMI/mms/srce/mms3util.h"
#include "libtessan/MMI/mms/srce/mms_context.h"
#include "libtessan/MMI/mms/srce/mms_module.h"
#include "libtessan/Mms/mmscommon/srce/mmscommon0tfs.h"
#include "libtessan/Mms/tsnmmslib/mm/mm.h"

char gv_MMSSoundBackupFileName[44];
char gv_MMSSoundFileExt[5];
char gv_AmrTitle[33];
char gv_backupEditName[33];
uint8_t gv_flagNotInitNameEditBuffer = 0;
char ga_MboxChangeName[44];
uint8_t gv_flagCheckAmrFileExist = 0;
uint8_t gv_last_progress = 0;

namespace {

constexpr uint16_t kTextNoName = 1371, kTextNoNameSound = 1798;
constexpr size_t kNameChars = 43;
constexpr size_t kExtensionChars = 4;
constexpr int32_t kEditMaxLengthCode = -15;
constexpr uint32_t kMboxRecordBytes = 0xC000;
constexpr uint32_t kSessionSpace = 102400;
constexpr uint32_t kHeldFree = 218;
constexpr uint8_t kFactoryResetOn = 255;
constexpr char kAmrExtension[] = ".amr";
constexpr char kTestClip[] = "hell!";
// The recorder screen.
constexpr int16_t kScreen = 128;
constexpr uint16_t kWhite = 0xFFFF, kTimeBarColour = 44893, kTimeTextColour = 133;
constexpr uint8_t kTimeFont = 4;
constexpr int16_t kTrackX = 13, kTrackEnd = 112;
constexpr uint8_t kIconFrame = 205, kIconTrack = 219;

const char* EditText() {
  const char* t = lk3_3ReadEditBuffer();
  return t != nullptr ? t : "";
}

void AsUnits(const char* name, uint16_t* units, size_t count) {
  size_t i = 0;
  for (; name != nullptr && i + 1 < count && name[i] != 0; ++i) units[i] = static_cast<uint8_t>(name[i]);
  units[i] = 0;
}

struct Units {
  uint16_t u[kNameChars + 1];
  explicit Units(const char* name) { AsUnits(name, u, std::size(u)); }
};

bool Exists(uint16_t folder, const char* name) {
  uint32_t size = 0;
  return mmscommon0_7TFSGetFileSize(folder, Units(name).u, &size) == kTfsSuccess;
}

void SetSoundName(const char* name) { mms1_Copy(gv_MMSSoundFileName, sizeof gv_MMSSoundFileName, name); }

// The name without its last four characters (the extension).
void Stem(const char* name, char* out, size_t size) {
  const size_t n = std::strlen(name);
  const size_t keep = n > kExtensionChars ? n - kExtensionChars : 0;
  mms1_Copy(out, std::min(size, keep + 1), name);
}

// ---- Loading and storing a clip ----

void LoadSound() {
  const Units name(gv_MMSSoundFileName);
  uint32_t size = 0;
  const int e = mmscommon0_7TFSGetFileSize(gv_ApplicationIdSound, name.u, &size);
  if (e != kTfsSuccess) {
    upv2_1SpvTrace(kMmsTraceId, "get filesize error (err=%d)", e);
    return;
  }
  size = std::min(size, kMmsAmrLoadBytes);
  uint8_t* block = srg_NewBuffer(size);
  if (block == nullptr) return;
  const int r = mmscommon0_1TFSReadFile(gv_ApplicationIdSound, name.u, block, size, srg_BufferBytes());
  if (r != kTfsSuccess) upv2_1SpvTrace(kMmsTraceId, "file read error! (err=%d)", r);
}

void LoadListedSound(const MccRecord*) {
  SetSoundName(lk_GetCurLongListString());
  LoadSound();
}

void RestoreVoice(const MccRecord*) {
  SetSoundName(gv_MBoxSoundFileName);
  LoadSound();
}

void StoreClip(const MccRecord*) {
  char name[44];
  std::snprintf(name, sizeof name, "%.*s%s", static_cast<int>(sizeof name - sizeof kAmrExtension), gv_AmrTitle,
                kAmrExtension);
  SetSoundName(name);
  const uint32_t held = srg_BufferBytes();
  if (srg_buffer == nullptr || v_srg_size < kSrgMagicSize || v_srg_size > held) {
    upv2_1SpvTrace(kMmsTraceId, "Create File(%s) error code = %d", name, kTfsBufferFull);
    return;
  }
  if (!mms0_IsAllowedMediaName(gv_AmrTitle)) {
    upv2_1SpvTrace(kMmsTraceId, "Create File(%s) error code = %d", name, kTfsInvalidPath);
    return;
  }
  std::memcpy(srg_buffer, kSrgAmrMagic, kSrgMagicSize);
  const Units file(name);
  const int e = mmscommon0_0TFSCreateFile(gv_ApplicationIdSound, file.u, srg_buffer, v_srg_size);
  if (e == kTfsFileExist) {
    const int m = mmscommon0_2TFSModifyFile(gv_ApplicationIdSound, file.u, srg_buffer, v_srg_size);
    if (m == kTfsSuccess)
      upv2_1SpvTrace(kMmsTraceId, "File exist, so overwrite it");
    else
      upv2_1SpvTrace(kMmsTraceId, "File exist, and try to overwrite it, but failed (err=%d)", m);
  } else if (e != kTfsSuccess) {
    upv2_1SpvTrace(kMmsTraceId, "Create File(%s) error code = %d", name, e);
  }
}

void ReleaseClip(const MccRecord*) {
  if (srg_buffer == nullptr) return;
  upv2_1SpvTrace(kMmsTraceId, "TASK_MMS_RELEASE_AMR_MEM : free srg_buffer (0x%x)",
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(srg_buffer)));
  srg_FreeBuffer();
}

void CreateTestClips(const MccRecord*) {
  for (int i = 1; i <= 5; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "Voice%d.amr", i);
    const Units file(name);
    if (mmscommon0_0TFSCreateFile(kTfsDirVoice, file.u, kTestClip, sizeof kTestClip - 1) == kTfsFileExist)
      mmscommon0_2TFSModifyFile(kTfsDirVoice, file.u, kTestClip, sizeof kTestClip - 1);
  }
}

// ---- Names ----

// The typed name as a clip or sound name: its text, or `fallback` when empty.
const char* TypedName(uint16_t fallback, bool skipBlanks) {
  const char* t = EditText();
  if (skipBlanks)
    while (*t == ' ') ++t;
  return *t != 0 ? t : mms1_Text(fallback);
}

// 1 when the file exists, 0 when not, kMmsNameNotAllowed for a name that
// could leave the folder or holds a control character.
uint8_t CheckName(const char* stem, const char* file) {
  if (!mms0_IsAllowedMediaName(stem)) return kMmsNameNotAllowed;
  return Exists(gv_ApplicationIdSound, file) ? 1 : 0;
}

void NameStore(const MccRecord*) {
  mms1_Copy(gv_AmrTitle, sizeof gv_AmrTitle, TypedName(kTextNoName, false));
  char file[48];
  std::snprintf(file, sizeof file, "%s%s", gv_AmrTitle, kAmrExtension);
  gv_flagCheckAmrFileExist = CheckName(gv_AmrTitle, file);
}

void CheckSoundName(const MccRecord*) {
  char stem[44];
  mms1_Copy(stem, sizeof stem, TypedName(kTextNoNameSound, false));
  char file[52];
  std::snprintf(file, sizeof file, "%s%s", stem, gv_MMSSoundFileExt);
  gv_flagCheckAmrFileExist = CheckName(stem, file);
}

void EditName(bool keepExtension) {
  if (gv_flagNotInitNameEditBuffer != 0) {
    lk3_2WriteEditBuffer(gv_backupEditName);
    gv_flagNotInitNameEditBuffer = 0;
    return;
  }
  const size_t n = std::strlen(gv_MMSSoundFileName);
  if (keepExtension) mms1_Copy(gv_MMSSoundFileExt, sizeof gv_MMSSoundFileExt, gv_MMSSoundFileName + (n > 4 ? n - 4 : 0));
  char stem[44];
  Stem(gv_MMSSoundFileName, stem, sizeof stem);
  lk3_2WriteEditBuffer(stem);
}

void PutBackTypedName() {
  char text[45];
  mms1_Copy(text, sizeof text, EditText());
  lk3_2WriteEditBuffer(text);
}

void RenameEntry(const MccRecord* r) {
  if (r->v_attrib3 != 0) return;
  if (r->v_attrib4 == 0)
    EditName(true);
  else if (r->v_attrib4 == 1)
    PutBackTypedName();
}

void NameEntry(const MccRecord* r) {
  if (r->v_attrib3 == 1)
    PutBackTypedName();
  else if (r->v_attrib3 == 0)
    EditName(false);
}

bool Rename(const char* from, const char* to) {
  if (!mms0_IsAllowedMediaName(to)) {
    gv_flagCheckAmrFileExist = kMmsNameNotAllowed;
    upv2_1SpvTrace(kMmsTraceId, "Rename file is failed ([%s]->[%s]", from, to);
    return false;
  }
  if (mmscommon0_4TFSRenameFile(gv_ApplicationIdSound, gv_ApplicationIdSound, Units(from).u, Units(to).u, 1) !=
      kTfsSuccess) {
    upv2_1SpvTrace(kMmsTraceId, "Rename file is failed ([%s]->[%s]", from, to);
    return false;
  }
  SetSoundName(to);
  return true;
}

void RenameSound(const MccRecord* r) {
  if (r->v_attrib3 != 0) return;
  mms1_Copy(gv_MMSSoundBackupFileName, sizeof gv_MMSSoundBackupFileName, gv_MMSSoundFileName);
  char to[45];
  std::snprintf(to, sizeof to, "%.*s%s", static_cast<int>(kNameChars - std::strlen(gv_MMSSoundFileExt)),
                TypedName(kTextNoName, true), gv_MMSSoundFileExt);
  mms1_Copy(ga_MboxChangeName, sizeof ga_MboxChangeName, to);
  Rename(gv_MMSSoundBackupFileName, to);
}

void RenameClip(const MccRecord*) {
  char from[44];
  mms1_Copy(from, sizeof from, gv_MMSSoundFileName);
  char to[45];
  const char* title = EditText()[0] != 0 && gv_AmrTitle[0] != 0 ? gv_AmrTitle : mms1_Text(kTextNoName);
  std::snprintf(to, sizeof to, "%.*s%s", static_cast<int>(kNameChars - 4), title, kAmrExtension);
  mms1_Copy(ga_MboxChangeName, sizeof ga_MboxChangeName, to);
  Rename(from, to);
}

void DeleteSound(const MccRecord*) {
  if (mmscommon0_3TFSDeleteFile(gv_ApplicationIdSound, Units(gv_MMSSoundFileName).u) != kTfsSuccess)
    upv2_1SpvTrace(kMmsTraceId, "Removing file is failed [%s]", gv_MMSSoundFileName);
}

void DeleteSoundIfArgZero(const MccRecord* r) {
  if (r->v_attrib3 == 0) DeleteSound(r);
}

void MaxNameLength(const MccRecord* r) {
  lk3_7WriteInteger(static_cast<uint16_t>(kEditMaxLengthCode), r->v_attrib3);
  if (gv_flagNotInitNameEditBuffer == 1) {
    lk3_2WriteEditBuffer(gv_backupEditName);
    gv_flagNotInitNameEditBuffer = 0;
    gv_backupEditName[0] = 0;
  }
}

void BackupName(const MccRecord*) {
  mms1_Copy(gv_backupEditName, sizeof gv_backupEditName, EditText());
  gv_flagNotInitNameEditBuffer = 0;
}

void BackupNameForNextEntry(const MccRecord*) {
  mms1_Copy(gv_backupEditName, sizeof gv_backupEditName, EditText());
  gv_flagNotInitNameEditBuffer = 1;
}

// ---- Ringtone ----

void UseAsRingtone(const MccRecord*) {
  const bool line2 = gv_selected_line == 2;
  char name[kMmsRingNameBytes] = {};
  mms1_Copy(name, sizeof name, gv_MMSSoundFileName);
  mms0_SaveBlockBytes(eep::block::HEE_SOUNDSET_BITFIELDS, [&](uint8_t* b, uint16_t size) {
    const size_t at = line2 ? kMmsRingNameLine2 : kMmsRingNameLine1;
    if (size < at + kMmsRingNameBytes) return;
    std::memcpy(b + at, name, kMmsRingNameBytes);
    if (line2) {
      b[0] = static_cast<uint8_t>(b[0] & ~0x03);
      b[1] = static_cast<uint8_t>(b[1] & 0x0F);
    } else {
      b[0] = static_cast<uint8_t>(b[0] & 0x03);
    }
  });
}

// ---- Built-in sounds and the factory reset ----

void CreateBuiltInSounds(const MccRecord*) {
  for (const MmsBuiltInMelody& m : kMmsBuiltInMelodies) {
    const Units file(m.name);
    const uint32_t n = static_cast<uint32_t>(std::strlen(m.text));
    int e = mmscommon0_0TFSCreateFile(kTfsDirMmsSound, file.u, m.text, n);
    if (e == kTfsFileExist) e = mmscommon0_2TFSModifyFile(kTfsDirMmsSound, file.u, m.text, n);
    if (e != kTfsSuccess) upv2_1SpvTrace(kMmsTraceId, "Create File(%s) error code = %d", m.name, e);
  }
}

void ResetStep(int result, const char* step) {
  if (result == 0 || gv_FactoryResetMode != kFactoryResetOn) return;
  gv_FactoryResetFileStatus = 1;
  upv2_1SpvTrace(kMmsTraceId, "FACTORY RESET: %s failed (%d)", step, result);
}

void DeleteVoiceFiles(const MccRecord*) { ResetStep(tfs_DeleteMmsVoiceFiles(), "tfs_DeleteMmsVoiceFiles"); }
void DeleteImageFiles(const MccRecord*) { ResetStep(tfs_DeleteMmsImageFiles(), "tfs_DeleteMmsImageFiles"); }
void DeleteSoundFiles(const MccRecord*) { ResetStep(tfs_DeleteMmsSoundFiles(), "tfs_DeleteMmsSoundFiles"); }
void DeleteMessageFiles(const MccRecord*) {
  ResetStep(tfs_DeleteMmsFiles(), "tfs_DeleteMmsFiles");
  ResetStep(static_cast<int>(MM_F_init()), "MM_F_init");
}

// ---- Recorder screen ----

void DrawIcon(uint8_t id, int16_t x, uint8_t option) {
  const LkIconRow* row = lk_IconRow(id);
  if (row == nullptr || row->bitmap == nullptr) return;
  lk4_8GraphicWindow(0, x, row->y, static_cast<uint16_t>(row->width), static_cast<uint16_t>(row->height), row->size,
                     row->bit_size, row->format, row->bitmap, option, 0);
}
void DrawIcon(uint8_t id, uint8_t option = 0) {
  const LkIconRow* row = lk_IconRow(id);
  if (row != nullptr) DrawIcon(id, row->x, option);
}

void ResetProgress() {
  gv_amr_ind_check = 1;
  gv_progress = 0;
  gv_last_progress = 0;
  gv_amr_time = 0;
}

void DrawIcons(std::initializer_list<uint8_t> ids, uint8_t option = 0) {
  for (uint8_t id : ids) DrawIcon(id, option);
}

void DrawMaximumTime() {
  FillBoxColor(81, 63, 40, 14, kTimeBarColour);
  char text[8];
  mms0_FormatAmrTime(gv_AmrRecMaxSize, text, sizeof text);
  mms1_WriteText(82, 63, 40, 14, kTimeFont, kTimeTextColour, text);
}

uint32_t SlideSoundSpace() {
  const MmsEditPage* p = gp_MmsEditPage;
  if (p == nullptr) return kSessionSpace;
  const uint32_t sound = p->slide != nullptr ? p->slide->soundSize : 0;
  const uint32_t size = mms_PageSize(p);
  return kSessionSpace + sound > size ? kSessionSpace + sound - size : 0;
}

void RecorderScreen(const MccRecord* r) {
  const uint8_t view = static_cast<uint8_t>(r->v_attrib3);
  if (view == 4) {
    FillBoxColor(0, 0, kScreen, 20, TitleColor);
    Reg_Draw_Title(gv_MMSSoundFileName, 4, 0);
    lk4_InvalidateRect(0, 0, kScreen, 20, 0);
    return;
  }
  FillBoxColor(0, 20, kScreen, 90, kWhite);
  DrawIcon(kIconFrame);
  switch (view) {
    case 0:
      ResetProgress();
      DrawIcons({206, 213, 211, 217});
      DrawIcon(kIconTrack, kTrackX, 0);
      DrawMaximumTime();
      break;
    case 1: {
      DrawIcons({207, 214, 209, 218});
      const LkIconRow* track = lk_IconRow(kIconTrack);
      const int16_t step = track != nullptr && track->width > 0 ? track->width : 1;
      for (int16_t x = kTrackX; x <= kTrackEnd; x = static_cast<int16_t>(x + step)) DrawIcon(kIconTrack, x, 0);
      break;
    }
    case 2: {
      const MmsEditPage* p = gp_MmsEditPage;
      const bool sound = p != nullptr && p->slide != nullptr && p->slide->soundPresent != 0;
      gv_AmrRecMaxSize = mms0_AmrMaxSize(gv_sms_record_from_mbox != 0, sound, SlideSoundSpace(),
                                         p != nullptr ? mms_PageSize(p) : 0);
      DrawIcons({206, 212, 210, 218, 216});
      break;
    }
    case 3:
      ResetProgress();
      DrawIcons({208, 213, 209, 217}, 7);
      DrawIcon(kIconTrack, kTrackX, 0);
      break;
    case 5:
      DrawIcons({206, 212, 209, 218});
      break;
    default:
      break;
  }
  lk4_InvalidateRect(0, 0, kScreen, kScreen, 0);
}

}  // namespace

uint32_t mms0_AmrMaxSize(bool forMediaFolders, bool slideHasSound, uint32_t soundSpace, uint32_t messageSize) {
  uint32_t v = forMediaFolders ? kMboxRecordBytes
               : slideHasSound ? soundSpace
                               : (messageSize < kSessionSpace ? kSessionSpace - messageSize : 0);
  // Whole seconds of the clip after its 6-byte header.
  if (v != 0) v = v > kSrgMagicSize ? v - ((v - kSrgMagicSize) % kMmsAmrBytesPerSecond + kSrgMagicSize) : 0;
  if (v > kHeldFree) v -= kHeldFree;
  return std::min(v, kMmsAmrMaxBytes);
}

void mms0_FormatAmrTime(uint32_t bytes, char* out, size_t size) {
  std::snprintf(out, size, "%02u:%02u", static_cast<unsigned>(bytes / kMmsAmrMaxBytes % 100),
                static_cast<unsigned>(bytes % kMmsAmrMaxBytes / kMmsAmrBytesPerSecond));
}

const MmsTaskRow kMmsVoiceTaskRows[] = {
    {95, &CreateTestClips},       {96, &ReleaseClip},          {97, &LoadListedSound},
    {98, &LoadListedSound},       {99, &RenameEntry},          {100, &UseAsRingtone},
    {101, &RenameSound},          {102, &DeleteSoundIfArgZero}, {103, &CreateBuiltInSounds},
    {106, &RecorderScreen},       {107, &StoreClip},           {109, &MaxNameLength},
    {110, &NameStore},            {111, &BackupName},          {112, &BackupNameForNextEntry},
    {113, &CheckSoundName},       {114, &RenameClip},          {115, &DeleteSound},
    {116, &NameEntry},            {119, &RestoreVoice},        {130, &DeleteVoiceFiles},
    {131, &DeleteImageFiles},     {132, &DeleteSoundFiles},    {133, &DeleteMessageFiles},
};
const size_t kMmsVoiceTaskRowCount = sizeof kMmsVoiceTaskRows / sizeof kMmsVoiceTaskRows[0];
