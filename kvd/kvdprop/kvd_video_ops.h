// The video service's table. Until it is loaded the module's default
// answers that the framework runs none.
#pragma once

namespace kvd {

struct KVD_VIDEO_OPS {
  int (*videoService)();  // 1 when the framework runs a video service
};

extern "C" {
extern KVD_VIDEO_OPS kvdVideoOps;
}

}  // namespace kvd
