// The screen-script assembler and validator.
#include "tools/mccasm/mcc_asm.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>

#include "handset_app/MMI/look/srce/interpreter/lk0tab.h"
#include "handset_app/MMI/look/srce/core/lk_look.h"
#include "handset_app/MMI/look/srce/core/lk_mcc_record.h"
#include "handset_app/MMI/look/srce/interpreter/lk_script_image.h"
#include "handset_app/ids/message_names_table.h"

namespace {

// MMI timer ids: process 27 in bits 16..23, message ids 0x3600..0x36FF.
constexpr uint32_t kMmiTimerBase = 0x1B3600;

struct PendingLink {
  enum Kind { kNone, kLabel, kText } kind = kNone;
  std::string value;
};

struct Line {
  std::string file;
  int number = 0;
};

struct Script {
  std::string name;
  bool tracked = true;
  Line where;
  std::vector<MccRecord> records;
  std::vector<PendingLink> links;
  std::vector<Line> lines;
  std::map<std::string, size_t> labels;
};

std::string Where(const Line& l) { return l.file + ":" + std::to_string(l.number) + ": "; }

std::optional<uint32_t> MessageId(const std::string& name) {
  for (size_t i = 0; i < kRtkMessageNameCount; ++i) {
    if (name == kRtkMessageNames[i].name) return kRtkMessageNames[i].id;
  }
  return std::nullopt;
}

std::optional<int> ModuleColumn(const std::string& name) {
  for (int c = 0; c < kLkModuleColumnCount; ++c) {
    if (kLkModuleColumnNames[c] != nullptr && name == kLkModuleColumnNames[c]) return c;
  }
  return std::nullopt;
}

bool IsIdent(const std::string& s) {
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  for (char c : s) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  }
  return true;
}

// A value: number, name, hi(V), lo(V) or timer(NAME). 64-bit so that the
// field's range check sees what was written.
std::optional<int64_t> Value(const std::string& s, bool module_field, std::string* why) {
  if (s.empty()) {
    *why = "empty value";
    return std::nullopt;
  }
  auto wrapped = [&](const char* fn) -> std::optional<std::string> {
    const size_t n = std::strlen(fn);
    if (s.size() > n + 2 && s.compare(0, n, fn) == 0 && s[n] == '(' && s.back() == ')')
      return s.substr(n + 1, s.size() - n - 2);
    return std::nullopt;
  };
  if (auto inner = wrapped("hi")) {
    auto v = Value(*inner, false, why);
    if (!v) return std::nullopt;
    return (static_cast<uint32_t>(*v) >> 16) & 0xFFFF;
  }
  if (auto inner = wrapped("lo")) {
    auto v = Value(*inner, false, why);
    if (!v) return std::nullopt;
    return static_cast<uint32_t>(*v) & 0xFFFF;
  }
  if (auto inner = wrapped("timer")) {
    auto id = MessageId(*inner);
    if (!id || (*id & 0xFFFFFF00u) != kMmiTimerBase) {
      *why = "not an MMI timer: " + *inner;
      return std::nullopt;
    }
    return *id & 0xFF;
  }
  if (s[0] == '-' || std::isdigit(static_cast<unsigned char>(s[0]))) {
    char* end = nullptr;
    const long long v = std::strtoll(s.c_str(), &end, 0);
    if (end == nullptr || *end != '\0') {
      *why = "bad number: " + s;
      return std::nullopt;
    }
    return v;
  }
  if (module_field) {
    if (auto c = ModuleColumn(s)) return *c;
  }
  if (auto id = MessageId(s)) return *id;
  for (unsigned i = 0; i < kLkFlagNameCount; ++i) {
    if (s == kLkFlagNames[i].name) return kLkFlagNames[i].bit;
  }
  *why = "unknown name: " + s;
  return std::nullopt;
}

// Splits a record line into words; a quoted text stays one word.
bool Words(const std::string& line, std::vector<std::string>* words, std::string* why) {
  std::string cur;
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      cur += c;
      if (c == '"') quoted = false;
      continue;
    }
    if (c == ';' || c == '#') break;
    if (c == '"') {
      quoted = true;
      cur += c;
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      if (!cur.empty()) words->push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (quoted) {
    *why = "unterminated text";
    return false;
  }
  if (!cur.empty()) words->push_back(cur);
  return true;
}

