// The media and addresses cut from a received message: collected from the
// engine's extractable list into copies of their own, played and saved
// into the handset's folders.
#include <cstdio>
#include <cstring>

#include "handset_app/charset/cnv_text.h"
#include "handset_app/hw/mel/mel.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/trace/trace.h"
#include "libtessan/MMI/mms/srce/mms0if.h"
#include "libtessan/MMI/mms/srce/mms2bs.h"
#include "libtessan/MMI/mms/srce/mms3util.h"
#include "libtessan/MMI/mms/srce/mms_context.h"
#include "libtessan/Mms/mmscommon/srce/mmscommon0tfs.h"
#include "libtessan/Mms/mmscommon/srce/omwrapper.h"

// Cuts the sender, numbers, mail and web addresses, pictures and sounds out of the selected
// message, then plays or saves the entry at `selected`. mms3_10ExtractObjectsInMessage drops the
// previous collection, requests the extractable list through gs_MmsContext, walks its slides and
// then its attachments, and releases it. Object bytes are copied while the list is still held, so
// playing and saving depend only on gs_CutMedia. mms3_66ExtractableMediaMemoryFree owns the
// cleanup of those copies.
MmsCutMedia gs_CutMedia;
MmsCutAddress gs_CutAddress;
MmsAddress gs_Address;

