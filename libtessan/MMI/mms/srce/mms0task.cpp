// The compose screen's task operations and the recipient, cut-address and
// cut-media ones, as rows of the module's task table.
#include "libtessan/MMI/mms/srce/mms0task.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/lk8_mcc_neighbours.h"
#include "handset_app/MMI/look/srce/lk_list.h"
#include "handset_app/MMI/look/srce/lk_menu.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "handset_app/callmgr/callmgr_state.h"
#include "handset_app/charset/cnv_text.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/files/ffs.h"
#include "handset_app/hw/env/env.h"
#include "handset_app/hw/mel/mel.h"
#include "handset_app/hw/ring/ring.h"
#include "handset_app/mmiapps/mmi_apps.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/trace/trace.h"
#include "libtessan/MMI/mms/srce/mms0if.h"
#include "libtessan/MMI/mms/srce/mms1disp.h"
#include "libtessan/MMI/mms/srce/mms1text.h"
#include "libtessan/MMI/mms/srce/mms2bs.h"
#include "libtessan/MMI/mms/srce/mms3util.h"
#include "libtessan/MMI/mms/srce/mms_context.h"
#include "libtessan/Mms/mmscommon/srce/mmscommon0tfs.h"
#include "libtessan/Mms/tsnmmslib/EV/EVMgr/evmgr.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_events.h"

// Each function here runs one numbered operation for a menu record and takes its arguments from
// the record's v_attrib3 and v_attrib4; the table at the end pairs the numbers with the functions.
// The compose operations change the page and slide structures behind gp_MmsEditPage and then post
// events so that the message engine follows. Typed text comes in and goes out through the shared
// edit buffer, and menu choices come from DspList. Several operations are steps of one exchange
// and talk through globals, so a loading step has to run before the step that uses what it left
// behind.
char ga_MmsMessageBackup[251];
MmsPresetMessage gs_MmsPresetMessage;
char gv_MBoxSoundFileName[44];
// Number of files in the picture folder last read by LoadPictureFolder; it stays 0 when that read
// fails.
uint16_t gv_MmsPictureMaxData = 0;
uint16_t gv_MmsMCC_CREATE_N_ADD_LIST_RETURN = 0;
MmsPhonebook gs_MmsPhonebook;
char ga_MmsCutURL[52];
char ga_MmsSaveExtension[8];

