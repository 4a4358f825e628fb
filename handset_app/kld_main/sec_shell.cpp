// Debug-shell command for the personalisation codes, a test aid:
//   sec_verify ID CODE  the control code CODE of category ID (64 to 68) sent
//                       to SPE as the editor's verification request of that
//                       type; the code is never printed
#include "handset_app/kld_main/sec_shell.h"

#include <cstdio>
#include <cstring>

#include "handset_app/PROT/spv/edp/edp2pars.h"
#include "handset_app/PROT/spv/spvsec/spe.h"
#include "handset_app/PROT/spv/spvsec/spe_simlock.h"

namespace {

long Verify(int argc, const char* const argv[]) {
  unsigned id = 0;
  char extra = 0;
  if (argc != 2 || argv[0] == nullptr || argv[1] == nullptr || std::sscanf(argv[0], "%u%c", &id, &extra) != 1 ||
      id < kSpeFirstCategory || id >= kSpeFirstCategory + kSpeCategoryCount ||
      strnlen(argv[1], kSpeCodeField) >= kSpeCodeField) {
    std::printf("sec_verify: ID 64 to 68 and a CODE of at most %zu digits\n", kSpeCodeField - 1);
    return -1;
  }
  edp2_201SendVerifyPasswordReq(static_cast<uint8_t>(id), argv[1]);
  std::printf("sec_verify: category %u sent\n", id);
  return 0;
}

}  // namespace

std::vector<SecShellCommand> sec_ShellCommands() { return {{"sec_verify", Verify, 2}}; }
