// Contact files, file names, name and number keys, the record-table line
// and the order index of the phonebook server.
#include <cstdio>
#include <cstring>

#include "handset_app/PROT/spv/upv/upv.h"
#include "handset_app/SMP/smpb/smpb.h"
#include "handset_app/charset/cnv.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/trace/trace.h"

// Contacts live in files, and each file has a line in the record table with a sort key, flags and
// number keys. smb0_3FileInitialisation turns a file into a record, the record into a line, and
// appends the line's index to v_smb_SMPBIT; smb2_SortOrderIndex then puts that index in key order
// for the searches. The functions in this file do not take this mutex themselves.
// smb4_LookupNameByNumber does, and since std::mutex is not recursive, a thread that holds it must
// not call that function.
std::mutex smb_TableLock;
// Holds record-table indexes, not file numbers. Only the first
// v_smb_ListStatus[kSmbListContacts].count entries are in use.
uint16_t v_smb_SMPBIT[kSmbIndexSize];
SmbListStatus v_smb_ListStatus[3];
// The own card is kept out of v_smb_SMPBIT, so sorting and contact searches do not meet it.
uint16_t v_smb_OwnCardIndex = kSmbNone;
// Counts contacts whose manual byte is exactly 1; the own card is not counted.
uint16_t gv_Total_Man_Added = 0;
// The digit search wraps round to the start of the list only while this is non-zero.
uint16_t v_smb_SMPBITIndex = 0;

namespace {

constexpr char kMagic[] = "SMPB";
constexpr size_t kMagicSize = 4;
constexpr size_t kBcdFieldSize = 22;  // length, TON/NPI and 20 digit bytes
// Equal in size to the BCD field but laid out differently: the file's length byte stands outside
// these 22 bytes, and the type byte comes last.
constexpr size_t kNumberFieldMax = kBcdFieldSize;  // TON/NPI, 20 digit bytes, type

// Two header bytes and room for ten UCS-2 characters. The longest name, "65535.vcf", takes nine.
uint8_t v_smb_FileName[22];
uint16_t v_smb_FileNumber = 0;

// A text field holds its character count in byte 1 and its characters from byte 2 on, two bytes
// each, high byte first.
uint16_t TextChars(const uint8_t* field) { return field[1]; }

// The size is in bytes, not characters. Empty text is not wide.
bool Wide(const uint8_t* chars, size_t bytes) {
  return bytes != 0 && ucs2_HasWideScript(chars, bytes) == 1;
}

// Reads the bytes of a file, checking every length against the file.
struct Reader {
  const uint8_t* p;
  size_t left;
  // Stays false after the first failed read, so a caller may do several reads and test once. It
  // must test before using a pointer from Take, which is null on failure.
  bool ok = true;
  uint8_t Byte() {
    if (left == 0) {
      ok = false;
      return 0;
    }
    --left;
    return *p++;
  }
  const uint8_t* Take(size_t n) {
    // Comparing with what is left, rather than moving the pointer first, keeps p inside the file
    // and stops left from wrapping below zero.
    if (n > left) {
      ok = false;
      return nullptr;
    }
    const uint8_t* at = p;
    p += n;
    left -= n;
    return at;
  }
};

}  // namespace

// Looks at the four leading bytes only. A file that passes can still be rejected by
// smb2_13EncodingFmmToMapi, which checks the lengths.
bool smb_IsContactFile(const uint8_t* file, size_t length) {
  return length >= kMagicSize && memcmp(file, kMagic, kMagicSize) == 0;
}

