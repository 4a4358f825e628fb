/*
 * Brings the RAS side up from a cleared state and takes it down again. Initialisation lets go of
 * what an earlier run left, resets the endpoint record, then sets up the ASN.1 context, the
 * non-standard data messages and the stack's RAS library and context in that order, stopping at
 * the first failure. mHAL_ras_Main then asks for a login or starts discovery.
 */
#include "libmerrow/h323/ras/ras_start.h"

#include <cstring>

#include "libmerrow/h323/config/hal_config.h"
#include "libmerrow/h323/config/hal_log.h"
#include "libmerrow/h323/config/hal_settings.h"
#include "libmerrow/h323/config/stack_log.h"
#include "libmerrow/h323/transport/hal_trans.h"
#include "libmerrow/h323/ras/nsd_message.h"
#include "libmerrow/h323/ras/ras_context.h"
#include "libmerrow/h323/ras/ras_endpoint.h"
#include "libmerrow/h323/ras/ras_messages.h"
#include "libmerrow/h323/ras/ras_qos.h"
#include "libmerrow/h323/ras/ras_send.h"
#include "libmerrow/h323/ras/ras_timer.h"
#include "libmerrow/security/dh_key.h"

namespace {

// True while g_ras_asn_context holds an initialised context, so that it is released exactly once,
// by a restart or by termination.
bool g_asnReady = false;
// The record has been initialised once: its sockets and key are its own.
bool g_recordLive = false;

const EmRASUserServices kRasCallbacks = {
    mHAL_ras_start_timer, mHAL_ras_stop_timer, msg_context_alloc, msg_context_free,
    msg_context_find,     msg_context_save,    msg_context_rel,
};

}  // namespace

int mHAL_ras_Initialize() {
  m_UDT = 40;
  m_qosState.store(0);
  m_pendingQosActivation.store(false);
  mHAL_ras_SetInitialPRT();
  m_localPort = kRasLocalPortBase;
  m_UrqIcvValidateState = 1;

  mHAL_ras_releaseMsgContextList();
  std::memset(&g_ras_context, 0, sizeof g_ras_context);
  // The strings are freed while the record still points at them; the memset below would lose the
  // pointers.
  mHAL_ras_FreeEndpointStrings(&g_ras_term_info);
  // Skipped the first time, when the sockets may still read 0, which is a valid descriptor and not
  // this record's to close.
  if (g_recordLive) {
    // A second start-up: what the record held is let go, not lost.
    if (g_ras_term_info.rasSocket >= 0) TransClose(g_ras_term_info.rasSocket);
    if (g_ras_term_info.sigSocket >= 0) TransClose(g_ras_term_info.sigSocket);
    delete g_ras_term_info.m_DHLocalKey;
  }
  std::memset(&g_ras_term_info, 0, sizeof g_ras_term_info);
  g_recordLive = true;
  _RASEndpointInfo& info = g_ras_term_info;
  // The memset left 0 in these fields, which would pass the tests for an open socket.
  info.rasSocket = -1;
  info.sigSocket = -1;
  info.rasTimerId = -1;
  info.rcvIcvOffset = -1;
  // mHAL_RAS_Request adds 1 before use, so the first request goes out with number 2.
  info.seqNum = 1;
  info.lastButtonModule = 1;
  mHAL_ras_InitOidTable(&info);

  if (g_asnReady) {
    EmASN1UnInitContext(&g_ras_asn_context);
    g_asnReady = false;
  }
  std::memset(&g_ras_asn_context, 0, sizeof g_ras_asn_context);
  EmASN1InitLibrary();
  if (EmASN1InitContext(&g_ras_asn_context, EM_ASN1_PDUTYPE_H225_RAS) != 0) {
    mHAL_Log(2, "mHAL_ras_Initialize: Failed to initialize ASN.1 context");
    return -1;
  }
  g_asnReady = true;
  EmASN1SetDecodingFlags(&g_ras_asn_context, kAsn1TracePdu);
  EmASN1SetEncodingFlags(&g_ras_asn_context, kAsn1TracePdu);
  g_ras_asn_context.world.print = asn1_print;

  if (NsdMessage::initialize() != 0) {
    mHAL_Log(2, "mHAL_ras_Initialize: failed to initialize NsdMessage");
    return -1;
  }
  if (EmH225RASInitLibrary(&kRasCallbacks) != 0) {
    mHAL_Log(2, "mHAL_ras_Initialize: EmH225RASInitLibrary failed..");
    return -1;
  }
  // With this option the caller supplies the sequence numbers, which mHAL_RAS_Request counts in
  // the record.
  if (EmH225RASInitContext(&g_ras_context, EM_RAS_OPT_USER_SEQNUM) != 0) {
    mHAL_Log(2, "mHAL_ras_Initialize: Failed to initialize H225RAS ASN.1 context");
    return -1;
  }
  // Only the log entry: the stack keeps its own critical-message, random
  // and time services.
  EmUserServices services{};
  services.FnLog = log_message;
  if (EmSetUserServices(&services) != 0) {
    mHAL_Log(2, "mHAL_ras_Initialize: EmSetUserServices failed..");
    return -1;
  }
  info.currentState = CURRENT_STATE_IDLE;
  mHAL_ras_SetTerminalService(0);
  return 0;
}

void mHAL_ras_Terminate() {
  mHAL_ras_releaseMsgContextList();
  NsdMessage::terminate();
  if (g_asnReady) {
    EmASN1UnInitContext(&g_ras_asn_context);
    g_asnReady = false;
  }
}

void mHAL_ras_Exit() {
  mHAL_ras_Terminate();
  bInitRAS = false;
}

void mHAL_ras_Main() {
  if (bRelogin) {
    mHAL_Log(8, "mHAL_Logoff: INIT_ENTER_EXT2");
    send_update_ind("", 45);
    // Cleared once the user has been asked, so the next pass through here starts discovery.
    bRelogin = false;
    bResetPassw = false;
  } else {
    mHAL_api_SendGRQ();
  }
  bInitRAS = true;
}