namespace {

// Values of the page's currentField, which ClearField uses to pick what to erase. They are not the
// MMS_ITEM_ numbers: sound is field 2 but items 7 to 9.
constexpr uint8_t kFieldSubject = 0, kFieldPicture = 1, kFieldSound = 2, kFieldText = 3;
// Object kinds sent with ETSN_DeleteObject. They differ from the field numbers: text is 0 here but
// field 3.
constexpr uint16_t kDeleteText = 0, kDeletePicture = 1, kDeleteSound = 2;
constexpr uint8_t kMaxMelodyVolume = 5;
// A preset block holds 140 bytes, that is 70 two-byte units.
constexpr uint16_t kPresetBytes = 140;
constexpr uint16_t kTextSeconds = 1894, kTextSecondsLabel = 1886, kTextRecipient = 1928;
// First text number of each group; the stored attribute value is added to it, so text size 1 shows
// text 1905 + 1 = 1906.
constexpr uint16_t kTextColourBase = 1900, kTextSizeBase = 1905, kTextAlignBase = 1913;
constexpr uint16_t kTextAbove = 1911, kTextBelow = 1912;
// The style bit of each of the list rows 0 to 2; rows 0 and 2 ticked together give 0x10 + 0x40 =
// 0x50.
constexpr uint8_t kStyleBits[3] = {0x10, 0x20, 0x40};
constexpr uint32_t kUserMelodyEntries = 10;
constexpr uint8_t kSenderTelephone = 3;
constexpr size_t kSaveNameChars = 24;
constexpr char kHttp[] = "http://";

MmsEditPage* Page() { return gp_MmsEditPage; }
// Null both when there is no page and when the page has no slide, so callers need only this one
// test before they touch a slide.
MmsSlide* Slide() { return gp_MmsEditPage != nullptr ? gp_MmsEditPage->slide : nullptr; }

// Turns a null edit buffer into an empty string, so callers can measure and copy the result
// without a test.
const char* EditText() {
  const char* t = lk3_3ReadEditBuffer();
  return t != nullptr ? t : "";
}

// p2 carries either a plain number or the address of a parameter record. The records posted from
// this code live in gs_MmsContext, not on the stack, so they outlast the function that posts them.
void Post(uint32_t event, uint16_t p1 = 0, uintptr_t p2 = 0) { mms2_9MapiMmsctrDalPostMsg(event, p1, p2, 0); }
void DeleteObject(uint16_t kind) { Post(ETSN_DeleteObject, 0, kind); }

// Copies at most `chars` bytes of UTF-8, cut at a character start.
void CopyUtf8(char* out, size_t chars, const char* text) {
  // `out` needs chars + 1 bytes. With a limit of 2 and the bytes 61 C3 A9, the cut would fall
  // before A9, a continuation byte, so n steps back to 1 and only the first letter is copied.
  size_t n = std::min(chars, std::strlen(text));
  while (n > 0 && n < std::strlen(text) && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80) --n;
  std::memcpy(out, text, n);
  out[n] = 0;
}

// Widens each byte to one unit without decoding UTF-8. At most units - 1 characters are taken, so
// the terminator fits; `units` must be at least 1.
void AsciiToUnits(const char* text, uint16_t* out, size_t units) {
  size_t i = 0;
  for (; i + 1 < units && text[i] != 0; ++i) out[i] = static_cast<uint8_t>(text[i]);
  out[i] = 0;
}

uint16_t CurrentRow() { return DspList.current; }

// A row the list does not have is ignored, so the caller need not know how long the current list
// is.
void SetRowSecondText(uint16_t row, const char* text) {
  if (row < DspList.count) AddList(&DspList, row, 3, text, 0);
}

// ---- Compose screen ----

void StartScreen(const MccRecord*) { mms3_0EditScreenStart(); }
void StopScreen(const MccRecord*) { mms3_1EditScreenStop(); }

// The preview flag is set before the events go out, and EndPreview clears it only after its own
// events, so the flag covers the whole exchange.
void StartPreview(const MccRecord*) {
  gv_MmsMsgStatus |= kMmsMsgStatusPreview;
  Post(ETSN_Preview);
  Post(ETSN_Resume);
}

void EndPreview(const MccRecord*) {
  Post(ETSN_Suspend);
  Post(ETSN_Edit);
  // The complement is computed as an int, hence the cast back to the flag's eight bits.
  gv_MmsMsgStatus &= static_cast<uint8_t>(~kMmsMsgStatusPreview);
}

void DrawScreen(const MccRecord*) { mms1_0EditScreen(); }

// Wraps at the top: with fields 0 to 3, field 2 goes to 1 and field 0 goes to 3. A currentField
// below firstField also lands on the last field.
void FieldUp(const MccRecord*) {
  MmsEditPage* p = Page();
  if (p == nullptr) return;
  p->currentField = p->currentField <= p->firstField ? p->lastField : static_cast<uint8_t>(p->currentField - 1);
}

void FieldDown(const MccRecord*) {
  MmsEditPage* p = Page();
  if (p == nullptr) return;
  p->currentField = p->currentField >= p->lastField ? p->firstField : static_cast<uint8_t>(p->currentField + 1);
}

// Does nothing on the first slide; slides do not wrap as fields do. The page is moved first, so
// p->slide already names the new slide when the slide information is fetched at the end.
void PreviousSlide(const MccRecord*) {
  MmsEditPage* p = Page();
  if (p == nullptr || p->slide == nullptr || p->slide->previous == nullptr) return;
  // currentSlide and the slide pointer describe the same position and must change together.
  --p->currentSlide;
  p->slide = p->slide->previous;
  Post(ETSN_PreviousSlide);
  mms3_7GetCurrentSlideInfo();
}

void NextSlide(const MccRecord*) {
  MmsEditPage* p = Page();
  if (p == nullptr || p->slide == nullptr || p->slide->next == nullptr) return;
  ++p->currentSlide;
  p->slide = p->slide->next;
  Post(ETSN_NextSlide);
  mms3_7GetCurrentSlideInfo();
}

void DrawPreview(const MccRecord*) { mms1_6PreviewScreen(); }
void ScrollUp(const MccRecord*) { Post(ETSN_ScrollUp); }
void ScrollDown(const MccRecord*) { Post(ETSN_ScrollDown); }
// Unlike PreviousSlide, this only tells the engine; the page's own slide pointer and number stay
// where they are. PostNextSlide is its counterpart.
void PostPreviousSlide(const MccRecord*) { Post(ETSN_PreviousSlide); }
void PostNextSlide(const MccRecord*) { Post(ETSN_NextSlide); }

// Ignored unless smafplaying2 is set. The level stops at 5 at the top and, in VolumeDown, at 0 at
// the bottom, without wrapping.
void VolumeUp(const MccRecord*) {
  if (smafplaying2.load() == 0 || mel_vol >= kMaxMelodyVolume) return;
  ++mel_vol;
  hmel1_SetMultiPolyMelodyVolume(hen_MelodyLevel(0, mel_vol % 6));
}

void VolumeDown(const MccRecord*) {
  if (smafplaying2.load() == 0 || mel_vol == 0) return;
  --mel_vol;
  // The remainder keeps the level index within 0 to 5 even when mel_vol started above the maximum,
  // which this function does not check.
  hmel1_SetMultiPolyMelodyVolume(hen_MelodyLevel(0, mel_vol % 6));
}

// v_attrib3 0 loads the subject and 3 the backed-up slide text; other values leave the buffer
// alone. A missing subject still writes an empty string, so earlier text does not remain in the
// editor.
void FillEditBuffer(const MccRecord* r) {
  if (r->v_attrib3 == 0) {
    const MmsEditPage* p = Page();
    lk3_2WriteEditBuffer(p != nullptr && p->subjectPresent != 0 ? p->a_Title : "");
  } else if (r->v_attrib3 == 3) {
    lk3_2WriteEditBuffer(ga_MmsMessageBackup);
  }
}

// The engine releases the string record once it has taken the text.
void ReleaseTextParam(void* record) {
  // Frees only the text block, since the record itself is part of gs_MmsContext. Clearing the
  // pointer keeps a second call from freeing the block again.
  auto* q = static_cast<EvStringRecord*>(record);
  if (q->text != nullptr) RtkReleaseMemory(q->text);
  q->text = nullptr;
}

// The present flag is dropped first and raised again only for a non-empty title, so confirming an
// empty editor removes the subject.
void SetSubject() {
  MmsEditPage* p = Page();
  if (p == nullptr) return;
  p->subjectPresent = 0;
  CopyUtf8(p->a_Title, kMmsTitleBytes, EditText());
  if (p->a_Title[0] != 0) p->subjectPresent = 1;
}

// Puts the picture held in slot 2 on the slide. A picture already there is deleted from the engine
// before the new one is inserted; on a slide without one only the present flag has to be raised.
void SetPicture(MmsSlide* s) {
  if (s->picturePresent != 0) {
    s->pictureSize = 0;
    DeleteObject(kDeletePicture);
  } else {
    s->picturePresent = 1;
  }
  s->pictureFolder = gv_ApplicationIdImage;
  mms1_Copy(s->pictureName, sizeof s->pictureName, ga_MmsDefaultPictureName[2]);
  s->pictureData = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ga_MmsDefaultPicture[2]));
  // Looks the size up from the folder and name just stored, so it has to come after both.
  s->pictureSize = mms1_00GetFileSizeFromAsciiFileName(s->pictureFolder, s->pictureName, nullptr);
  mms2_17MapiMmsctrEVInsertObjectByNameReq(s->pictureName);
  mms3_8SetCurrentSlideInfo(2);
}

