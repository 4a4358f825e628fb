// Debug-shell commands for the personalisation codes, test aids:
//   sec_verify ID CODE  the control code CODE of category ID (64 to 68) sent
//                       to SPE as the editor's verification request of that
//                       type; the code is never printed
//   edp_activate OP     the MMI's request OP (0 to 255) to the editor process,
//                       which acts on the text of the current editor (5 to 9:
//                       the verification of the control code of categories
//                       64 to 68)
#include "handset_app/kld_main/sec_shell.h"

#include <cstdio>
#include <cstring>

#include "handset_app/PROT/spv/edp/edp2pars.h"
#include "handset_app/PROT/spv/spvsec/spe.h"
#include "handset_app/PROT/spv/spvsec/spe_simlock.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"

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

long Activate(int argc, const char* const argv[]) {
  unsigned op = 0;
  char extra = 0;
  if (argc != 1 || argv[0] == nullptr || std::sscanf(argv[0], "%u%c", &op, &extra) != 1 || op > 255) {
    std::printf("edp_activate: OP 0 to 255\n");
    return -1;
  }
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(16));
  if (m == nullptr) {
    std::printf("edp_activate: no memory\n");
    return -1;
  }
  std::memset(RtkParams(m), 0, 16 - sizeof(RtkMessage));
  reinterpret_cast<uint8_t*>(m)[12] = static_cast<uint8_t>(op);
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMI), RtkAddress(0, PID_EDP), APPI_EDP_ACTIVATION_EXT_IND, m);
  std::printf("edp_activate: %u sent\n", op);
  return 0;
}

}  // namespace

std::vector<SecShellCommand> sec_ShellCommands() { return {{"sec_verify", Verify, 2}, {"edp_activate", Activate, 1}}; }
