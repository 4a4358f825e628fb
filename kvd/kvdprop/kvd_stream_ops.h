// The streams' table: the stream commands of the driver below them, which
// the streams install at load.
#pragma once

#include "platform/kernel/ktypes.h"

namespace kvd {

struct KVD_STREAM_OPS {
  int (*queryStream)(int stream, int parm, void __user* result);
  int (*streamCreate)(void __user* streamIdOut, const void* parm, int type);
  int (*streamModify)(int stream, const void* parm);
  int (*streamDelete)(int stream);
  int (*streamDevAttach)(int stream, int dev);
  int (*streamDevDetach)(int stream, int dev);
  int (*streamDevTopology)(int party1, int party2, int cnxType, int mode);
};

extern "C" {
extern KVD_STREAM_OPS kvdStreamOps;
}

}  // namespace kvd
