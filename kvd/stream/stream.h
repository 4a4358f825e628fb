// Streams and topology: the four stream slots over the network VHDs, the
// stream parameter record's updates, creation, modification and deletion,
// device attachment, the topology command and the connection tables.
#pragma once

#include <cstdint>

#include "kvd/hdsp/hdsp.h"
#include "kvd/hdsp/kvd_stream_parm.h"

namespace kvd {

// Connection tables (type numbers of the topology command).
constexpr int kCnxDevDev = 0;
constexpr int kCnxDevStream = 1;
constexpr int kCnxStreamDev = 2;
constexpr int kCnxStreamStream = 3;

// Topology modes.
constexpr int kTopoDisconnect = 0;
constexpr int kTopoOneWay = 1;
constexpr int kTopoBothWays = 2;

// Query stream parameter numbers above this one are refused.
constexpr int kMaxQueryParm = 50;

extern "C" {
// round(4096 × 10^(dB/20)) for dB clamped to −50 … 18.
int kvddBtoQ12(int dB);

void initStreamParm(int stream, void* parm);
void topologyReset();

int streamCreate(const void* parm, int type, int* streamIdOut);
int streamModify(int stream, const void* parm);
int streamDelete(int stream);
int streamDevAttach(int stream, int dev);
int streamDevDetach(int stream, int dev);
int streamDevTopology(int party1, int party2, int type, int mode);
int kvdQueryStream(int stream, int parm, void __user* result);

int streamIdValid(int stream);
int kvdIsVideoStream(int stream);
int kvdIsVoiceStream(int stream);
int kvdDevIdValid(int dev);
int kvdIsStreamAndDeviceSameType(int stream, int dev);
int kvdAreStreamsSameType(int s1, int s2);
int kvdAreDevicesSameType(int d1, int d2);
int getAttDevNum(int stream);
int addAttDev(int stream, int dev);
int rmAttDev(int stream, int dev);
int streamGetIdListFromDevId(int dev, int* streamLst, int lstSize);
int searchDevCnx(int dev);
void modCnx(int table, int value, int a, int b);
int queryCnx(int table, int a, int b);

// A device's switchboard party: its line VHD, or its HAL handle without one.
int kvdDevParty(int dev);
}

// Fills the streams' table.
void streamInstallOps();

}  // namespace kvd
