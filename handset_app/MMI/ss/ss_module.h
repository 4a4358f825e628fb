// The MMI's supplementary-services module ss (column 3 of the module
// table): the call server's feature codes that its screens dial, the
// requests it builds for the supplementary-service supervisor SPS and its
// handling of SPS's answers. Everything here runs in the MMI task.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/MMI/look/srce/lk8_mcc_module.h"
#include "handset_app/MMI/ss/ss_messages.h"

// ---- Feature codes ------------------------------------------------------------

constexpr size_t kSsFeatureCodeCount = 33;
constexpr size_t kSsCodeSize = 40;
constexpr size_t kSsSuffixSize = 43;
// One row: a flagged row (flag 1) is a prefix that takes a number before
// its suffix.
struct SsFeatureCode {
  uint8_t flag;
  char code[kSsCodeSize];
  char suffix[kSsSuffixSize];
};
static_assert(sizeof(SsFeatureCode) == 84);
static_assert(offsetof(SsFeatureCode, code) == 1 && offsetof(SsFeatureCode, suffix) == 41);
extern const SsFeatureCode kSsFeatureCodes[kSsFeatureCodeCount];

// Rows with a meaning of their own in task 1.
enum : uint8_t {
  kSsRowRingAfter = 7,
  kSsRowForwardAll = 8,
  kSsRowForwardBusy = 11,
  kSsRowForwardNoReply = 14,
  kSsRowHideNumber = 24,
  kSsRowBarringOff = 30,
};

// ---- Module data ----------------------------------------------------------------

constexpr size_t kSsTextSize = 40;
constexpr uint8_t kSsStoredAnswers = 7;  // operations 1 to 7
// Bits of the forwarding-active nibble.
enum : uint8_t {
  kSsFwdBusy = 0x1,
  kSsFwdNoReply = 0x2,
  kSsFwdNotReachable = 0x4,
  kSsFwdUnconditional = 0x8,
};

// A forwarding number and its no-reply timer from an interrogation answer.
struct SsForwarding {
  char number[kSsForwardNumberSize + 1];
  uint8_t timer;
};

struct SsModuleData {
  uint8_t selection;
  char dial_string[kSsTextSize];
  char work_text[kSsTextSize];
  char held_number[kSsTextSize];
  uint8_t test1_flag, test2_flag;
  uint8_t option_a, option_b, option_c, option_d;
  uint8_t request_pending;
  uint8_t ss_code;
  uint8_t basic_service;
  uint8_t short_form;
  uint8_t mode;
  uint8_t forwarding_data;
  uint8_t* stored_errors[kSsStoredAnswers];  // 304-byte copies, operation n at n - 1
  uint8_t forwarding_active;
  uint8_t no_reply_timer;  // held for registrations of 0x28 and 0x2A
  uint8_t module_word;
  SsForwarding voice, data, fax;
};
extern SsModuleData gs_ss;

// Test 3: the operation of the held check record equals att3 (the dial
// editor's send key tells a language code from a number by it).
constexpr uint16_t kSsIfCheckedOperation = 3;

// ---- Entries ----------------------------------------------------------------------

void ss0_0init();
void ss0_1bs(const MccRecord* record);
void ss0_2rp(RtkMessage* message, uint8_t type_bit, const MccRecord* record);
void ss0_3ip(RtkMessage* message, const MccRecord* record);
uint8_t ss0_4if(RtkMessage* message, const MccRecord* record);
void ss0_5task(const MccRecord* record);

// The answers of ss0_1bs, by operation.
extern const MmiReplyTable kSsReplies;

// Binds the entries and the init in column 3 (the MMI's start).
void ss_BindModule();
