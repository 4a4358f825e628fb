// Dialled sequences (password procedures, phonebook short forms, service
// codes, engineering strings), the password and service requests of
// APPI_EDP_ACTIVATION_EXT_IND and the masking of SS strings.
#include <cstdio>
#include <cstring>

#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/PROT/spv/acc/acc.h"
#include "handset_app/PROT/spv/edp/edp_service_codes.h"
#include "handset_app/ids/tat/tat_tables.h"
#include "handset_app/PROT/spv/edp/edp2pars.h"
#include "handset_app/PROT/spv/edp/edp_send.h"
#include "handset_app/PROT/spv/edp/edp_text.h"
#include "handset_app/PROT/spv/spvsec/spe.h"
#include "handset_app/PROT/spv/upv/upv_msg.h"
#include "handset_app/trace/trace.h"

namespace {

#define EDP2_TRACE(...) EDP_TRACE_AT("edp2pars", __VA_ARGS__)

struct PasswordRow {
  const char* prefix;
  uint8_t code;
};
constexpr PasswordRow kPasswordRows[] = {
    {"**04*", 13}, {"**042*", 14}, {"**05*", 11}, {"**052*", 12}, {"***32*", 5},
    {"***33*", 6}, {"***34*", 7},  {"***35*", 8}, {"***36*", 9},
};

constexpr char kEngPrefix[] = "*3018947";
constexpr char kEngTwin[] = "#3018947";
constexpr char kEngService[] = "*#5102*817";
constexpr char kEngRefused[] = "*3018947*301";
constexpr char kDebugMenu[] = "#*7413";
constexpr uint8_t kSimAccessEntry = 200;

struct ChangeRow {
  uint8_t code;
  uint8_t type;
  RtkMessageId request;
};
constexpr ChangeRow kChangeRows[] = {
    {13, 1, APPI_SEC_PIN_CHANGE_REQ},     {14, 2, APPI_SEC_PIN_CHANGE_REQ},     {11, 0x11, APPI_SEC_PIN_UNBLOCK_REQ},
    {12, 0x12, APPI_SEC_PIN_UNBLOCK_REQ}, {15, 0x40, APPI_SEC_PIN_CHANGE_REQ},  {16, 0x41, APPI_SEC_PIN_CHANGE_REQ},
    {17, 0x42, APPI_SEC_PIN_CHANGE_REQ},  {18, 0x43, APPI_SEC_PIN_CHANGE_REQ},  {19, 0x44, APPI_SEC_PIN_CHANGE_REQ},
};

// SS string patterns.
struct PatternRow {
  const char* prefix;
  const char* pattern;
};
constexpr PatternRow kPatterns[] = {
    {"**04*", "H*H*H#"},   {"**042*", "H*H*H#"},    {"**05*", "H*H*H#"},    {"**052*", "H*H*H#"},
    {"*33*", "H*C#"},      {"#33*", "H*C#"},        {"*331*", "H*C#"},      {"#331*", "H*C#"},
    {"*332*", "H*C#"},     {"#332*", "H*C#"},       {"*35*", "H*C#"},       {"#35*", "H*C#"},
    {"*351*", "H*C#"},     {"#351*", "H*C#"},       {"#330*", "H*C#"},      {"#333*", "H*C#"},
    {"#353*", "H*C#"},     {"*03*", "C*H*H*H#"},    {"**03*", "C*H*H*H#"},  {"*3018947*", "C*H*H*H#"},
    {"*3018947*", "C*H*H#"}, {"#3018947*", "C*H#"}, {"*#7780", "H#"},      {"*#5102*", "H#"},
    {"*#2638*", "H#"},     {"*#1452*", "H*H#"},     {"*#7781", "H*H*H#"},   {"*#7782", "H#"},
};

bool Begins(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// A request straight to SPE or SPS, instance 0: byte 8 of the block 0.
void SendStraight(uint8_t pid, RtkMessageId id, RtkMessage* m) {
  if (m == nullptr) return;
  reinterpret_cast<uint8_t*>(m)[8] = 0;
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_EDP), RtkAddress(0, pid), id, m);
}

