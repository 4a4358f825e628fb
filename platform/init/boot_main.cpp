// boot --root DIR [--realtime] [--program NAME] [--charging] [--sim-card PATH]
//      [--flash-size BYTES] [--network HANDSET_PID,AIR_PID]
#include <cstdio>
#include <string>

#include "platform/init/boot.h"

int main(int argc, char** argv) {
  plat::init::BootOptions opts;
  std::string err;
  if (!plat::init::ParseBootArgs(argc, argv, &opts, &err)) {
    std::fprintf(stderr, "boot: %s\nusage: boot --root DIR [--realtime] [--program NAME] [--charging] [--sim-card PATH]\n"
                 "            [--flash-size BYTES] [--network HANDSET_PID,AIR_PID]\n",
                 err.c_str());
    return 2;
  }
  return plat::init::RunBoot(opts);
}