bool SetField(MccRecord* r, PendingLink* link, const std::string& key, const std::string& value,
              std::string* why) {
  if (key == "link") {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      *link = PendingLink{PendingLink::kText, value.substr(1, value.size() - 2)};
    } else if (IsIdent(value)) {
      *link = PendingLink{PendingLink::kLabel, value};
    } else {
      *why = "bad link: " + value;
      return false;
    }
    return true;
  }
  int field = 0;
  if (key.size() == 4 && key.compare(0, 3, "att") == 0) field = key[3] - '0';
  if (key.size() == 2 && key[0] == 'a') field = key[1] - '0';
  if (field < 1 || field > 5) {
    *why = "unknown field: " + key;
    return false;
  }
  auto v = Value(value, field == 1, why);
  if (!v) return false;
  const int64_t max = field == 1 ? 0xFF : 0xFFFF;
  int64_t x = *v;
  if (x < 0 && x >= -(max + 1) / 2) x += max + 1;  // two's complement of the field
  if (x < 0 || x > max) {
    *why = "att" + std::to_string(field) + " out of range: " + value;
    return false;
  }
  switch (field) {
    case 1: r->v_attrib1 = static_cast<uint8_t>(x); break;
    case 2: r->v_attrib2 = static_cast<uint16_t>(x); break;
    case 3: r->v_attrib3 = static_cast<uint16_t>(x); break;
    case 4: r->v_attrib4 = static_cast<uint16_t>(x); break;
    default: r->v_attrib5 = static_cast<uint16_t>(x); break;
  }
  return true;
}

bool IsModuleOpcode(uint8_t op) { return op >= MCC_BSRP && op <= MCC_ELSEIF; }

// Records after which control never falls through to the next one.
bool IsTerminal(uint8_t op) {
  return op == MCC_EXIT || op == MCC_EXIT_TO_ROOT || op == MCC_RETURN || op == MCC_TRANSF ||
         op == MCC_ZERO_S || op == MCC_RETMENU;
}

bool NeedsRecordLink(uint8_t op) { return op == MCC_CALL || op == MCC_TRANSF; }

// Records whose handlers walk back to the block's MCC_USER_EVENT_START.
bool IsInUserEventBlock(uint8_t op) {
  return op == MCC_USER_EVENT || op == MCC_USER_TIMER || op == MCC_USER_KEY || op == MCC_USER_EVENT_WAIT ||
         op == MCC_USER_EVENT_WAIT_S;
}

}  // namespace