// Replaces the slide's text: the old one is deleted from the engine, the new one is stored as
// UTF-8 on the slide and sent on as a two-byte string.
void SetText(MmsSlide* s) {
  if (s->textPresent != 0) {
    s->textPresent = 0;
    DeleteObject(kDeleteText);
  }
  CopyUtf8(s->text, kMmsSlideTextBytes, EditText());
  const auto bytes = static_cast<int>(std::strlen(s->text));
  // Empty input ends here with textPresent still 0, so an empty editor deletes the text and
  // inserts nothing.
  if (bytes == 0) return;
  s->textPresent = 1;
  const int chars = GetNbUTF8Char(reinterpret_cast<const uint8_t*>(s->text), bytes);
  // Two bytes for each character and two for the terminator: 5 characters take 12 bytes. The block
  // is handed over with the record below and is freed by ReleaseTextParam, not here.
  auto* block = static_cast<uint16_t*>(RtkGetMemory(static_cast<uint16_t>(2 * chars + 2)));
  int n = UTF8toUCS2byLen(reinterpret_cast<const uint8_t*>(s->text), bytes, block, chars);
  // A failed conversion becomes an empty string, which keeps the index of the terminator from
  // going negative.
  if (n < 0) n = 0;
  block[n] = 0;
  EvStringRecord& q = gs_MmsContext.s_TextParam;
  q.release = &ReleaseTextParam;
  // The length is in bytes and includes the terminator, so n = 5 gives 12.
  q.byteLength = static_cast<uint32_t>(2 * n + 2);
  q.text = block;
  Post(ETSN_InsertString, 0, reinterpret_cast<uintptr_t>(&q));
  mms3_8SetCurrentSlideInfo(0);
  mms3_8SetCurrentSlideInfo(3);
}

// Copies user-melody entry `entry` into the temporary folder: its 40-byte
// header gives the length and the name. False on a failure.
bool CopyUserMelodyEntry(uint16_t entry, char* name, size_t size) {
  // An entry whose type byte is 0 is unused. The bound is tested first because `entry` indexes the
  // list directly.
  if (entry >= kUserMelodyEntries || UserMelodyList[entry][kUserMelodyTypeByte] == 0) return false;
  const char* path = ffsFileNameOfRow(kMelWapFirstRow + UserMelodyList[entry][kUserMelodyRowByte]);
  uint32_t fileSize = 0;
  // A file shorter than its header is refused. The reads at bytes 2, 3 and 11 to 39 and the
  // subtraction of the header size below rely on this.
  if (path == nullptr || ffsGetFileSize(path, &fileSize) != 0 || fileSize < kMmsMelodyHeaderBytes) return false;
  int h = -1;
  if (ffsOpenFile(&h, path, 0) != 0) return false;
  auto* data = static_cast<uint8_t*>(std::malloc(fileSize));
  uint32_t got = 0;
  // A short read counts as a failure. The file is closed whatever the outcome, before the data is
  // looked at.
  const bool read = data != nullptr && ffsReadFile(h, data, fileSize, &got) == 0 && got == fileSize;
  ffsCloseFile(h);
  bool ok = false;
  if (read) {
    // The melody length is stored high byte first: bytes 01 2C give 300.
    const uint32_t length = (static_cast<uint32_t>(data[2]) << 8) | data[3];
    char base[30] = {};
    // The name occupies header bytes 11 to 39, 29 in all. `base` has 30 zeroed bytes, so it is
    // terminated even when the name fills its space.
    std::memcpy(base, data + 11, std::min<size_t>(sizeof base - 1, kMmsMelodyHeaderBytes - 11));
    // `name` is written before the checks below, so after a failure it may hold a name with no
    // file behind it; callers must go by the return value.
    std::snprintf(name, size, "%s.imy", base);
    uint16_t units[kMmsPictureNameBytes];
    AsciiToUnits(name, units, kMmsPictureNameBytes);
    // An earlier copy of the same melody is replaced.
    ok = length <= fileSize - kMmsMelodyHeaderBytes && base[0] != 0 && mms0_IsAllowedMediaName(base);
    // Reached with `ok` true only if the stated length fits the file and the name is usable, so a
    // refused name neither deletes nor creates anything.
    if (ok) mmscommon0_3TFSDeleteFile(kMmsTemporaryFolder, units);
    ok = ok && mmscommon0_0TFSCreateFile(kMmsTemporaryFolder, units, data + kMmsMelodyHeaderBytes, length) == 0;
  }
  std::free(data);
  return ok;
}

// Copies user melody n (the n-th entry in use) into the temporary folder.
bool CopyUserMelody(uint16_t n, char* name, size_t size) {
  // n counts used entries only. With entries 0, 2 and 5 in use, n = 1 skips entry 1 and stops at
  // entry 2 with seen = 2.
  uint32_t seen = 0;
  int entry = -1;
  const uint32_t wanted = std::min<uint32_t>(n, kUserMelodyEntries);
  for (uint32_t i = 0; i < kUserMelodyEntries; ++i) {
    if (UserMelodyList[i][kUserMelodyTypeByte] == 0) continue;
    entry = static_cast<int>(i);
    if (seen++ == wanted) break;
  }
  // When the loop ends without a match, `entry` is merely the last used one. With three entries in
  // use and n = 3, seen is 3 and not above wanted, so the call fails.
  if (entry < 0 || seen <= wanted) return false;
  return CopyUserMelodyEntry(static_cast<uint16_t>(entry), name, size);
}

// Finds the file name and folder for the kind of sound first and returns on failure, so an
// unreadable sound leaves the slide's present one untouched. Only then is the old sound deleted
// and the new one inserted.
void SetSound(MmsSlide* s, uint16_t kind) {
  char name[sizeof s->soundName] = {};
  uint16_t folder = gv_ApplicationIdSound;
  if (kind == MMS_ITEM_SOUND_VOICE) {
    mms1_Copy(name, sizeof name, gv_MMSSoundFileName);
  } else if (kind == MMS_ITEM_SOUND_MMSSOUND) {
    if (mmscommon0_35TFSGetAsciiFileName(folder, gv_MmsMCC_CREATE_N_ADD_LIST_RETURN, name) != 0) return;
    // The chosen name is also kept as the current sound file name, the same global that the voice
    // kind reads.
    mms1_Copy(gv_MMSSoundFileName, kMmsSoundFileNameSize, name);
  } else {
    if (!CopyUserMelody(gv_MmsMCC_CREATE_N_ADD_LIST_RETURN, name, sizeof name)) return;
    folder = kMmsTemporaryFolder;
    // Moves the module-wide sound folder too, which the next call here reads as its starting
    // folder.
    gv_ApplicationIdSound = folder;
  }
  if (s->soundPresent != 0) {
    s->soundSize = 0;
    DeleteObject(kDeleteSound);
  } else {
    s->soundPresent = 1;
  }
  s->soundKind = 1;
  s->soundWord = 0;
  s->soundFolder = folder;
  s->soundSize = mms1_00GetFileSizeFromAsciiFileName(folder, name, nullptr);
  // Copies the whole array. `name` has the same size as the slide's field and starts zeroed, so no
  // stale bytes are carried over.
  std::memcpy(s->soundName, name, sizeof s->soundName);
  mms2_73MapiMmsctrEVInsertSoundObjectByNameReq(s->soundName);
  mms3_8SetCurrentSlideInfo(2);
}

