// The call-signalling channel to the call server: one TCP connection that
// the RAS side opens after registration. This form keeps the channel's
// state, its local port choice, its timer entries and its receive entry;
// it sends and reads no Q.931 message yet.
#pragma once

#include <cstdint>

class ICryptoSession;
struct _h323TimerInfo;

// One DVRX frame on its way to the signalling channel: 52 octets and the
// count used.
struct shortPacket {
  uint8_t data[52];
  int32_t length;
};
static_assert(sizeof(shortPacket) == 56, "52 octets and a 32-bit length");

// What the channel hands upwards: the close of its transport (the RAS side
// owns the socket) and its failures, for the signalling recovery.
// Installed once when the library loads, by the stack binding.
struct SignallingOps {
  void (*closeTransport)();
  void (*channelFailed)(int type, int code);
  void (*channelClosedByServer)();
};
void mHAL_sig_SetOps(const SignallingOps* ops);

// Keep-alive of the signalling socket, as the signalling recovery hands it.
struct tcpKeepAliveParameters {
  bool enabled;
  int32_t keepaliveTime;      // seconds
  int32_t numberOfTransmits;  // probes
  int32_t keepaliveInterval;  // seconds
};

// Channel states, named by the Q.931 user states.
enum H225SigState : int32_t {
  U0_NULL = 0,
  U1_CALL_INIT = 1,
  U3_OUT_CP = 2,
  U10_ACTIVE = 3,
};

class H225Q931CallControl {
 public:
  // Ready at once. True.
  static bool initialize();
  // Closes the channel without reporting it to the signalling recovery.
  static void terminate();
  // A local call-signalling port from the configured range (1500 to 6500
  // when the range is unset or inverted, written back).
  static uint16_t getCallSigPort();
  // The channel is up when the RAS side's TCP connection is: true then.
  static bool establishSignalingChannel(uint32_t address);
  // Closes the signalling transport and reports the closure to the
  // signalling recovery, classified by the thread's last error number.
  static void closeSignalingChannel();
  // The keep-alive values stay those in force.
  static void applyTcpKeepaliveSettings(const tcpKeepAliveParameters& parameters);
  static void applyDefaultTcpKeepaliveSettings();
  // The stack's timer-start callback: the call-level timer service.
  static int startTimer(int id, void** handle, void* context, void* data, void* data2,
                        int seconds);
  // An expired call-level timer; 0 or an error code (5 without channel).
  static int timerExpired(_h323TimerInfo* slot);
  // Reads what the socket holds; false at the end of the stream or on a
  // receive error.
  static bool onReceive(int socket);
  // One INFORMATION message; 0, or 5 while no message can be sent.
  static int sendInfoMsg(const shortPacket& packet, bool isDvrx);
  // Nothing yet: no message is protected or ended here.
  static void setCryptoSession(ICryptoSession* session);
  static void endCallInProgress();

  static int32_t state();

 private:
  static int32_t m_SigState;
};

// The call server's well-known call-signalling port, 1720.
extern "C" int endptPortSigGet(void);
