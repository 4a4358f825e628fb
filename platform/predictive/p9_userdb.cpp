/*
 * Keeps a list of words inside a fixed 1024-byte image: a header of big-endian 16-bit values, then
 * variable-length records packed from the start of the body. Valid checks the size, class, sum,
 * records and word count, and the public functions go through it before they use what the image
 * holds. A store decodes the list, edits it in memory and writes the whole body again before the
 * new sum and counts. Nothing here takes a lock, so the caller has to hold p9_EngineMutex.
 */
#include "platform/predictive/p9_userdb.h"

#include <cstring>

namespace {

constexpr uint32_t kDataSize = 0, kDataCheck = 2, kUpdateCount = 4, kSymClass = 6, kWordCount = 8;
constexpr uint16_t kSymClassValue = 15;

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

// The sum wraps at 16 bits: a body full of 255 adds up to 258570, which is kept as 61962.
uint16_t BodySum(const uint8_t* body) {
  uint32_t sum = 0;
  for (uint32_t i = 0; i < kP9UserBodySize; ++i) sum += body[i];
  return static_cast<uint16_t>(sum);
}

bool WordOk(const uint16_t* text, uint32_t n) {
  if (n == 0 || n > kP9UserWordMax) return false;
  for (uint32_t i = 0; i < n; ++i) {
    if (text[i] <= 0x20) return false;
  }
  return true;
}

// Parses the body; false when a record runs past it, a record is
// malformed or bytes after the last record are not zero.
bool ParseBody(const uint8_t* body, std::vector<P9UserWord>* words, uint32_t* used) {
  // A record is a language byte, a length byte and n big-endian characters, so a word of 3 takes 2
  // + 6 = 8 bytes. A language byte of 0 ends the list.
  uint32_t at = 0;
  while (at < kP9UserBodySize && body[at] != 0) {
    if (at + 2 > kP9UserBodySize) return false;
    const uint32_t n = body[at + 1];
    if (n == 0 || n > kP9UserWordMax || at + 2 + 2 * n > kP9UserBodySize) return false;
    P9UserWord w;
    w.language = body[at];
    for (uint32_t i = 0; i < n; ++i) w.text.push_back(Get16(body + at + 2 + 2 * i));
    if (!WordOk(w.text.data(), n)) return false;
    if (words) words->push_back(std::move(w));
    at += 2 + 2 * n;
  }
  for (uint32_t i = at; i < kP9UserBodySize; ++i) {
    if (body[i] != 0) return false;
  }
  *used = at;
  return true;
}

bool Valid(const uint8_t* image, std::vector<P9UserWord>* words, uint32_t* used) {
  if (!image) return false;
  if (Get16(image + kDataSize) != kP9UserDatabaseSize || Get16(image + kSymClass) != kSymClassValue) return false;
  const uint8_t* body = image + kP9UserHeaderSize;
  if (Get16(image + kDataCheck) != BodySum(body)) return false;
  std::vector<P9UserWord> parsed;
  if (!ParseBody(body, &parsed, used)) return false;
  if (parsed.size() != Get16(image + kWordCount)) return false;
  if (words) *words = std::move(parsed);
  return true;
}

// Leaves the update count as it is, so it runs on across a format.
void Format(uint8_t* image) {
  std::memset(image + kP9UserHeaderSize, 0, kP9UserBodySize);
  Put16(image + kDataSize, kP9UserDatabaseSize);
  Put16(image + kDataCheck, 0);
  Put16(image + kSymClass, kSymClassValue);
  Put16(image + kWordCount, 0);
}

}  // namespace

bool p9_UserDbRead(const uint8_t* image, std::vector<P9UserWord>* words) {
  words->clear();
  uint32_t used = 0;
  return Valid(image, words, &used);
}

bool p9_UserDbOpen(uint8_t* image) {
  if (!image) return false;
  uint32_t used = 0;
  if (Valid(image, nullptr, &used)) return true;
  Format(image);
  return false;
}

bool p9_UserDbStore(uint8_t* image, uint8_t language, const uint16_t* text, uint32_t n) {
  // Language 0 is refused because ParseBody would take it as the end of the list.
  if (!image || language == 0 || !WordOk(text, n)) return false;
  std::vector<P9UserWord> words;
  uint32_t used = 0;
  if (!Valid(image, &words, &used)) {
    Format(image);
    words.clear();
  }
  for (auto it = words.begin(); it != words.end(); ++it) {
    if (it->language == language && it->text.size() == n && std::memcmp(it->text.data(), text, n * 2) == 0) {
      words.erase(it);
      break;
    }
  }
  P9UserWord w;
  w.language = language;
  w.text.assign(text, text + n);
  words.push_back(std::move(w));
  // A record takes at most 2 + 2 * 32 = 66 bytes, so trimming from the front never reaches the new
  // word. Fifteen such words take 990 of the 1014 bytes; a sixteenth makes 1056 and drops the
  // oldest.
  auto bytes = [](const std::vector<P9UserWord>& ws) {
    uint32_t b = 0;
    for (const auto& x : ws) b += 2 + 2 * static_cast<uint32_t>(x.text.size());
    return b;
  };
  while (bytes(words) > kP9UserBodySize) words.erase(words.begin());
  uint8_t* body = image + kP9UserHeaderSize;
  // A shorter list must not leave old bytes behind it, since ParseBody fails on a nonzero tail.
  std::memset(body, 0, kP9UserBodySize);
  uint32_t at = 0;
  for (const auto& x : words) {
    body[at] = x.language;
    body[at + 1] = static_cast<uint8_t>(x.text.size());
    for (size_t i = 0; i < x.text.size(); ++i) Put16(body + at + 2 + 2 * i, x.text[i]);
    at += 2 + 2 * static_cast<uint32_t>(x.text.size());
  }
  Put16(image + kDataCheck, BodySum(body));
  Put16(image + kUpdateCount, static_cast<uint16_t>(Get16(image + kUpdateCount) + 1));
  Put16(image + kWordCount, static_cast<uint16_t>(words.size()));
  return true;
}
