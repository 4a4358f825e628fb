// The virtual card's GSM 11.11 file system and commands.
#include "platform/devices/sim_card_files.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace plat::devices {
namespace {

bool ParseHexBytes(const std::string& s, std::vector<uint8_t>* out) {
  if (s.size() % 2 != 0) return false;
  out->clear();
  for (size_t i = 0; i < s.size(); i += 2) {
    unsigned v = 0;
    if (std::sscanf(s.substr(i, 2).c_str(), "%2x", &v) != 1 || !std::isxdigit(static_cast<unsigned char>(s[i])) ||
        !std::isxdigit(static_cast<unsigned char>(s[i + 1])))
      return false;
    out->push_back(static_cast<uint8_t>(v));
  }
  return true;
}

bool ParseId(const std::string& s, uint16_t* id) {
  if (s.size() != 4) return false;
  std::vector<uint8_t> b;
  if (!ParseHexBytes(s, &b)) return false;
  *id = static_cast<uint16_t>(b[0] << 8 | b[1]);
  return true;
}

bool ParseNibble(const std::string& s, uint8_t* v) {
  if (s.size() != 1 || !std::isxdigit(static_cast<unsigned char>(s[0]))) return false;
  *v = static_cast<uint8_t>(std::stoi(s, nullptr, 16));
  return true;
}

bool Digits(const std::string& s) {
  return !s.empty() && s.size() <= 8 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

uint8_t CodeStatus(const std::string& value, int attempts) {
  return static_cast<uint8_t>((value.empty() ? 0 : 0x80) | (attempts & 0x0F));
}

// A decimal count of at most six digits; -1 for anything else, so
// that the caller's range check refuses it.
int Count(const std::string& s) {
  if (s.empty() || s.size() > 6 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return -1;
  return std::stoi(s);
}

}  // namespace

bool SimCardFiles::Parse(const std::string& text, SimCardFiles* out, std::string* err) {
  SimCardFiles card;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& why) {
    if (err) *err = "card file line " + std::to_string(number) + ": " + why;
    return false;
  };
  while (std::getline(in, line)) {
    ++number;
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string kind;
    if (!(words >> kind)) continue;
    std::map<std::string, std::string> kv;
    std::vector<std::string> plain;
    for (std::string w; words >> w;) {
      const size_t eq = w.find('=');
      if (eq == std::string::npos) plain.push_back(w);
      else kv[w.substr(0, eq)] = w.substr(eq + 1);
    }
    if (kind == "chv1" || kind == "chv2" || kind == "puk1" || kind == "puk2") {
      const int k = kind[3] - '1';
      Code& c = kind[0] == 'c' ? card.chv_[k] : card.puk_[k];
      c.max = kind[0] == 'c' ? 3 : 10;
      if (plain.size() != 1 || !Digits(plain[0])) return fail("a code of 1 to 8 digits");
      if (kind[0] == 'p' && plain[0].size() != 8) return fail("an unblock code has 8 digits");
      if (kind[0] == 'c' && plain[0].size() < 4) return fail("a CHV has 4 to 8 digits");
      c.value = plain[0];
      c.attempts = c.max;
      if (kv.count("attempts")) {
        c.attempts = Count(kv["attempts"]);
        if (c.attempts < 0 || c.attempts > c.max) return fail("attempts out of range");
      }
      if (kind == "chv1" && kv.count("enabled")) card.chv1_enabled_ = kv["enabled"] == "1";
      continue;
    }
    if (kind == "proactive" || kind == "profile-required") {
      std::vector<uint8_t> b;
      if (plain.size() != 1 || !ParseHexBytes(plain[0], &b) || b.empty() || b.size() > 255)
        return fail(kind + ": 1 to 255 hex bytes");
      if (kind == "proactive") card.proactive_.push_back(b);
      else card.profile_required_ = b;
      card.toolkit_ = true;
      continue;
    }
    if (kind == "envelope-answer") {
      std::vector<uint8_t> tag;
      if (plain.empty() || plain.size() > 2 || !ParseHexBytes(plain[0], &tag) || tag.size() != 1 ||
          (plain.size() == 1 && !kv.count("sw")))
        return fail("envelope-answer: TAG HEX, TAG sw=HHHH or TAG HEX sw=9Exx");
      EnvelopeAnswer a;
      if (plain.size() == 2 && (!ParseHexBytes(plain[1], &a.data) || a.data.empty() || a.data.size() > 255))
        return fail("envelope-answer: 1 to 255 hex bytes");
      if (kv.count("sw")) {
        std::vector<uint8_t> sw;
        if (!ParseHexBytes(kv["sw"], &sw) || sw.size() != 2) return fail("envelope-answer: sw=HHHH");
        a.sw1 = sw[0], a.sw2 = sw[1];
      }
      card.envelope_answers_[tag[0]] = a;
      card.toolkit_ = true;
      continue;
    }
    if (kind != "mf" && kind != "df" && kind != "ef") return fail("unknown item " + kind);
    File f;
    if (plain.empty() || !ParseId(plain[0], &f.id)) return fail("a 4-digit hex file id");
    f.type = kind == "mf" ? 1 : kind == "df" ? 2 : 4;
    if (kind != "mf") {
      if (!kv.count("parent") || !ParseId(kv["parent"], &f.parent) || !card.files_.count(f.parent) ||
          card.files_[f.parent].type == 4)
        return fail("parent: a directory given earlier");
    }
    if (kind == "ef") {
      const std::string s = kv.count("structure") ? kv["structure"] : "transparent";
      if (s == "transparent") f.structure = 0;
      else if (s == "linear") f.structure = 1;
      else if (s == "cyclic") f.structure = 3;
      else return fail("structure: transparent, linear or cyclic");
      std::vector<uint8_t> data;
      if (kv.count("data") && !ParseHexBytes(kv["data"], &data)) return fail("data: hex bytes");
      if (f.structure == 0) {
        const int size = kv.count("size") ? Count(kv["size"]) : static_cast<int>(data.size());
        if (size < 1 || size > 0xFFFF) return fail("size: 1 to 65535");
        f.body.assign(static_cast<size_t>(size), 0xFF);
      } else {
        const int len = kv.count("record") ? Count(kv["record"]) : 0;
        const int n = kv.count("records") ? Count(kv["records"]) : 1;
        if (len < 1 || len > 255 || n < 1 || n > 254) return fail("record: 1 to 255 bytes, records: 1 to 254");
        f.record_length = static_cast<uint8_t>(len);
        f.body.assign(static_cast<size_t>(len) * static_cast<size_t>(n), 0xFF);
      }
      if (data.size() > f.body.size()) return fail("data longer than the file");
      std::copy(data.begin(), data.end(), f.body.begin());
      for (const char* ac : {"read", "update", "increase", "invalidate", "rehabilitate"}) {
        uint8_t v = 0;
        if (kv.count(ac) && !ParseNibble(kv[ac], &v)) return fail(std::string(ac) + ": one hex digit");
        if (std::strcmp(ac, "read") == 0) f.read = v;
        else if (std::strcmp(ac, "update") == 0) f.update = v;
        else if (std::strcmp(ac, "increase") == 0) f.increase = v;
        else if (std::strcmp(ac, "invalidate") == 0) f.invalidate = v;
        else f.rehabilitate = v;
      }
      if (kv.count("invalidated")) f.valid = kv["invalidated"] != "1";
      if (kv.count("readable")) f.readable_invalidated = kv["readable"] == "1";
    } else if (kv.count("characteristics")) {
      std::vector<uint8_t> b;
      if (!ParseHexBytes(kv["characteristics"], &b) || b.size() != 1) return fail("characteristics: one hex byte");
      f.characteristics = b[0];
    }
    if (card.files_.count(f.id)) return fail("file given twice");
    card.files_[f.id] = f;
  }
  if (!card.files_.count(0x3F00)) return fail("no master file 3F00");
  card.Reset();
  *out = std::move(card);
  return true;
}

bool SimCardFiles::Incoming(uint8_t ins) {
  static constexpr uint8_t kIns[] = {0xA4, 0xD6, 0xDC, 0xA2, 0x32, 0x20, 0x24, 0x26,
                                     0x28, 0x2C, 0x88, 0xC2, 0x14, 0x10};
  return std::find(std::begin(kIns), std::end(kIns), ins) != std::end(kIns);
}

void SimCardFiles::Reset() {
  verified_[0] = verified_[1] = false;
  current_df_ = 0x3F00;
  current_ef_ = 0;
  record_ = 0;
  response_.clear();
  awaiting_response_ = false;
}

int SimCardFiles::Attempts(int chv) const { return chv_[chv == 2 ? 1 : 0].attempts; }
int SimCardFiles::UnblockAttempts(int chv) const { return puk_[chv == 2 ? 1 : 0].attempts; }

std::vector<uint8_t> SimCardFiles::Contents(uint16_t id) const {
  auto it = files_.find(id);
  return it == files_.end() ? std::vector<uint8_t>() : it->second.body;
}

std::vector<uint8_t> SimCardFiles::SelectResponse(const File& f) const {
  if (f.type != 4) {
    std::vector<uint8_t> r(22, 0);
    r[2] = 0x10, r[3] = 0x00;
    r[4] = static_cast<uint8_t>(f.id >> 8), r[5] = static_cast<uint8_t>(f.id);
    r[6] = f.type;
    r[12] = 9;
    r[13] = static_cast<uint8_t>((f.characteristics & 0x7F) | (chv1_enabled_ ? 0 : 0x80));
    uint8_t dfs = 0, efs = 0;
    for (const auto& [id, g] : files_) {
      if (g.parent != f.id || id == f.id) continue;
      (g.type == 4 ? efs : dfs)++;
    }
    r[14] = dfs, r[15] = efs, r[16] = 4;
    r[18] = CodeStatus(chv_[0].value, chv_[0].attempts);
    r[19] = CodeStatus(puk_[0].value, puk_[0].attempts);
    r[20] = CodeStatus(chv_[1].value, chv_[1].attempts);
    r[21] = CodeStatus(puk_[1].value, puk_[1].attempts);
    return r;
  }
  std::vector<uint8_t> r(15, 0);
  const size_t size = f.body.size();
  r[2] = static_cast<uint8_t>(size >> 8), r[3] = static_cast<uint8_t>(size);
  r[4] = static_cast<uint8_t>(f.id >> 8), r[5] = static_cast<uint8_t>(f.id);
  r[6] = 4;
  r[7] = f.structure == 3 ? 0x40 : 0;
  r[8] = static_cast<uint8_t>(f.read << 4 | f.update);
  r[9] = static_cast<uint8_t>(f.increase << 4);
  r[10] = static_cast<uint8_t>(f.rehabilitate << 4 | f.invalidate);
  r[11] = static_cast<uint8_t>((f.valid ? 1 : 0) | (f.readable_invalidated ? 4 : 0));
  r[12] = 2;
  r[13] = f.structure;
  r[14] = f.record_length;
  return r;
}

bool SimCardFiles::Granted(uint8_t c) const {
  if (c == 0) return true;
  if (c == 1) return !chv1_enabled_ || verified_[0];
  if (c == 2) return verified_[1];
  return false;  // administrative or never
}

bool SimCardFiles::Same(const uint8_t* data, const std::string& value) {
  for (size_t i = 0; i < 8; ++i) {
    const uint8_t want = i < value.size() ? static_cast<uint8_t>(value[i]) : 0xFF;
    if (data[i] != want) return false;
  }
  return true;
}

// Compares a code; counts a wrong one down. False with the status set.
bool SimCardFiles::CheckCode(const uint8_t* data, Code& code, Answer* a) {
  if (code.attempts == 0) {
    *a = Status(0x98, 0x40);
    return false;
  }
  if (!Same(data, code.value)) {
    --code.attempts;
    *a = code.attempts == 0 ? Status(0x98, 0x40) : Status(0x98, 0x04);
    return false;
  }
  code.attempts = code.max;
  return true;
}

SimCardFiles::Answer SimCardFiles::Status(uint8_t sw1, uint8_t sw2) {
  Answer a;
  a.sw1 = sw1, a.sw2 = sw2;
  return a;
}

// A command with response data: 9F and the length, for GET RESPONSE.
SimCardFiles::Answer SimCardFiles::Respond(std::vector<uint8_t> response) {
  response_ = std::move(response);
  return Status(0x9F, static_cast<uint8_t>(response_.size()));
}

// Any command the card would answer 90 00 announces a queued proactive
// command with 91 and its length.
SimCardFiles::Answer SimCardFiles::Command(const uint8_t h[5], const std::vector<uint8_t>& d) {
  return Pending(Serve(h, d));
}

SimCardFiles::Answer SimCardFiles::Serve(const uint8_t h[5], const std::vector<uint8_t>& d) {
  const uint8_t ins = h[1], p1 = h[2], p2 = h[3], p3 = h[4];
  if (h[0] != 0xA0) return Status(0x6E, 0x00);
  if (Incoming(ins) && d.size() < p3) return Status(0x67, 0x00);
  std::vector<uint8_t> pending;
  pending.swap(response_);
  File* ef = current_ef_ != 0 && files_.count(current_ef_) ? &files_[current_ef_] : nullptr;
  switch (ins) {
    case 0xA4: {
      if (p3 != 2) return Status(0x67, 0x00);
      const uint16_t id = static_cast<uint16_t>(d[0] << 8 | d[1]);
      auto it = files_.find(id);
      if (it == files_.end()) return Status(0x94, 0x04);
      if (it->second.type == 4) {
        current_ef_ = id;
        record_ = 0;
      } else {
        current_df_ = id;
        current_ef_ = 0;
      }
      return Respond(SelectResponse(it->second));
    }
    case 0xC0: {
      if (pending.empty()) return Status(0x6F, 0x00);
      if (p3 > pending.size() || p3 == 0) return Status(0x67, static_cast<uint8_t>(pending.size()));
      Answer a;
      a.data.assign(pending.begin(), pending.begin() + p3);
      return a;
    }
    case 0xF2: {
      std::vector<uint8_t> r = SelectResponse(files_[current_df_]);
      Answer a;
      const size_t n = p3 == 0 ? r.size() : std::min<size_t>(p3, r.size());
      if (p3 > r.size()) return Status(0x67, static_cast<uint8_t>(r.size()));
      a.data.assign(r.begin(), r.begin() + static_cast<long>(n));
      return a;
    }
    case 0xB0:
    case 0xD6: {
      if (ef == nullptr) return Status(0x94, 0x00);
      if (ef->structure != 0) return Status(0x94, 0x08);
      if (!Granted(ins == 0xB0 ? ef->read : ef->update)) return Status(0x98, 0x04);
      if (!ef->valid && !ef->readable_invalidated) return Status(0x98, 0x10);
      const size_t offset = size_t{p1} << 8 | p2;
      const size_t n = p3 == 0 && ins == 0xB0 ? 256 : p3;
      if (offset >= ef->body.size()) return Status(0x94, 0x02);
      if (offset + n > ef->body.size()) return Status(0x67, static_cast<uint8_t>(ef->body.size() - offset));
      if (ins == 0xD6) {
        std::copy(d.begin(), d.begin() + static_cast<long>(n), ef->body.begin() + static_cast<long>(offset));
        return Status(0x90, 0x00);
      }
      Answer a;
      a.data.assign(ef->body.begin() + static_cast<long>(offset), ef->body.begin() + static_cast<long>(offset + n));
      return a;
    }
    case 0xB2:
    case 0xDC: {
      if (ef == nullptr) return Status(0x94, 0x00);
      if (ef->structure == 0) return Status(0x94, 0x08);
      if (!Granted(ins == 0xB2 ? ef->read : ef->update)) return Status(0x98, 0x04);
      if (!ef->valid && !ef->readable_invalidated) return Status(0x98, 0x10);
      const int records = static_cast<int>(ef->body.size() / ef->record_length);
      if (p3 != ef->record_length) return Status(0x67, ef->record_length);
      int r = record_;
      if (ins == 0xDC && ef->structure == 3) {
        if (p2 != 0x03) return Status(0x6B, 0x00);
        // The oldest record becomes record 1.
        std::rotate(ef->body.rbegin(), ef->body.rbegin() + ef->record_length, ef->body.rend());
        std::copy(d.begin(), d.begin() + p3, ef->body.begin());
        record_ = 1;
        return Status(0x90, 0x00);
      }
      switch (p2) {
        case 0x02: r = r == 0 ? 1 : r + 1; break;
        case 0x03: r = r == 0 ? records : r - 1; break;
        case 0x04: r = p1 == 0 ? r : p1; break;
        default: return Status(0x6B, 0x00);
      }
      if (ef->structure == 3 && p2 == 0x02 && r > records) r = 1;
      if (ef->structure == 3 && p2 == 0x03 && r < 1) r = records;
      if (r < 1 || r > records) return Status(0x94, 0x02);
      record_ = r;
      const size_t at = static_cast<size_t>(r - 1) * ef->record_length;
      if (ins == 0xDC) {
        std::copy(d.begin(), d.begin() + p3, ef->body.begin() + static_cast<long>(at));
        return Status(0x90, 0x00);
      }
      Answer a;
      a.data.assign(ef->body.begin() + static_cast<long>(at), ef->body.begin() + static_cast<long>(at + p3));
      return a;
    }
    case 0xA2: {
      if (ef == nullptr) return Status(0x94, 0x00);
      if (ef->structure == 0) return Status(0x94, 0x08);
      if (!Granted(ef->read)) return Status(0x98, 0x04);
      if (p3 == 0 || p3 > 16 || p3 > ef->record_length) return Status(0x67, 0x00);
      const int records = static_cast<int>(ef->body.size() / ef->record_length);
      const uint8_t mode = p2 & 0x0F;
      int start, step;
      switch (mode) {
        case 0: start = 1, step = 1; break;
        case 1: start = records, step = -1; break;
        case 2: start = record_ + 1, step = 1; break;
        case 3: start = record_ == 0 ? records : record_ - 1, step = -1; break;
        default: return Status(0x6B, 0x00);
      }
      for (int r = start; r >= 1 && r <= records; r += step) {
        const auto rec = ef->body.begin() + static_cast<long>(r - 1) * ef->record_length;
        if (std::equal(d.begin(), d.begin() + p3, rec)) {
          record_ = r;
          if ((p2 & 0x10) != 0) return Respond({static_cast<uint8_t>(r)});
          return Status(0x90, 0x00);
        }
      }
      return Status(0x94, 0x04);
    }
    case 0x32: {
      if (ef == nullptr) return Status(0x94, 0x00);
      if (ef->structure != 3) return Status(0x94, 0x08);
      if (!Granted(ef->increase)) return Status(0x98, 0x04);
      if (p3 != 3 || ef->record_length < 3) return Status(0x67, 0x00);
      const uint8_t* old = ef->body.data();
      const uint32_t sum = (uint32_t{old[0]} << 16 | old[1] << 8 | old[2]) + (uint32_t{d[0]} << 16 | d[1] << 8 | d[2]);
      if (sum > 0xFFFFFF) return Status(0x98, 0x50);
      std::rotate(ef->body.rbegin(), ef->body.rbegin() + ef->record_length, ef->body.rend());
      ef->body[0] = static_cast<uint8_t>(sum >> 16), ef->body[1] = static_cast<uint8_t>(sum >> 8),
      ef->body[2] = static_cast<uint8_t>(sum);
      record_ = 1;
      std::vector<uint8_t> r(ef->body.begin(), ef->body.begin() + ef->record_length);
      r.insert(r.end(), d.begin(), d.begin() + 3);
      return Respond(r);
    }
    case 0x04:
    case 0x44: {
      if (ef == nullptr) return Status(0x94, 0x00);
      if (!Granted(ins == 0x04 ? ef->invalidate : ef->rehabilitate)) return Status(0x98, 0x04);
      ef->valid = ins == 0x44;
      return Status(0x90, 0x00);
    }
    case 0x20:
    case 0x24: {
      if ((p2 != 1 && p2 != 2) || p3 != (ins == 0x20 ? 8 : 16)) return Status(0x6B, 0x00);
      const int k = p2 - 1;
      if (chv_[k].value.empty()) return Status(0x98, 0x04);
      if (k == 0 && !chv1_enabled_) return Status(0x98, 0x08);
      Answer a;
      if (!CheckCode(d.data(), chv_[k], &a)) {
        verified_[k] = false;
        return a;
      }
      if (ins == 0x24) {
        std::string v;
        for (size_t i = 8; i < 16 && d[i] != 0xFF; ++i) v.push_back(static_cast<char>(d[i]));
        if (!Digits(v) || v.size() < 4) return Status(0x98, 0x04);
        chv_[k].value = v;
      }
      verified_[k] = true;
      return Status(0x90, 0x00);
    }
    case 0x26:
    case 0x28: {
      if (p2 != 1 || p3 != 8) return Status(0x6B, 0x00);
      if ((ins == 0x26) != chv1_enabled_) return Status(0x98, 0x08);
      Answer a;
      if (!CheckCode(d.data(), chv_[0], &a)) return a;
      chv1_enabled_ = ins == 0x28;
      verified_[0] = true;
      return Status(0x90, 0x00);
    }
    case 0x2C: {
      if ((p2 != 0 && p2 != 2) || p3 != 16) return Status(0x6B, 0x00);
      const int k = p2 == 0 ? 0 : 1;
      Answer a;
      if (puk_[k].value.empty()) return Status(0x98, 0x04);
      if (!CheckCode(d.data(), puk_[k], &a)) return a;
      std::string v;
      for (size_t i = 8; i < 16 && d[i] != 0xFF; ++i) v.push_back(static_cast<char>(d[i]));
      if (!Digits(v) || v.size() < 4) return Status(0x98, 0x04);
      chv_[k].value = v;
      chv_[k].attempts = chv_[k].max;
      if (k == 0) chv1_enabled_ = true;
      verified_[k] = true;
      return Status(0x90, 0x00);
    }
    case 0x88: {
      if (p3 != 16) return Status(0x67, 0x00);
      if (!Granted(1)) return Status(0x98, 0x04);
      // SRES and Kc of our own: a fixed mixing of RAND (the card's secret
      // algorithm is not modelled).
      std::vector<uint8_t> r(12);
      for (size_t i = 0; i < 12; ++i) r[i] = static_cast<uint8_t>(d[i] ^ d[(i + 5) % 16] ^ (0x5A + i));
      return Respond(r);
    }
    case 0x10:
    case 0x12:
    case 0x14:
    case 0xC2: return Toolkit(ins, p3, d);
    default: return Status(0x6D, 0x00);
  }
}

void SimCardFiles::QueueProactive(std::vector<uint8_t> command) {
  if (command.empty() || command.size() > 255) return;
  toolkit_ = true;
  proactive_.push_back(std::move(command));
}

SimCardFiles::Answer SimCardFiles::Pending(Answer a) const {
  if (a.sw1 == 0x90 && a.sw2 == 0x00 && !proactive_.empty() && !awaiting_response_) {
    a.sw1 = 0x91;
    a.sw2 = static_cast<uint8_t>(proactive_.front().size());
  }
  return a;
}

SimCardFiles::Answer SimCardFiles::Toolkit(uint8_t ins, uint8_t p3, const std::vector<uint8_t>& d) {
  if (!toolkit_) return Status(0x6D, 0x00);
  const std::vector<uint8_t> in(d.begin(), d.begin() + std::min<size_t>(p3, d.size()));
  switch (ins) {
    case 0x10: {
      profiles_.push_back(in);
      // Each bit the card requires must be in the profile.
      for (size_t i = 0; i < profile_required_.size(); ++i)
        if ((i < in.size() ? in[i] : 0) != ((i < in.size() ? in[i] : 0) | profile_required_[i])) return Status(0x6F, 0x00);
      return Pending(Status(0x90, 0x00));
    }
    case 0x12: {
      if (proactive_.empty()) return Status(0x94, 0x00);
      if (p3 != proactive_.front().size()) return Status(0x67, static_cast<uint8_t>(proactive_.front().size()));
      Answer a;
      a.data = proactive_.front();
      proactive_.erase(proactive_.begin());
      awaiting_response_ = true;
      return a;
    }
    case 0x14:
      responses_.push_back(in);
      awaiting_response_ = false;
      return Pending(Status(0x90, 0x00));
    default: {
      envelopes_.push_back(in);
      const auto it = in.empty() ? envelope_answers_.end() : envelope_answers_.find(in[0]);
      if (it == envelope_answers_.end()) return Pending(Status(0x90, 0x00));
      if (it->second.data.empty()) return Status(it->second.sw1, it->second.sw2);
      // A download error keeps its status with the response data behind it.
      if (it->second.sw1 == 0x9E) {
        response_ = it->second.data;
        return Status(0x9E, static_cast<uint8_t>(response_.size()));
      }
      return Respond(it->second.data);
    }
  }
}

}  // namespace plat::devices
