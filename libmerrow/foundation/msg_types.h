// The call-manager queues' vocabulary: queue ids, the 24-byte message
// header, message types (mt) and sub types (st).
#pragma once

#include <cstdint>

// Queue ids, the index into the queue table.
enum mMSG_QueueId {
  eMSG_QueMMI = 0,
  eMSG_QueDVRX = 1,
  eMSG_QueRTK = 2,
  eMSG_QueHCM = 3,
  eMSG_QueAAL = 4,
  eMSG_QueQOS = 5,
  eMSG_QueCount = 6,  // the queues the system makes
  eMSG_QueMax = 10,   // slots of the queue table
};

// Starts every message on queues 0, 1, 3, 4 and 5; the payload follows.
struct mMSG_MsgHdr {
  uint32_t type;      // an mt value
  uint32_t subType;   // an st value of that type, or 0
  uint32_t sender;    // thread that built the header
  uint32_t reserved;  // 0
  uint32_t data;      // first argument
  uint32_t value;     // second argument
};
static_assert(sizeof(mMSG_MsgHdr) == 24, "the header is six 32-bit words");

// Receive buffers of the readers; a longer datagram is cut to them.
enum {
  eMSG_BufHCM = 540,
  eMSG_BufDVRX = 280,
  eMSG_BufMMI = 152,
  eMSG_BufAAL = 52,
  eMSG_BufRTK = 2048,
};

// Message types.
enum mMSG_Type : uint32_t {
  mtSYSINIT = 1,
  mtSHUTDOWN = 2,
  mtDVRX = 4,
  mtH245 = 5,
  mtCONTROL = 6,
  mtSWHOOK = 7,
  mtVSTATE = 8,
  mtAUDIOTONE = 9,
  mtAUDBTN = 14,
  mtLOCALKEYS = 15,
  mtLOG = 17,
  mtRTPINFO = 20,
  mtQOS = 22,
  mtBEARERQOS = 23,
  mtAUDIOEVENT = 52,
  mtTCPCON = 53,
  mtREREGISTER = 56,
  // A short-message request of the SMS supervisor for the call server: the
  // kernel message as SIPRX forwarded it, from octet 24.
  mtSMS = 60,
};

// Sub types, by message type.
enum mMSG_SubType : uint32_t {
  // mtCONTROL
  stRESET = 1,
  stFEATBTN = 35,
  stLOGOFF = 105,
  // The call-signalling channel to the call server closed (to the front
  // end: its calls are gone).
  stSIGLOST = 106,
  // mtSWHOOK
  stHANDONHK = 19,
  stHANDOFFHK = 20,
  stSPKRBTN = 21,
  stSPEAKERON = 22,
  stSPEAKERON2 = 253,
  stSPEAKEROFF = 23,
  stSPEAKEROFF2 = 254,
  stHEADSETON = 24,
  stHEADSETOFF = 25,
  stHEDBTN = 26,
  stHEADBTNON = 27,
  stHEADBTNOFF = 28,
  stSETONHOOK = 29,
  stSETOFFHOOK = 30,
  stTimeout = 255,
  // mtH245
  stRTPDEST = 6,
  stRTPSRC = 7,
  stRCAPS = 10,
  stCODECEN = 11,
  stRXCODEC = 13,
  stMEDIAENCRYPT = 14,
  stMEDIADECRYPT = 15,
  // mtAUDBTN
  stAUDVOLUP = 40,
  stAUDVOLDN = 41,
  stAUDMUTE = 42,
  // mtLOCALKEYS
  stLOCKEYSWINFO = 58,
  // mtRTPINFO
  stRQNTRTPOFF = 73,
  stNTFYRTPOFF = 74,
  // mtQOS
  stCALLSETUP = 75,
  stCALLTEARDOWN = 76,
  stQOSCONFIG = 77,
  // mtREREGISTER
  stLINKSTAT = 3,
  // mtDVRX
  stFRAME = 16,
};
