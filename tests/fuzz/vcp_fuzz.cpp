// libFuzzer target: reads arbitrary octets as a vCard and as a vCalendar
// entry. The parse stays inside the input, the returned position lies in
// it, the counted fields stay within their room and the status is one of
// the four.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "handset_app/SMP/vcp/vcp.h"

namespace {

const char* const kSeeds[] = {
    "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8:Doe;John\r\nFN:John Doe\r\nTEL;TYPE=CELL;PREF:+49 30 1\r\n"
    "EMAIL:j@x.org\r\nNOTE;ENCODING=QUOTED-PRINTABLE:a=3Db=\r\n c\r\nX-IRMC-LUID:12\r\nEND:VCARD\r\n",
    "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nTZ:+01:30\r\nBEGIN:VEVENT\r\nDTSTART:20050102T030400Z\r\n"
    "DTEND:20050102T050000\r\nAALARM:20050102T024500Z;;1\r\nRRULE:MD12 #3\r\nCATEGORIES:MEETING\r\n"
    "SUMMARY:x\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
    "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nDUE:20051331T250000\r\nEND:VTODO\r\nEND:VCALENDAR\r\n",
};

void WriteSeeds(const char* dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (!std::filesystem::is_empty(dir, ec) || ec) return;
  int n = 0;
  for (const char* seed : kSeeds) {
    const std::string path = std::string(dir) + "/seed" + std::to_string(n++);
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fwrite(seed, 1, std::strlen(seed), f);
      std::fclose(f);
    }
  }
}

template <size_t n>
void CheckField(const VcpUcs2<n>& f) {
  if (f.count > n) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  for (int i = 1; i < *argc; ++i)
    if ((*argv)[i][0] != '-') WriteSeeds((*argv)[i]);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 0xFFFF) return 0;
  // A copy of just the input's size, so a read past it is caught.
  std::vector<uint8_t> text(data, data + size);
  const auto length = static_cast<uint16_t>(size);
  VCardRecord card;
  vcp_ClearVCardRecord(&card);
  const uint8_t* end = vcp_ParseVCard(text.data(), length, &card);
  if (end < text.data() || end > text.data() + size || card.header.status > kVcpUnusable) __builtin_trap();
  CheckField(card.family), CheckField(card.given), CheckField(card.formatted), CheckField(card.note);
  for (const VcpNumber& n : card.numbers)
    if (strnlen(n.text, kVcpNumberSize) == kVcpNumberSize) __builtin_trap();
  if (strnlen(card.email, kVcpEmailSize) == kVcpEmailSize || card.preferred > kVcpNoPreferred) __builtin_trap();
  VCalendarRecord entry;
  vcp_ClearVCalendarRecord(&entry);
  end = vcp_ParseVCalendar(text.data(), length, &entry);
  if (end < text.data() || end > text.data() + size || entry.header.status > kVcpAdjusted) __builtin_trap();
  CheckField(entry.summary), CheckField(entry.description);
  if (entry.recurrence > 4 || entry.category > 2) __builtin_trap();
  for (PackedDateTime t : {entry.start, entry.end, entry.alarm})
    if (t != 0 && !clk_IsValidPackedDateTime(&t)) __builtin_trap();
  return 0;
}
