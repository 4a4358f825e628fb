// The streams' entries in their table.
#include "kvd/kvdprop/kvd_stream_ops.h"
#include "kvd/stream/stream.h"

namespace kvd {

void streamInstallOps() {
  kvdStreamOps = KVD_STREAM_OPS{
      .queryStream = kvdQueryStream,
      .streamCreate = [](void __user* idOut, const void* parm, int type) -> int {
        int32_t id = -1;
        unsigned long left = kvdCopyToUser(idOut, &id, sizeof id);
        if (left != 0) return static_cast<int>(left);
        int rc = streamCreate(parm, type, &id);
        if (rc == 0) kvdCopyToUser(idOut, &id, sizeof id);
        return rc;
      },
      .streamModify = streamModify,
      .streamDelete = streamDelete,
      .streamDevAttach = streamDevAttach,
      .streamDevDetach = streamDevDetach,
      .streamDevTopology = streamDevTopology,
  };
}

}  // namespace kvd
