// vcp_dump card|calendar FILE: the fields the parser reads, one per line
// (UCS-2 texts as UTF-8).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "handset_app/SMP/vcp/vcp.h"

namespace {
template <size_t n>
std::string Utf8(const VcpUcs2<n>& f) {
  std::string out;
  for (size_t i = 0; i < f.count && i < n; ++i) {
    const uint16_t c = f.chars[i];
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}
std::string Time(PackedDateTime v) {
  char t[32];
  std::snprintf(t, sizeof t, "%04u-%02u-%02u %02u:%02u", clk_Year(v), clk_Month(v), clk_Day(v), clk_Hour(v),
                clk_Minute(v));
  return v == 0 ? "none" : t;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::ifstream f(argv[2], std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(f)), {});
  const auto* p = reinterpret_cast<const uint8_t*>(data.data());
  const auto n = static_cast<uint16_t>(std::min<size_t>(data.size(), 0xFFFF));
  if (std::string(argv[1]) == "card") {
    VCardRecord r;
    vcp_ClearVCardRecord(&r);
    vcp_ParseVCard(p, n, &r);
    std::printf("status %u\nfamily %s\ngiven %s\nformatted %s\nnote %s\nemail %s\nid %u\npreferred %u\n",
                r.header.status, Utf8(r.family).c_str(), Utf8(r.given).c_str(), Utf8(r.formatted).c_str(),
                Utf8(r.note).c_str(), r.email, r.record_id, r.preferred);
    for (const VcpNumber& num : r.numbers)
      if (num.text[0] != 0) std::printf("tel %s %u %u\n", num.text, num.type1, num.type2);
  } else {
    VCalendarRecord r;
    vcp_ClearVCalendarRecord(&r);
    vcp_ParseVCalendar(p, n, &r);
    std::printf("status %u\ntype %u\nstart %s\nend %s\nalarm %s\nsummary %s\ndescription %s\ncategory %u\n"
                "recurrence %u\nid %u\n",
                r.header.status, r.entry_type, Time(r.start).c_str(), Time(r.end).c_str(), Time(r.alarm).c_str(),
                Utf8(r.summary).c_str(), Utf8(r.description).c_str(), r.category, r.recurrence, r.record_id);
  }
  return 0;
}
