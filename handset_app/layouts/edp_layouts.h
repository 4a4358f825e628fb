// The editor process's messages as the MMI and EDP exchange them, the
// MMI's editor type table rows and the running editor `gs_Editor`.
// Blocks are in native byte order; offsets count from the block start
// (8-byte kernel header, 4-byte application part, then the parameters).
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/rtk/rtk.h"

// ---- Sizes ------------------------------------------------------------------

constexpr uint16_t kEdpAnswerSize = 1032;     // init, state, echo answers
constexpr uint16_t kEdpInitReqSize = 1028;    // APPI_EDP_INIT_EDITOR_REQ
constexpr uint16_t kEdpReqTextSize = 1004;    // initial text room of the request
constexpr uint16_t kEdpAnswerTextSize = 1004; // text room of an answer
constexpr uint8_t kEdpEditorCount = 4;        // editor slots
constexpr uint8_t kEdpKindFree = 26;          // kind of a free slot
constexpr uint8_t kEdpEndAll = 4;             // END_EDITOR_REQ id: every editor
constexpr uint8_t kEdpEndCurrent = 5;         // END_EDITOR_REQ id: the current one
constexpr uint8_t kEdpNoCursorType = 255;     // cursor type of the kinds 0 to 18
constexpr uint16_t kEdpNoMinimum = 0xFFFF;
constexpr uint16_t kEdpCursorFull = 0xFFFF;   // the cursor stands after a full text

// Editor kinds.
enum EdpKind : uint8_t {
  kEdpNumeric = 0,
  kEdpPhone = 1,
  kEdpPhoneRestricted = 2,
  kEdpPhone3 = 3,
  kEdpPhoneRestricted4 = 4,
  kEdpPhoneTone = 5,
  kEdpAlpha = 6,
  kEdpPassword = 7,
  kEdpDate = 8,
  kEdpTime = 9,
  kEdpTimeStep = 10,
  kEdpCalculator = 11,
  kEdpConversion = 12,
  kEdpNumericPoint = 13,
  kEdpPhoneWildcard = 14,
  kEdpNumericStarHash = 15,
  kEdpIpAddress = 16,
  kEdpHex = 17,
  kEdpTextView = 18,
  kEdpPredictiveFirst = 19,
  kEdpTessan = 22,
  kEdpPredictiveLast = 25,
};

// Editor status (sent in every echo).
enum EdpStatus : uint8_t {
  kEdpStatusPartial = 0,
  kEdpStatusEmpty = 1,
  kEdpStatusFull = 2,
  kEdpStatusMinimum = 3,
  kEdpStatusBelowMinimum = 4,
};

// Editor states.
enum : uint8_t { kEdpSuspended = 0, kEdpActif = 1 };

// Key types of the keypad handler that the editor interprets.
enum : uint8_t {
  kEdpKeyClearAll = 1,
  kEdpKeyClear = 2,
  kEdpKeyDigitType = 3,
  kEdpKeyUp = 4,
  kEdpKeyDown = 5,
  kEdpKeyStarType = 11,
  kEdpKeyHashType = 12,
};
constexpr uint8_t kEdpLongPress = 1;

// Codes of APPI_EDP_ACTIVATION_INT_IND beside the procedure and service codes.
constexpr uint8_t kEdpCodePhonebook = 78;
constexpr uint8_t kEdpCodePasswordConfirmed = 81;

#pragma pack(push, 1)

// The first twelve bytes of an editor record, as the init request carries them.
struct EdpSettings {
  uint8_t kind;
  uint8_t mode;
  uint16_t capacity;
  uint16_t minimum;
  uint8_t left_key;
  uint8_t right_key;
  uint8_t case_key;
  uint8_t case_key2;
  uint8_t password_class;
  uint8_t counting_mode;
};
static_assert(sizeof(EdpSettings) == 12);

