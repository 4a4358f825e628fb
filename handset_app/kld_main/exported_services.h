// Every service the program exports to the libraries it loads, grouped by
// the library that binds to it by name. A library declares what it binds
// to in its own header, which is included here; the program defines each
// service once, in the folder named beside it. hs_kld's link keeps each of
// them in the program (CMakeLists.txt).
#pragma once

// ---- libmerrow (libmerrow/foundation/program_services.h) ----
//   orvex_syslog                                   syslog
//   sysClkRateGet                                  neighbours
//   mCMD_PlatformInit, mCMD_NetworkInit            kld_main (shell_commands.cpp)
//   read_orvex_h323_db, write_orvex_h323_db,
//   read_h323_param_str                            callsettings
//   send_update_ind                                appmodules
//   lk_get_text                                    uitexts
//   Net0_Do_Restart_Phone, Net0_Send_Regi_Ind,
//   Net0_Disp_Unnamed_Regi, cal_MuteState          mmiapps
//   CallMgr_ButtonInfoRes, OffHook                 callmgr
//   dpw0_1SleepModeForbiden, dpw0_2SleepModeAllowed  hw
//   wlc_set_PM                                     wlconfigd
//   get_wmm_state                                  PROT/spv/wifi
#include "libmerrow/foundation/program_services.h"

// ---- libtessan ----
// The flash file API, exported whole (files). The engines' device calls
// are not exports: the porting layers install them in each engine's table
// (libtessan/Sms/tsnsmslib/heap/tsn_device.h,
// libtessan/Mms/tsnmmslib/dal/mms_device.h).
#include "handset_app/files/ffs.h"
// The look engine's module and MMS tables, which the MMS module binds at
// the MMI's start: lk_BindMmiModule, lk_BindMmsServices (MMI/look).
#include "handset_app/MMI/look/srce/lk8_mcc_module.h"
#include "handset_app/MMI/look/srce/lk_mms_services.h"
// The MMS profile bytes the MMS settings items set: gv_MMS_NetChanged
// (TAT/tatman), gv_ProxySelected (MMI/wap/module); the melody levels and
// key tone the MMS engine's sound calls and media process use: mel_vol,
// generate_key_tone (MMI/look), mmi_melody_level (MMI/settings). The
// animated-picture flag the MMS screens set while a GIF plays: AniGifPlay
// (MMI/mbox). The phone book's found name and e-mail address and the
// call's number the MMS compose screens take: gv_CallByName,
// ga_SMPBEmail_MMS (mmiapps), gv_PhoneNumber (callmgr).
#include "handset_app/MMI/mbox/mbox_store.h"
#include "handset_app/callmgr/callmgr_state.h"
#include "handset_app/mmiapps/mmi_apps.h"
#include "handset_app/TAT/tatman/tat_profiles.h"
#include "handset_app/MMI/wap/module/wap_module.h"
// The WAP control process's browser state and MMS task flag, which the MMS
// module reads and sets: gv_BrowserActivated, gv_MmsWapMmsTaskPending; the
// WAP state word's test the MMS settings scripts ask: wpi_IsState
// (WAP/wctr); the MMS sessions the bearer's admission counts:
// gv_MmsNumWapSession (WAP/wctr).
#include "handset_app/WAP/wctr/support.h"
#include "handset_app/WAP/wctr/wctr_process.h"
// The registration state the MMS bearer's admission reads:
// v_spn_CurrRegState (neighbours).
#include "handset_app/neighbours/spv_neighbours.h"

// ---- libdurvel ----
// None: it calls back only through the services table libmerrow gives it.