// Writes the file image field by field in the order the decoder reads it. The luid comes from the
// parameter, not from the record. There is no buffer size to check against, so the caller must
// provide room for the largest contact. The record is not const because the TON/NPI bytes of its
// numbers are updated on the way.
uint8_t smb0_EncodingMapiToFmm(SmartRecord* record, uint16_t* length, uint8_t* buffer,
                               uint16_t luid) {
  upv2_0SpvTrace("\tFunction called : smb2_14EncodingMapiToFmm");
  uint8_t* r = record->b;
  bool any_number = false;
  for (size_t s = 0; s < kSmbSlots; ++s) any_number |= r[kSmbSlotSize * s + kSmbSlotText] != 0;
  // 0xFF as a character count marks an unset field. A record with neither name set, or with no
  // extension, e-mail or number, is refused before buffer or *length is touched.
  if ((r[kSmbName + 1] == 0xFF && r[kSmbFirstName + 1] == 0xFF) ||
      (r[kSmbExtension + 1] == 0xFF && r[kSmbEmail] == 0 && !any_number)) {
    return kSmbEmptyRecord;
  }
  size_t n = 0;
  memcpy(buffer, kMagic, kMagicSize);
  n = kMagicSize;
  buffer[n++] = static_cast<uint8_t>(luid >> 8);
  buffer[n++] = static_cast<uint8_t>(luid);
  buffer[n++] = r[kSmbKind];
  for (size_t field : {kSmbName, kSmbFirstName}) {
    size_t chars = r[field + 1];
    if (chars > kSmbTextChars) chars = kSmbTextChars;
    // The file stores byte lengths where the record stores character counts: a name of 5
    // characters is written with length 10, and the decoder halves it again.
    buffer[n++] = static_cast<uint8_t>(2 * chars);
    memcpy(buffer + n, r + field + 2, 2 * chars);
    n += 2 * chars;
  }
  for (size_t s = 0; s < kSmbSlots; ++s) {
    uint8_t* slot = r + kSmbSlotSize * s;
    // An empty slot still takes one zero byte. The decoder finds slots by position, so leaving it
    // out would shift the later numbers and the e-mail.
    if (slot[kSmbSlotText] == 0) {
      buffer[n++] = 0;
      continue;
    }
    UpvPhoneNumber number{};
    number.ton_npi = slot[kSmbSlotTonNpi];
    number.flag = slot[kSmbSlotFlag];
    memcpy(number.digits, slot + kSmbSlotText, kSmbSlotTextSize);
    number.digits[kSmbSlotTextSize - 1] = 0;
    uint8_t bcd[kBcdFieldSize];
    const size_t used = upv3_21PhoneNumToBcd(&number, bcd, sizeof bcd);
    // bcd[0] counts the bytes after it and may be 21 at most in this 22-byte array. A number that
    // does not convert is written as an empty slot, and encoding carries on.
    if (used == 0 || bcd[0] == 0 || bcd[0] > kBcdFieldSize - 1) {
      buffer[n++] = 0;
      continue;
    }
    slot[kSmbSlotTonNpi] = bcd[1];
    // One is added for the type byte that follows the digits. With bcd[0] at 7, the file gets
    // length 8, then TON/NPI, six digit bytes and the type.
    buffer[n++] = static_cast<uint8_t>(bcd[0] + 1);
    memcpy(buffer + n, bcd + 1, bcd[0]);
    n += bcd[0];
    buffer[n++] = slot[kSmbSlotType];
  }
  // The address is stored without its terminator; the decoder gets one back by clearing the field
  // first.
  const size_t email = strnlen(reinterpret_cast<const char*>(r + kSmbEmail), kSmbEmailChars);
  buffer[n++] = static_cast<uint8_t>(email);
  memcpy(buffer + n, r + kSmbEmail, email);
  n += email;
  size_t ext = 2u * r[kSmbExtension + 1];
  if (ext > kSmbExtensionBytes) ext = kSmbExtensionBytes;
  buffer[n++] = static_cast<uint8_t>(ext);
  memcpy(buffer + n, r + kSmbExtension + 2, ext);
  n += ext;
  *length = static_cast<uint16_t>(n);
  return kSmbEncoded;
}

// Keeps the luid the record already has; smb0_EncodingMapiToFmm serves callers that write the
// contact under another one.
uint8_t smb2_14EncodingMapiToFmm(SmartRecord* record, uint16_t* length, uint8_t* buffer) {
  const uint16_t luid = static_cast<uint16_t>(record->b[kSmbLuid] << 8 | record->b[kSmbLuid + 1]);
  return smb0_EncodingMapiToFmm(record, length, buffer, luid);
}

