// The MMI module table with its default entries, the reply tables and the
// module inits.
#include "handset_app/MMI/look/srce/lk8_mcc_module.h"

#include <array>
#include <cstring>

#include "handset_app/MMI/aoc/aoc.h"
#include "handset_app/MMI/game128/game_shell.h"
#include "handset_app/MMI/look/srce/lk_services.h"
#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "handset_app/MMI/srg/srg.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/trace/trace.h"

namespace {

// ---- Reply tables ------------------------------------------------------------
// The operations whose answers are known; a module that is built binds its
// whole table with its entries.

constexpr MmiReplyPair kCalReplies[] = {
    {APPI_CALL_MO_SETUP_CNF, APPI_CALL_MO_SETUP_ERR},  // 0
    {APPI_CALL_CONF_DETAILS_CNF, 0},                   // 1
};
// One operation is listed, so the table has length 1 and operation 1 or above is refused by
// lk_FindMmiReply.
constexpr MmiReplyPair kNetReplies[] = {
    {APPI_NET_REGISTRATION_CNF, APPI_NET_REGISTRATION_ERR},  // 0
};

// The directory's name searches: 0 in the SIM directory, 15 in the
// phonebook server.
constexpr MmiReplyPair kDirReplies[] = {
    {APPI_DIR_READ_CNF, APPI_DIR_READ_ERR},    // 0
    {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0},
    {MAPI_SMPB_READ_CNF, MAPI_SMPB_READ_ERR},  // 15
};

// The array is taken by reference so that its length comes from the initialiser: kDirReplies gives
// 16, which makes 15 its last valid operation. The table only points at the pairs, so they must
// have static storage, as the arrays above do.
template <size_t N>
constexpr MmiReplyTable Replies(const MmiReplyPair (&pairs)[N]) {
  return MmiReplyTable{pairs, static_cast<uint16_t>(N)};
}
// With count 0 every lookup fails, so DefaultBs sends nothing for a column that carries this
// table.
constexpr MmiReplyTable kNoReplies{nullptr, 0};

// The voice-memo module's table, as the module gives it.
constexpr auto kSrgPairs = [] {
  // Built at compile time and copied field by field, so the table always has the length the
  // voice-memo module declares.
  std::array<MmiReplyPair, kSrgReplyCount> pairs{};
  for (size_t i = 0; i < kSrgReplyCount; ++i) pairs[i] = MmiReplyPair{kSrgReplies[i].cnf, kSrgReplies[i].err};
  return pairs;
}();
constexpr MmiReplyTable kSrgReplyTable{kSrgPairs.data(), static_cast<uint16_t>(kSrgPairs.size())};

// ---- Default entries -----------------------------------------------------------

// A module that is not built answers every request with the error of its
// reply table, sent by the MMI to itself, so that a waiting script ends
// through its error path.
template <uint8_t kColumn>
void DefaultBs(const MccRecord* record) {
  // The lookup goes through the live table, so a module bound without a bs entry but with its own
  // replies is answered from those replies. In the directory column operation 15 gives
  // MAPI_SMPB_READ_ERR, while operation 3 gives {0, 0} and nothing is sent.
  MmiReplyPair pair{};
  if (!lk_FindMmiReply(kColumn, record->v_attrib2, &pair) || pair.err == 0) return;
  void* block = RtkGetMemory(sizeof(RtkMessage));
  if (block == nullptr) return;
  const RtkProcessAddress mmi = RtkAddress(0, PID_MMI);
  Rtk05_2SendMsgToProcess(mmi, mmi, pair.err, block);
}
void DefaultRp(RtkMessage*, uint8_t, const MccRecord*) {}
void DefaultIp(RtkMessage*, const MccRecord*) {}
uint8_t DefaultIfFalse(RtkMessage*, const MccRecord*) { return 0; }
uint8_t DefaultIfTrue(RtkMessage*, const MccRecord*) { return 1; }
void DefaultTask(const MccRecord*) {}
// Unlike DefaultBs this sends no error either; a request to a column that uses it gets no answer
// from here.
void NoBs(const MccRecord*) {}

// Column 14: the voice-memo module on the record's operation and operand;
// its condition reads the edit buffer.
void SrgBs(const MccRecord* r) { srg0_1bs(r->v_attrib2, r->v_attrib3); }
void SrgRp(RtkMessage* m, uint8_t type, const MccRecord* r) { srg0_2rp(r->v_attrib2, type, m); }
// The edit buffer is read at the moment of the call, so the condition judges what it holds then.
uint8_t SrgIf(RtkMessage*, const MccRecord* r) { return srg0_4if(r->v_attrib2, r->v_attrib3, lk3_3ReadEditBuffer()); }
void SrgTask(const MccRecord* r) { srg0_5task(r->v_attrib2, r->v_attrib3); }
constexpr MmiModuleEntry kSrgEntry{SrgBs, SrgRp, DefaultIp, SrgIf, SrgTask, kSrgReplyTable};

// The column is a template argument because a bs entry receives only the record: each column gets
// its own DefaultBs that knows where to look up its replies.
template <uint8_t kColumn>
constexpr MmiModuleEntry Module(MmiReplyTable replies) {
  return MmiModuleEntry{DefaultBs<kColumn>, DefaultRp, DefaultIp, DefaultIfFalse, DefaultTask, replies, nullptr};
}
// Columns 7 and 16 (the toolkit's, until it is bound): empty entries
// whose condition holds; 17, the games: empty entries whose condition
// fails (Part of the games module).
constexpr MmiModuleEntry kEmptyTrue{NoBs, DefaultRp, DefaultIp, DefaultIfTrue, DefaultTask, kNoReplies};
constexpr MmiModuleEntry kEmptyFalse{NoBs, DefaultRp, DefaultIp, DefaultIfFalse, DefaultTask, kNoReplies};
// Stands in for columns 13 and 18 and is also the answer to a refused bind. Its entries are null
// and must not be called, which is why the lookups test LkIsModuleColumn first.
constexpr MmiModuleEntry kNoEntries{nullptr, nullptr, nullptr, nullptr, nullptr, kNoReplies, nullptr};

// The position is the column number. The template argument has to name the same column as the
// position, or DefaultBs would take its error from another column's replies.
constexpr MmiModuleEntry kDefaults[kMmiModuleColumns] = {
    Module<LK_MOD_CAL>(Replies(kCalReplies)),
    Module<LK_MOD_NET>(Replies(kNetReplies)),
    Module<LK_MOD_SEC>(kNoReplies),
    Module<LK_MOD_SS>(kNoReplies),
    Module<LK_MOD_ACC>(kNoReplies),
    Module<LK_MOD_DIR>(Replies(kDirReplies)),
    Module<LK_MOD_PAP>(kNoReplies),
    kEmptyTrue,
    Module<LK_MOD_SMS>(kNoReplies),
    Module<LK_MOD_ED>(kNoReplies),
    Module<LK_MOD_SET>(kNoReplies),
    Module<LK_MOD_AOC>(kNoReplies),
    Module<LK_MOD_WAP>(kNoReplies),
    kNoEntries,
    kSrgEntry,
    Module<LK_MOD_ORG>(kNoReplies),
    kEmptyTrue,
    kEmptyFalse,
    kNoEntries,
    Module<LK_MOD_MMS>(kNoReplies),
};

// The live table, changed by binding and resetting while kDefaults stays as the source of
// fallbacks. Its initialiser is constant, so it is filled before any static constructor runs and
// an early bind is not overwritten.
MmiModuleEntry g_table[kMmiModuleColumns] = {
    kDefaults[0],  kDefaults[1],  kDefaults[2],  kDefaults[3],  kDefaults[4],
    kDefaults[5],  kDefaults[6],  kDefaults[7],  kDefaults[8],  kDefaults[9],
    kDefaults[10], kDefaults[11], kDefaults[12], kDefaults[13], kDefaults[14],
    kDefaults[15], kDefaults[16], kDefaults[17], kDefaults[18], kDefaults[19],
};

// ---- Inits ---------------------------------------------------------------------

void DefaultInit() {}
// The accessory module's initialisation applies the colour theme (theme 0
// at start) before any screen is drawn.
void AccDefaultInit() { lk_ApplyColorTheme(); }

// The order here is the order of the calls. An entry with a null function, such as sms0_0init,
// keeps its place and is skipped until something is bound to it.
constexpr MmiModuleInit kDefaultInits[kMmiModuleInitCount] = {
    {"acc0_0init", AccDefaultInit}, {"aoc0_0init", aoc0_0init},  {"cal0_0init", DefaultInit},
    {"dir0_0init", DefaultInit}, {"ed0_0init", DefaultInit},  {"net0_0init", DefaultInit},
    {"pap0_0init", DefaultInit}, {"sec0_0init", DefaultInit}, {"set0_0init", DefaultInit},
    {"org0_0init", DefaultInit}, {"sms0_0init", nullptr}, {"ss0_0init", DefaultInit},
    {"game0_Init", game0_Init}, {"srg0_0init", srg0_0init}, {"wap0_0init", DefaultInit},
    {"mms0_0init", DefaultInit},
};
MmiModuleInit g_inits[kMmiModuleInitCount] = {
    kDefaultInits[0],  kDefaultInits[1],  kDefaultInits[2],  kDefaultInits[3],
    kDefaultInits[4],  kDefaultInits[5],  kDefaultInits[6],  kDefaultInits[7],
    kDefaultInits[8],  kDefaultInits[9],  kDefaultInits[10], kDefaultInits[11],
    kDefaultInits[12], kDefaultInits[13], kDefaultInits[14], kDefaultInits[15],
};

// Hands the init run to the look engine through its service table, so the engine needs no direct
// reference to this function.
const LkServiceRegistration kModuleInits{[](LkLookServices& s) { s.lk_InitModules = lk_RunMmiModuleInits; }};

void ReportBadColumn(uint8_t column) {
  upv2_0SpvTrace("\tMMI/LOOK - no module in column %u", static_cast<unsigned>(column));
  din3_0GeneralDefense(DIN3_NO_BLOCKING, kLkDefenceBadModuleColumn);
}

}  // namespace

