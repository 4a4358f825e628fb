// A field over the engine for tests: buffers of a given capacity, the
// generated databases through the read callback, and the engine's timer
// requests and character checks recorded.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "platform/predictive/p9_engine.h"
#include "platform/predictive/p9_languages.h"

namespace p9test {

inline int g_language = 0;  // index into kP9LanguageDatabases
inline std::vector<P9Request> g_timer_requests;

inline uint32_t ReadLdb(P9Field*, uint32_t offset, uint8_t* destination, uint32_t length) {
  const P9LanguageDatabase& db = kP9LanguageDatabases[g_language];
  if (offset >= db.size) return 0;
  const uint32_t n = std::min(length, db.size - offset);
  std::memcpy(destination, db.data + offset, n);
  return n;
}

inline uint16_t EngineRequest(P9Field*, P9Request* r) {
  if (r->type == kP9CbTimer) g_timer_requests.push_back(*r);
  return 0;
}

struct TestField {
  explicit TestField(int language, uint32_t capacity = 64) {
    g_language = language;
    text.assign(capacity + 5, 0);
    second.assign(capacity + 5, 0);
    work.assign(kP9WorkBlockSize, 0);
    udb.assign(kP9UserDatabaseSize, 0);
    udb[0] = 0x04;  // DATA_SIZE 1024
    udb[7] = 15;    // SYM_CLASS
    f.text = text.data();
    f.second = second.data();
    f.capacity = capacity;
    f.language = kP9LanguageDatabases[language].id;
    f.one = 1;
    f.flags = kP9FlagProgram;
    f.work = work.data();
    f.user_database = udb.data();
    f.request_callback = EngineRequest;
    f.read_ldb_callback = ReadLdb;
  }
  uint16_t Send(uint16_t type, uint16_t value = 0, int16_t value2 = 0) {
    P9Request r;
    r.type = type;
    r.value = value;
    r.value2 = value2;
    return p9_ProcessEvent(&f, &r);
  }
  uint16_t Start() {
    const uint16_t s = Send(kP9ReqInit);
    std::memset(text.data(), 0, text.size() * 2);
    std::memset(second.data(), 0, second.size() * 2);
    Send(kP9ReqDatabase, kP9DbOpen);
    Send(kP9ReqCommand, kP9CmdShiftLower);
    return s;
  }
  uint16_t Key(uint16_t key) { return Send(kP9ReqKey, key); }
  // Digits '1'..'9', '0' as keys; the last status.
  uint16_t Keys(const std::string& digits) {
    uint16_t s = 0;
    for (char c : digits) s = Key(c == '0' ? static_cast<uint16_t>(kP9Key0) : static_cast<uint16_t>(c - '0'));
    return s;
  }
  std::u16string Text() const { return std::u16string(text.begin(), text.begin() + f.length); }
  std::string Utf8() const {
    std::string out;
    for (uint32_t i = 0; i < f.length; ++i) {
      const uint16_t c = text[i];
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
  // The candidates of the keys typed, from the current one on, by the
  // down key.
  std::vector<std::string> Candidates(size_t max = 8) {
    std::vector<std::string> out{Utf8()};
    while (out.size() < max && Key(kP9KeyDown) == kP9StatusOk) out.push_back(Utf8());
    return out;
  }

  P9Field f;
  std::vector<uint16_t> text, second;
  std::vector<uint8_t> work, udb;
};

}  // namespace p9test
