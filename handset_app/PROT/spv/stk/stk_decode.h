// The proactive command decoder: one BER-TLV object of the card (a
// proactive command, or the answer to a call control or MO short message
// control envelope) into the decode record, driven by the descriptor table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/PROT/spv/stk/stk_record.h"
#include "handset_app/rtk/rtk.h"

// General results of GSM 11.14 the decoder gives.
constexpr uint8_t kStkResultOk = 0x00;
constexpr uint8_t kStkResultPartial = 0x01;
constexpr uint8_t kStkResultMissingInfo = 0x02;
constexpr uint8_t kStkResultBusy = 0x20;
constexpr uint8_t kStkResultBeyond = 0x30;
constexpr uint8_t kStkResultTypeUnknown = 0x31;
constexpr uint8_t kStkResultDataUnknown = 0x32;
constexpr uint8_t kStkResultNumberUnknown = 0x33;
constexpr uint8_t kStkResultValuesMissing = 0x36;

constexpr int kStkItemsMax = 61;
constexpr int kStkLevelsMax = 4;

// One item of SET UP MENU or SELECT ITEM, a kernel block; `text` is a
// kernel block too (null for an empty item).
struct StkItem {
  uint8_t id;
  uint8_t coding;
  uint8_t next_action;
  uint8_t* text;
  uint8_t icon_id;
  uint8_t icon_qualifier;
  StkItem* next;
};

// Kinds of request under call control.
enum : uint8_t { kStkControlCall = 0, kStkControlSs = 1, kStkControlUssd = 2, kStkControlSms = 3 };

// What a control answer holds.
struct StkControlAnswer {
  uint8_t result;  // 0 allowed, 1 barred, 2 allowed with modifications
  uint8_t address_length, address[44];
  uint8_t address2_length, address2[44];
  uint8_t capability_length, capability[18];
  uint8_t capability2_length, capability2[18];
  uint8_t subaddress_length, subaddress[21];
  uint8_t ss_length, ss[81];
  uint8_t ussd_length, ussd[161];
  uint8_t alpha_present, alpha_length, alpha[241];
  uint8_t bc_repeat;
};

// The decoder's state for one object: inputs, the record it fills and
// what it learnt beside the record.
struct StkDecoder {
  // Inputs.
  const uint8_t* profile = nullptr;  // the 16-byte terminal profile
  uint8_t* record = nullptr;         // kStkRecordSize bytes, zeroed by the caller in mode 0
  uint8_t control_kind = kStkControlCall;  // mode 1: the request under control
  StkControlAnswer* control = nullptr;     // mode 1
  // Found.
  RtkMessageId command_id = 0;
  uint8_t command_type = 0, command_number = 0, qualifier = 0;
  uint8_t details[3] = {};          // the command details value
  bool has_details = false;
  bool ucs2_text = false;           // UCS2 text the profile cannot display
  bool control_changed = false;     // the answer changed the request's kind
  uint8_t poll_unit = 0, poll_interval = 0;
  bool sms_pack = false;
  bool has_text = false, has_file_list = false, has_language = false, has_timer_value = false;
  bool has_default_item = false, has_empty_item = false;
  StkItem* items = nullptr;  // in order
  uint8_t item_count = 0;
};

// Decodes data[0..length): mode 0 a proactive command, 1 a control answer.
// Returns 0x00, 0x01, 0x02, 0x31, 0x32 or 0x36.
uint8_t stk4_DecodeObject(StkDecoder* d, const uint8_t* data, size_t length, uint8_t mode);

// Releases the item list.
void stk5_3ReleaseItemsStructure(StkDecoder* d);

// Converters.
uint32_t stk4_10DurationToTenths(uint8_t unit, uint8_t interval);
// The polling word in ticks of 1/128 s for a poll interval; updates the
// kept unit and interval as they are echoed (short intervals become 3.4 s).
uint32_t stk4_11DurationToTicks(uint8_t* unit, uint8_t* interval);
// An alpha identifier value into an alpha field; a text string value (DCS,
// text) into a field of `size` bytes whose first is the coding.
void stk4_StoreAlpha(StkDecoder* d, const uint8_t* v, size_t len, StkAlphaField* a);
void stk4_StoreText(StkDecoder* d, const uint8_t* v, size_t len, uint8_t* field, size_t size);
// Characters of a text string value (DCS byte, then the text) coded in the
// GSM default alphabet, with the carriage-return padding rule.
size_t stk_Gsm7Characters(const uint8_t* value, size_t length);
