// The framework control's and the streams' entries in the seam table.
#include "kvd/stream/stream.h"

namespace kvd {

void streamInstallSeams(KVD_SEAMS* s) {
  s->hdspInit = hdspInit;
  s->hdspStartup = hdspStartup;
  // The module may stay mapped after unload: the framework is let go, so
  // that the next load starts it afresh.
  s->hdspShutdown = [] {
    int rc = hdspShutdown();
    hapiTerm();
    return rc;
  };
  s->topologyReset = topologyReset;
  s->initStreamParm = initStreamParm;
  s->queryStream = kvdQueryStream;
  s->streamCreate = [](void __user* idOut, const void* parm, int type) -> int {
    int32_t id = -1;
    unsigned long left = kvdCopyToUser(idOut, &id, sizeof id);
    if (left != 0) return static_cast<int>(left);
    int rc = streamCreate(parm, type, &id);
    if (rc == 0) kvdCopyToUser(idOut, &id, sizeof id);
    return rc;
  };
  s->streamModify = streamModify;
  s->streamDelete = streamDelete;
  s->streamDevAttach = streamDevAttach;
  s->streamDevDetach = streamDevDetach;
  s->streamDevTopology = streamDevTopology;
  s->rtpStatsRefresh = [](int stream, int reset) { hdspGetRtpStats(kvdProp.streams[stream].netVhd, reset); };
  s->dspUsageRefresh = hdspUpdateDspIcpState;
  s->ecanStatsRefresh = hdspUpdateEcanStats;
}

}  // namespace kvd