// For an accepted column bs, rp, ip, cond and task are non-null, because binding fills gaps from
// the defaults; only text may be null. The pointer leads into the live table, so a later bind
// shows through it.
const MmiModuleEntry* lk_GetMmiModule(uint8_t column) {
  if (!LkIsModuleColumn(column)) {
    ReportBadColumn(column);
    return nullptr;
  }
  return &g_table[column];
}

// On false *pair is left untouched. True means only that the operation lies inside the table: a
// placeholder {0, 0} is found too, so callers still have to test the ids for 0.
bool lk_FindMmiReply(uint8_t column, uint16_t operation, MmiReplyPair* pair) {
  if (!LkIsModuleColumn(column)) return false;
  const MmiReplyTable& t = g_table[column].replies;
  if (t.pairs == nullptr || operation >= t.count) return false;
  *pair = t.pairs[operation];
  return true;
}

// Placeholders count as well: the default directory table reports 16 though only operations 0 and
// 15 carry ids.
uint16_t lk_MmiReplyCount(uint8_t column) {
  return LkIsModuleColumn(column) ? g_table[column].replies.count : 0;
}

bool lk_GetMmiReply(uint8_t column, uint16_t operation, MmiReplyPair* pair) {
  // Checked apart from the lookup so that a bad column raises its own defence code, and so that
  // the name table below is indexed only with a valid column.
  if (!LkIsModuleColumn(column)) {
    ReportBadColumn(column);
    return false;
  }
  if (!lk_FindMmiReply(column, operation, pair)) {
    upv2_0SpvTrace("\tMMI/LOOK - module %s has no operation %u", kLkModuleColumnNames[column],
                   static_cast<unsigned>(operation));
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kLkDefenceBadModuleOperation);
    return false;
  }
  return true;
}