namespace {

// Object type codes shared by the sorting, sniffing, naming and playing code below. None of them
// is 0, because mms3_CheckSoundFormat returns 0 for a format it does not know.
constexpr uint32_t kImy = 6, kJpg = 8, kGif = 9, kAmr = 10, kMid = 11, kSmidi = 12, kWav = 21, kWbmp = 23,
                   kPng = 24, kBmp = 32, kMmf = 33;
constexpr uint16_t kPictureFolder = 17, kVoiceFolder = 16, kSoundFolder = 19, kWapSoundFolder = 7;
constexpr uint16_t kDrmAttribute = 0x400;
// Counted in characters without the terminator, so a buffer filled up to this limit needs 44
// bytes.
constexpr size_t kNameLimit = 43;

// Object data left by a read-extractable-item request.
struct ObjectData {
  MmsRelease release;
  uint32_t word;
  uint8_t* bytes;
  uint32_t length;
};

// Cuts the text to size - 1 bytes and always terminates it; null gives an empty string. `size`
// must be at least 1, since size - 1 would wrap at 0. With size 5, "abcdef" becomes "abcd".
void CopyText(char* out, size_t size, const char* text) {
  const size_t n = text != nullptr ? strnlen(text, size - 1) : 0;
  if (n > 0) std::memcpy(out, text, n);
  out[n] = 0;
}

// An UCS-2 text as UTF-8, at most `budget` bytes.
void Utf8Of(const uint16_t* text, uint16_t units, char* out, int budget) {
  // The terminator goes behind the converted bytes, so `out` needs budget + 1 bytes. A null text
  // or a negative result gives an empty string.
  const int n = text == nullptr ? 0 : UCS2toUTF8byLen(text, units, reinterpret_cast<uint8_t*>(out), budget);
  out[n < 0 ? 0 : n] = 0;
}

uint16_t Units(const uint16_t* text) {
  uint16_t n = 0;
  while (text != nullptr && text[n] != 0) ++n;
  return n;
}

// The list and its counter are passed in so that mail and web addresses share this code. An entry
// past the limit is traced and dropped, and duplicates are kept.
void AddAddress(char (*list)[kMmsAddressBytes + 1], uint8_t& count, const char* text) {
  if (count >= kMmsCutEntries) {
    upv2_1SpvTrace(kMmsTraceId, "Max address number is exceeded !!!");
    return;
  }
  CopyText(list[count++], kMmsAddressBytes + 1, text);
}

// Numbers have rows of their own width, kMmsCutNumberChars + 1, so they cannot go through
// AddAddress.
void AddNumber(const char* text) {
  MmsCutAddress& a = gs_CutAddress;
  if (a.numberCount >= kMmsCutEntries) {
    upv2_1SpvTrace(kMmsTraceId, "Max address number is exceeded !!!");
    return;
  }
  CopyText(a.number[a.numberCount++], kMmsCutNumberChars + 1, text);
}

// Reads the object of `info` into a copy of its own; false when it has no data.
bool ReadObject(const ExtractableObjectInfo& info, uint8_t** data, uint32_t* size) {
  MmsContext& c = gs_MmsContext;
  c.s_ExtractableItem = info;
  // Cleared before the request, so that a request that leaves nothing reads as no data and not as
  // the previous object's pointer.
  c.p_ExtractableData = nullptr;
  mms2_15MapiMmsctrEVReadExtractableItemReq();
  auto* d = static_cast<ObjectData*>(c.p_ExtractableData);
  // The context must not keep pointing at a block that is released below.
  c.p_ExtractableData = nullptr;
  if (d == nullptr || d->bytes == nullptr) return false;
  *size = d->length;
  *data = static_cast<uint8_t*>(RtkGetDynMemory(d->length == 0 ? 1 : d->length));
  // The copy has to come before the release call, which gives the source bytes back. For an empty
  // object one byte is requested instead of zero.
  std::memcpy(*data, d->bytes, d->length);
  if (d->release != nullptr) d->release(d);
  return true;
}

// Fills slot g.count and counts it only at the very end. When the object has no data the count
// stays as it was, and the next object reuses the slot.
void AddMedia(MmsCutGroup& g, const ExtractableObjectInfo& info, const char* name, bool sound, bool attachment) {
  if (g.count >= kMmsCutEntries) {
    upv2_1SpvTrace(kMmsTraceId, attachment ? (sound ? "Max media number is exceeded (Sound)!!!"
                                                     : "Max media number is exceeded (Picture)!!!")
                                           : "Max media number is exceeded !!!");
    return;
  }
  const uint8_t i = g.count;
  g.type[i] = info.objectType;
  CopyText(g.name[i], kMmsCutNameBytes, name);
  mms3_CompleteExtension(g.name[i], g.type[i]);
  if (!ReadObject(info, &g.data[i], &g.size[i])) {
    upv2_1SpvTrace(kMmsTraceId, sound ? ">>> Abnormal case!!! Sound Object Data is NULL."
                                      : ">>> Abnormal case!!! Picture Object Data is NULL.");
    g.data[i] = nullptr;
    return;
  }
  g.drm[i] = info.flag == 1 ? 1 : 0;
  if (sound) {
    // The leading bytes win over the declared type, and an unknown format keeps the declared one.
    // A sound declared as kSmidi (12) that starts with "MThd" is therefore stored as kMid (11).
    const uint32_t format = mms3_CheckSoundFormat(g.data[i], g.size[i]);
    if (format == 0) {
      upv2_1SpvTrace(kMmsTraceId, attachment ? "WARNING #2: Sound fomrat is unknown!" : "WARNING: Sound fomrat is unknown!");
    } else if (format != g.type[i]) {
      upv2_1SpvTrace(kMmsTraceId, attachment ? "WARNING #2: Sound type mismatch ! Adjust format."
                                             : "WARNING: Sound type mismatch ! Adjust format.");
      g.type[i] = format;
    }
    char* dot = std::strrchr(g.name[i], '.');
    // The name may still carry the extension of the declared type, so it is compared again after
    // the type was adjusted.
    if (g.type[i] != 0 && g.type[i] != GetObjectFileType(g.name[i]) && dot != nullptr) {
      char ext[16] = {};
      GetFileExtName(g.type[i], ext);
      // Position of the dot, the dot itself and the new extension must fit in 42 characters. For
      // "abcde.mid" and a three-letter extension that is 5 + 1 + 3 = 9. A name that would grow too
      // long keeps its old extension.
      if (ext[0] != 0 && static_cast<size_t>(dot - g.name[i]) + 1 + std::strlen(ext) <= 42) {
        char before[kMmsCutNameBytes];
        // The extension is overwritten in place, so the old name is copied first for the trace.
        CopyText(before, sizeof before, g.name[i]);
        std::snprintf(dot + 1, kMmsCutNameBytes - static_cast<size_t>(dot + 1 - g.name[i]), "%s", ext);
        upv2_1SpvTrace(kMmsTraceId, attachment ? "WARNING#2: Type mismatch! Change the extension [%s]->[%s]"
                                               : "WARNING#1: Type mismatch! Change the extension [%s]->[%s]",
                       before, g.name[i]);
      }
    }
  }
  ++g.count;
}

// Keeps only the low byte of each unit and stops after 43 characters; a null name gives an empty
// one. Attachment names are converted to UTF-8 instead.
void SlideName(const uint16_t* name, char* out) {
  size_t i = 0;
  for (; name != nullptr && name[i] != 0 && i < kNameLimit; ++i) out[i] = static_cast<char>(name[i] & 0xFF);
  out[i] = 0;
}

// A name the file layer keeps inside its folder: not empty, no leading
// dot, no separator, no "..", no control byte.
bool SafeSaveName(const uint16_t* name) {
  // Each unit is judged by its low byte, so 0x012F is refused just like '/' (0x2F). "a.b.c"
  // passes, while "a..b" and ".a" do not.
  if (name == nullptr || name[0] == 0 || (name[0] & 0xFF) == '.') return false;
  char previous = 0;
  for (const uint16_t* p = name; *p != 0; ++p) {
    const auto c = static_cast<char>(*p & 0xFF);
    // Where char is signed, bytes from 0x80 up would be negative and fall under the control byte
    // test, hence the unsigned copy.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '/' || c == '\\' || (c == '.' && previous == '.')) return false;
    previous = c;
  }
  return true;
}

// Widens byte by byte, through uint8_t so that bytes from 0x80 up are not sign-extended. `units`
// counts the terminator and must be at least 1.
void AsciiUnits(const char* text, uint16_t* out, size_t units) {
  size_t i = 0;
  for (; text[i] != 0 && i + 1 < units; ++i) out[i] = static_cast<uint8_t>(text[i]);
  out[i] = 0;
}

// Writes the data under the name, or under a generated one in the same
// folder when the name would not stay in it.
int SaveInto(uint16_t folder, uint16_t* name, uint32_t type, const uint8_t* data, uint32_t size, uint8_t drm) {
  // A refused name is overwritten in the caller's buffer, which must hold kMmsCutNameBytes units.
  if (!SafeSaveName(name)) {
    char ext[16] = {};
    GetFileExtName(type, ext);
    for (int n = 1; n < 1000; ++n) {
      char generated[kMmsCutNameBytes];
      // Without an extension the format has no %s, and the surplus argument is ignored.
      std::snprintf(generated, sizeof generated, ext[0] != 0 ? "mms%03d.%s" : "mms%03d", n, ext);
      AsciiUnits(generated, name, kMmsCutNameBytes);
      uint32_t existing = 0;
      // A failing size query is taken to mean that the name is free. If mms001 and mms002 can be
      // sized, mms003 is used.
      if (mmscommon0_7TFSGetFileSize(folder, name, &existing) != 0) break;
    }
  }
  const int r = mmscommon0_0TFSCreateFile(folder, name, data, size);
  // The attribute can only be set on a file that exists, so it follows a successful create. Its
  // own result does not change the one returned.
  if (r == 0 && drm == 1) mmscommon0_50TFSSetFileAttr(folder, name, kDrmAttribute);
  return r;
}

// Indexes by `selected` without a check; both save functions compare it with the count first.
const char* SelectedName(const MmsCutGroup& g) {
  return gs_CutMedia.nameGiven != 0 ? gs_CutMedia.saveName : g.name[gs_CutMedia.selected];
}

}  // namespace