// Input state of the predictive kinds (four zero bytes for the others).
struct EdpP9State {
  uint8_t input_mode;  // display mode: 0 multi-tap, 1 add word, 2 predictive, 3 digits and symbols, 4 symbols, 5 digits
  uint8_t shift_state;
  uint16_t mode_parameter;  // the last key result
};
static_assert(sizeof(EdpP9State) == 4);

// The display mode whose screen is the symbol page's selection panel.
constexpr uint8_t kEdpDisplaySymbols = 4;

// A message from the keypad handler (MOBI_HKBD_KEY_*_IND).
struct EdpHkbdKey {
  RtkMessage header;
  uint8_t type;   // 8
  uint8_t press;  // 9: press kind (key info) or key value (pressed, released)
  uint8_t digit;  // 10: digit value (key info)
  uint8_t spare;
};
static_assert(offsetof(EdpHkbdKey, type) == 8);
static_assert(offsetof(EdpHkbdKey, digit) == 10);

// APPI_EDP_KEY_PRESSED_IND, _RELEASED_IND and _KEY_INFO_IND (16 bytes).
struct EdpKeyInd {
  RtkMessage header;
  uint8_t app[4];
  uint8_t type;       // 12
  uint8_t press;      // 13: key value (pressed, released) or press kind (info)
  uint8_t digit;      // 14: digit value (info)
  uint8_t not_taken;  // 15: 1 not the editor's key, 0 the editor's but nothing changed
};
static_assert(sizeof(EdpKeyInd) == 16);
static_assert(offsetof(EdpKeyInd, type) == 12);
static_assert(offsetof(EdpKeyInd, not_taken) == 15);

// The editor requests with an id (END, CHANGE_STATE, PRIORITY, RESET,
// CAPS_MODE, DIFF_KBD_EVENT, ACTIVATION_EXT, P9_ENTERMENU_RSP).
struct EdpIdReq {
  RtkMessage header;
  uint8_t app[4];
  uint8_t id;     // 12: editor id, caps mode, diffusion flag, operation, menu type
  uint8_t value;  // 13: requested state, selection
  uint8_t spare[2];
};
static_assert(sizeof(EdpIdReq) == 16);
static_assert(offsetof(EdpIdReq, id) == 12);

// APPI_EDP_INIT_EDITOR_REQ.
struct EdpInitEditorReq {
  RtkMessage header;
  uint8_t app[4];
  EdpSettings settings;        // 12..23
  char text[kEdpReqTextSize];  // 24: initial text, NUL-terminated
};
static_assert(sizeof(EdpInitEditorReq) == kEdpInitReqSize);
static_assert(offsetof(EdpInitEditorReq, settings) == 12);
static_assert(offsetof(EdpInitEditorReq, text) == 24);

// APPI_EDP_INIT_EDITOR_CNF.
struct EdpInitCnf {
  RtkMessage header;
  uint8_t app[4];
  uint16_t cursor;      // 12
  uint8_t cursor_type;  // 14
  uint8_t word_length;  // 15: characters a block cursor covers
  uint16_t length;      // 16
  uint8_t status;       // 18
  uint8_t editor_id;    // 19
  int16_t remaining;    // 20: the editor parameter of the MMI
  uint8_t spare[2];
  EdpP9State p9;        // 24
  char text[kEdpAnswerTextSize];  // 28
};
static_assert(sizeof(EdpInitCnf) == kEdpAnswerSize);
static_assert(offsetof(EdpInitCnf, length) == 16);
static_assert(offsetof(EdpInitCnf, editor_id) == 19);
static_assert(offsetof(EdpInitCnf, remaining) == 20);
static_assert(offsetof(EdpInitCnf, p9) == 24);
static_assert(offsetof(EdpInitCnf, text) == 28);