// Rebuilds a record from a file image. Each error path fills the whole record with 0xFF again, so
// a caller never receives a half-decoded contact. Each length is checked against the file and
// against the target field before its bytes are copied. Bytes after the extension block are not
// looked at.
uint8_t smb2_13EncodingFmmToMapi(const uint8_t* file, size_t length, SmartRecord* record) {
  upv2_0SpvTrace("\tFunction called : smb2_13EncodingFmmToMapi");
  uint8_t* r = record->b;
  memset(r, 0xFF, kSmbRecordSize);
  if (!smb_IsContactFile(file, length)) return kSmbBadFile;
  Reader in{file + kMagicSize, length - kMagicSize};
  const uint8_t* luid = in.Take(2);
  const uint8_t kind = in.Byte();
  if (!in.ok) {
    memset(r, 0xFF, kSmbRecordSize);
    return kSmbBadFile;
  }
  r[kSmbLuid] = luid[0];
  r[kSmbLuid + 1] = luid[1];
  r[kSmbKind] = kind;
  for (size_t field : {kSmbName, kSmbFirstName}) {
    const uint8_t bytes = in.Byte();
    const uint8_t* chars = in.Take(bytes);
    // An odd length cannot be whole UCS-2 characters. The test comes before the copy because chars
    // is null when the file ends too early.
    if (!in.ok || bytes > 2 * kSmbTextChars || (bytes & 1)) {
      memset(r, 0xFF, kSmbRecordSize);
      return kSmbBadFile;
    }
    memset(r + field, 0, kSmbTextFieldSize);
    r[field + 1] = static_cast<uint8_t>(bytes / 2);
    memcpy(r + field + 2, chars, bytes);
    // The wide flags are not in the file; they are worked out again from the characters at each
    // read.
    r[field == kSmbName ? kSmbNameWide : kSmbFirstNameWide] = Wide(chars, bytes) ? 1 : 0;
  }
  for (size_t s = 0; s < kSmbSlots; ++s) {
    uint8_t* slot = r + kSmbSlotSize * s;
    const uint8_t l = in.Byte();
    const uint8_t* bytes = in.Take(l);
    // A used slot needs at least TON/NPI and type, so a length of 1 is malformed while 0 means
    // empty.
    if (!in.ok || l == 1 || l > kNumberFieldMax) {
      memset(r, 0xFF, kSmbRecordSize);
      return kSmbBadFile;
    }
    memset(slot + kSmbSlotText, 0, kSmbSlotTextSize);
    if (l == 0) {
      // Only the text is cleared and the type set for an empty slot; TON/NPI and flag keep the
      // 0xFF from the initial fill.
      slot[kSmbSlotType] = 0xFF;
      continue;
    }
    uint8_t bcd[kBcdFieldSize + 1];
    // Puts back the length byte the converter expects, leaving out the type. With l at 8, bcd[0]
    // becomes 7, seven bytes follow it, and the type is bytes[7].
    bcd[0] = static_cast<uint8_t>(l - 1);
    memcpy(bcd + 1, bytes, l - 1);
    UpvPhoneNumber number{};
    upv3_20BcdToPhoneNum(bcd, l, &number);
    // The digits are copied below without a terminator, which the zero fill above provides. A
    // longer text must be refused before it reaches the slot.
    if (strlen(number.digits) > kSmbNumberChars) {
      memset(r, 0xFF, kSmbRecordSize);
      return kSmbBadFile;
    }
    slot[kSmbSlotTonNpi] = number.ton_npi;
    slot[kSmbSlotFlag] = number.flag;
    memcpy(slot + kSmbSlotText, number.digits, strlen(number.digits));
    slot[kSmbSlotType] = bytes[l - 1];
  }
  const uint8_t email = in.Byte();
  const uint8_t* address = in.Take(email);
  if (!in.ok || email > kSmbEmailChars) {
    memset(r, 0xFF, kSmbRecordSize);
    return kSmbBadFile;
  }
  memset(r + kSmbEmail, 0, kSmbEmailChars + 1);
  memcpy(r + kSmbEmail, address, email);
  const uint8_t ext = in.Byte();
  const uint8_t* block = in.Take(ext);
  if (!in.ok || ext > kSmbExtensionBytes || (ext & 1)) {
    memset(r, 0xFF, kSmbRecordSize);
    return kSmbBadFile;
  }
  // The extension block runs two bytes into the e-mail field.
  memset(r + kSmbExtension, 0, kSmbEmail - kSmbExtension);
  r[kSmbExtension + 1] = static_cast<uint8_t>(ext / 2);
  memcpy(r + kSmbExtension + 2, block, ext);
  r[kSmbExtensionWide] = Wide(block, ext) ? 1 : 0;
  return kSmbEncoded;
}

// ---- Names and folders ----------------------------------------------------

unsigned smb_FolderOf(uint16_t file_number) { return (file_number / 2u) % kSmbFolders; }

