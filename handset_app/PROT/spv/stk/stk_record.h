// The decode record of a proactive command: 365 bytes whose layout per
// command is the layout of the message that carries the command on (bytes
// 0..7 the message header, 8..11 the supervisor part or the supervisor
// commands' own fields). Text, alpha and icon fields are shared forms.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kStkRecordSize = 365;
constexpr uint16_t kStkRecordLength = 364;

constexpr uint8_t kStkTextGsm7 = 0;
constexpr uint8_t kStkTextUcs2 = 2;
constexpr uint8_t kStkText8Bit = 4;
constexpr uint8_t kStkTextNone = 0xFF;

constexpr size_t kStkAlphaTextSize = 43;
constexpr size_t kStkAlphaUsed = 42;

#pragma pack(push, 1)

struct StkAlphaField {
  uint8_t present;
  uint8_t coding;
  uint8_t text[kStkAlphaTextSize];
};
static_assert(sizeof(StkAlphaField) == 45);

struct StkIconField {
  uint8_t id;
  uint8_t qualifier;
};

template <size_t N>
struct StkTextField {
  uint8_t coding;
  uint8_t text[N - 1];
};

struct StkDisplayTextRecord {
  uint8_t head[12];
  uint8_t number, priority, wait_clear, immediate;
  StkTextField<275> text;
  uint8_t pad0;
  StkIconField icon;
  uint8_t pad1[2];
};
static_assert(offsetof(StkDisplayTextRecord, text) == 16 && offsetof(StkDisplayTextRecord, icon) == 292);
static_assert(sizeof(StkDisplayTextRecord) == 296);

struct StkGetInkeyRecord {
  uint8_t head[12];
  uint8_t number, kind, alphabet, help;
  StkTextField<161> text;
  uint8_t pad0[3];
  StkIconField icon;
  uint8_t pad1[2];
};
static_assert(offsetof(StkGetInkeyRecord, icon) == 180 && sizeof(StkGetInkeyRecord) == 184);

struct StkGetInputRecord {
  uint8_t head[12];
  uint8_t number, alphabet_input, alphabet, hidden;
  StkTextField<161> text;
  uint8_t pad0[3];
  StkIconField icon;
  uint8_t pad1[2];
  StkTextField<161> default_text;
  uint8_t pad2[3];
  uint8_t min_length, max_length, help, pad3;
};
static_assert(offsetof(StkGetInputRecord, icon) == 180 && offsetof(StkGetInputRecord, default_text) == 184);
static_assert(offsetof(StkGetInputRecord, min_length) == 348 && offsetof(StkGetInputRecord, help) == 350);
static_assert(sizeof(StkGetInputRecord) == 352);

struct StkPlayToneRecord {
  uint8_t head[12];
  StkAlphaField alpha;
  uint8_t pad0[7];
  uint8_t number, tone, pad1[2];
  uint32_t duration;  // tenths of a second
};
static_assert(offsetof(StkPlayToneRecord, number) == 64 && offsetof(StkPlayToneRecord, duration) == 68);
static_assert(sizeof(StkPlayToneRecord) == 72);

struct StkMenuRecord {
  uint8_t head[12];
  StkAlphaField alpha;
  uint8_t pad0[3];
  StkIconField icon;
  uint8_t pad1[2];
  uint8_t number, default_item, help, count;
};
static_assert(offsetof(StkMenuRecord, icon) == 60 && offsetof(StkMenuRecord, count) == 67);
static_assert(sizeof(StkMenuRecord) == 68);

struct StkLanguageRecord {
  uint8_t head[12];
  uint8_t number, specific, language, pad;
};
static_assert(sizeof(StkLanguageRecord) == 16);

struct StkIdleTextRecord {
  uint8_t head[12];
  uint8_t number, pad0[3];
  StkTextField<275> text;
  uint8_t pad1;
  StkIconField icon;
  uint8_t pad2[2];
};
static_assert(offsetof(StkIdleTextRecord, icon) == 292 && sizeof(StkIdleTextRecord) == 296);

constexpr size_t kStkRefreshFilesMax = 62;
struct StkRefreshRecord {
  uint8_t head[12];
  uint8_t qualifier, count;
  uint8_t files[kStkRefreshFilesMax];
};
static_assert(sizeof(StkRefreshRecord) == 76);

struct StkTimerRecord {
  uint8_t head[13];
  uint8_t qualifier, timer, hours, minutes, seconds;
};
static_assert(offsetof(StkTimerRecord, seconds) == 17);