RtkMessage* NewBlock(uint16_t size) {
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(size));
  if (m != nullptr) std::memset(reinterpret_cast<uint8_t*>(m) + sizeof(RtkMessage), 0, size - sizeof(RtkMessage));
  return m;
}

void Wipe(char* p, size_t n) {
  volatile char* v = p;
  for (size_t i = 0; i < n; ++i) v[i] = 0;
}

void CopyField(uint8_t* out, size_t size, const char* text) {
  std::memset(out, 0, size);
  if (text == nullptr) return;
  const size_t n = strnlen(text, size - 1);
  std::memcpy(out, text, n);
}

void SendActivation(uint8_t code) {
  auto* m = reinterpret_cast<EdpActivationInd*>(NewBlock(sizeof(EdpActivationInd)));
  if (m == nullptr) return;
  m->code = code;
  edp_Answer(APPI_EDP_ACTIVATION_INT_IND, m);
}

// The change-password request of a code (old, new, new repeated).
void edp2_200SendChangePasswordReq(uint8_t code, const char* old_code, const char* a, const char* b) {
  for (const ChangeRow& row : kChangeRows) {
    if (row.code != code) continue;
    RtkMessage* m = NewBlock(40);
    if (m == nullptr) return;
    uint8_t* p = reinterpret_cast<uint8_t*>(m);
    p[12] = row.type;
    CopyField(p + 13, kSpeCodeField, old_code);
    CopyField(p + 22, kSpeCodeField, a);
    CopyField(p + 31, kSpeCodeField, b);
    SendStraight(PID_SPE, row.request, m);
    return;
  }
}

void SendPinOnOff(RtkMessageId id, const char* text) {
  RtkMessage* m = NewBlock(24);
  if (m == nullptr) return;
  uint8_t* p = reinterpret_cast<uint8_t*>(m);
  p[12] = 1;
  CopyField(p + 13, 11, text);
  SendStraight(PID_SPE, id, m);
}

// Call barring: operations 26 to 77.
bool BarringRow(uint8_t operation, uint8_t* ss_code, uint8_t* service, bool* deactivation) {
  if (operation < 26 || operation > 77) return false;
  constexpr uint8_t kCodes[11] = {146, 147, 148, 145, 147, 148, 154, 155, 153, 155, 144};
  constexpr uint8_t kServices[5] = {0, 11, 20, 13, 89};
  const uint8_t group = static_cast<uint8_t>((operation - 26) / 5);
  const uint8_t within = static_cast<uint8_t>((operation - 26) % 5);
  *ss_code = kCodes[group];
  *service = group == 10 ? (within == 0 ? 0 : 89) : kServices[within];
  *deactivation = (operation >= 41 && operation <= 55) || (operation >= 66 && operation <= 77);
  return true;
}

void edp2_202SendCallBarringReq(uint8_t operation, const char* password) {
  uint8_t code = 0, service = 0;
  bool deactivation = false;
  if (!BarringRow(operation, &code, &service, &deactivation)) return;
  RtkMessage* m = NewBlock(20);
  if (m == nullptr) return;
  uint8_t* p = reinterpret_cast<uint8_t*>(m);
  p[12] = 3;
  p[13] = code;
  p[14] = service == 0 ? 255 : service;
  CopyField(p + 15, 5, password);
  EDP2_TRACE(deactivation ? "\tEDP - Send APPI_SS_DEACTIVATION_REQ (SS code %d)" : "\tEDP - Send APPI_SS_ACTIVATION_REQ (SS code %d)",
             code);
  SendStraight(PID_SPS, deactivation ? APPI_SS_DEACTIVATION_REQ : APPI_SS_ACTIVATION_REQ, m);
}

// ---- Searches ----------------------------------------------------------------------

