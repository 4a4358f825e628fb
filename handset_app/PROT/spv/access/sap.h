// The SIM access process SAP (process 8, task 6 with HSMC): turns the
// supervisors' MOBI_SAP_ requests into GSM 11.11 command APDUs, selects
// directories and files first, handles the card's status words and answers
// each request with one confirmation or one error answer.
#pragma once

#include <cstdint>

#include "handset_app/rtk/rtk.h"

extern const RtkTransition s_sap_Idle[];
extern const RtkTransition s_sap_Reset[];
extern const RtkTransition s_sap_Ready[];
extern const RtkTransition s_sap_WaitSelectDf[];
extern const RtkTransition s_sap_WaitSelectEf[];
extern const RtkTransition s_sap_WaitCommand[];
extern const RtkTransition s_sap_WaitSearch[];
extern const RtkTransition s_sap_WaitSleep[];

extern "C" {
// Start-up: the internal request queue, instance 0 of SAP, the context at
// its power-on values.
void sap_InitProcess(void);
}

// Whether the card is activated (the session answer's byte).
bool sap_CardActivated();
// The search stage: 2 at power-on, 3 while the first record-number search
// runs, 1 once one succeeded, 0 once the card refused it.
uint8_t sap_SearchStage();

// Defence codes.
constexpr uint32_t kSapDefActivation9E = 0x0500379E;       // non-blocking
constexpr uint32_t kSapDefActivation = 0x05003700;         // non-blocking
constexpr uint32_t kSapDefCardError = 0x05001600;          // plus the cause
constexpr uint32_t kSapDefCardError0 = 0x050016F2;         // non-blocking
constexpr uint32_t kSapDefCardError4 = 0x05001701;
constexpr uint32_t kSapDefCardErrorHigh = 0x05001609;      // blocking
constexpr uint32_t kSapDefSelectId = 0x05002900;           // non-blocking: the card sent it
constexpr uint32_t kSapDefVerifyDigits = 0x05004500;       // non-blocking: user input
constexpr uint32_t kSapDefVerifyPadding = 0x05004501;      // non-blocking: user input
constexpr uint32_t kSapDefWarning92 = 0x05005200;          // non-blocking
constexpr uint32_t kSapDefFillFile = 0x05021F00;           // non-blocking