// Extraction puts classes 1 and 3 with the sounds and class 0 with the pictures. Class 4 is
// everything else and is not collected.
uint8_t mms3_206MmsGetCutMediaType(uint32_t t) {
  if (t == kImy || t == kAmr || t == kMid || t == kMmf) return 1;
  if (t == kJpg || t == kGif || t == kWbmp || t == kPng || t == kBmp) return 0;
  if (t == kSmidi || t == kWav) return 3;
  return 4;
}

uint32_t mms3_CheckSoundFormat(const uint8_t* d, uint32_t n) {
  auto starts = [d, n](const char* magic, uint32_t at = 0) {
    const size_t m = std::strlen(magic);
    // The length test comes before the compare, so short data is never read past its end. "WAVE"
    // at offset 8 needs at least 12 bytes.
    return d != nullptr && n >= at + m && std::memcmp(d + at, magic, m) == 0;
  };
  if (starts("#!AMR")) return kAmr;
  if (starts("MThd")) return kMid;
  if (starts("MMMD")) return kMmf;
  if (starts("BEGIN:IMELODY")) return kImy;
  if (starts("RIFF") && starts("WAVE", 8)) return kWav;
  return 0;
}

void mms3_CompleteExtension(char* name, uint32_t type) {
  const char* dot = std::strrchr(name, '.');
  const size_t tail = dot != nullptr ? std::strlen(dot) : 0;
  // The tail includes the dot: ".jpg" counts 4 and ".jpeg" 5, so both stay. "a.b" has a tail of 2
  // and gets an extension appended.
  if (dot != nullptr && tail >= 4 && tail <= 6) return;
  char ext[16] = {};
  GetFileExtName(type, ext);
  // The result must stay below 43 characters. A name of 38 with a three-letter extension gives 42
  // and fits; one of 39 gives 43 and is left alone.
  if (ext[0] == 0 || std::strlen(name) + 1 + std::strlen(ext) >= kNameLimit) return;
  std::strcat(name, ".");
  std::strcat(name, ext);
}

