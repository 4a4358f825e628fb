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
  hi = words.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (Compare(*this, mid, k, n, !exact) <= 0) lo = mid + 1; else hi = mid;
  }
  *last = lo;
}

const std::vector<std::vector<uint16_t>>* P9Dictionary::ShortStems(const uint8_t* k, uint32_t n) const {
  for (uint32_t i = 0; i < n; ++i) {
    if (k[i] < 2 || k[i] > 9) return nullptr;
  }
  if (n == 1) return &short_stems[k[0] - 2];
  if (n == 2) return &short_stems[8 + (k[0] - 2) * 8 + (k[1] - 2)];
  return nullptr;
}

namespace {

// Counts the words that begin with each letter and each pair of letters
// and ranks them per key sequence.
void BuildShortStems(P9Dictionary* d) {
  std::vector<uint32_t> one(256, 0), two(256 * 256, 0);
  for (size_t i = 0; i < d->words.size(); ++i) {
    const uint8_t* w = d->Letters(i);
    ++one[w[0]];
    if (d->Length(i) >= 2) ++two[w[0] * 256 + w[1]];
  }
  struct Stem {
    uint32_t count;
    std::vector<uint16_t> text;
  };
  std::vector<Stem> lists[8 + 64];
  for (int a = 1; a < 256; ++a) {
    if (one[a]) lists[d->keys[a] - 2].push_back({one[a], {d->letters[a]}});
    for (int b = 1; b < 256; ++b) {
      if (two[a * 256 + b]) {
        lists[8 + (d->keys[a] - 2) * 8 + (d->keys[b] - 2)].push_back({two[a * 256 + b], {d->letters[a], d->letters[b]}});
      }
    }
  }
  for (int i = 0; i < 8 + 64; ++i) {
    std::sort(lists[i].begin(), lists[i].end(),
              [](const Stem& x, const Stem& y) { return p9_StemBefore(x.count, x.text, y.count, y.text); });
    for (auto& s : lists[i]) d->short_stems[i].push_back(std::move(s.text));
  }
}

}  // namespace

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
      if (h[at + i] == 0 || h[at + i] > nletters) return nullptr;
    }
    d->words.push_back(at);
    at += 1 + n;
  }
  if (d->words.size() != count) return nullptr;
  d->data = std::move(data);
  // Sorted by key sequence, or the searches would miss words.
  for (size_t i = 1; i < d->words.size(); ++i) {
    uint8_t keys[kMaxWord];
    const uint32_t n = d->Length(i);
    for (uint32_t k = 0; k < n; ++k) keys[k] = d->keys[d->Letters(i)[k]];
    if (Compare(*d, i - 1, keys, n, false) > 0) return nullptr;
  }
  BuildShortStems(d.get());
  return d;
}