// Folder 0 has no number in its path. smb_FolderOf puts file numbers in pairs: 6 and 7 both give 3
// before the modulo, so with more than three folders they share "/data/app/sb3/".
std::string smb_FolderPath(unsigned folder) {
  if (folder == 0) return "/data/app/sb/";
  return "/data/app/sb" + std::to_string(folder) + "/";
}

// Builds the name in one static buffer, replacing the previous one. For 123 the text is "123.vcf":
// byte 1 holds 7 and '1' lands in byte 3, after a zero high byte.
void smb4_301GenerateFileName(uint16_t file_number) {
  char text[12];
  const int n = snprintf(text, sizeof text, "%u.vcf", static_cast<unsigned>(file_number));
  memset(v_smb_FileName, 0, sizeof v_smb_FileName);
  v_smb_FileName[1] = static_cast<uint8_t>(n);
  for (int i = 0; i < n && i < 10; ++i) v_smb_FileName[2 + 2 * i + 1] = static_cast<uint8_t>(text[i]);
  v_smb_FileNumber = file_number;
}

// Points into the static buffer, so its content changes with the next smb4_301GenerateFileName.
const uint8_t* smb_CurrentFileName() { return v_smb_FileName; }

// Uses a local name buffer so that a lookup leaves the name from smb4_301GenerateFileName alone.
// An empty string means the name could not be encoded, and callers must test for it.
std::string smb_ContactPath(uint16_t file_number) {
  uint8_t name[22];
  char text[12];
  const int n = snprintf(text, sizeof text, "%u.vcf", static_cast<unsigned>(file_number));
  memset(name, 0, sizeof name);
  name[1] = static_cast<uint8_t>(n);
  for (int i = 0; i < n && i < 10; ++i) name[2 + 2 * i + 1] = static_cast<uint8_t>(text[i]);
  char* encoded = nullptr;
  if (ffsEncodeFileName(name, &encoded) == 0 || encoded == nullptr) return "";
  std::string path = smb_FolderPath(smb_FolderOf(file_number)) + encoded;
  // The encoder allocated this string. It is released only after its text has been copied into
  // path.
  RtkReleaseMemory(encoded);
  return path;
}

// ---- Keys -----------------------------------------------------------------

uint8_t smb2_24ComputeChecksum(const uint8_t* text, uint8_t key[kSmbKeySize]) {
  size_t count = TextChars(text);
  // Empty text gets an all-0xFF key, which sorts behind the others. The 255 returned is non-zero,
  // so smb2_21ComputeSPCTLine marks the line as not weighted.
  if (count == 0) {
    memset(key, 0xFF, kSmbKeySize);
    return 255;
  }
  if (count > kSmbTextChars) count = kSmbTextChars;
  const uint8_t* chars = text + 2;
  auto ch = [chars](size_t i) { return static_cast<uint16_t>(chars[2 * i] << 8 | chars[2 * i + 1]); };
  memset(key, 0, kSmbKeySize);
  // The first character alone decides which of the two key forms the whole text gets.
  const uint16_t range = upv5_12IsUCS2CharInRange(ch(0));
  if (range != 0xFFFF) {
    key[0] = static_cast<uint8_t>(range >> 8);
    key[1] = static_cast<uint8_t>(range);
    // Two range bytes and 19 characters of two bytes make 40, so a twentieth character has no
    // influence on the order.
    const size_t n = count > 19 ? 19 : count;
    memcpy(key + 2, chars, 2 * n);
    return 1;
  }
  // Unused places keep weight 0, so a short name sorts before a longer one that starts with it.
  uint16_t weights[kSmbTextChars] = {};
  for (size_t i = 0; i < count; ++i) weights[i] = upv5_13GetPCCAlphabeticalWeight(ch(i));
  for (size_t g = 0; g < kSmbTextChars / 4; ++g) {
    // Four 12-bit values in six bytes.
    uint64_t bits = 0;
    // Only the low 12 bits go into the first 30 bytes. Weights 0x1234 and 0x2056 give 23 40 56 00
    // 00 00, and their top nibbles give 0x12 in byte 30. A byte comparison thus weighs the low
    // parts of all characters before any top nibble. The digit search reads the top nibbles from
    // byte 30 on.
    for (size_t j = 0; j < 4; ++j) bits = bits << 12 | (weights[4 * g + j] & 0x0FFFu);
    for (size_t j = 0; j < 6; ++j) key[6 * g + j] = static_cast<uint8_t>(bits >> (8 * (5 - j)));
  }
  for (size_t i = 0; i < kSmbTextChars; i += 2) {
    key[30 + i / 2] = static_cast<uint8_t>((weights[i] >> 12) << 4 | (weights[i + 1] >> 12));
  }
  return 0;
}