constexpr size_t kStkEventsMax = 249;
struct StkEventListRecord {
  uint8_t head[12];
  uint8_t count;
  uint8_t events[kStkEventsMax];
};

struct StkPollRecord {
  uint8_t head[8];
  uint32_t word;
};
static_assert(offsetof(StkPollRecord, word) == 8);

constexpr size_t kStkDtmfMax = 157;
struct StkSendDtmfRecord {
  uint8_t head[12];
  uint8_t number, type, one;
  uint8_t dtmf[kStkDtmfMax + 1];
  uint8_t pad0[3];
  StkAlphaField alpha;
  uint8_t pad1[3];
  StkIconField icon;
};
static_assert(offsetof(StkSendDtmfRecord, alpha) == 176 && offsetof(StkSendDtmfRecord, icon) == 224);

constexpr size_t kStkSsStringMax = 161;
struct StkSendSsRecord {
  uint8_t head[8];
  uint8_t number, type, ton_npi, spare;
  uint8_t ss[kStkSsStringMax - 1];
  StkAlphaField alpha;
  uint8_t pad[3];
  StkIconField icon;
};
static_assert(offsetof(StkSendSsRecord, alpha) == 172 && offsetof(StkSendSsRecord, icon) == 220);

struct StkSendUssdRecord {
  uint8_t head[8];
  uint8_t number, type, one, pad0;
  StkTextField<162> text;
  uint8_t pad1[2];
  StkAlphaField alpha;
  uint8_t pad2[3];
  StkIconField icon;
};
static_assert(offsetof(StkSendUssdRecord, alpha) == 176 && offsetof(StkSendUssdRecord, icon) == 224);

constexpr size_t kStkSmsDataMax = 175;
struct StkSendSmsRecord {
  uint8_t head[8];
  uint8_t number, type, one, rp_length, address_length;
  uint8_t data[kStkSmsDataMax];  // the address value, then the TPDU
  StkAlphaField alpha;
  uint8_t pad[3];
  StkIconField icon;
};
static_assert(offsetof(StkSendSmsRecord, alpha) == 188 && offsetof(StkSendSmsRecord, icon) == 236);

constexpr size_t kStkDialMax = 159;
constexpr size_t kStkCallDtmfMax = 44;
constexpr size_t kStkCapabilityMax = 18;
struct StkSetUpCallRecord {
  uint8_t head[8];
  uint8_t number, type, one, pad0;
  uint8_t ton_npi;
  uint8_t digits[kStkDialMax];
  uint32_t redial;  // tenths of a second
  uint8_t dtmf[kStkCallDtmfMax];
  StkAlphaField confirm_alpha;
  uint8_t pad1[3];
  StkIconField confirm_icon;
  uint8_t pad2[2];
  StkAlphaField setup_alpha;
  uint8_t pad3[3];
  StkIconField setup_icon;
  uint8_t pad4[6];
  uint8_t capability_length;
  uint8_t capability[kStkCapabilityMax];
};
static_assert(offsetof(StkSetUpCallRecord, digits) == 13 && offsetof(StkSetUpCallRecord, redial) == 172);
static_assert(offsetof(StkSetUpCallRecord, dtmf) == 176 && offsetof(StkSetUpCallRecord, confirm_alpha) == 220);
static_assert(offsetof(StkSetUpCallRecord, confirm_icon) == 268 && offsetof(StkSetUpCallRecord, setup_alpha) == 272);
static_assert(offsetof(StkSetUpCallRecord, setup_icon) == 320);
static_assert(offsetof(StkSetUpCallRecord, capability_length) == 328);

#pragma pack(pop)

static_assert(sizeof(StkDisplayTextRecord) <= kStkRecordSize && sizeof(StkGetInputRecord) <= kStkRecordSize &&
              sizeof(StkSetUpCallRecord) <= kStkRecordSize && sizeof(StkEventListRecord) <= kStkRecordSize);

// The message sizes of the MMI indications built from the record.
constexpr uint16_t kStkDisplayTextSize = sizeof(StkDisplayTextRecord);
constexpr uint16_t kStkGetInkeySize = sizeof(StkGetInkeyRecord);
constexpr uint16_t kStkGetInputSize = sizeof(StkGetInputRecord);
constexpr uint16_t kStkPlayToneSize = sizeof(StkPlayToneRecord);
constexpr uint16_t kStkMenuSize = sizeof(StkMenuRecord);
constexpr uint16_t kStkLanguageSize = sizeof(StkLanguageRecord);
constexpr uint16_t kStkIdleTextSize = sizeof(StkIdleTextRecord);
constexpr uint16_t kStkRefreshSize = sizeof(StkRefreshRecord);