// The three fields of a password procedure after the prefix; false when
// the text is no procedure.
bool SplitProcedure(const char* rest, char fields[3][9]) {
  const size_t n = std::strlen(rest);
  if (n == 0 || rest[n - 1] != '#') return false;
  int field = 0;
  size_t used = 0;
  for (int i = 0; i < 3; ++i) fields[i][0] = '\0';
  for (size_t i = 0; i + 1 < n; ++i) {
    const char c = rest[i];
    if (c == '#') return false;
    if (c == '*') {
      if (++field > 2) return false;
      used = 0;
      continue;
    }
    if (used < 8) {
      fields[field][used++] = c;
      fields[field][used] = '\0';
    }
  }
  return field == 2;
}

bool SearchPhonebook(EdpEditor* ed) {
  const char* t = ed->text;
  const size_t n = std::strlen(t);
  if (n < 2 || n > 4 || t[n - 1] != '#') return false;
  for (size_t i = 0; i + 1 < n; ++i) {
    if (std::strchr("*#PW+?", t[i]) != nullptr) return false;
  }
  const uint16_t number = dir_ReadNumber(t);
  const uint8_t selected = gv_dir_SelectedPhonebook.load();
  const uint16_t total = selected < 2 ? gv_dir_EntryCount[selected].load() : 0;
  EDP2_TRACE("v_TotalSim = %d", total);
  EDP2_TRACE("v_EditorNum = %d", number);
  if (number < 1 || number > total || gv_mmi_Ready.load() == 0) return false;
  edp_Echo(ed);
  SendActivation(kEdpCodePhonebook);
  return true;
}

uint8_t g_eng_flags[2] = {0, 0};

// Counts the '*' separators and the field lengths up to the '#'.
struct Fields {
  int separators = 0;
  size_t length[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};
Fields CountFields(const char* t) {
  Fields f;
  for (const char* p = t; *p != '\0' && *p != '#'; ++p) {
    if (*p == '*') {
      if (p != t) ++f.separators;
      continue;
    }
    if (f.separators < 8) ++f.length[f.separators];
  }
  return f;
}

// The field check of the engineering prefix; true when it passes.
bool EngFieldsPass(const char* t) {
  const Fields f = CountFields(t);
  if (f.separators == 5) return !(Begins(t, kEngRefused) || f.length[4] > 8 || f.length[5] > 8);
  if (f.separators == 4) return !(f.length[3] > 8 && f.length[4] > 8);
  return true;
}

void SendDbgStr(uint8_t index, const char* text, size_t sequence_length) {
  auto* m = reinterpret_cast<EdpDbgStrInd*>(NewBlock(sizeof(EdpDbgStrInd)));
  if (m == nullptr) return;
  m->index = index;
  const size_t n = std::strlen(text);
  size_t from = sequence_length < n ? sequence_length : n;
  size_t to = n > 0 && text[n - 1] == '#' ? n - 1 : n;
  if (to < from) to = from;
  size_t take = to - from;
  if (take > sizeof(m->parameters) - 1) take = sizeof(m->parameters) - 1;
  std::memcpy(m->parameters, text + from, take);
  m->parameters[take] = '\0';
  edp_Answer(APPI_EDP_ACTIVATION_DBG_STR_IND, m);
}

void SendDbgErr(uint32_t error) {
  auto* m = reinterpret_cast<EdpDbgStrErr*>(NewBlock(sizeof(EdpDbgStrErr)));
  if (m == nullptr) return;
  m->error = error;
  edp_Answer(APPI_EDP_DBG_STR_ERR, m);
}

bool edp1_118SearchLomvardIdentifier(EdpEditor* ed) {
  const char* t = ed->text;
  for (size_t i = 0; i < kEdpServiceCodeCount; ++i) {
    const EdpServiceCode& row = kEdpServiceCodes[i];
    if (Begins(t, row.sequence)) {
      EDP2_TRACE("\t\t\tService sequence found: code %d", row.code);
      edp_Echo(ed);
      SendActivation(row.code);
      return true;
    }
  }
  const size_t n = std::strlen(t);
  if (n == 0 || t[n - 1] != '#') return false;
  if (Begins(t, kDebugMenu)) {
    auto* m = static_cast<RtkMessage*>(RtkGetMemory(sizeof(RtkMessage)));
    edp_SendToMmiProcess(APPI_EDP_ACTIVATION_DBG_STR_IND, m);
    return false;
  }
  int found = -1;
  for (int i = 0; i < kTatActionCount && tat_ActionTable[i].length != 0; ++i) {
    const TatActionRow& e = tat_ActionTable[i];
    if (i == kSimAccessEntry && acc3_20GetSimConfig() != kAccConfigNoSim) continue;
    if (std::strncmp(t, e.code, e.length) == 0) {
      found = i;
      break;
    }
  }
  if (found < 0) return false;
  EDP2_TRACE("\t\t\tEngineering string found: entry %d", found);
  const TatActionRow& e = tat_ActionTable[found];
  edp_Echo(ed);
  const bool eng = Begins(t, kEngPrefix) || Begins(t, kEngTwin);
  g_eng_flags[0] = eng ? 1 : 0;
  g_eng_flags[1] = Begins(t, kEngService) ? 1 : 0;
  uint32_t result = 2;
  const size_t expected = static_cast<size_t>(e.length) + e.width[0] + e.width[1] + e.width[2] + 1;
  if (n == expected) {
    if (Begins(t, kEngPrefix) && !EngFieldsPass(t)) result = 0;
    if (result == 2) {
      const uint8_t level = g_edp.access_level;
      if (level < e.level || (level == 4 && e.level != 4)) result = 1;
    }
  } else if (!Begins(t, kEngPrefix) || !EngFieldsPass(t)) {
    result = 0;
  }
  if (result == 2) {
    SendDbgStr(static_cast<uint8_t>(found), t, e.length);
  } else {
    SendDbgErr(result);
  }
  return true;
}

}  // namespace