void smb2_33ConcatenationNameAndFisrtName(const uint8_t* name, const uint8_t* first, size_t size,
                                          uint8_t* out) {
  memset(out, 0, size);
  // Room is counted in characters after the two header bytes. With size 42 it is 20, so a
  // 15-character name and the space leave 4 for the first name; the rest is cut.
  const size_t room = (size - 2) / 2;
  size_t n = 0;
  auto put = [&](const uint8_t* chars, size_t count) {
    for (size_t i = 0; i < count && n < room; ++i, ++n) {
      out[2 + 2 * n] = chars[2 * i];
      out[2 + 2 * n + 1] = chars[2 * i + 1];
    }
  };
  const size_t a = name[1] > kSmbTextChars ? kSmbTextChars : name[1];
  const size_t b = first[1] > kSmbTextChars ? kSmbTextChars : first[1];
  put(name + 2, a);
  // The space is added only between two non-empty parts, so a lone first name does not sort under
  // a leading blank.
  if (a != 0 && b != 0 && n < room) {
    const uint8_t space[2] = {0, 0x20};
    put(space, 1);
  }
  put(first + 2, b);
  out[1] = static_cast<uint8_t>(n);
}

// Gives the one-byte key by which numbers are pre-selected, last digit in the high nibble. With
// digits mapped to their own values, "0612345678" gives 0x87 and "5" gives 0xF5. Nothing left
// gives 0xFF, and a number with '*' or '#' gives 0xEF. The cleaning works on a local copy because
// it changes the text in place.
uint8_t smb2_32LastTwoDigitBCD(const char* number) {
  char text[kUpvPhoneTextSize];
  snprintf(text, sizeof text, "%s", number);
  upv3_13RemoveInterCharacter(text);
  upv3_23RemoveDtmf(text);
  const size_t n = strlen(text);
  if (n == 0) return 0xFF;
  if (strchr(text, '*') != nullptr || strchr(text, '#') != nullptr) return 0xEF;
  auto nibble = [](char c) -> uint8_t {
    const uint8_t v = upv3_1AsciiToBcdArray(c);
    return v == 255 ? 0xF : v;
  };
  if (n == 1) return static_cast<uint8_t>(0xF0 | nibble(text[0]));
  return static_cast<uint8_t>(nibble(text[n - 1]) << 4 | nibble(text[n - 2]));
}

// Condenses a record into its table line: file number, file length, sort key, flags, number keys
// and luid. The key is built from name and first name joined, so both take part in the order. The
// return value is always 255.
uint8_t smb2_21ComputeSPCTLine(const SmartRecord& record, uint16_t file_number,
                               uint16_t file_length, SpctLine* line) {
  const uint8_t* r = record.b;
  memset(line, 0, sizeof *line);
  line->key1 = file_number;
  line->key2 = file_length;
  uint8_t text[kSmbTextFieldSize];
  smb2_33ConcatenationNameAndFisrtName(r + kSmbName, r + kSmbFirstName, sizeof text, text);
  // The kSmbLine offsets count from the start of the line, while line->data begins four bytes
  // later. Code that goes through data subtracts 4 for that reason.
  uint8_t* d = reinterpret_cast<uint8_t*>(line);  // offsets of the whole line
  uint8_t flags = 0;
  if (smb2_24ComputeChecksum(text, d + kSmbLineKey) != 0) flags |= kSmbFlagNotWeighted;
  const size_t name = r[kSmbName + 1] > kSmbTextChars ? kSmbTextChars : r[kSmbName + 1];
  const size_t first = r[kSmbFirstName + 1] > kSmbTextChars ? kSmbTextChars : r[kSmbFirstName + 1];
  size_t ext = 2u * r[kSmbExtension + 1];
  if (ext > kSmbExtensionBytes) ext = kSmbExtensionBytes;
  if (Wide(r + kSmbName + 2, 2 * name)) flags |= kSmbFlagNameWide;
  if (Wide(r + kSmbFirstName + 2, 2 * first)) flags |= kSmbFlagFirstNameWide;
  if (Wide(r + kSmbExtension + 2, ext)) flags |= kSmbFlagExtensionWide;
  // The low three bits of the kind move to bits 1 to 3 of the flags: kind 5 becomes 0x0A.
  flags |= static_cast<uint8_t>((r[kSmbKind] & 0x07) << 1);
  flags |= r[kSmbExtManual] & kSmbFlagManual;
  d[kSmbLineFlags] = flags;
  for (size_t s = 0; s < kSmbSlots; ++s) {
    // The record is const, so the terminator is forced on a copy.
    char number[kSmbSlotTextSize];
    memcpy(number, r + kSmbSlotSize * s + kSmbSlotText, kSmbSlotTextSize);
    number[kSmbSlotTextSize - 1] = 0;
    d[kSmbLineNumberKeys + s] = smb2_32LastTwoDigitBCD(number);
  }
  line->luid = static_cast<uint16_t>(r[kSmbLuid] << 8 | r[kSmbLuid + 1]);
  return 255;
}