void mms3_66ExtractableMediaMemoryFree() {
  for (MmsCutGroup* g : {&gs_CutMedia.picture, &gs_CutMedia.sound})
    for (uint8_t*& d : g->data)
      if (d != nullptr) {
        RtkReleaseMemory(d);
        d = nullptr;
      }
  // Resetting also clears counts, selection, a given name and the playing flags. It must follow
  // the releases, because it wipes the only pointers to the blocks.
  gs_CutMedia = MmsCutMedia{};
  gs_CutAddress = MmsCutAddress{};
}

void mms3_14GetAddressExceptType(const uint16_t* address, char* out, uint16_t size) {
  if (out == nullptr || size == 0) return;
  char text[56];
  Utf8Of(address, Units(address), text, size < 55 ? size : 55);
  // Cuts at the first type suffix, so "+123/TYPE=PLMN" becomes "+123".
  if (char* type = std::strstr(text, "/TYPE")) *type = 0;
  CopyText(out, size, text);
}

// Leaves the record untouched when there is no selected message or no sender, so a caller must
// clear it beforehand.
void mms3_46GetFromInMessage(MmsAddress* record) {
  const MessageHeader* h = gs_MmsContext.p_MM_SelectedMessageHeader;
  if (record == nullptr || h == nullptr || h->part.mms.from == nullptr) return;
  mms3_14GetAddressExceptType(h->part.mms.from, record->text, kMmsAddressBytes + 1);
  const char* t = record->text;
  bool number = *t != 0;
  for (const char* p = t; *p != 0; ++p)
    if ((*p < '0' || *p > '9') && *p != '+') number = false;
  // Type 0 is empty, 3 only digits and '+', 2 contains '@', and 1 is any other text. "+4912" gives
  // 3, "a@b" gives 2 and "shop" gives 1.
  record->type = *t == 0 ? 0 : number ? 3 : std::strchr(t, '@') != nullptr ? 2 : 1;
}

