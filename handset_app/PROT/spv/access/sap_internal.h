// The SIM access process's shared parts: its constants and context, the
// blocks it builds and sends (sap_core.cpp), and the card answers, file
// requests and scans that the activation and the states use
// (sap_commands.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "handset_app/PROT/spv/access/sap_msg.h"
#include "handset_app/hw/sim/hsmc.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/rtk/rtk_timer.h"

namespace sap_detail {

constexpr uint16_t kNone = 0x40;
constexpr uint8_t kTask = 6;
constexpr uint32_t kPresenceTicks = 3712;  // 29 s
constexpr uint32_t kSleepTicks = 256;      // 2 s
constexpr uint8_t kSmsRecordsMax = 50;
constexpr uint8_t kDfStatusLength = 22;  // the mandatory bytes of a directory's status
constexpr RtkTimerId kPollingTimer = TIMER_SIM_PRESENCE_DETECTION;
constexpr RtkTimerId kSleepTimer = TIMER_SIM_SLEEP_MODE;

const RtkProcessAddress kSap = RtkAddress(0, PID_SAP);
const RtkProcessAddress kHsmc = RtkAddress(0, PID_HSMC);
const RtkProcessAddress kAcc = RtkAddress(0, PID_ACC);

struct Context {
  uint16_t cur_dir = kNone, sel_dir = kNone, cur_ef = kNone, sel_ef = kNone;
  uint16_t cur_len = 0;
  uint8_t records = 0, found = 0, search_count = 0, resp_len = 0;
  uint8_t sw1 = 0, sw2 = 0, structure = 0, clock_stop = 0, search_stage = 2;
  uint32_t polling = 0;
  // Pending blocks.
  RtkMessage* answer = nullptr;
  RtkMessageId answer_id = 0;
  RtkProcessAddress requester{};
  RtkMessage* apdu = nullptr;
  RtkMessage* second_select = nullptr;
  RtkMessage* seek = nullptr;
  RtkMessage* held = nullptr;
  MobiSapFilesStatusCnf* fs_saved = nullptr;
  uint8_t pattern[1 + kSapPathMax] = {};
  RtkListQueue queue{};
  // The request being served and its file.
  RtkMessageId request = 0;
  uint8_t file = 0;
  uint8_t walk = 0;  // files-status position
  // First flag byte.
  bool presence = false, fs_interrupted = false, activated = false, scan = false, search = false,
       len_unknown = false, select_expected = false, clock_stop_allowed = false;
  // Second.
  bool invalidate = false, details = false, activation_pending = false, asleep = false, read_phase = false,
       reset_retry = false, class2_first = false, card_change = false;
  // Third.
  bool timer_running = false, polling_on = false, dcs1800 = false, fill = false, rehabilitate = false;
  // Fourth.
  bool card_available = false;
  bool deactivating = false;
  bool dcs_tried = false;
  bool alternating = false;
};
extern Context g;

// ---- Blocks, context values and the end of a request (sap_core.cpp) ----------------

template <typename T>
T* NewBlock(uint16_t size = sizeof(T)) {
  auto* b = static_cast<T*>(RtkGetMemory(size));
  if (b != nullptr) std::memset(reinterpret_cast<uint8_t*>(b) + sizeof(RtkMessage), 0, size - sizeof(RtkMessage));
  return b;
}

void Free(RtkMessage*& m);
void Prepare(RtkMessageId id, uint16_t size, RtkProcessAddress to);
void SendPrepared();
void SendSimple(RtkProcessAddress to, RtkMessageId id, uint16_t size = sizeof(RtkMessage));
void SendCardIn();
void SendError(RtkProcessAddress to, RtkMessageId id, uint8_t file, uint8_t cls, uint8_t sw1, uint8_t sw2);
void SendToHsmc(RtkMessageId id, int byte = -1);
RtkMessage* NewApdu(uint8_t ins, uint8_t p1, uint8_t p2, uint8_t p3, const uint8_t* data = nullptr);
RtkMessage* NewSelect(uint8_t index);
void SendApdu(RtkMessage* m);
void SendPendingApdu();
void GetResponse(uint8_t length);
HsmcCommandReq* Apdu();
void PowerOnValues();
void EmulatedValues();
void StartRequest();
void FreePending(const RtkTransition* state);
const RtkTransition* Current();
const RtkTransition* EndRequest();
const RtkTransition* Refuse(uint8_t file, uint8_t sw1, uint8_t sw2);

// ---- Card answers, file requests and scans (sap_commands.cpp) ----------------------

struct CardAnswer {
  const uint8_t* data = nullptr;
  size_t n = 0;  // response bytes before SW1 SW2
  uint8_t sw1 = 0x6F, sw2 = 0;
};

CardAnswer Parse(const RtkMessage* m);
void RecordSelect(uint8_t index, const CardAnswer& a);
uint8_t FileOf(const RtkMessage* m);
bool Holds(const RtkMessage* m, size_t size);
const RtkTransition* FileRequest(RtkReceived* r);
const RtkTransition* PinRequest(RtkReceived* r);
const RtkTransition* FilesStatus(RtkReceived* r);
const RtkTransition* FillSst(RtkReceived* r);
const RtkTransition* OnSearchAnswer(RtkReceived* r);
const RtkTransition* OnSelectDf(RtkReceived* r);
const RtkTransition* OnSelectEf(RtkReceived* r);
const RtkTransition* OnCommandAnswer(RtkReceived* r);

}  // namespace sap_detail
