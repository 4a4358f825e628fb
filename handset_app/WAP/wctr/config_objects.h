// The browser kit's "phone:" configuration objects: two tables of named
// objects (sessions of WAP profiles 0..4, sessions of MMS profiles 5..9),
// rendered from data/wap/config_objects.tsv, with their read and write
// handlers over the WAP profile blocks, the pending writes that the kit
// commits or reverts as one transaction and the profile working copies.
// Only the WAP control task calls these.
#pragma once

#include <cstdint>

#include "handset_app/browser/net/devmgmt/mmc_status.h"  // kStsMMCBadObject, kStsMMCFileLocked, kStsMMCInvalidSize

// Statuses of the object calls (beside the kit's object statuses).
constexpr int kStOK = 0;
constexpr int kStsError = -1;
constexpr int kStsMMCEndOfData = -107;

// Permission bits of a row.
constexpr uint8_t kObjReadable = 0x01;
constexpr uint8_t kObjWritable = 0x02;
constexpr uint8_t kObjAtOnce = 0x04;

// Content kinds (every row is text but the user roots' DER bytes).
constexpr uint32_t kObjContentText = 1;

enum class ObjHandler : uint8_t {
  kIgnore, kAutosl, kSlmode, kHomepage, kProvPin, kProxyCurrent, kWdp, kWdp1, kBearerName, kApAddrtype,
  kApAddress, kApUsername, kApPassword, kApAuthtype, kGprsApn, kGprsUsername, kGprsPassword, kGprsLinger,
  kUaprof, kBearerList, kForcewtpsar, kMaxRequestTime, kFactoryAddress, kFactoryPort, kCurrentUsername,
  kCurrentPassword, kNap0, kNap1, kNetworkCurrent, kAppid, kNapGprs, kNapCsd, kEmpty, kInternet, kToProxy,
  kProviderId, kUserRoot,
};

struct MMCObjParam {
  const char* key;
  uint32_t content;
  ObjHandler handler;
  uint16_t max_size;
  uint8_t v_permission;
  uint8_t reserved;
  int8_t proxy;   // the WAP profile the key names; -1 the session's own
  int8_t bearer;  // the bearer the key names; -1 none
};

extern const MMCObjParam kWapObjectTable[];
extern const MMCObjParam kMmsObjectTable[];
extern const int kWapObjectTableRows;
extern const int kMmsObjectTableRows;

// Bearer types of a bearer name.
constexpr uint8_t kObjBearerGprs = 0;
constexpr uint8_t kObjBearerCsd = 1;
constexpr uint8_t kObjBearerSms = 2;
constexpr uint8_t kObjBearerNone = 240;

// What the objects read of the network process and the kit's
// notifications; the defaults stand until the processes install theirs.
struct WctrObjectEnv {
  uint8_t (*current_profile)();                          // 0..4 WAP, 5..9 MMS
  const char* (*bearer_name)(uint8_t profile, uint8_t bearer);
  bool (*gprs_in_use)();                                 // the packet bearer carries the session
  char (*sl_urgency)();                                  // last service-loading urgency
};
void wctr_SetObjectEnv(const WctrObjectEnv& env);
// The deployment's provider identifier (empty by default).
void wctr_SetProviderId(const char* id);

// The bearer type of a bearer name.
uint8_t wctr_BearerType(const char* name);

// The row a name reaches in the current session's table, or null.
const MMCObjParam* wctr_FindObject(const char* name);

// The kit's calls. Reads always read the settings blocks (never pending
// values). Traces never show a value.
int wctr_DevReadObject(const char* name, void* buffer, int32_t* length, int32_t offset);
int wctr_DevWriteObject(const char* name, const void* data, int32_t length, int32_t offset);
// Runs the pending writes in arrival order and saves the touched profiles;
// a handler's -1 drops everything and gives -1. 0 with nothing pending.
int wctr_CommitObjects();
// Drops the pending writes and working copies.
void wctr_RevertObjects();
bool wctr_ObjectsPending();