uint16_t mms3_214CutSpaceInString(char* text) {
  size_t skip = 0;
  while (skip < kMmsAddressBytes && (text[skip] == ' ' || text[skip] == '\r' || text[skip] == '\n')) ++skip;
  // Only leading blanks are cut. The ranges overlap, which memmove allows, and the extra byte
  // carries the terminator.
  if (skip > 0) std::memmove(text, text + skip, std::strlen(text + skip) + 1);
  return static_cast<uint16_t>(std::strlen(text));
}

void mms3_102gv_ApplicationId_Sound(uint8_t kind) {
  gv_ApplicationIdSound = kind == 1 ? kSoundFolder : kind == 2 ? kWapSoundFolder : kVoiceFolder;
}

// The sender is stored before the message's own addresses, so it takes the first place in the list
// its type selects.
void mms3_10ExtractObjectsInMessage() {
  mms3_66ExtractableMediaMemoryFree();
  gs_Address = MmsAddress{};
  mms3_46GetFromInMessage(&gs_Address);
  MmsCutAddress& a = gs_CutAddress;
  if (gs_Address.type == 3) AddNumber(gs_Address.text);
  if (gs_Address.type == 2) AddAddress(a.email, a.emailCount, gs_Address.text);
  if (gs_Address.type == 1) AddAddress(a.web, a.webCount, gs_Address.text);
  MmsContext& c = gs_MmsContext;
  c.v_ListSelector = 0;
  mms2_16MapiMmsctrEVGetExtractableListReq();
  ExtractableMessageList& l = c.s_ExtractableList;
  for (uint16_t k = 0; l.entries != nullptr && k < l.entryCount; ++k) {
    const ExtractableSlideEntry& e = l.entries[k];
    char name[kMmsCutNameBytes];
    if (e.image != nullptr) {
      SlideName(e.image->name, name);
      AddMedia(gs_CutMedia.picture, *e.image, name, false, false);
    }
    if (e.sound != nullptr) {
      SlideName(e.sound->name, name);
      AddMedia(gs_CutMedia.sound, *e.sound, name, true, false);
    }
    for (uint16_t t = 0; e.text != nullptr && e.text->items != nullptr && t < e.text->count; ++t) {
      const ExtractItem& item = e.text->items[t];
      char text[kMmsAddressBytes + 1];
      if (item.type == kExtractNumber) {
        Utf8Of(item.text, item.length, text, kMmsCutNumberChars);
        AddNumber(text);
      } else if (item.type == kExtractMail) {
        Utf8Of(item.text, item.length, text, kMmsAddressBytes);
        // Only mail addresses are trimmed of leading blanks; numbers and web addresses are stored
        // as converted.
        mms3_214CutSpaceInString(text);
        AddAddress(a.email, a.emailCount, text);
      } else if (item.type == kExtractUrl) {
        Utf8Of(item.text, item.length, text, kMmsAddressBytes);
        AddAddress(a.web, a.webCount, text);
      }
    }
  }
  for (uint16_t k = 0; l.attachments != nullptr && k < l.attachmentCount; ++k) {
    const ExtractableObjectInfo& o = l.attachments[k];
    upv2_1SpvTrace(kMmsTraceId, "***ATTACHMENT [%d]", k);
    upv2_1SpvTrace(kMmsTraceId, "ObjectSource = %d", static_cast<int>(o.storageKind));
    upv2_1SpvTrace(kMmsTraceId, "ObjectId = %d", static_cast<int>(o.identity));
    upv2_1SpvTrace(kMmsTraceId, "DrmInfo = %d", static_cast<int>(o.flag));
    char name[kMmsCutNameBytes];
    Utf8Of(o.name, Units(o.name), name, static_cast<int>(kNameLimit));
    const uint8_t kind = mms3_206MmsGetCutMediaType(o.objectType);
    if (kind == 1 || kind == 3) AddMedia(gs_CutMedia.sound, o, name, true, true);
    if (kind == 0) AddMedia(gs_CutMedia.picture, o, name, false, true);
  }
  // The list goes only after the last AddMedia call, because the loops read object information and
  // names directly from it.
  if (l.release != nullptr) l.release(&l);
  l = ExtractableMessageList{};
}

