#pragma once

namespace kvd {
// Fills the default tables of the tone engine, the network layer, SRTP, the
// echo path, the voice activity detector and the video service, each entry
// the least its callers need.
void kvdInstallDefaultOps();
}  // namespace kvd