// Turns zero-terminated text into a counted UCS-2 field, stopping when the output is full. Codes
// from 0x80 up that are not in the switch become a space.
void smb2_34AsciiToUcs2(const uint8_t* text, uint8_t* out, size_t size) {
  const size_t room = (size - 2) / 2;
  size_t n = 0;
  for (; text[n] != 0 && n < room; ++n) {
    const uint8_t c = text[n];
    uint8_t u[2] = {0, 0x20};
    if (c < 0x80) {
      upv5_10GsmToUcs2(c, u);
    } else {
      uint16_t v = 0x20;
      switch (c) {
        // In the GSM alphabet '@' is code 0, which would end the string, so it needs a code of its
        // own here. The characters in the cases below take an escape sequence in GSM.
        case 0x80: v = '@'; break;
        case 0x90: v = '['; break;
        case 0x91: v = '^'; break;
        case 0x92: v = ']'; break;
        case 0x93: v = '\\'; break;
        case 0xA2: v = '{'; break;
        case 0xA3: v = '|'; break;
        case 0xB2: v = '}'; break;
        case 0xEF: v = '~'; break;
        case 0xF0: v = 0x20AC; break;
        default: break;
      }
      u[0] = static_cast<uint8_t>(v >> 8);
      u[1] = static_cast<uint8_t>(v);
    }
    out[2 + 2 * n] = u[0];
    out[2 + 2 * n + 1] = u[1];
  }
  out[0] = 0;
  out[1] = static_cast<uint8_t>(n);
}

// Builds a search key exactly as the stored keys are built, so the two can be compared byte by
// byte. With coding 2 the text is a counted UCS-2 field; otherwise it is zero-terminated.
uint8_t smb2_28ComputeAlphaSearch(uint8_t coding, const uint8_t* text, uint8_t key[kSmbKeySize]) {
  uint8_t ucs2[kSmbTextFieldSize] = {};
  if (coding == 2) {
    const size_t n = text[1] > kSmbTextChars ? kSmbTextChars : text[1];
    ucs2[1] = static_cast<uint8_t>(n);
    memcpy(ucs2 + 2, text + 2, 2 * n);
  } else {
    smb2_34AsciiToUcs2(text, ucs2, sizeof ucs2);
  }
  return smb2_24ComputeChecksum(ucs2, key);
}

// Packs up to 20 digits, first digit in the high nibble, and returns how many were taken. "253"
// gives 25 3F, then 0xFF bytes, and returns 3.
uint8_t smb2_29ComputeDigitSearch(const char* digits, uint8_t out[10]) {
  memset(out, 0xFF, 10);
  uint8_t n = 0;
  for (; digits[n] != 0 && n < 20; ++n) {
    const uint8_t d = static_cast<uint8_t>(digits[n] - '0') & 0x0F;
    if (n % 2 == 0) {
      out[n / 2] = static_cast<uint8_t>(d << 4 | 0x0F);
    } else {
      out[n / 2] = static_cast<uint8_t>((out[n / 2] & 0xF0) | d);
    }
  }
  return n;
}

// ---- Order index ----------------------------------------------------------