void SetItem(const MccRecord* r) {
  const uint16_t item = r->v_attrib3;
  // The subject belongs to the page and not to a slide, so it is handled before the slide test.
  if (item == MMS_ITEM_SUBJECT) return SetSubject();
  MmsSlide* s = Slide();
  if (s == nullptr) return;
  switch (item) {
    case MMS_ITEM_PICTURE:
      SetPicture(s);
      break;
    case MMS_ITEM_TEXT:
      SetText(s);
      break;
    case MMS_ITEM_PICTURE_INDEX:
      // Only remembers the list position; ReadPicture uses it later to load slot 2.
      if (gp_MmsPictureList != nullptr) s->pictureIndex = gp_MmsPictureList->v_CurIndex;
      break;
    case MMS_ITEM_SOUND_VOICE:
    case MMS_ITEM_SOUND_MMSSOUND:
    case MMS_ITEM_SOUND_MYSOUND:
      SetSound(s, item);
      break;
    default:
      break;
  }
}

// Erases the field under the cursor. For picture, sound and text the slide's copy is cleared and
// the engine is told to delete its object; the subject is held on the page alone here, so no event
// is posted for it.
void ClearField(const MccRecord*) {
  MmsEditPage* p = Page();
  if (p == nullptr) return;
  MmsSlide* s = p->slide;
  switch (p->currentField) {
    case kFieldSubject:
      p->subjectPresent = 0;
      std::memset(p->a_Title, 0, sizeof p->a_Title);
      break;
    case kFieldPicture:
      if (s == nullptr) return;
      s->picturePresent = 0;
      s->pictureFolder = 0;
      std::memset(s->pictureName, 0, sizeof s->pictureName);
      s->pictureIndex = 0;
      s->pictureData = 0;
      s->pictureSize = 0;
      DeleteObject(kDeletePicture);
      break;
    case kFieldSound:
      if (s == nullptr) return;
      s->soundPresent = 0;
      s->soundFolder = 0;
      std::memset(s->soundName, 0, sizeof s->soundName);
      s->soundKind = 0;
      s->soundWord = 0;
      s->soundSize = 0;
      DeleteObject(kDeleteSound);
      break;
    case kFieldText:
      if (s == nullptr) return;
      s->textPresent = 0;
      std::memset(s->text, 0, sizeof s->text);
      DeleteObject(kDeleteText);
      break;
    default:
      break;
  }
}

// Value 0 saves the slide's text and 1 saves what is being typed. FillEditBuffer with value 3
// brings the backup into the editor again. A slide without text leaves the previous backup in
// place.
void BackupText(const MccRecord* r) {
  if (r->v_attrib3 == 0) {
    const MmsSlide* s = Slide();
    if (s != nullptr && s->textPresent != 0) mms1_Copy(ga_MmsMessageBackup, sizeof ga_MmsMessageBackup, s->text);
  } else if (r->v_attrib3 == 1) {
    CopyUtf8(ga_MmsMessageBackup, kMmsSlideTextBytes, EditText());
  }
}

// For a record that owns no memory: the slide parameters sit in gs_MmsContext and point to nothing
// that has to be freed.
void NoRelease(void*) {}

// Inserts an empty slide right after the current one and makes it current. Does nothing without a
// current slide or once kMmsMaxSlides is reached.
void AddSlide(const MccRecord*) {
  MmsEditPage* p = Page();
  if (p == nullptr || p->slide == nullptr || p->slideCount >= kMmsMaxSlides) return;
  ++p->slideCount;
  ++p->currentSlide;
  auto* s = static_cast<MmsSlide*>(RtkGetMemory(sizeof(MmsSlide)));
  // Clearing the block gives null links and present flags of 0, so the other operations see a
  // slide without picture, sound or text.
  std::memset(s, 0, sizeof(MmsSlide));
  s->v_Timing = 12;
  s->textSize = 1;
  s->textAlignment = 1;
  MmsSlide* current = p->slide;
  s->previous = current;
  // The old successor is read here and relinked before current->next is overwritten; otherwise the
  // rest of the chain would be lost. Adding N after A in A, B gives A, N, B.
  s->next = current->next;
  if (current->next != nullptr) current->next->previous = s;
  current->next = s;
  p->slide = s;
  MmsSlideParam& q = gs_MmsContext.s_SlideParam;
  q.release = &NoRelease;
  // The engine's duration is a thousand times the slide's timing: the default of 12 becomes 12000.
  q.duration = s->v_Timing * 1000u;
  q.position = 0;
  Post(ETSN_InsertNewSlide, 0, reinterpret_cast<uintptr_t>(&q));
  mms3_8SetCurrentSlideInfo(2);
}

// Removes the current slide but never the only one, so a page that has a slide keeps at least one.
void DeleteSlide(const MccRecord*) {
  MmsEditPage* p = Page();
  if (p == nullptr || p->slide == nullptr) return;
  MmsSlide* s = p->slide;
  if (s->next == nullptr && s->previous == nullptr) return;
  if (p->slideCount > 1) --p->slideCount;
  if (s->next != nullptr && s->previous != nullptr) {
    s->previous->next = s->next;
    s->next->previous = s->previous;
    // The following slide moves into the freed place, so currentSlide keeps its number here and
    // when the first slide goes. It drops by one only when the last slide is removed and the one
    // before it becomes current.
    p->slide = s->next;
  } else if (s->next != nullptr) {
    s->next->previous = nullptr;
    p->slide = s->next;
  } else {
    --p->currentSlide;
    s->previous->next = nullptr;
    p->slide = s->previous;
  }
  // Freed only after its links have been used and nothing in the chain points to it.
  RtkReleaseMemory(s);
  Post(ETSN_DeleteSlide);
}