bool MccAssemble(const std::vector<MccSource>& sources, std::vector<uint8_t>* image,
                 std::vector<std::string>* problems) {
  std::vector<Script> scripts;
  const size_t before = problems->size();
  auto problem = [&](const Line& l, const std::string& what) { problems->push_back(Where(l) + what); };

  for (const MccSource& src : sources) {
    std::istringstream in(src.text);
    std::string text;
    Line line{src.file, 0};
    while (std::getline(in, text)) {
      ++line.number;
      std::vector<std::string> words;
      std::string why;
      if (!Words(text, &words, &why)) {
        problem(line, why);
        continue;
      }
      if (words.empty()) continue;
      if (words[0] == "script") {
        if (words.size() < 2 || words.size() > 3 || !IsIdent(words[1]) ||
            (words.size() == 3 && words[2] != "notrack")) {
          problem(line, "expected: script NAME [notrack]");
          continue;
        }
        Script s;
        s.name = words[1];
        s.tracked = words.size() == 2;
        s.where = line;
        if (s.tracked) {
          MccRecord r{};
          r.v_ctrl_code = MCC_TRACKING_MCC;
          s.records.push_back(r);
          s.links.push_back(PendingLink{PendingLink::kText, s.name});
          s.lines.push_back(line);
        }
        scripts.push_back(std::move(s));
        continue;
      }
      if (scripts.empty()) {
        problem(line, "record outside a script");
        continue;
      }
      Script& s = scripts.back();
      size_t w = 0;
      while (w < words.size() && words[w].size() > 1 && words[w].back() == ':') {
        const std::string label = words[w].substr(0, words[w].size() - 1);
        if (!IsIdent(label)) {
          problem(line, "bad label: " + label);
        } else if (!s.labels.emplace(label, s.records.size()).second) {
          problem(line, "label defined twice: " + label);
        }
        ++w;
      }
      if (w == words.size()) continue;
      const int op = lk_FindMccOpcode(words[w].c_str());
      if (op < 0) {
        problem(line, "unknown opcode: " + words[w]);
        continue;
      }
      MccRecord r{};
      r.v_ctrl_code = static_cast<uint8_t>(op);
      r.p_link = kMccNoLink;
      PendingLink link;
      bool ok = true;
      for (++w; w < words.size(); ++w) {
        const size_t eq = words[w].find('=');
        if (eq == std::string::npos) {
          problem(line, "expected FIELD=VALUE: " + words[w]);
          ok = false;
          break;
        }
        if (!SetField(&r, &link, words[w].substr(0, eq), words[w].substr(eq + 1), &why)) {
          problem(line, why);
          ok = false;
          break;
        }
      }
      if (!ok) continue;
      s.records.push_back(r);
      s.links.push_back(link);
      s.lines.push_back(line);
    }
  }

  // Names, scripts and links.
  std::map<std::string, size_t> first_of;
  std::string strings;
  std::map<std::string, uint32_t> text_offset;
  auto text = [&](const std::string& t) {
    auto it = text_offset.find(t);
    if (it != text_offset.end()) return it->second;
    const auto off = static_cast<uint32_t>(strings.size());
    strings += t;
    strings += '\0';
    text_offset.emplace(t, off);
    return off;
  };
  size_t total = 0;
  for (const Script& s : scripts) {
    if (!first_of.emplace(s.name, total).second) problem(s.where, "script defined twice: " + s.name);
    if (s.records.empty()) problem(s.where, "script without records: " + s.name);
    total += s.records.size();
  }
  std::vector<MccRecord> records;
  std::vector<uint32_t> name_offsets;
  for (Script& s : scripts) {
    const size_t base = records.size();
    name_offsets.push_back(text(s.name));
    for (size_t i = 0; i < s.records.size(); ++i) {
      MccRecord r = s.records[i];
      const PendingLink& l = s.links[i];
      if (l.kind == PendingLink::kText) {
        r.p_link = MccTextLink(text(l.value));
      } else if (l.kind == PendingLink::kLabel) {
        auto local = s.labels.find(l.value);
        auto other = first_of.find(l.value);
        if (local != s.labels.end()) {
          if (local->second >= s.records.size()) {
            problem(s.lines[i], "label past the last record: " + l.value);
          } else {
            r.p_link = static_cast<uint32_t>(base + local->second);
          }
        } else if (other != first_of.end()) {
          r.p_link = static_cast<uint32_t>(other->second);
        } else {
          problem(s.lines[i], "call to missing script or label: " + l.value);
        }
      }
      records.push_back(r);
    }
  }
  if (problems->size() != before) return false;

  image->assign(kMccImageHeaderSize, 0);
  std::memcpy(image->data(), kMccImageMagic, 4);
  LkPutBe16(image->data() + 4, kMccImageVersion);
  LkPutBe16(image->data() + 6, static_cast<uint16_t>(scripts.size()));
  LkPutBe32(image->data() + 8, static_cast<uint32_t>(records.size()));
  LkPutBe32(image->data() + 12, static_cast<uint32_t>(strings.size()));
  size_t first = 0;
  for (size_t i = 0; i < scripts.size(); ++i) {
    uint8_t e[kMccImageScriptEntrySize];
    LkPutBe32(e, name_offsets[i]);
    LkPutBe32(e + 4, static_cast<uint32_t>(first));
    LkPutBe32(e + 8, static_cast<uint32_t>(scripts[i].records.size()));
    image->insert(image->end(), e, e + sizeof e);
    first += scripts[i].records.size();
  }
  for (const MccRecord& r : records) {
    uint8_t b[kMccImageRecordSize];
    MccEncodeRecord(r, b);
    image->insert(image->end(), b, b + sizeof b);
  }
  image->insert(image->end(), strings.begin(), strings.end());
  if (scripts.size() > 0xFFFF) {
    problems->push_back("too many scripts");
    return false;
  }
  return true;
}

