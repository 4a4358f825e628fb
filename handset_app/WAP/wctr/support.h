// The WAP control's support routines: the WAP state word the MMI scripts
// and the MMS module test, the user agent, the proxy objects handed to the
// kit, the go-to URL, the token, the object headers and the operator codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The state word: fields A (bits 0-3), B (4-7), C (8-11).
constexpr uint16_t kWpiAuxOnly = 0x1000;
void wcr_SetState(uint16_t kind, uint16_t value);
uint16_t wcr_State();
uint16_t wcr_StateAux();

extern "C" {
// 1 when the mask has a non-zero field and each of its non-zero fields
// equals the word's.
int wpi_IsState(uint16_t mask);
}

// "KELDRAN KLD-R4820 SW_V0.1.0" in a buffer that stays valid.
const char* wcr3_34GetUserAgent();
// The user-agent profile URL block as a terminated text.
const char* wcr_UaProfileUrl();

// The trusted-domain setting handed to the kit (empty by default).
void wcr_SetTrustedDomain(const char* domain);
const char* wcr_TrustedDomain();

// The proxy objects of the selected profile, or their clearing.
void wcr3_29MakeProxyModeEvent();
void wcr3_28MakeProxylessModeEvent();

// The go-to URL: a text holding "http://", "device:" or "https://" (searched
// in that order, each only when shorter than the text) is cut to begin
// there; any other non-empty text gets "http://" in front.
void wcr_SetGotoUrl(const char* text);
const std::string& wcr_GotoUrl();
std::string wcr_NormaliseUrl(const std::string& text);
// Hands the go-to URL to the kit ({0, 5} then {11, url}; {0, 2} when it
// does not convert); an empty one is a defence and nothing is posted.
void wcr3_15FctProceedGotoURL();
// The character map: the ASCII characters with an MMI code of their own
// become that code, in place.
void wcr_MapCharacters(char* text, size_t length);

// Stores a token of the token message: refused (false, the previous token
// kept) for a status of 400 or more, an empty token, or one holding CR, LF
// or any other non-visible character; at most 127 characters are kept.
bool wcr_StoreToken(int status, const char* token, size_t length);
const char* wcr_Token();

// The Content-Type header of an object: 0, -1 for another header, -101
// for an unknown object, -106 for a buffer too small.
int wctr_DevGetObjectHeader(const char* name, const char* header, char* buffer, int32_t* size);
// Drops the pending object writes; 0.
int wctr_DevRevertObjects();

// The operator codes from the IMSI block (kept for the trace).
void WAPSetIMSI();
uint16_t wcr_MccWord();
uint16_t wcr_MncWord();
// The browser notification count.
void WAPSetNotificationCount(uint16_t count, uint8_t alert);
uint16_t wcr_NotificationCount();