// Setting a cut picture as wallpaper or a cut sound as ringtone only traces.
void mms3_67ExtractableMediaSetAsWallpaper() { upv2_1SpvTrace(kMmsTraceId, "mms3_67ExtractableMediaSetAsWallpaper"); }
void mms3_68ExtractableMediaSetAsRingtone() { upv2_1SpvTrace(kMmsTraceId, "mms3_68ExtractableMediaSetAsRingtone"); }

int mms3_69ExtractableMediaSavePicture() {
  MmsCutMedia& m = gs_CutMedia;
  const MmsCutGroup& g = m.picture;
  const uint8_t i = m.selected;
  // A selection outside the list is reported like a file error, both as the result and in
  // lastSaveResult. A given name stays pending in that case.
  if (i >= g.count || g.data[i] == nullptr) return m.lastSaveResult = kTfsInvalidPath;
  uint16_t name[kMmsCutNameBytes] = {};
  AsciiUnits(SelectedName(g), name, kMmsCutNameBytes);
  m.lastSaveResult = SaveInto(kPictureFolder, name, g.type[i], g.data[i], g.size[i], g.drm[i]);
  // A given name serves one save attempt, successful or not; the next one falls back to the
  // entry's own name.
  m.nameGiven = 0;
  return m.lastSaveResult;
}

int mms3_70ExtractableMediaSaveSound() {
  MmsCutMedia& m = gs_CutMedia;
  const MmsCutGroup& g = m.sound;
  const uint8_t i = m.selected;
  if (i >= g.count || g.data[i] == nullptr) return m.lastSaveResult = kTfsInvalidPath;
  uint16_t name[kMmsCutNameBytes] = {};
  const char* text = SelectedName(g);
  // The sound's name is decoded from UTF-8, whereas the picture's name is widened byte by byte.
  const int n = UTF8toUCS2byLen(reinterpret_cast<const uint8_t*>(text), static_cast<int>(std::strlen(text)), name,
                                kMmsCutNameBytes - 1);
  name[n < 0 ? 0 : n] = 0;
  m.lastSaveResult = SaveInto(g.type[i] == kAmr ? kVoiceFolder : kSoundFolder, name, g.type[i], g.data[i], g.size[i],
                              g.drm[i]);
  m.nameGiven = 0;
  return m.lastSaveResult;
}

// Each call toggles the playing state of the selected sound. Types without a case, such as kWav,
// do nothing.
void mms3_71ExtractableMediaPlaySound() {
  MmsCutMedia& m = gs_CutMedia;
  const MmsCutGroup& g = m.sound;
  const uint8_t i = m.selected;
  if (i >= g.count || g.data[i] == nullptr) return;
  switch (g.type[i]) {
    case kAmr:
      // AMR only changes the two flags here. From 0/0 both become 1, and a call while soundPlaying
      // is set clears both. With amrPlaying alone set, only soundPlaying is raised.
      if (m.soundPlaying != 0) {
        m.soundPlaying = 0;
        m.amrPlaying = 0;
      } else if (m.amrPlaying != 0) {
        m.soundPlaying = 1;
      } else {
        m.soundPlaying = 1;
        m.amrPlaying = 1;
      }
      break;
    case kImy:
      if (m.soundPlaying == 0) mel_PlayEmsMelody(g.data[i], g.size[i], PID_MMI);
      m.soundPlaying = m.soundPlaying == 0 ? 1 : 0;
      break;
    case kMmf:
    case kMid:
    case kSmidi:
      // The melody starts only when the flag goes from 0 to 1. The last argument is 0 for kMmf and
      // 1 for both MIDI types.
      if (m.soundPlaying == 0) mel_PlaySmafMelody(g.data[i], g.size[i], PID_MMI, g.type[i] == kMmf ? 0 : 1);
      m.soundPlaying = m.soundPlaying == 0 ? 1 : 0;
      break;
    default:
      break;
  }
}