void smb0_1Initialization() {
  // Filling by bytes makes each 16-bit entry 0xFFFF. Index and counts are reset together because
  // the count says how many entries are valid. The record table itself is not cleared here.
  memset(v_smb_SMPBIT, 0xFF, sizeof v_smb_SMPBIT);
  v_smb_OwnCardIndex = kSmbNone;
  for (SmbListStatus& s : v_smb_ListStatus) s = SmbListStatus{0, 0, kSmbStatusStarting};
  gv_Total_Man_Added = 0;
  v_smb_SMPBITIndex = 0;
}

// Appends at the position given by the count but does not raise it. The caller must do so after a
// return of 255, or the next add overwrites this entry. The order is not kept; that takes
// smb2_SortOrderIndex.
uint8_t smb2_1AddSMPBITIndex(uint16_t line) {
  const uint16_t count = v_smb_ListStatus[kSmbListContacts].count;
  if (count > kSmbListMax) return 3;
  v_smb_SMPBIT[count] = line;
  return 255;
}

// Takes a position in the order index, not a record-table index, and moves the later entries down
// by one. The contact count and the table line are left to the caller.
void smb2_2DelSMPBITIndex(uint16_t position) {
  if (position >= kSmbIndexSize) return;
  for (uint16_t i = position; i + 1 < kSmbIndexSize; ++i) v_smb_SMPBIT[i] = v_smb_SMPBIT[i + 1];
  v_smb_SMPBIT[kSmbIndexSize - 1] = kSmbNone;
}

void smb2_SortOrderIndex() {
  const uint16_t count = v_smb_ListStatus[kSmbListContacts].count;
  for (uint16_t i = 1; i < count && i < kSmbIndexSize; ++i) {
    SpctLine* line = nullptr;
    // An entry whose line cannot be read stays where it is, and below it also stops a later entry
    // from moving past it.
    if (smc0_3ReadSPCTbyIndex(v_smb_SMPBIT[i], &line) != kSpctOk) continue;
    const uint16_t entry = v_smb_SMPBIT[i];
    uint16_t j = i;
    while (j > 0) {
      SpctLine* before = nullptr;
      if (smc0_3ReadSPCTbyIndex(v_smb_SMPBIT[j - 1], &before) != kSpctOk) break;
      if (memcmp(line->data, before->data, kSmbKeySize) >= 0) break;
      v_smb_SMPBIT[j] = v_smb_SMPBIT[j - 1];
      --j;
    }
    v_smb_SMPBIT[j] = entry;
  }
}

// Registers one contact file in the tables, using the luid as file number. False means the file
// was malformed, its list was full, or no line could be created; the counts are then unchanged.
bool smb0_3FileInitialisation(const uint8_t* file, size_t length) {
  SmartRecord record;
  if (smb2_13EncodingFmmToMapi(file, length, &record) != kSmbEncoded) return false;
  const uint16_t luid = static_cast<uint16_t>(record.b[kSmbLuid] << 8 | record.b[kSmbLuid + 1]);
  SpctLine line;
  smb2_21ComputeSPCTLine(record, luid, static_cast<uint16_t>(length), &line);
  const bool wide = (line.data[kSmbLineFlags - 4] &
                     (kSmbFlagNameWide | kSmbFlagFirstNameWide | kSmbFlagExtensionWide)) != 0;
  // There is room for one own card, so a second file with that luid is refused. Both limits are
  // tested before a table line is created.
  if (luid == kSmbOwnCardLuid && v_smb_ListStatus[kSmbListOwn].count != 0) return false;
  if (luid != kSmbOwnCardLuid && v_smb_ListStatus[kSmbListContacts].count >= kSmbListMax) return false;
  uint16_t index = 0;
  if (smc0_1CreateSPCT(&line, &index) != kSpctOk) return false;
  if (luid == kSmbOwnCardLuid) {
    v_smb_OwnCardIndex = index;
    v_smb_ListStatus[kSmbListOwn].count = 1;
    v_smb_ListStatus[kSmbListOwn].ucs2_count = wide ? 1 : 0;
    return true;
  }
  if (smb2_1AddSMPBITIndex(index) != 255) {
    // Gives the new line back, since a line missing from the order index would take up table space
    // without being found.
    smc0_5DeleteSPCT(index);
    return false;
  }
  // Raised only now, because smb2_1AddSMPBITIndex used the old count as the position to write to.
  ++v_smb_ListStatus[kSmbListContacts].count;
  if (wide) ++v_smb_ListStatus[kSmbListContacts].ucs2_count;
  if (record.b[kSmbExtManual] == 1) ++gv_Total_Man_Added;
  return true;
}