// APPI_EDP_CHANGE_EDITOR_STATE_CNF.
struct EdpStateCnf {
  RtkMessage header;
  uint8_t app[4];
  uint8_t state;        // 12
  uint8_t spare;
  uint16_t cursor;      // 14
  uint8_t cursor_type;  // 16
  uint8_t word_length;  // 17
  uint16_t length;      // 18
  uint8_t status;       // 20
  uint8_t editor_id;    // 21
  int16_t remaining;    // 22
  EdpP9State p9;        // 24
  char text[kEdpAnswerTextSize];  // 28
};
static_assert(sizeof(EdpStateCnf) == kEdpAnswerSize);
static_assert(offsetof(EdpStateCnf, cursor) == 14);
static_assert(offsetof(EdpStateCnf, length) == 18);
static_assert(offsetof(EdpStateCnf, editor_id) == 21);
static_assert(offsetof(EdpStateCnf, remaining) == 22);
static_assert(offsetof(EdpStateCnf, text) == 28);

// APPI_EDP_EDITOR_ECHO_IND, APPI_EDP_RESET_EDITOR_CNF and
// APPI_EDP_STOP_ALPHANUM_TIMEOUT_CNF.
struct EdpEchoInd {
  RtkMessage header;
  uint8_t app[4];
  uint16_t cursor;        // 12: 0xFFFF without a cursor
  uint8_t cursor_type;    // 14: 255 = unchanged
  uint8_t word_length;    // 15
  uint8_t status;         // 16
  uint8_t editor_id;      // 17
  uint8_t last_key_info;  // 18: the reason of the MMI (1 = a key entry)
  uint8_t spare;
  uint16_t length;        // 20
  int16_t remaining;      // 22
  EdpP9State p9;          // 24
  char text[kEdpAnswerTextSize];  // 28
};
static_assert(sizeof(EdpEchoInd) == kEdpAnswerSize);
static_assert(offsetof(EdpEchoInd, status) == 16);
static_assert(offsetof(EdpEchoInd, last_key_info) == 18);
static_assert(offsetof(EdpEchoInd, length) == 20);
static_assert(offsetof(EdpEchoInd, remaining) == 22);
static_assert(offsetof(EdpEchoInd, text) == 28);

// MOBI_HKBD_CONFIG_REQ and APPI_EDP_CHANGE_KBD_CONFIG_REQ: from byte 8 an
// operation byte, a count, then that many key types.
struct EdpKbdConfig {
  RtkMessage header;
  uint8_t operation;  // 8
  uint8_t count;      // 9
  uint8_t keys[6];    // 10
};
static_assert(sizeof(EdpKbdConfig) == 16);
static_assert(offsetof(EdpKbdConfig, keys) == 10);

// APPI_EDP_ACTIVATION_INT_IND.
struct EdpActivationInd {
  RtkMessage header;
  uint8_t app[4];
  uint8_t code;  // 12
  uint8_t spare[3];
};
static_assert(sizeof(EdpActivationInd) == 16);

// APPI_EDP_ACTIVATION_DBG_STR_IND with an engineering entry.
struct EdpDbgStrInd {
  RtkMessage header;
  uint8_t app[4];
  uint8_t index;        // 12
  char parameters[32];  // 13..44
  uint8_t spare[3];
};
static_assert(sizeof(EdpDbgStrInd) == 48);
static_assert(offsetof(EdpDbgStrInd, parameters) == 13);

// APPI_EDP_DBG_STR_ERR.
struct EdpDbgStrErr {
  RtkMessage header;
  uint8_t app[4];
  uint32_t error;  // 12: 0 malformed, 1 access level too low
  uint8_t spare[4];
};
static_assert(sizeof(EdpDbgStrErr) == 20);
static_assert(offsetof(EdpDbgStrErr, error) == 12);

// APPI_EDP_P9_MODECHANGE_IND (20 bytes).
struct EdpP9Ind {
  RtkMessage header;
  uint8_t app[4];
  uint8_t type;  // 12: mode-change type 0, 1 or 2
  uint8_t spare[3];
  EdpP9State p9;  // 16
};
static_assert(sizeof(EdpP9Ind) == 20);
static_assert(offsetof(EdpP9Ind, type) == 12);
static_assert(offsetof(EdpP9Ind, p9) == 16);