// Appends the preset of the chosen row to the text being edited and reports through
// gs_MmsPresetMessage why nothing was added: the preset is empty, or the result would be too long.
void AppendPreset(const MccRecord* r) {
  const uint16_t row = CurrentRow();
  const uint8_t* block = hfd2_30ReadBlockNameInRamImage(static_cast<BlockName>(eep::block::HEE_SMS_PRESET_MSG_1 + row));
  // One unit more than a block holds, all zero, so a preset using all 70 units is still terminated
  // and a missing block reads as empty.
  uint16_t units[kPresetBytes / 2 + 1] = {};
  if (block != nullptr) std::memcpy(units, block, kPresetBytes);
  int n = 0;
  while (n < static_cast<int>(kPresetBytes / 2) && units[n] != 0) ++n;
  // A two-byte unit takes at most 3 bytes in UTF-8: 70 units need 210 bytes, plus the terminator.
  char preset[kPresetBytes * 3 / 2 + 1] = {};
  const int bytes = UCS2toUTF8byLen(units, n, reinterpret_cast<uint8_t*>(preset), sizeof preset - 1);
  // A failed conversion is treated like an empty preset.
  preset[bytes < 0 ? 0 : bytes] = 0;
  MmsPresetMessage& f = gs_MmsPresetMessage;
  if (preset[0] == 0) {
    f.empty = 1;
    f.tooLong = 0;
    return;
  }
  f.empty = 0;
  const char* edit = EditText();
  // The limit counts UTF-8 bytes, not characters, so a letter stored in two bytes uses up two.
  if (std::strlen(edit) + std::strlen(preset) > kMmsSlideTextBytes) {
    f.tooLong = 1;
    return;
  }
  // With any other value the call only tests the preset and leaves the editor unchanged.
  if (r->v_attrib3 != 3) return;
  char joined[kMmsSlideTextBytes + 1];
  std::snprintf(joined, sizeof joined, "%s%s", edit, preset);
  lk3_2WriteEditBuffer(joined);
  // The backup follows the editor, so a later refill from it includes the preset.
  mms1_Copy(ga_MmsMessageBackup, sizeof ga_MmsMessageBackup, joined);
  f.tooLong = 0;
}

// v_attrib4 picks the direction: SET and GET exchange the timing with a list whose row number is
// the value, EDIT_GET and EDIT_SET exchange it with the editor as digits, and VALUE shows it in
// row 3 of the current list.
void Timing(const MccRecord* r) {
  MmsSlide* s = Slide();
  if (r->v_attrib3 != 0 || s == nullptr) return;
  char text[40];
  switch (r->v_attrib4) {
    case MMS_STATUS_SET:
      s->v_Timing = static_cast<uint8_t>(CurrentRow());
      mms3_8SetCurrentSlideInfo(2);
      break;
    case MMS_STATUS_GET:
      SetCurList(s->v_Timing);
      break;
    case MMS_STATUS_VALUE:
      std::snprintf(text, sizeof text, "%d %s", s->v_Timing, mms1_Text(kTextSeconds));
      SetRowSecondText(3, text);
      break;
    case MMS_STATUS_EDIT_GET: {
      const long v = std::strtol(EditText(), nullptr, 10);
      // The timing is stored in one byte. Typing 300 stores 255, and text without a leading number
      // stores 0.
      s->v_Timing = static_cast<uint8_t>(std::clamp<long>(v, 0, 255));
      mms3_8SetCurrentSlideInfo(2);
      break;
    }
    case MMS_STATUS_EDIT_SET:
      std::snprintf(text, sizeof text, "%d", s->v_Timing);
      lk3_2WriteEditBuffer(text);
      break;
    default:
      break;
  }
}

// Gives the slide byte behind a plain one-value attribute. Attribute 3, the style, is not among
// them because it is a set of bits, and TextFormat handles attribute 5 before it gets here.
uint8_t* FormatField(MmsSlide* s, uint16_t attribute) {
  switch (attribute) {
    case 1: return &s->textColour;
    case 2: return &s->textSize;
    case 4: return &s->textAlignment;
    case 5: return &s->objectOrder;
    default: return nullptr;
  }
}

// v_attrib3 names the attribute and v_attrib4 what to do with it: SET stores the list choice in
// the slide, GET puts the stored value back into the list, and VALUE shows it as text in a row.
void TextFormat(const MccRecord* r) {
  MmsSlide* s = Slide();
  if (s == nullptr) return;
  const uint16_t attribute = r->v_attrib3, kind = r->v_attrib4;
  if (attribute == 3) {  // style: check marks of rows 0 to 2
    if (kind == MMS_STATUS_SET) {
      // Built up from zero, so rows without a tick clear their bits.
      uint8_t style = 0;
      for (uint16_t i = 0; i < 3 && i < DspList.count; ++i)
        if (DspList.items[i].tick != 0) style |= kStyleBits[i];
      s->textStyle = style;
    } else if (kind == MMS_STATUS_GET) {
      for (uint16_t i = 0; i < 3 && i < DspList.count; ++i)
        DspList.items[i].tick = (s->textStyle & kStyleBits[i]) != 0 ? 1 : 0;
    }
  } else if (attribute == 5) {  // object order
    // The engine counts the order from 1 while the slide and the list count from 0. GET and VALUE
    // go by the engine's value, so order 2 selects row 1.
    const uint32_t order = EV_GetObjectOrder();
    if (kind == MMS_STATUS_SET) {
      s->objectOrder = static_cast<uint8_t>(CurrentRow());
      // Slide row 1 matches engine order 2; this update is made only when the two differ.
      if (order != static_cast<uint32_t>(s->objectOrder + 1)) mms3_8SetCurrentSlideInfo(3);
    } else if (kind == MMS_STATUS_GET) {
      SetCurList(order == 2 ? 1 : 0);
    } else if (kind == MMS_STATUS_VALUE) {
      SetRowSecondText(3, mms1_Text(order == 2 ? kTextBelow : kTextAbove));
    }
  } else if (uint8_t* field = FormatField(s, attribute)) {
    // For attribute 2 the base is 1905 and the row below is 1, so a stored size of 2 writes text
    // 1907 into row 1.
    const uint16_t base = attribute == 1 ? kTextColourBase : attribute == 2 ? kTextSizeBase : kTextAlignBase;
    const uint16_t row = attribute == 1 ? 0 : attribute == 2 ? 1 : 3;
    if (kind == MMS_STATUS_SET) *field = static_cast<uint8_t>(CurrentRow());
    if (kind == MMS_STATUS_GET) SetCurList(*field);
    if (kind == MMS_STATUS_VALUE) SetRowSecondText(row, mms1_Text(static_cast<uint16_t>(base + *field)));
  } else {
    // An unknown attribute leaves here, so it does not reach the slide update below.
    return;
  }
  if (kind == MMS_STATUS_SET) mms3_8SetCurrentSlideInfo(1);
}