void edp2_201SendVerifyPasswordReq(uint8_t type, const char* text) {
  RtkMessage* m = NewBlock(24);
  if (m == nullptr) return;
  uint8_t* p = reinterpret_cast<uint8_t*>(m);
  p[12] = type;
  CopyField(p + 13, 11, text);
  SendStraight(PID_SPE, APPI_SEC_PIN_VERIFY_REQ, m);
}

// ---- Password procedures -------------------------------------------------------------

bool edp1_116SearchPassword(EdpEditor* ed, uint8_t mode) {
  const char* t = ed->masked != nullptr && ed->s.kind == kEdpPassword ? ed->masked : ed->text;
  const size_t first = mode == 2 ? 2 : 0;
  const PasswordRow* row = nullptr;
  for (size_t i = first; i < sizeof(kPasswordRows) / sizeof(kPasswordRows[0]); ++i) {
    if (Begins(t, kPasswordRows[i].prefix)) {
      row = &kPasswordRows[i];
      break;
    }
  }
  if (row == nullptr) return false;
  char fields[3][9];
  if (!SplitProcedure(t + std::strlen(row->prefix), fields)) return false;
  uint8_t check = 0;
  const bool unblock = row->code == 11 || row->code == 12;
  if (unblock && std::strlen(fields[0]) < 8) {
    check = 2;
  } else if (std::strlen(fields[0]) < 4 || std::strlen(fields[1]) < 4) {
    check = 1;
  } else if (std::strcmp(fields[1], fields[2]) != 0) {
    check = 3;
  }
  gv_sec_PasswordCheck.entry_check = check;
  if (mode == 1) {
    Wipe(&fields[0][0], sizeof(fields));
    return false;
  }
  edp_Echo(ed);
  SendActivation(row->code);
  // The request goes to SPE only for a valid entry.
  const bool held = row->code == 11 && gv_sec_PasswordCheck.pin_state == 3;
  if (!held && check == 0) edp2_200SendChangePasswordReq(row->code, fields[0], fields[1], fields[2]);
  Wipe(&fields[0][0], sizeof(fields));
  return true;
}

