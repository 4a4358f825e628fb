// The WAP network process WNET (process 48, task 21, beside WCTR). The data
// path is the Wi-Fi interface's IP stack, so it opens no bearer: it keeps
// the bearer tables and their change indications, the browser's and the
// e-mail client's access points, the transaction flags and the connection
// timer, the own number for the client id, and turns the socket readers'
// notices into kit events.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/WAP/wctr/wctr_messages.h"
#include "handset_app/rtk/rtk.h"

extern const RtkTransition s_wnt_IDLE[];
extern const RtkTransition s_wnt_INIT[];
extern const RtkTransition s_wnt_DEACTIVATED[];
extern const RtkTransition s_wnt_ACTIVATED[];
extern const RtkTransition s_wnt_CONNECTION[];
extern const RtkTransition s_wnt_CONNECTED[];
extern const RtkTransition s_wnt_DISCONNECTION[];

// Creates the instance (task 21's start-up).
void wnt_InitProcess();
// The step MMS_PUSH_LINGER_TIMER's expiry runs (the MMS transport's held
// push), installed by the program; none by default.
void wnt_InstallPushLingerExpiry(void (*expired)());

// Bearer ids.
constexpr uint8_t kWnetBearerGprs = 0, kWnetBearerCsd = 1, kWnetBearerSms = 2;
constexpr uint8_t kWnetBearers = 3;
// Access points.
constexpr uint8_t kWapBrowserNap = 0, kEmailClientNap = 1;
// v_wnt_GPRSAllowed bits.
constexpr uint8_t kWnetCsdAllowed = 0x01, kWnetGprsAllowed = 0x02, kWnetGprsCapable = 0x04;
// Browser states.
constexpr uint8_t kWnetDeactivated = 0, kWnetActivated = 1, kWnetSecondDeactivation = 2;
// The connection timer's ticks (50 s).
constexpr uint32_t kWnetConnectionTicks = 6400;
// Kit events WNET posts.
constexpr int16_t kWnetEventNetError = 10;
constexpr int16_t kWnetEventBearer = 44;

struct WnetBearerStatus {
  uint32_t bearer;
  uint8_t available;
  uint8_t up;
};

struct WnetAccessPoint {
  uint8_t allocated;
  uint8_t nsapi;
  int16_t socket;
  uint8_t data_call;
  uint8_t ppp_instance;
};

extern "C" {
extern uint8_t v_wnt_GPRSAllowed;
extern uint8_t gv_bGprsError;
// The MMI's current profile: 0..4 the WAP profile in use, 5..9 an MMS one.
extern uint8_t gv_CurrentProfile;
// Recomputes the allowed bearers from the selected profile and sends the
// bearer changes (the MMI's WAP module and the MMS engine call it).
void wnt1_2SemChgeParamInd(void);
// 1 when the selected profile runs over CSD (CSD only, or GPRS preferred
// after a GPRS failure).
int wnt3_29WhichBearerIsStartedAsCSD(void);
}

// The selected profile's number (0..9) and its connection mode (0 none, 1
// GPRS preferred, 2 GPRS only, 3 CSD only).
uint8_t wnt_SelectedProfile();
uint8_t wnt_ConnectionMode(uint8_t profile);
uint8_t wnt3_27CheckBearerTypeOfCurrentProxy();
uint8_t wnt_GprsAllowedBit();

void wnt3_18InitYourself();
// Sends WNET_UPDATE_BEARER_STATUS_IND with the entries that changed.
void wnt3_0testsave(const WnetBearerStatus* entries, uint8_t count);
// Copies an indication's entries into the client bearer table.
void wnt_UpdateClientBearers(const WnetBearerStatusInd* ind);
const WnetBearerStatus* wnt_ClientBearers();
const WnetBearerStatus* wnt_NetworkBearers();
// 1 when a data arrival on the bearer is accepted.
int wnt_DataArrivalAccepted(uint32_t bearer);
int wnt2_55_SendPushMessageToBrowser();

// Access points and the bearer in use.
WnetAccessPoint* wnt_AccessPoint(uint8_t nap);
uint8_t wnt_ApplicationNap();
void wnt_SetApplicationNap(uint8_t nap);
uint8_t wnt_BearerInCom();
void wnt_SetBearerInCom(uint8_t bearer);
// Marks the browser's access point allocated and current, its sockets cleared.
void wnt_AllocateBrowserNap();
uint8_t wnt_BrowserState();
// The WNET state name the state dump prints.
const char* wnt_StateName();

// Inactivity start, stop and restart requests to WCTR.
void wnt3_7StartInactivityTimer();
void wnt_StopInactivityTimer();
void wnt_RestartInactivityTimer();
// Posts {23, socket} for every running reader, clears the socket-open flag
// and sends {10, cause} to WCTR.
void wnt_AbortAllSockets(uint16_t cause);
// The bearer name of profile p, slot i (0 GPRS, 1 CSD, 2 SMS), and its type
// (240 when the table has none).
const char* wnt_ProfileBearerName(uint8_t profile, uint8_t slot);
uint8_t wnt_ProfileBearerType(uint8_t profile, uint8_t slot);

// The kit's transaction calls: the bearer in use from the profile's
// connection mode, then WNET_TXN_STARTED_REQ / WNET_TXN_ENDED_REQ to WNET.
void wnt_DevNapTxnStarted(int bearer, int nap, uint16_t source_port);
void wnt_DevNapTxnEnded(int bearer, int nap, uint16_t source_port);
// The transaction handlers.
void wnt_TxnStarted();
void wnt_TxnEnded();
bool wnt_TransactionActive();
bool wnt_TransactionPending();

// The kit's bearer list entry: the bearer name, the kit's bearer code and
// address type.
struct WnetKitBearer {
  const char* name;
  uint32_t code;
  uint32_t address_type;
};
// The length of a NAP address record.
constexpr size_t kWnetNapAddressBytes = 29;

// The access-point calls of the kit. The selected profile's three bearers
// (GPRS, CSD, SMS) with their kit codes; count 3.
const WnetKitBearer* wnt_DevGetBearers(int16_t* count);
// The address record of a bearer (kWnetNapAddressBytes): the profile's
// access-point address for GPRS and CSD, the own number's BCD form for SMS;
// other bearers leave it unwritten.
void wnt_DevNapGetAddress(int bearer, int nap, uint8_t* record);
// The proxy security mode 0 to 4 of the bearer on the access point.
int wnt_DevGetProxySecurityMode(int bearer, int nap);
// Never a conflict (0).
int wnt_DevNapConflicts(int bearer, int nap, int current_bearer, int current_nap);
// Provisioning pushes are refused (0).
int wnt_DevPushAllowWapProv();
// DTMF is not sent (-1).
int wnt_DevSendDTMF();

// Clears the record (tests).
void wnt_Reset();