void SetPictureFolders(const MccRecord* r) { mms1_00gv_ApplicationId_Image_n_Thumb(static_cast<uint8_t>(r->v_attrib3)); }

void LoadPictureFolder(const MccRecord* r) {
  // Reset before the read, so a failed read does not leave the count of the previous folder.
  gv_MmsPictureMaxData = 0;
  // Value 1 keeps the folders already selected; other values select the image and thumbnail
  // folders first.
  if (r->v_attrib4 != 1) mms1_00gv_ApplicationId_Image_n_Thumb(static_cast<uint8_t>(r->v_attrib4));
  if (mmscommon0_32TFSReadDir(gv_ApplicationIdImage, 1) == 0) {
    gv_MmsPictureMaxData = gv_MmsDirInfo.fileCount;
    upv2_1SpvTrace(kMmsTraceId, "gv_MmsPictureMaxData = %d", gv_MmsPictureMaxData);
  }
}

// The pixels are copied only if both slots have memory, but name, size and DRM flag are copied in
// any case. `from` and `to` must differ, since memcpy does not allow overlapping blocks.
void CopySlot(int from, int to) {
  if (ga_MmsDefaultPicture[from] != nullptr && ga_MmsDefaultPicture[to] != nullptr)
    std::memcpy(ga_MmsDefaultPicture[to], ga_MmsDefaultPicture[from], kMmsThumbnailBytes);
  std::memcpy(ga_MmsDefaultPictureName[to], ga_MmsDefaultPictureName[from], kMmsPictureNameBytes);
  gv_MmsDefaultPictureSize[to] = gv_MmsDefaultPictureSize[from];
  gv_MmsDefaultPictureDRM[to] = gv_MmsDefaultPictureDRM[from];
}

// Value 2 copies slot 0 to 1 and value 3 copies slot 1 to 0. Both then hold the same picture until
// one is refilled by ReadPicture.
void MoveSlots(const MccRecord* r) {
  if (r->v_attrib3 == 2) CopySlot(0, 1);
  if (r->v_attrib3 == 3) CopySlot(1, 0);
}

void FreeSlot(const MccRecord* r) {
  if (r->v_attrib3 == 0 && r->v_attrib4 < kMmsPictureSlots)
    mms3_27PictureMemoryFree(static_cast<uint8_t>(r->v_attrib4), static_cast<uint8_t>(r->v_attrib4));
}

void FreeSlots(const MccRecord* r) {
  mms3_27PictureMemoryFree(static_cast<uint8_t>(r->v_attrib3), static_cast<uint8_t>(r->v_attrib4));
}

void SetReturn(const MccRecord* r) {
  gv_MmsWriteMMSReturn = static_cast<uint8_t>(r->v_attrib3);
  // Keeps the clip's name apart, because SetSound overwrites gv_MMSSoundFileName when another
  // sound is chosen.
  if (r->v_attrib3 == MMS_WRITE_MMS_RETURN_MBOX_VOICE)
    mms1_Copy(gv_MBoxSoundFileName, sizeof gv_MBoxSoundFileName, gv_MMSSoundFileName);
}

// The slot decides which picture is loaded: 3 is the list's current one as a preview, 2 is the
// slide's remembered index, and the others are thumbnails of the visible rows. With v_FirstIndex
// 4, slot 1 loads picture 5.
void ReadPicture(const MccRecord* r) {
  const uint16_t slot = r->v_attrib3;
  if (slot >= kMmsPictureSlots) return;
  uint16_t index = 0;
  if (slot == 3) {
    index = gp_MmsPictureList != nullptr ? gp_MmsPictureList->v_CurIndex : 0;
  } else if (slot == 2) {
    const MmsSlide* s = Slide();
    index = s != nullptr ? s->pictureIndex : 0;
  } else if (gp_MmsPictureList != nullptr) {
    mms1_21IconListMenuRoundMenu(gp_MmsPictureList);
    index = static_cast<uint16_t>(slot + gp_MmsPictureList->v_FirstIndex);
  }
  // The slot's old picture is freed before the new one is read, and freed again after a failed
  // read so that no partial picture stays in it.
  mms3_27PictureMemoryFree(static_cast<uint8_t>(slot), static_cast<uint8_t>(slot));
  const int status = slot == 3 ? mms2_61MmsmediaReadPicturePreview(gv_ApplicationIdImage, index, 3)
                               : mms2_60MmsmediaReadPictureThumbnail(gv_ApplicationIdImage, gv_ApplicationIdThumb,
                                                                     index, static_cast<uint8_t>(slot));
  if (status != 0) mms3_27PictureMemoryFree(static_cast<uint8_t>(slot), static_cast<uint8_t>(slot));
  mms3_61TFSErrManagement(status);
}

void DrawSecondsLabel(const MccRecord*) {
  FillBoxColor(0, 20, 128, 90, ListNormalColor);
  mms1_WriteText(64, 23, 60, 42, 4, 133, mms1_Text(kTextSecondsLabel));
}

// ---- Recipients and the message-box names ----

MmsRecipient* CurrentRecipient() {
  // Null when the current index lies past the table, so callers must test the result.
  const uint8_t i = gs_Recipients.current;
  return i < kMmsRecipients ? &gs_Recipients.entry[i] : nullptr;
}

