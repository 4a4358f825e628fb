// The organiser server SMO (process 30, task 10): its states, its start-up
// and the MAPI_SMO_ messages it reads and writes. Kernel messages stay in
// memory, so integer fields are native; the card record keeps its own byte
// form. The static_asserts fix every offset.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/SMP/smo/smo_card.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/rtk/rtk_mapi_head.h"

constexpr uint8_t kSmoModule = 183;           // module code of SMO's unexpected events
constexpr uint16_t kSmoApplication = 0x0A01;  // the organiser's application directory
constexpr uint8_t kSmoErrorClass = 176;

// Causes of SMO's error answers.
constexpr uint8_t kSmoCauseCleared = 1;
constexpr uint8_t kSmoCauseNotFound = 2;
constexpr uint8_t kSmoCauseTooLarge = 3;
constexpr uint8_t kSmoCauseNoRoom = 4;
constexpr uint8_t kSmoCauseOther = 5;
constexpr uint8_t kSmoCauseInvalid = 6;
constexpr uint8_t kSmoCauseShutDown = 255;

extern const RtkTransition s_smo_Init[];
extern const RtkTransition s_smo_Idle[];
extern const RtkTransition s_smo_CreateCard[];
extern const RtkTransition s_smo_ModifyCard[];
extern const RtkTransition s_smo_DeleteCard[];
extern const RtkTransition s_smo_ReadCard[];
extern const RtkTransition s_smo_Alarm[];
extern const RtkTransition s_smo_DisplayStatus[];
extern const RtkTransition s_smo_ToBeDisplayRead[];
extern const RtkTransition s_smo_TimeZone[];
extern const RtkTransition s_smo_FileInit[];
extern const RtkTransition s_smo_FileInitDone[];
extern const RtkTransition s_smo_End[];
extern const RtkTransition* const a_smo_StateList[];

// Task 10's start-up of SMO: its two instances and its module variables.
extern "C" void smo2_00InitInstance(void);

// What tests and the MMI may read of the server.
char smo_ReadyLetter();
const SmoIndex& smo_Index();
uint16_t smo_ProgrammedLine();
PackedDateTime smo_ProgrammedAlarm();

#pragma pack(push, 1)

using SmoHead = RtkMapiHead;

struct SmoSaveReq {  // MAPI_SMO_SAVE_REQ and MAPI_SMO_SAVE_CNF
  SmoHead h;
  SmoCard card;
  uint16_t index;  // 0xFFFF new card; else a list position (mode 0) or a LUID (mode 1)
  uint8_t mode;
  uint8_t pad;
};
static_assert(offsetof(SmoSaveReq, card) == 12 && offsetof(SmoSaveReq, index) == 140);
static_assert(offsetof(SmoSaveReq, mode) == 142 && sizeof(SmoSaveReq) == 144);
using SmoSaveCnf = SmoSaveReq;

struct SmoSaveErr {
  SmoHead h;
  SmoCard card;
  uint16_t index;
  uint8_t error_class;
  uint8_t cause;
  uint8_t mode;
  uint8_t pad[3];
};
static_assert(offsetof(SmoSaveErr, cause) == 143 && offsetof(SmoSaveErr, mode) == 144);
static_assert(sizeof(SmoSaveErr) == 148);

struct SmoDeleteReq {
  SmoHead h;
  PackedDateTime date_time;  // 0 for none
  uint16_t index;            // 0xFFFF for none
  uint8_t selection;
  uint8_t mode;
};
static_assert(offsetof(SmoDeleteReq, index) == 16 && offsetof(SmoDeleteReq, mode) == 19);
static_assert(sizeof(SmoDeleteReq) == 20);

struct SmoDeleteCnf {
  SmoHead h;
  uint16_t index;
  uint8_t selection;
  uint8_t mode;
};
static_assert(sizeof(SmoDeleteCnf) == 16);

struct SmoDeleteErr {
  SmoHead h;
  uint16_t index;
  uint8_t error_class;
  uint8_t cause;
  uint8_t selection;
  uint8_t mode;
  uint8_t pad[2];
};
static_assert(offsetof(SmoDeleteErr, cause) == 15 && sizeof(SmoDeleteErr) == 20);

struct SmoReadReq {
  SmoHead h;
  PackedDateTime date_time;
  uint16_t index;
  uint8_t selection;
  uint8_t kind;
  uint8_t filter;
  uint8_t pad[3];
};
static_assert(offsetof(SmoReadReq, kind) == 19 && offsetof(SmoReadReq, filter) == 20);
static_assert(sizeof(SmoReadReq) == 24);

struct SmoReadCnf {
  SmoHead h;
  SmoCard card;
  uint16_t position;
  uint8_t kind;
  uint8_t filter;
};
static_assert(offsetof(SmoReadCnf, position) == 140 && sizeof(SmoReadCnf) == 144);

struct SmoReadErr {
  SmoHead h;
  uint16_t index;
  uint8_t error_class;
  uint8_t cause;
  uint8_t selection;
  uint8_t kind;
  uint8_t filter;
  uint8_t pad;
};
static_assert(offsetof(SmoReadErr, filter) == 18 && sizeof(SmoReadErr) == 20);