bool MccValidate(const LkScriptImage& image, std::vector<std::string>* problems) {
  const size_t before = problems->size();
  for (const LkScript& s : image.scripts) {
    const size_t base = static_cast<size_t>(s.first - image.records.data());
    for (uint32_t i = 0; i < s.count; ++i) {
      const MccRecord& r = s.first[i];
      auto problem = [&](const std::string& what) {
        problems->push_back(std::string(s.name) + "[" + std::to_string(i) + "] " +
                            lk_GetMccOpcodeName(r.v_ctrl_code) + ": " + what);
      };
      if (r.v_ctrl_code > kMccLastOpcode) {
        problems->push_back(std::string(s.name) + "[" + std::to_string(i) + "]: unknown opcode " +
                            std::to_string(r.v_ctrl_code));
        continue;
      }
      if (!lk_HasMccHandler(r.v_ctrl_code)) problem("opcode not built");
      if (IsModuleOpcode(r.v_ctrl_code) && !LkIsModuleColumn(r.v_attrib1)) {
        problem("module column out of range: " + std::to_string(r.v_attrib1));
      } else if (const char* why = lk_CheckMccRecord(&r)) {
        problem(why);
      }
      if (NeedsRecordLink(r.v_ctrl_code) && (r.p_link == kMccNoLink || !MccIsRecordLink(r.p_link)))
        problem("link must be set");
      if (r.v_ctrl_code == MCC_TRACKING_MCC && !MccIsTextLink(r.p_link)) problem("name missing");
      if (IsInUserEventBlock(r.v_ctrl_code)) {
        bool opened = false;
        for (uint32_t k = i; k-- > 0;) {
          if (s.first[k].v_ctrl_code == MCC_USER_EVENT_START) {
            opened = true;
            break;
          }
        }
        if (!opened) problem("no MCC_USER_EVENT_START before it in the script");
      }
      // The backward walks of the menu stack and of the menu rebuild stop
      // at the script's start: their marker must come before.
      auto before = [&](uint8_t opcode) {
        for (uint32_t k = i; k-- > 0;) {
          if (s.first[k].v_ctrl_code == opcode) return true;
        }
        return false;
      };
      const bool list_item =
          r.v_ctrl_code == MCC_NAVIGSD || r.v_ctrl_code == MCC_ENAVIGSD || r.v_ctrl_code == MCC_INAVIGSD;
      if ((list_item || r.v_ctrl_code == MCC_SET_UPDATE_EVENT) && !before(MCC_DYNMENU_INDICATOR))
        problem("no MCC_DYNMENU_INDICATOR before it in the script");
      if (r.v_ctrl_code == MCC_RETMENU && (r.v_attrib2 & 0xFF) == 1 && !before(MCC_SCEN_BEGIN))
        problem("no MCC_SCEN_BEGIN before it in the script");
      if (r.p_link != kMccNoLink && MccIsRecordLink(r.p_link)) {
        const size_t target = r.p_link;
        const bool inside = target >= base && target < base + s.count;
        bool script_start = false;
        for (const LkScript& o : image.scripts) {
          if (static_cast<size_t>(o.first - image.records.data()) == target) script_start = true;
        }
        if (!inside && !script_start) problem("link outside the script");
      }
    }
    if (!IsTerminal(s.first[s.count - 1].v_ctrl_code))
      problems->push_back(std::string(s.name) + ": runs past its last record");
  }
  return problems->size() == before;
}

std::string MccImageAsCpp(const std::vector<uint8_t>& image, const std::string& symbol) {
  std::string out = "// Generated by mccasm from data/scripts.\n#include <cstddef>\n#include <cstdint>\n\n";
  out += "extern const uint8_t " + symbol + "[];\nextern const size_t " + symbol + "_size;\n";
  out += "alignas(4) const uint8_t " + symbol + "[] = {";
  char buf[8];
  for (size_t i = 0; i < image.size(); ++i) {
    if (i % 16 == 0) out += "\n   ";
    std::snprintf(buf, sizeof buf, " 0x%02x,", image[i]);
    out += buf;
  }
  out += "\n};\nconst size_t " + symbol + "_size = sizeof " + symbol + ";\n";
  return out;
}