// v_attrib3 is the step. 0 loads the current entry into the work text, 1 starts a phone-book
// search, 4 takes the search result into the work text, 2 puts the work text into the editor, 3
// stores the editor in the entry, and 5 draws the numbered title.
void EditRecipient(const MccRecord* r) {
  MmsRecipients& rs = gs_Recipients;
  MmsRecipient* e = CurrentRecipient();
  char text[24];
  switch (r->v_attrib3) {
    case 0:
      std::memset(rs.work, 0, sizeof rs.work);
      if (e != nullptr && e->used != 0) mms1_Copy(rs.work, sizeof rs.work, e->address);
      break;
    case 1:
      // Clears the whole exchange, including an earlier result, which step 4 would otherwise take
      // for a new one.
      gs_MmsPhonebook = MmsPhonebook{};
      gs_MmsPhonebook.searching = 1;
      break;
    case 2:
      lk3_2WriteEditBuffer(rs.work);
      break;
    case 3:
      if (e == nullptr) return;
      std::memset(e->address, 0, sizeof e->address);
      CopyUtf8(e->address, kMmsAddressBytes, EditText());
      // The used flag follows the text, so storing an empty editor frees the entry.
      e->used = e->address[0] != 0 ? 1 : 0;
      break;
    case 4:
      gs_MmsPhonebook.searching = 0;
      // A search that ended without a result leaves the work text as it was.
      if (gs_MmsPhonebook.result[0] != 0) {
        std::memset(rs.work, 0, sizeof rs.work);
        CopyUtf8(rs.work, kMmsAddressBytes, gs_MmsPhonebook.result);
      }
      break;
    case 5:
      // The index counts from 0 and the title from 1, so entry 0 is shown as recipient 1.
      std::snprintf(text, sizeof text, "%s %d", mms1_Text(kTextRecipient), rs.current + 1);
      mms1_27LeftRightArrowTitle(text, 0, 0, 0);
      break;
    default:
      break;
  }
}

// Row 3 stands for the selected message, not for a fourth visible row. Other rows are counted from
// the first visible message: v_FirstIndex 4 and row 2 give header 6, or null if the sorted list is
// shorter.
const MessageHeader* RowHeader(uint16_t row) {
  if (row == 3) return gs_MmsContext.p_MM_SelectedMessageHeader;
  const MmsIconList* list = gp_MmsMsgBoxList;
  if (list == nullptr || row >= list->v_RowsShown) return nullptr;
  const uint32_t at = list->v_FirstIndex + row;
  if (gp_SortingMessageHeaderList == nullptr || at >= gv_SortingMessageHeaderNumber) return nullptr;
  return gp_SortingMessageHeaderList[at];
}

// Works in two steps: v_attrib4 1 puts the row's number into gv_PhoneNumber and empties
// gv_CallByName, and 2 stores whatever gv_CallByName holds by then as the row's name. A name still
// empty at step 2 leaves the row without one.
void BoxRowName(const MccRecord* r) {
  const uint16_t row = r->v_attrib3;
  if (row > 3) return;
  if (r->v_attrib4 == 1) {
    // Both are cleared before the header is looked up, so a row without a message does not keep
    // the previous row's number or name.
    std::memset(gv_CallByName, 0, sizeof gv_CallByName);
    std::memset(gv_PhoneNumber, 0, sizeof gv_PhoneNumber);
    const MessageHeader* h = RowHeader(row);
    if (h == nullptr) return;
    // The inbox shows who sent the message; the other boxes show whom it goes to.
    const uint16_t* address = gv_MmsMsgBoxLocation == kMmsBoxInbox ? h->part.mms.from : h->part.mms.to;
    char text[56] = {};
    if (address != nullptr) mms3_14GetAddressExceptType(address, text, sizeof text);
    CopyUtf8(gv_PhoneNumber, std::min<size_t>(41, sizeof gv_PhoneNumber - 1), text);
  } else if (r->v_attrib4 == 2) {
    // The recipient table serves here as storage for the names of the visible rows; the selected
    // message, row 3, uses entry 0.
    MmsRecipient& e = gs_Recipients.entry[row == 3 ? 0 : row];
    std::memset(e.address, 0, sizeof e.address);
    if (gv_CallByName[0] != 0) CopyUtf8(e.address, kDirCallByNameSize - 1, gv_CallByName);
  }
}

void ShiftRowNames(const MccRecord* r) {
  MmsRecipient* e = gs_Recipients.entry;
  if (r->v_attrib3 == 2) {
    // Entry 1 must move to 2 before entry 0 overwrites it; in the other order all three rows would
    // show the same name. The upward move below starts from entry 0 for the same reason.
    std::memcpy(e[2].address, e[1].address, sizeof e[2].address);
    std::memcpy(e[1].address, e[0].address, sizeof e[1].address);
  } else if (r->v_attrib3 == 3) {
    std::memcpy(e[0].address, e[1].address, sizeof e[0].address);
    std::memcpy(e[1].address, e[2].address, sizeof e[1].address);
  }
}

void CallBackSender(const MccRecord*) {
  // For any other kind of address the editor keeps its text.
  if (gs_Address.type == kSenderTelephone) lk3_2WriteEditBuffer(gs_Address.text);
}

// Acts only when v_attrib4 is 1. v_attrib3 chooses the number, mail or web list; `selected` is
// shared by all three, so it is checked against the count of the list in question.
void UseCutAddress(const MccRecord* r) {
  if (r->v_attrib4 != 1) return;
  const MmsCutAddress& a = gs_CutAddress;
  const uint8_t i = a.selected;
  switch (r->v_attrib3) {
    case 0:
      if (i >= a.numberCount) return;
      lk3_2WriteEditBuffer(a.number[i]);
      break;
    case 1:
      if (i >= a.emailCount) return;
      std::memset(ga_SMPBEmail_MMS, 0, sizeof ga_SMPBEmail_MMS);
      CopyUtf8(ga_SMPBEmail_MMS, kMmsAddressBytes, a.email[i]);
      lk_SetMenuType(2);
      break;
    case 2:
      if (i >= a.webCount) return;
      std::memset(ga_MmsCutURL, 0, sizeof ga_MmsCutURL);
      // sizeof counts the terminator, so 1 is taken off to compare just the 7 characters of the
      // prefix. An address without it gets it put in front.
      if (std::strncmp(a.web[i], kHttp, sizeof kHttp - 1) == 0) {
        CopyUtf8(ga_MmsCutURL, kMmsAddressBytes, a.web[i]);
      } else {
        char url[sizeof kHttp + kMmsAddressBytes];
        std::snprintf(url, sizeof url, "%s%s", kHttp, a.web[i]);
        CopyUtf8(ga_MmsCutURL, kMmsAddressBytes, url);
      }
      break;
    default:
      break;
  }
}

void ComposeToCutAddress(const MccRecord* r) {
  if (r->v_attrib3 == 0) gs_MmsContext.v_EditorMode = kMmsModeToCutNumber;
  if (r->v_attrib3 == 1) gs_MmsContext.v_EditorMode = kMmsModeToCutEmail;
}

