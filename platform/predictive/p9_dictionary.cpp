/*
 * Turns a raw language database into an indexed P9Dictionary and searches it by key sequence.
 * p9_ParseDictionary bounds-checks every section before reading it, records the offset of each
 * word and then proves the sort order. Range relies on that order for its binary searches, and
 * both use Compare, so they agree on what sorted means.
 */
#include "platform/predictive/p9_dictionary.h"

#include <algorithm>
#include <cstring>

namespace {

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24); }

constexpr uint32_t kHeaderSize = 32;
constexpr uint32_t kMaxWord = 32;

// -1, 0, 1: the word's key sequence against keys[0..n), over the first n
// keys only when prefix.
int Compare(const P9Dictionary& d, size_t i, const uint8_t* keys, uint32_t n, bool prefix) {
  const uint32_t len = d.Length(i);
  const uint8_t* w = d.Letters(i);
  const uint32_t m = std::min(len, n);
  for (uint32_t k = 0; k < m; ++k) {
    const uint8_t a = d.keys[w[k]];
    if (a != keys[k]) return a < keys[k] ? -1 : 1;
  }
  // Against keys 2 2 8, the word 2 2 8 4 sorts after them in an exact search but counts as equal
  // in a prefix search. A word shorter than the keys sorts before them in both.
  if (len == n) return 0;
  if (len < n) return -1;
  return prefix ? 0 : 1;
}

}  // namespace

void P9Dictionary::Range(const uint8_t* k, uint32_t n, bool exact, size_t* first, size_t* last) const {
  size_t lo = 0, hi = words.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (Compare(*this, mid, k, n, !exact) < 0) lo = mid + 1; else hi = mid;
  }
  *first = lo;
  // Only hi is reset: nothing before the first match can be the end of the range. No match gives
  // first == last.
  hi = words.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (Compare(*this, mid, k, n, !exact) <= 0) lo = mid + 1; else hi = mid;
  }
  *last = lo;
}

std::shared_ptr<const P9Dictionary> p9_ParseDictionary(std::vector<uint8_t> data) {
  if (data.size() < kHeaderSize || std::memcmp(data.data(), "P9LD", 4) != 0) return nullptr;
  const uint8_t* h = data.data();
  if (Le16(h + 4) != 1 || Le32(h + 8) != data.size()) return nullptr;
  auto d = std::make_shared<P9Dictionary>();
  d->language = Le16(h + 6);
  const uint32_t count = Le32(h + 12);
  const uint32_t nletters = Le16(h + 16);
  const uint32_t alpha = Le32(h + 20), multitap = Le32(h + 24), words = Le32(h + 28);
  const size_t size = data.size();
  // The order matters: alpha is known to be at most size before size - alpha is taken, so the
  // unsigned subtraction cannot wrap. Letter indexes are bytes and 0 is reserved, hence at most
  // 255 letters.
  if (nletters > 255 || alpha < kHeaderSize || alpha > size || nletters * 4 > size - alpha || multitap < alpha + nletters * 4 ||
      multitap > size || words < multitap || words > size) {
    return nullptr;
  }
  for (uint32_t i = 0; i < nletters; ++i) {
    d->letters[i + 1] = Le16(h + alpha + 4 * i);
    d->keys[i + 1] = h[alpha + 4 * i + 2];
    if (d->keys[i + 1] < 2 || d->keys[i + 1] > 9) return nullptr;
  }
  uint32_t at = multitap;
  for (auto& key : d->multitap) {
    if (at >= words) return nullptr;
    const uint32_t n = h[at++];
    if (n * 2 > words - at) return nullptr;
    for (uint32_t i = 0; i < n; ++i) key.push_back(Le16(h + at + 2 * i));
    at += 2 * n;
  }
  d->words.reserve(count);
  at = words;
  while (at < size) {
    const uint32_t n = h[at];
    if (n == 0 || n > kMaxWord || n > size - at - 1) return nullptr;
    for (uint32_t i = 1; i <= n; ++i) {
      // Every index stored in a word therefore hits a filled entry of letters and keys.
      if (h[at + i] == 0 || h[at + i] > nletters) return nullptr;
    }
    d->words.push_back(at);
    at += 1 + n;
  }
  if (d->words.size() != count) return nullptr;
  // Moved in before the order check, since Length and Letters read from data.
  d->data = std::move(data);
  // Sorted by key sequence, or the searches would miss words.
  for (size_t i = 1; i < d->words.size(); ++i) {
    uint8_t keys[kMaxWord];
    const uint32_t n = d->Length(i);
    for (uint32_t k = 0; k < n; ++k) keys[k] = d->keys[d->Letters(i)[k]];
    // Equal neighbours pass, so words sharing a sequence keep their order in the file.
    if (Compare(*d, i - 1, keys, n, false) > 0) return nullptr;
  }
  return d;
}
