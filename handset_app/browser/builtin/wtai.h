// The WTAI public library (make a call, send DTMF tones, add a phone-book
// entry) from "wtai://wp/" addresses, and the parsers of "tel:" and
// "mailto:" addresses.
#pragma once

#include <cstdint>
#include <string>

#include "handset_app/browser/core/base/heap.h"

inline constexpr int16_t kWtaiOk = 0;
inline constexpr int16_t kWtaiFailed = -1;
inline constexpr int16_t kWtaiInvalid = -200;

// Reads exactly `maxParams` ';'-introduced parameters of a tail into new
// handles; 1 when the tail holds them and nothing more, else 0 (none kept).
int WtaiParseParams(const char* tail, int maxParams, HZN32MID* params);
void WtaiSetResult(const char* name, int16_t value, HZN32MID vars);

// The address forms (tail = the text after "wtai://wp/mc" and so on;
// `vars` the page's variable list, which receives a named result).
int16_t WTAIMakeCall(const char* tail, HZN32MID vars);
int16_t WTAISendDTMF(const char* tail, HZN32MID vars);
int16_t WTAIAddPBEntry(const char* tail, HZN32MID vars);

// The device operations (also used by the WMLScript library).
int16_t WtaiCall(const char* number);
int16_t WtaiSendDtmf(const char* tones);
int16_t WtaiAddPhonebook(const char* number, const char* name);
int WtaiCallPermitted(const char* number);
int WtaiDtmfPermitted(const char* tones);

// "tel:" tail: the number (empty: none), post-dial digits, subaddress and
// phone context (empty when absent or dropped).
struct TelAddress {
  std::string number;
  std::string postDial;
  std::string subaddress;
  std::string context;
};
TelAddress TelParse(const char* tail);

// "mailto:" tail; `valid` is false for an address with a second '?'.
struct MailtoAddress {
  bool valid = false;
  std::string fields[6];  // to, cc, bcc, subject, body, attachment
  std::string other;      // unknown fields, undecoded, joined with '&'
};
enum MailtoField { kMailTo, kMailCc, kMailBcc, kMailSubject, kMailBody, kMailAttachment };
MailtoAddress MailtoParse(const char* tail);
