// libFuzzer target: the WAP settings readers over arbitrary stored bytes
// (a profile block, the bookmarks, the option and push blocks), and the
// kit's configuration object reads and writes with arbitrary names, data,
// offsets and commits, the MMI text, ASCII and GSM maps, and the go-to URL
// rules, the character map and the token check over the whole input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/WAP/profile/wap_items.h"
#include "handset_app/WAP/wctr/config_objects.h"
#include "handset_app/WAP/wctr/support.h"
#include "handset_app/charset/cnv_maps.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/hfd/ram_image.h"
#include "handset_app/eep/image/catalogue.h"
#include "handset_app/eep/image/section_image.h"
#include "handset_app/eep/image/wap_blocks.h"

namespace {

uint8_t profile = 0;

void Fill(uint16_t id, const uint8_t*& p, const uint8_t* end, size_t size) {
  uint8_t* block = hfd2_30ReadBlockNameInRamImage(id);
  const size_t n = static_cast<size_t>(end - p) < size ? static_cast<size_t>(end - p) : size;
  std::memcpy(block, p, n);
  p += n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  eep::SetWriterPhase(eep::WriterPhase::kSwitchedOff);
  wctr_SetObjectEnv({[] { return profile; }, nullptr, nullptr, nullptr});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (uint8_t s : {eep::HEE_WAP_DATA_SECTION, eep::HEE_WAP_ENCRYPTED_DATA_SECTION, eep::HEE_SETTINGS_SECTION})
    eep::FillDefaults(s, eep::RamImage(s));
  if (size < 2) return 0;
  {
    // The whole input as a go-to text, a token and a mapped text.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string url = wcr_NormaliseUrl(text);
    if (!text.empty() && url.size() > text.size() + 7) __builtin_trap();
    (void)wcr_StoreToken(200, text.c_str(), text.size());
    std::string mapped = text;
    wcr_MapCharacters(mapped.data(), mapped.size());
  }
  const uint8_t* p = data;
  const uint8_t* end = data + size;
  profile = static_cast<uint8_t>(*p++ % 10);
  Fill(static_cast<uint16_t>(eep::kWapFirstProfileBlock + profile), p, end, sizeof(eep::WapProfileBlock));
  Fill(eep::block::HEE_WAP_DATA_BOOKMARK_ARRAY, p, end, 120);
  Fill(eep::block::HEE_WAP_DATA_USER_FEATURES, p, end, 4);
  Fill(eep::block::HEE_WAP_DATA_PUSH_MESSAGE_SMSC_NUMBER, p, end, 21);
  Fill(eep::block::HEE_WAP_ENCRYPTED_DATA_SELECTED_PROFILE, p, end, 1);
  Fill(eep::block::HEE_WAP_ENCRYPTED_DATA_UA_PROF_URL, p, end, 129);
  for (int item = 0; item < 50; ++item) {
    const char* v = wap1_0ReadEeprom(static_cast<uint8_t>(item), profile);
    (void)std::strlen(v);
    (void)wap1_0ReadEeprom(static_cast<uint8_t>(item), 0);
  }
  (void)wap_GetItem42Text();
  (void)get_mms_as_port();
  const MMCObjParam* table = profile < 5 ? kWapObjectTable : kMmsObjectTable;
  const int rows = profile < 5 ? kWapObjectTableRows : kMmsObjectTableRows;
  char buffer[256];
  for (int r = 0; r < rows; ++r) {
    int32_t length = 0;
    if (wctr_DevReadObject(table[r].key, nullptr, &length, 0) == 0 && length > 0 && length <= 256) {
      (void)wctr_DevReadObject(table[r].key, buffer, &length, 0);
    }
  }
  // Then writes: row, offset, length, bytes; a row byte of 0xFF commits.
  while (end - p >= 3) {
    const uint8_t row = *p++;
    if (row == 0xFF) {
      (void)wctr_CommitObjects();
      continue;
    }
    const int32_t offset = *p++ % 24;
    size_t n = *p++ % 48;
    if (n > static_cast<size_t>(end - p)) n = static_cast<size_t>(end - p);
    const std::vector<uint8_t> bytes(p, p + n);
    p += n;
    std::string name = table[row % rows].key;
    if (row & 0x80) name = "x." + name;  // names that only hold a key
    (void)wctr_DevWriteObject(name.c_str(), bytes.data(), static_cast<int32_t>(bytes.size()), offset);
    std::vector<uint8_t> out(bytes.size() + 1);
    size_t written = 0;
    (void)cnv_AsciiToMmiText(bytes.data(), bytes.size(), out.data(), &written, out.size());
    (void)cnv_MmiTextToAscii(bytes.data(), bytes.size(), out.data(), &written, out.size());
    (void)cnv_Gsm7ToAscii(bytes.data(), bytes.size(), out.data(), &written, out.size());
    (void)cnv_CountCodedLength(bytes.data(), bytes.size(), 7, 0, 5, false, 0xFFFF);
    (void)cnv_CountCodedLength(bytes.data(), bytes.size(), 0, 1, 4, false, 0xFFFF);
  }
  (void)wctr_CommitObjects();
  wctr_RevertObjects();
  return 0;
}