struct SmoToBeDisplayedReq {  // MAPI_SMO_READ_TO_BE_DISPLAY_EVENT_REQ
  SmoHead h;
  uint16_t index;
  uint8_t selection;
  uint8_t kind;
};
static_assert(offsetof(SmoToBeDisplayedReq, kind) == 15 && sizeof(SmoToBeDisplayedReq) == 16);
// Its confirm has the layout of SmoReadCnf (the filter byte unused).
struct SmoToBeDisplayedErr {
  SmoHead h;
  uint16_t index;
  uint8_t error_class;
  uint8_t cause;
  uint8_t selection;
  uint8_t kind;
  uint8_t pad[2];
};
static_assert(offsetof(SmoToBeDisplayedErr, kind) == 17 && sizeof(SmoToBeDisplayedErr) == 20);

struct SmoDisplayStatusReq {  // MAPI_SMO_UPDATE_DISPLAY_STATUS_REQ and _CNF
  SmoHead h;
  uint16_t position;
  uint8_t pad[2];
};
static_assert(sizeof(SmoDisplayStatusReq) == 16);
struct SmoDisplayStatusErr {
  SmoHead h;
  uint16_t position;
  uint8_t error_class;
  uint8_t cause;
};
static_assert(offsetof(SmoDisplayStatusErr, cause) == 15 && sizeof(SmoDisplayStatusErr) == 16);

constexpr size_t kSmoSlotPositions = 40;
constexpr uint16_t kSmoSlotMaxEvents = 1024;
struct SmoTimeSlotReq {  // MAPI_SMO_TIME_SLOT_STATUS_REQ
  SmoHead h;
  PackedDateTime start;
  PackedDateTime end;
  uint8_t selection;
  uint8_t pad[3];
};
static_assert(offsetof(SmoTimeSlotReq, selection) == 20 && sizeof(SmoTimeSlotReq) == 24);
struct SmoTimeSlotCnf {
  SmoHead h;
  uint16_t events;
  uint16_t cards;
  uint16_t positions[kSmoSlotPositions];
  uint8_t found;
  uint8_t pad[3];
};
static_assert(offsetof(SmoTimeSlotCnf, found) == 96 && sizeof(SmoTimeSlotCnf) == 100);

// Defences of a time-slot request out of order and of an unknown repetition.
constexpr uint32_t kSmoDefTimeSlot = 0xB7032900;
constexpr uint32_t kSmoDefRepetition = 0xB7024600;
// The clock left a date and time query unanswered every time it was asked.
constexpr uint32_t kSmoDefNoClock = 0xB7000600;

struct SmoListStatusReq {
  SmoHead h;
  uint8_t selection;
  uint8_t filter;
  uint8_t value;
  uint8_t pad;
};
static_assert(sizeof(SmoListStatusReq) == 16);

struct SmoListStatusCnf {
  SmoHead h;
  uint16_t by_type[6];
  uint16_t total;
  uint16_t wide;
  uint8_t selection;
  uint8_t filter;
  uint8_t value;
  uint8_t pad;
};
static_assert(offsetof(SmoListStatusCnf, total) == 24 && offsetof(SmoListStatusCnf, selection) == 28);
static_assert(sizeof(SmoListStatusCnf) == 32);

struct SmoListStatusErr {
  SmoHead h;
  uint8_t error_class;
  uint8_t cause;
  uint8_t selection;
  uint8_t filter;
  uint8_t value;
  uint8_t pad[3];
};
static_assert(sizeof(SmoListStatusErr) == 20);

struct SmoListStatusInd {
  SmoHead h;
  uint16_t total;
  uint16_t wide;
  uint16_t by_type[6];
};
static_assert(offsetof(SmoListStatusInd, by_type) == 16 && sizeof(SmoListStatusInd) == 28);

struct SmoAlarmInd {
  SmoHead h;
  uint8_t types;
  uint8_t pad[3];
};
static_assert(sizeof(SmoAlarmInd) == 16);

struct SmoSynchroInd {
  SmoHead h;
  uint16_t luid;
  uint8_t change;  // 0 deleted, 1 created, 2 modified
  uint8_t pad;
};
static_assert(sizeof(SmoSynchroInd) == 16);

struct SmoLastLuidCnf {
  SmoHead h;
  uint16_t luid;
  uint8_t pad[2];
};
static_assert(sizeof(SmoLastLuidCnf) == 16);

// MOBI_CLK_TIME_DATE_SETUP_IND as SMO reads it.
struct SmoDateTimeInd {
  RtkMessage head;
  PackedDateTime value;
  uint32_t unused;
  uint32_t zone_change;  // bit 31 sign, bits 30-24 quarter hours
  uint8_t changed;       // 1: something to do
  uint8_t pad[3];
};
static_assert(offsetof(SmoDateTimeInd, zone_change) == 16 && offsetof(SmoDateTimeInd, changed) == 20);
static_assert(sizeof(SmoDateTimeInd) == 24);

#pragma pack(pop)
