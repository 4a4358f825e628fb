// The SIM toolkit process STK (process 28, task 10): the terminal profile,
// the proactive commands fetched by the SIM access process, their routing
// to the MMI or to a supervisor and the terminal responses.
#pragma once

#include <cstdint>

#include "handset_app/PROT/spv/stk/stk_decode.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"

constexpr uint8_t kStkPid = PID_STK;
// The toolkit's operation in ACC's initialisation task table.
constexpr uint8_t kStkInitOperation = 41;
// Defence of a message s_stk_Idle does not handle: this base plus its id.
constexpr uint32_t kStkDefUnexpected = 0x6CFF0000;
constexpr uint8_t kStkDefenceSeverity = 2;

constexpr uint32_t kStkEnvelopeWaitTicks = 512;
constexpr uint32_t kStkReferenceTicks = 0xFFFFFFF0;
constexpr uint8_t kStkTimerCount = 8;
constexpr uint8_t kStkEventCount = 11;
constexpr uint8_t kStkLanguageUnknown = 0xFE;
// Icon status byte of an MMI answer (byte 13): no icon, or an icon that
// could not be shown (the terminal response then says 0x04).
constexpr uint8_t kStkIconNone = 0;
constexpr uint8_t kStkIconNotShown = 2;

extern const RtkTransition s_stk_Init[];
extern const RtkTransition s_stk_Idle[];
extern const RtkTransition s_stk_WaitSimRsp[];
extern const RtkTransition s_stk_WaitMmiRsp[];
extern const RtkTransition s_stk_WaitSpvRsp[];
extern const RtkTransition s_stk_Common[];

// Start-up of the process: clears the context and creates its instance.
void stk0_0InitProcess();

// The 16 bytes of the terminal profile in force.
const uint8_t* stk_TerminalProfile();

// The items of the current SET UP MENU or SELECT ITEM, published for the
// MMI process (same task), and their count.
const StkItem* stk_PublishedItems();
uint8_t stk_PublishedItemCount();

// The call states of call indexes 1 to 7 (the call supervisor's
// spc3_GetCallStateList unless another is installed; null restores it).
using StkCallStatesFn = uint8_t (*)(uint8_t* list);
void stk_InstallCallStates(StkCallStatesFn fn);
