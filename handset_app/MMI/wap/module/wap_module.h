// The MMI wap module (column 12 of the MMI module table): the screen
// scripts start, suspend, resume, end and re-parameterise browsing
// sessions of WCTR through it, and edit the connection profiles, bookmarks
// and browser options.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "handset_app/MMI/look/srce/core/lk_mcc_record.h"
#include "handset_app/WAP/profile/wap_url.h"
#include "handset_app/rtk/rtk.h"

constexpr size_t kWapCallNumberBuffer = 80;
// The WML call's dial string that task 3 writes into the edit buffer.
constexpr size_t kWapDialStringBuffer = 42;

extern "C" {
// The WAP profile for the next session.
extern uint8_t gv_ProxySelected;
// The MMS screen state (written by the MMS screens; 0 until they do).
extern uint8_t gv_MmsScreenState;
}

// Binds the module's entries and its init into the MMI module table.
void wap_BindModule();

// The MMS transport's transaction and session counts that the module's
// conditions ask, installed by the program; a missing entry answers no
// transaction, no session, and nothing to fail.
struct WapMmsHooks {
  uint8_t (*check_on_transaction)() = nullptr;
  void (*fail_by_second_call)() = nullptr;
  uint8_t (*retrieve_sessions)() = nullptr;
  uint8_t (*send_sessions)() = nullptr;
};
void wap_InstallMmsHooks(const WapMmsHooks& hooks);

void wap0_0init();
void wap0_1bs(const MccRecord* record);
void wap0_2rp(RtkMessage* reply, uint8_t kind, const MccRecord* record);
void wap0_3ip(RtkMessage* message, const MccRecord* record);
uint8_t wap0_4if(RtkMessage* message, const MccRecord* record);
void wap0_5task(const MccRecord* record);

// The module's state that other layers and tests read.
uint8_t wap_ProfileNumber();
const char* wap_NavigationUrl();
bool wap_DirectObject();
uint8_t wap_LastCause();
const char* wap_CallNumber();
// The URL of the how-connected value (3 the bookmark's, 5 the navigation
// URL), or null.
const char* wap_IsConnectedByWhich();
