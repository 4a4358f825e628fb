#pragma once

namespace kvd {
// Fills the tables of the services the module does not hold yet (tone
// engine, network layer, SRTP, echo path, voice activity detector, video
// service) with the least each caller needs.
void kvdInstallDefaultOps();
}  // namespace kvd