void edp1_123SearchGSMIdentifier(EdpEditor* ed) {
  edp1_114InitPhoneEditData(ed);
  edp_CopyMasked(ed);
  const uint32_t flags = edp_Flags(ed);
  // A number may hold a code: the traces show it masked.
  char shown[41];
  const size_t n = std::strlen(ed->text) < sizeof shown - 1 ? std::strlen(ed->text) : sizeof shown - 1;
  std::memset(shown, '*', n);
  shown[n] = '\0';
  if ((flags & kEdpAllSearches) != 0) {
    if (edp1_116SearchPassword(ed, 0) || SearchPhonebook(ed) || edp1_118SearchLomvardIdentifier(ed)) return;
    EDP2_TRACE("\t\t\tNo GSM Identifier has found - Echo Str=\"%s\"", shown);
  } else if ((flags & kEdpServiceSearch) != 0) {
    if (edp1_118SearchLomvardIdentifier(ed)) return;
    EDP2_TRACE("\t\t\tNo GSM Debug Identifier has found - Echo Str=\"%s\"", shown);
  } else {
    EDP2_TRACE("\t\t\tSearch GSM string isn't allowed - Echo Str=\"%s\"", shown);
  }
  edp_Echo(ed);
}

void edp_StoreLastPassword(const char* text) {
  std::memset(gv_sec_PasswordCheck.last_password, 0, kSecLastPasswordSize);
  if (text == nullptr) return;
  const size_t n = strnlen(text, kSecLastPasswordSize - 1);
  std::memcpy(gv_sec_PasswordCheck.last_password, text, n);
}

void edp_ReleasePool() {
  if (g_edp.pool != nullptr) {
    Wipe(g_edp.pool, 32);
    RtkReleaseMemory(g_edp.pool);
    g_edp.pool = nullptr;
  }
}

