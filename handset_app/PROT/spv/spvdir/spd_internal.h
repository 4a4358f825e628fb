// SPD's process-wide state, shared by its source files.
#pragma once

#include <cstdint>

#include <cstddef>

#include "handset_app/PROT/spv/acc/acc.h"
#include "handset_app/PROT/spv/spvdir/spd.h"
#include "handset_app/PROT/spv/upv/upv.h"
#include "handset_app/PROT/spv/upv/upv_msg.h"

// Directory operations (bits 5 to 7 of the operation flags).
constexpr uint8_t kSpdOpMask = 0xE0, kSpdOpRead = 0x40, kSpdOpSave = 0x60, kSpdOpDelete = 0x80,
                  kSpdOpReload = 0xA0;
constexpr uint8_t kSpdOpCallRead = 0x10;     // the running read is a call list's
constexpr uint8_t kSpdFollowUpMask = 0x0C;   // pending follow-up loads
constexpr uint8_t kSpdFollowUpOne = 0x04;

struct SpdLoad {
  uint8_t list;       // being loaded, kSpdNoList for none
  uint8_t announced;  // named by the start request
  uint8_t record;
  uint8_t answer;     // 255: answer the requester
  uint8_t next_note;  // next list to load, 255 none
  UpvOrigin origin;
};

struct SpdState {
  uint8_t flags;
  SpdLoad load;
  UpvOrigin request;   // the directory request being served
  RtkMessage* pending; // the answer or request kept for a card or flash answer
  uint8_t restart;
  uint8_t abort;
  uint8_t first_info;
  uint8_t new_card;
};
extern SpdState g_spd_state;

void spd4_04InitConfigArrayInit();

inline bool spd_FdnOn() { return acc3_3FdnRestrictedMode() != 0; }
inline bool spd_BdnOn() { return acc3_4BdnRestrictedMode() != 0; }
inline uint8_t spd_Status(uint8_t list) { return g_spd.lists[list].status; }
// The number of a stored alpha record with its first extension, as the
// directory form; false when it has none.
bool spd_RecordNumber(uint8_t list, uint8_t index, UpvPhoneNumber* number);
// The dialled-string buffers of the comparison: type of number, 0xFF, the
// string from byte 2 (at most cut characters).
void spd_ToCompare(uint8_t* buffer, size_t size, uint8_t ton, const char* digits, size_t cut);
// The kept entry of `list` with the shortest number that matches the
// dialled one: its index, and its number length in *length (255 none).
uint8_t spd4_34TestAppiRecIncludListRec(uint8_t ton, const char* digits, uint8_t list, uint8_t* length);

// Shared helpers of the handlers.
void spd_Trace(const char* name);
// Sends an answer (kRtkCnf or kRtkErr) of the stored request to its sender.
void spd_Answer(void* block, uint8_t kind);
// Sends a block with the given id to the stored request's sender.
void spd_AnswerAs(RtkMessageId id, void* block);
// The state to return to after the stored request.
const RtkTransition* spd_Back(const UpvOrigin& origin);
bool spd_IsLoadState(const RtkTransition* state);
bool spd_Loading();
bool spd_Accessible(uint8_t list);
uint8_t spd_ListOfMask(uint16_t mask);
uint8_t spd_ExtensionOf(uint8_t list);
uint8_t spd_CapabilityOf(uint8_t list);
void spd_SendServicesInd();
void spd_SendListStatusInd(uint8_t list);
// Starts a list's load from record 1 (answer byte 0); the next state.
const RtkTransition* spd_StartLoad(uint8_t list);
// A zeroed kernel block of the message's size.
void* spd_New(size_t size);
// The request check: 255 when the request may go on, else its cause.
uint8_t spd_TestRequestCorrect(uint8_t operation, uint16_t mask, uint16_t record, uint8_t mode, bool key_empty);
// Empties the call-list store and saves its empty order table.
void spd4_44DeleteCallStore();
// Takes the order table from its flash block; the call lists' counters follow.
void spd4_TakeOrderTable(const uint8_t* block, size_t length);
// The flash answer of a call-list entry that a read waits for.
bool spd_IsCallReadAnswer(const RtkMessage* answer);
// Answers the read from the entry's flash record; the next state.
const RtkTransition* spd_CallReadAnswer(RtkReceived* r);
