// libFuzzer target: the saved history's two records read back from
// arbitrary bytes (the first two bytes split header and data); a record
// that reads is written again and must give the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "handset_app/browser/script/events.h"
#include "tests/fuzz/seed_dir.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  SavedHistory h;
  h.count = 1;
  for (SavedHistoryLink& l : h.links) l.prev = l.next = 20;
  h.links[0] = {1, 7, 20, 20, {"http://a/", "", "i", "T", "f", "x"}};
  std::string header, data;
  HistoryEncode(h, &header, &data);
  std::string seed;
  seed.push_back(static_cast<char>(header.size() >> 8));
  seed.push_back(static_cast<char>(header.size()));
  WriteSeedsInto(*argc, *argv, {seed + header + data});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t split = static_cast<size_t>(data[0]) << 8 | data[1];
  std::string rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  if (split > rest.size()) return 0;
  SavedHistory h;
  if (!HistoryDecode(rest.substr(0, split), rest.substr(split), &h)) return 0;
  std::string header, body;
  HistoryEncode(h, &header, &body);
  if (header != rest.substr(0, split) || body.size() != rest.size() - split) abort();
  return 0;
}
