// The editor process's data and the steps its files share: the message
// being handled and the address answers go to, the MMI's hooks, the flags
// of each kind, the editor's status and echo, and the messages to the MMI
// and the keypad handler.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "handset_app/PROT/spv/edp/edp_internal.h"
#include "handset_app/ids/message_ids.h"

extern EdpInstance g_edp;

// The flags of a kind (0 beyond the kinds).
uint32_t edp_KindFlags(uint8_t kind);
inline uint32_t edp_Flags(const EdpEditor* ed) { return edp_KindFlags(ed->s.kind); }

// The message being handled (key info for edp1_105ForwardKeyInfo) and the
// application that answers go to.
extern const RtkMessage* g_edp_message;
// Takes the message being handled: answers go to its sender (the MMI for
// the keypad handler's and for a timer).
void edp_TakeOrigin(const RtkReceived* r);
uint8_t edp_AnswerInstance();
void edp_SetAnswerAddress(uint8_t app, uint8_t instance);
// The parameter bytes of a received message, as far as it holds them.
uint8_t edp_Param(const RtkMessage* m, unsigned offset);

// A star or hash key becomes a digit key of that value.
void edp_ConvertStarHash(uint8_t* type, uint8_t* value);
void edp_Tone(uint8_t tone);
uint16_t edp_Len(const EdpEditor* ed);
uint8_t edp_Status(const EdpEditor* ed);
void edp1_64SendIndicate(EdpEditor* ed, RtkMessageId id, bool with_cursor);
inline void edp_Echo(EdpEditor* ed) { edp1_64SendIndicate(ed, APPI_EDP_EDITOR_ECHO_IND, true); }
void edp1_105ForwardKeyInfo(uint8_t not_taken);
// The same for a key information of its own.
void edp_ForwardKeyInfoOf(uint8_t type, uint8_t press, uint8_t digit, uint8_t not_taken);
// Sends a block to the application that sent the message being handled.
void edp_Answer(RtkMessageId id, void* block);
// A key message (EdpKeyInd) to the application answers go to.
void edp_SendKey(RtkMessageId id, uint8_t type, uint8_t press, uint8_t digit, uint8_t not_taken);
// A keyboard configuration to the keypad handler.
void edp_SendKbd(std::initializer_list<uint8_t> bytes);
void edp_SendToMmiProcess(RtkMessageId id, void* block);
uint8_t edp_SlotOf(const EdpEditor* ed);
void edp_SendTimer(bool start);
// The tone keyboard configuration (kind 5 sends none).
void edp_SendToneKeyboard(const EdpEditor* ed);
const EdpMmiHooks& edp_Hooks();
