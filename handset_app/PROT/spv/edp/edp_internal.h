// The editor process's records: an editor, the process data, the flag
// bits of the kinds and the operations of one kind.
#pragma once

#include <cstdint>

#include "handset_app/PROT/spv/edp/edp.h"
#include "handset_app/PROT/spv/edp/p9_layer.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/trace/trace.h"

// Flag bits of the kind table.
constexpr uint32_t kEdpStarInput = 1u << 31;
constexpr uint32_t kEdpHashInput = 1u << 30;
constexpr uint32_t kEdpLongMovesToEnds = 1u << 29;
constexpr uint32_t kEdpClearOnKeyInfo = 1u << 27;
constexpr uint32_t kEdpAllSearches = 1u << 25;
constexpr uint32_t kEdpServiceSearch = 1u << 24;
constexpr uint32_t kEdpFixedLayout = 1u << 23;
constexpr uint32_t kEdpToneKeyboard = 1u << 22;
constexpr uint32_t kEdpLongStarPause = 1u << 21;
constexpr uint32_t kEdpPlusNoExtra = 1u << 20;
constexpr uint32_t kEdpOnePoint = 1u << 19;

// One editor.
struct EdpEditor {
  EdpSettings s;             // the twelve settings bytes of the request
  uint16_t cursor;           // byte index; 0xFFFF: after a full text
  char* text;                // kernel block of text_size bytes
  char* masked;              // kernel block of masked_size bytes, or null
  uint8_t* config;           // character configuration (alphanumeric kinds)
  uint16_t text_size;
  uint16_t masked_size;
  uint16_t config_size;
  uint8_t caps;              // 0 capital, 0x80 small
  uint8_t mt_key;            // key being cycled, 0 none
  uint8_t mt_index;
  uint8_t state;             // kEdpActif, kEdpSuspended
  uint16_t length;
  uint8_t word_length;
  uint8_t no_pause;
  uint8_t scan;
  uint8_t no_plus;
  uint8_t wildcard;
  uint8_t extra;             // the text may exceed the capacity by this much
  uint8_t mt_pending;
  uint8_t last_key_info;
  int16_t add_word;
  uint16_t protected_length;  // restricted telephone kinds: the text they opened with
  int16_t remaining;
  // The predictive kinds: the field and input state, the last key result
  // and the Tessan editor's last key.
  P9Field* p9_field;
  P9InputState* p9_state;
  uint16_t last_result;
  uint16_t last_key;
};

// The process data.
struct EdpInstance {
  EdpEditor editors[kEdpEditorCount];
  char* pool;                // two-step password change, 32 bytes
  uint8_t diffusion;
  int8_t current;            // -1 none
  uint8_t access_level;
};

// The operations of one kind (edp_kinds.h gives each kind's).
struct EdpKindRow {
  void (*init)(EdpEditor* ed);
  void (*add)(EdpEditor* ed, uint8_t value, uint8_t press);
  void (*clear)(EdpEditor* ed, uint8_t mode);
  void (*left)(EdpEditor* ed, uint8_t press);
  void (*right)(EdpEditor* ed, uint8_t press);
};

inline bool edp_IsPhoneKind(uint8_t kind) { return (kind >= 1 && kind <= 5) || kind == kEdpPhoneWildcard; }
inline bool edp_IsPredictive(uint8_t kind) { return kind >= kEdpPredictiveFirst && kind <= kEdpPredictiveLast; }
// The kind that edits by multi-tap.
inline bool edp_IsMultiTap(uint8_t kind) { return kind == kEdpAlpha; }

// EDP's trace lines, `file` naming the module, when the supervisors'
// traces are on.
inline bool edp_TraceOn() { return gv_spv_print_flag.load(std::memory_order_relaxed) != 0; }
#define EDP_TRACE_AT(file, ...)                                                    \
  do {                                                                             \
    if (edp_TraceOn()) upv2_0SpvTraceAt(PID_EDP, file, __LINE__, __VA_ARGS__); \
  } while (0)