MmiModuleEntry lk_BindMmiModule(uint8_t column, const MmiModuleEntry& entries) {
  if (!LkIsModuleColumn(column)) return kNoEntries;
  // Copied before the overwrite; binding the returned entries again restores the former state.
  const MmiModuleEntry before = g_table[column];
  const MmiModuleEntry& d = kDefaults[column];
  MmiModuleEntry& e = g_table[column];
  // A null entry falls back to the column's default, not to what was bound before, so a second
  // bind inherits nothing from the first.
  e.bs = entries.bs != nullptr ? entries.bs : d.bs;
  e.rp = entries.rp != nullptr ? entries.rp : d.rp;
  e.ip = entries.ip != nullptr ? entries.ip : d.ip;
  e.cond = entries.cond != nullptr ? entries.cond : d.cond;
  e.task = entries.task != nullptr ? entries.task : d.task;
  // Replies and text have no fallback: an empty reply table replaces the default one, and a null
  // text removes an earlier text entry.
  e.replies = entries.replies;
  e.text = entries.text;
  return before;
}

MmiModuleEntry lk_DefaultMmiModule(uint8_t column) {
  return column < kMmiModuleColumns ? kDefaults[column] : kNoEntries;
}

void lk_ResetMmiModuleTable() {
  // Copied in place, so pointers from lk_GetMmiModule stay valid and then show the defaults.
  for (uint8_t c = 0; c < kMmiModuleColumns; ++c) g_table[c] = kDefaults[c];
  for (uint8_t i = 0; i < kMmiModuleInitCount; ++i) g_inits[i] = kDefaultInits[i];
}

MmiModuleInit lk_MmiModuleInit(uint8_t n) {
  return n < kMmiModuleInitCount ? g_inits[n] : MmiModuleInit{nullptr, nullptr};
}

// The name must match exactly. A null init is accepted and makes the start run skip that module.
bool lk_BindMmiModuleInit(const char* name, MmiInitEntry init) {
  for (MmiModuleInit& i : g_inits) {
    if (std::strcmp(i.name, name) == 0) {
      i.init = init;
      return true;
    }
  }
  return false;
}

void lk_RunMmiModuleInits() {
  for (const MmiModuleInit& i : g_inits) {
    if (i.init != nullptr) i.init();
  }
}