// The save step depends on gv_MmsMediaType, 1 for a picture and 0 for a sound, so SetMediaType has
// to run before it.
void UseCutMedium(const MccRecord* r) {
  if (r->v_attrib4 != 1) return;
  switch (r->v_attrib3) {
    case 0:
      mms3_67ExtractableMediaSetAsWallpaper();
      break;
    case 1:
      mms3_68ExtractableMediaSetAsRingtone();
      break;
    case 2:
      if (gv_MmsMediaType == 1) mms3_69ExtractableMediaSavePicture();
      if (gv_MmsMediaType == 0) mms3_70ExtractableMediaSaveSound();
      break;
    default:
      break;
  }
}

void SetMediaType(const MccRecord* r) {
  if (r->v_attrib3 == 1) gv_MmsMediaType = static_cast<uint8_t>(r->v_attrib4);
}

// Any media type other than 1 selects the sounds.
const MmsCutGroup& SelectedGroup() { return gv_MmsMediaType == 1 ? gs_CutMedia.picture : gs_CutMedia.sound; }

// Value 2 comes first: it offers the medium's own name without extension in the editor and
// remembers the extension. Value 1 then checks the typed name and joins the two into saveName.
void SaveName(const MccRecord* r) {
  MmsCutMedia& m = gs_CutMedia;
  const MmsCutGroup& g = SelectedGroup();
  const uint8_t i = m.selected;
  if (r->v_attrib3 == 1) {
    const char* typed = EditText();
    if (!mms0_IsAllowedMediaName(typed)) {
      // A refused name is reported like a failed save, and saveName is not changed.
      m.nameGiven = 0;
      m.lastSaveResult = kTfsInvalidPath;
      return;
    }
    // Used when no extension is remembered: a dummy name is completed from the medium's type and
    // the part after its last dot is kept, so a completed "x.jpg" would give "jpg".
    if (ga_MmsSaveExtension[0] == 0 && i < g.count) {
      char probe[kMmsCutNameBytes] = "x";
      mms3_CompleteExtension(probe, g.type[i]);
      const char* dot = std::strrchr(probe, '.');
      if (dot != nullptr) mms1_Copy(ga_MmsSaveExtension, sizeof ga_MmsSaveExtension, dot + 1);
    }
    // The precision leaves room for the dot, the extension and the terminator, so a long name is
    // shortened and not its extension. If saveName had 40 bytes, "jpg" would leave 40 - 2 - 3 = 35
    // for the name.
    std::snprintf(m.saveName, sizeof m.saveName, "%.*s.%s",
                  static_cast<int>(sizeof m.saveName - 2 - std::strlen(ga_MmsSaveExtension)), typed,
                  ga_MmsSaveExtension);
    m.nameGiven = 1;
    upv2_1SpvTrace(kMmsTraceId, "File name ---> %s", m.saveName);
  } else if (r->v_attrib3 == 2) {
    if (i >= g.count) return;
    char base[kMmsCutNameBytes] = {}, extension[kMmsCutNameBytes] = {};
    mms1_00Extract_FileName_N_Extension_From_FileString(g.name[i], base, extension);
    mms1_Copy(ga_MmsSaveExtension, sizeof ga_MmsSaveExtension, extension);
    char shown[kSaveNameChars + 1];
    // The offered name is cut to 24 bytes at a character start.
    CopyUtf8(shown, kSaveNameChars, base);
    lk3_2WriteEditBuffer(shown);
  }
}

void PlayCutSound(const MccRecord*) { mms3_71ExtractableMediaPlaySound(); }

void ClearRecipient(const MccRecord*) {
  // Resets the whole entry, so the used flag goes with the address.
  if (MmsRecipient* e = CurrentRecipient()) *e = MmsRecipient{};
}

}  // namespace

bool mms0_CopyUserMelodyEntry(uint16_t entry, char* name, size_t size) { return CopyUserMelodyEntry(entry, name, size); }

// An empty name passes, so callers that need one must test for it themselves, as
// CopyUserMelodyEntry does. Bytes from 0x80 up also pass because they are compared as unsigned,
// which lets UTF-8 names through.
bool mms0_IsAllowedMediaName(const char* name) {
  if (name == nullptr) return false;
  for (const char* c = name; *c != 0; ++c)
    if (static_cast<uint8_t>(*c) < 0x20 || *c == 0x7F || *c == '/' || *c == '\\') return false;
  // Two dots in a row are refused anywhere in the name: "a.b" passes, "a..b" does not.
  return std::strstr(name, "..") == nullptr;
}

// The operation numbers have gaps and are not sorted, so a row must be found by its `op` and not
// by its position: the row at index 25 is operation 40.
const MmsTaskRow kMmsComposeTaskRows[] = {
    {0, &StartScreen},        {1, &StopScreen},          {2, &StartPreview},        {3, &EndPreview},
    {4, &DrawScreen},         {5, &FieldUp},             {6, &FieldDown},           {7, &PreviousSlide},
    {8, &NextSlide},          {9, &DrawPreview},         {10, &ScrollUp},           {11, &ScrollDown},
    {12, &PostPreviousSlide}, {13, &PostNextSlide},      {14, &VolumeUp},           {15, &VolumeDown},
    {16, &FillEditBuffer},    {17, &SetItem},            {18, &ClearField},         {19, &BackupText},
    {20, &AddSlide},          {21, &DeleteSlide},        {22, &AppendPreset},       {23, &Timing},
    {24, &TextFormat},        {40, &SetPictureFolders},  {41, &LoadPictureFolder},  {42, &MoveSlots},
    {84, &FreeSlot},          {85, &FreeSlots},          {86, &SetReturn},          {104, &ReadPicture},
    {105, &DrawSecondsLabel}, {43, &EditRecipient},      {47, &BoxRowName},         {48, &ShiftRowNames},
    {51, &CallBackSender},    {52, &UseCutAddress},      {53, &ComposeToCutAddress}, {54, &UseCutMedium},
    {55, &SetMediaType},      {56, &SaveName},           {57, &PlayCutSound},       {94, &ClearRecipient},
};
// Computed from the array, so adding a row needs no second change.
const size_t kMmsComposeTaskRowCount = sizeof kMmsComposeTaskRows / sizeof kMmsComposeTaskRows[0];
