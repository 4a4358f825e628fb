// The program's H.323 settings and neighbour services, which the library
// binds to: empty items and neighbours that do nothing.
#include "libmerrow/foundation/program_services.h"

extern "C" {
int sysClkRateGet(void) { return 1000; }
int read_orvex_h323_db(uint8_t, char*, uint32_t*, uint16_t*) { return 0; }
int write_orvex_h323_db(uint8_t, const char*, uint32_t, uint16_t) { return -1; }
int read_h323_param_str(uint8_t, uint8_t, char*) { return 0; }
void send_update_ind(const char*, int) {}
const char* lk_get_text(int) { return ""; }
void Net0_Do_Restart_Phone(const char*) {}
void Net0_Send_Regi_Ind(void) {}
void Net0_Disp_Unnamed_Regi(void) {}
void CallMgr_ButtonInfoRes(const CallMgr_Button*, int) {}
int OffHook(void) { return 0; }
int cal_MuteState(void) { return 0; }
int wlc_set_PM(int) { return 0; }
int get_wmm_state(void) { return 0; }
void dpw0_1SleepModeForbiden(uint32_t) {}
void dpw0_2SleepModeAllowed(uint32_t) {}
}