const RtkTransition* edp2_1StartActivationExterne(RtkReceived* r) {
  if (r->kind != kRtkReceivedMessage) return nullptr;
  g_edp_message = r->message;
  const uint8_t operation = r->message->length > 12 ? reinterpret_cast<const uint8_t*>(r->message)[12] : 0xFF;
  const int8_t cur = g_edp.current;
  const EdpEditor* ed = cur >= 0 && cur < kEdpEditorCount && g_edp.editors[cur].s.kind != kEdpKindFree
                            ? &g_edp.editors[cur]
                            : nullptr;
  const char* text = ed != nullptr && ed->text != nullptr ? ed->text : "";
  static constexpr const char* kVerifyTraces[] = {
      "\tEDP - Execute Verify Password", "\tEDP - Execute Verify PIN 1", "\tEDP - Execute Verify PIN 2", nullptr, nullptr,
      "\tEDP - Execute Verify NCK", "\tEDP - Execute Verify NSCK", "\tEDP - Execute Verify SPCK",
      "\tEDP - Execute Verify CCK", "\tEDP - Execute Verify PCK", nullptr};
  static constexpr uint8_t kVerifyTypes[] = {3, 1, 2, 0, 0, 0x40, 0x41, 0x42, 0x43, 0x44, 0x45};
  static constexpr const char* kChangeTraces[] = {
      "\tEDP - Execute Unblock PUK 1", "\tEDP - Execute Unblock PUK 2", "\tEDP - Execute Change PIN 1",
      "\tEDP - Execute Change PIN 2",  "\tEDP - Execute Change NCK",    "\tEDP - Execute Change NSCK",
      "\tEDP - Execute Change SPCK",   "\tEDP - Execute Change CCK",    "\tEDP - Execute Change PCK"};
  char* pool = g_edp.pool;
  if (operation <= 10) {
    if (operation == 3) {
      EDP2_TRACE("\tEDP - Execute Enable PIN 1");
      SendPinOnOff(APPI_SEC_PIN_ENABLE_REQ, text);
    } else if (operation == 4) {
      EDP2_TRACE("\tEDP - Execute Disable PIN 1");
      SendPinOnOff(APPI_SEC_PIN_DISABLE_REQ, text);
    } else {
      if (kVerifyTraces[operation] != nullptr) EDP2_TRACE("%s", kVerifyTraces[operation]);
      edp2_201SendVerifyPasswordReq(kVerifyTypes[operation], text);
    }
  } else if (operation <= 19) {
    EDP2_TRACE("%s", kChangeTraces[operation - 11]);
    if (pool != nullptr) {
      edp2_200SendChangePasswordReq(operation, pool, pool + 10, pool + 20);
      edp_ReleasePool();
    }
  } else if (operation == 20) {
    EDP2_TRACE("\tEDP - Send APPI_SS_GET_PASSWORD_RSP");
    RtkMessage* m = NewBlock(20);
    if (m != nullptr) {
      CopyField(reinterpret_cast<uint8_t*>(m) + 12, 8, text);
      SendStraight(PID_SPS, APPI_SS_GET_PASSWORD_RSP, m);
    }
  } else if (operation == 21) {
    EDP2_TRACE("\tEDP - Send APPI_SS_REGISTER_PASSWORD_REQ");
    if (pool != nullptr) {
      RtkMessage* m = NewBlock(32);
      if (m != nullptr) {
        uint8_t* p = reinterpret_cast<uint8_t*>(m);
        p[12] = 3;
        p[13] = 144;
        CopyField(p + 14, 5, pool);
        CopyField(p + 19, 5, pool + 10);
        CopyField(p + 24, 5, pool + 20);
        SendStraight(PID_SPS, APPI_SS_REGISTER_PASSWORD_REQ, m);
      }
      edp_ReleasePool();
    }
  } else if (operation == 22) {
    edp_ReleasePool();
    EDP2_TRACE("\tEDP - Get Memory for PIN codes saving, size = %d", 32);
    g_edp.pool = static_cast<char*>(RtkGetMemory(32));
    if (g_edp.pool != nullptr) {
      std::memset(g_edp.pool, 0, 32);
      CopyField(reinterpret_cast<uint8_t*>(g_edp.pool), 10, text);
    }
  } else if (operation == 23 || operation == 24) {
    if (pool != nullptr) {
      CopyField(reinterpret_cast<uint8_t*>(pool) + (operation == 23 ? 10 : 20), 10, text);
      if (operation == 24) {
        gv_sec_PasswordCheck.mismatch = std::strncmp(pool + 10, pool + 20, 10) != 0 ? 1 : 0;
        edp_SendToMmiProcess(EDP_SECOND_PASSWORD_CNF, RtkGetMemory(sizeof(RtkMessage)));
      }
    }
  } else if (operation == 25) {
    edp_ReleasePool();
  } else if (operation >= 26 && operation <= 77) {
    edp2_202SendCallBarringReq(operation, text);
  } else if (operation == 219) {
    edp_StoreLastPassword(text);
  }
  return nullptr;
}

// ---- SS masking -----------------------------------------------------------------------

void edp_MatchSsCodePattern(char* destination, const char* source, uint16_t length) {
  if (destination == nullptr) return;
  destination[0] = '\0';
  if (source == nullptr || length == 0) return;
  const size_t n = strnlen(source, length);
  std::memcpy(destination, source, n);
  destination[n] = '\0';
  if (destination[0] != '*' && destination[0] != '#') return;
  const PatternRow* row = nullptr;
  for (const PatternRow& p : kPatterns) {
    if (Begins(destination, p.prefix)) {
      row = &p;
      break;
    }
  }
  if (row == nullptr) return;
  char* rest = destination + std::strlen(row->prefix);
  if (std::strcmp(row->pattern, "#") == 0 || std::strcmp(rest, "#") == 0) return;
  const char* pat = row->pattern;
  for (char* p = rest; *p != '\0' && *p != '#' && pat[0] != '\0'; ++p) {
    if (*p == ' ') continue;
    if (*p == pat[1]) {
      pat += 2;
      continue;
    }
    if (pat[0] == 'H') *p = '-';
  }
  destination[n] = '\0';
}

uint8_t edp_EngineeringFlag(uint8_t which) { return which < 2 ? g_eng_flags[which] : 0; }