// APPI_EDP_P9_ENTERMENU_IND, APPI_EDP_P9_ENTERMENU_RSP and
// APPI_EDP_TSN_DISPLAY_PACKEDSIZE_IND (16 bytes).
struct EdpP9MenuMsg {
  RtkMessage header;
  uint8_t app[4];
  uint8_t type;       // 12: indication type, or the answer's menu type
  uint8_t selection;  // 13: the answer's selection
  uint8_t spare[2];
};
static_assert(sizeof(EdpP9MenuMsg) == 16);
static_assert(offsetof(EdpP9MenuMsg, type) == 12);
static_assert(offsetof(EdpP9MenuMsg, selection) == 13);

#pragma pack(pop)

// ---- The MMI's editor type table ---------------------------------------------

constexpr uint8_t kLkEditorTypeCount = 90;
constexpr uint16_t kLkLengthCodeM15 = 0xFFF1;
constexpr uint16_t kLkLengthCodeM14 = 0xFFF2;
constexpr uint16_t kLkLengthCodeM13 = 0xFFF3;
constexpr uint16_t kLkEditorTextMax = 1000;

// Editor parameter record (14 bytes).
struct LkEditorParam {
  uint8_t kind;            // 0: editor kind sent to EDP
  uint8_t zero1[3];
  uint16_t maximum;        // 4: a length code means the edit-buffer integer
  uint16_t second;         // 6: minimum or field count; 0xFFFF none
  uint8_t display_type;    // 8: low nibble 10 secret, 11 pattern; 0x10 dial layout
  uint8_t width_flag;      // 9: 1 one byte a character, 0 UTF-8
  uint8_t key_option1;     // 10
  uint8_t key_option2;     // 11
  uint8_t option;          // 12
  uint8_t zero13;
};
static_assert(sizeof(LkEditorParam) == 14);

// Edit display layout (44 bytes): frame and text rectangles, frame and
// scrollbar flags, cursor kind, then the text style.
struct LkEditLayout {
  uint16_t frame[4];
  uint16_t text[4];
  uint8_t frame_flag;
  uint8_t scrollbar_flag;
  uint8_t cursor_kind;
  uint8_t zero19;
  uint8_t style[24];
};
static_assert(sizeof(LkEditLayout) == 44);

// One row of the editor type table.
struct LkEditorTypeRow {
  const LkEditorParam* param;
  const LkEditLayout* layout;
};

// Edit softkey parameters (8 bytes).
struct LkEditSoftkeys {
  uint16_t selector;  // 20 = both keys
  uint16_t left;
  uint16_t right;
  uint16_t edit;
};
static_assert(sizeof(LkEditSoftkeys) == 8);

constexpr uint8_t kLkHeldStrings = 5;

// The running editor of the MMI process. Its edit display record is kept by
// the edit display beside it.
struct LkEditor {
  uint8_t v_Editor;        // editor type; 0 = none started
  uint8_t editor_id;       // from APPI_EDP_INIT_EDITOR_CNF
  uint8_t kind;
  uint8_t sub_mode;
  uint16_t second;
  uint16_t maximum;
  uint16_t length;
  int16_t parameter;       // the count the input softkeys show
  uint8_t active;
  uint8_t started;
  char text[kLkEditorTextMax + 1];
  uint8_t held_count;
  char* held[kLkHeldStrings];
  const LkEditorParam* param;
  LkEditLayout layout;
  uint16_t cursor;         // position in the shown text
  uint8_t cursor_kind;     // 255 = the layout's
  uint8_t block_span;
  EdpP9State p9;           // input mode, shift state, mode parameter
  LkEditSoftkeys edit_params;
  uint16_t alt_left_softkey;
};
