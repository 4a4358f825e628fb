// The start sequence: the system level (wireless interface, host name,
// call-manager queues, call-control front end), the hardware level (start
// flags, pmu_IST, the kernel with its tables, the watchdog, the board
// revision), the libraries (call manager, audio manager), then the
// console. The kernel's task 0 completes the start once every task waits.
#include "handset_app/kld_main/system_start.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>

#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/srg/srg.h"
#include "handset_app/appmodules/mmi_modules.h"
#include "handset_app/PROT/spv/acc/acc_sim.h"
#include "handset_app/PROT/spv/smm/smm.h"
#include "handset_app/PROT/spv/stk/stk.h"
#include "handset_app/PROT/spv/spvdir/spd_debug.h"
#include "handset_app/MMI/look/srce/lk1disp_debug.h"
#include "handset_app/SMP/smpb/smpb_debug.h"
#include "handset_app/mmiapps/call_module.h"
#include "handset_app/mmiapps/mmi_apps.h"
#include "libmerrow/h323/transport/hal_quality.h"
#include "libmerrow/main/hal_api.h"
#include "handset_app/callmgr/call_screen.h"
#include "handset_app/callmgr/callmgr.h"
#include "handset_app/callmgr/debug.h"
#include "handset_app/callsettings/h323_items.h"
#include "handset_app/console/console.h"
#include "handset_app/din/watchdog.h"
#include "handset_app/eep/fmm/fmm_services.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/files/ffs.h"
#include "handset_app/hw/hau/hau.h"
#include "handset_app/hw/hw_start.h"
#include "handset_app/hw/mel/mel.h"
#include "handset_app/hw/ring/ring.h"
#include "handset_app/MMI/look/srce/lk8_mcc_neighbours.h"
#include "handset_app/MMI/settings/set_neighbours.h"
#include "handset_app/TAT/tatman/tat_profiles.h"
#include "handset_app/kld_main/process_table.h"
#include "handset_app/neighbours/neighbour_services.h"
#include "handset_app/rtk/rtk_timer.h"
#include "handset_app/syslog/syslog_commands.h"
#include "handset_app/trace/trace.h"
#include "handset_app/trace/trace_commands.h"
#include "handset_app/wlconfigd/wifi6ioctl.h"
#include "handset_app/wlconfigd/wlcd.h"
#include "handset_app/hw/kbd/kbd.h"
#include "libmerrow/audio/audio_task.h"
#include "libmerrow/audio/dsp_audio.h"
#include "libmerrow/foundation/msg_queue.h"
#include "libmerrow/main/hcm_cmd.h"
#include "libmerrow/main/voip_task.h"
#include "platform/devices/halaudio_device.h"
#include "platform/os/os.h"
#include "platform/wlan/wlan.h"

namespace {

// The board's WLAN driver and its control command, then the library's
// start-up (a missing interface is reported there). The interface's MAC
// address read there is the one the settings show and the call side sends.
void FindInterface() {
  plat::wlan::RegisterControl();
  hs_InstallServices(HsWifiServices{.wlc_down = [] { wlc_down(); }});
  if (wlcd_find_interface() == 0) h323set::SetMacAddress(wlcd.mac);
}

void SetHostName() {
  static const char kHostName[] = "localhost";
  plat::os::SetHostName(kHostName, sizeof kHostName - 1);
}

void MakeQueues() {
  if (mMSG_MakeQue() < 0) {
    printf("queue make error!!\n");
    fflush(stdout);
    exit(1);
  }
}

// The front end reaches the call-manager queues through its outlet; its
// threads and its active-call query become the program's.
void StartCallControl() {
  CallMgrOutlet outlet{};
  outlet.send = mMSG_QueSend;
  outlet.recv = mMSG_QueRecv;
  outlet.queueId = mMSG_GetQID;
  outlet.setSwitchInfoRequestType = [](int type) { mHAL_api_setSwitchInfoRequestType(type); };
  cal_FillOutlet(&outlet);
  CallMgr_SetOutlet(&outlet);
  lk_DvrxInstallOutlet();
  hs_InstallServices(HsCallControlServices{.CallMgr_Start = CallMgr_StartThreads,
                                           .CallMgr_IsActive = CallMgr_QueryActive,
                                           .CallMgr_ReceivedCoding = mHAL_api_getReceivedCoding,
                                           .CallMgr_PacketLoss = mHAL_api_getPacketLoss,
                                           .CallMgr_PacketizationDelay = mHAL_api_getPacketizationDelay,
                                           .CallMgr_NetworkDelay = mHAL_api_getNetworkDelay,
                                           .CallMgr_JitterDelay = mHAL_api_getJitterDelay});
  CallMgr_Start();
}
// The call manager's audio device layer, which the hardware handlers and
// the call-control front end reach through their tables.
void InstallAudioServices() {
  hs_InstallServices(HsDspServices{.dsp_Initialize = dsp_Initialize,
                                   .dsp_mutex_lock = dsp_mutex_lock,
                                   .dsp_mutex_unlock = dsp_mutex_unlock,
                                   .dsp_power_level = dsp_power_level});
  hs_InstallServices(
      HsAudioManagerServices{.IPTkvdInit = IPTkvdInit, .waittone_start = waittone_start, .StopTone = StopTone});
  HauDevicePort hau;
  hau.handset_on = dsp_handset_on;
  hau.headset_on = dsp_headset_on;
  hau.spkset_on = dsp_spkset_on;
  hau.handset_set_volume = dsp_handset_setVolume;
  hau.headset_set_volume = dsp_headset_setVolume;
  hau.speakerphone_set_volume = dsp_speakerphone_setVolume;
  hau.chimora_handset_on = chimora_handset_on;
  hau.chimora_headset_on = chimora_headset_on;
  hau.amr_play_volume = [] { return gv_Amr_Play_Volume; };
  hau.play_tone_slots = [](const HauToneSlot* slots, size_t count) {
    DspToneStep steps[kHauToneSlots]{};
    const size_t n = count < kHauToneSlots ? count : kHauToneSlots;
    for (size_t i = 0; i < n; ++i) {
      for (int k = 0; k < 3; ++k) {
        steps[i].hz[k] = slots[i].hz[k];
        steps[i].level[k] = slots[i].level[k];
      }
      steps[i].ms = static_cast<uint16_t>(slots[i].duration * kHauToneSlotMs);
    }
    dsp_PlayToneSteps(steps, static_cast<int>(n));
  };
  hau.stop_tone_slots = dsp_StopToneSteps;
  hau_InstallDevicePort(hau);
  srg_InstallPort(SrgPort{.rec_max_size = nullptr, .set_amr_volume = lk4_SetAMRVolume});
  RingAudioPort ring;
  ring.current_path = [] {
    const uint32_t id = chimora_current_audio_id();
    return id == plat::devices::kHalAudioHandsetAudioId   ? RingPath::kHandset
           : id == plat::devices::kHalAudioHeadsetAudioId ? RingPath::kHeadset
                                                          : RingPath::kOther;
  };
  ring.handset_get_gain = [] {
    HalGainRecord rec{};
    chimora_handset_getGain(&rec);
    return static_cast<int>(ntohl(rec.analog));
  };
  ring.handset_set_gain = chimora_handset_setGain;
  ring.headset_get_gain = [] {
    HalGainRecord rec{};
    chimora_headset_getGain(&rec);
    return static_cast<int>(ntohl(rec.analog));
  };
  ring.headset_set_gain = chimora_headset_setGain;
  ring.mute = chimora_mute;
  ring.dsp_power_state = dsp_power_state;
  ring.dsp_power_on = [](int voter) { dsp_power_on(static_cast<uint32_t>(voter)); };
  ring.dsp_power_off = [](int voter) { dsp_power_off(static_cast<uint32_t>(voter)); };
  ring_InstallAudioPort(ring);
}
// The modules' console commands, before the debug shell offers them.
void AddConsoleCommands() {
  trace_AddConsoleCommands();
  syslog_AddConsoleCommands();
  hfd_AddConsoleCommands();
  lk1_AddConsoleCommands();
  smb_AddConsoleCommands();
  srg_AddConsoleCommands();
  spd_AddConsoleCommands();
  net_AddConsoleCommands();
  cal_AddConsoleCommands();
  CallMgr_AddConsoleCommands(CallMgr_SendSysInit);
}
// The flash writer's services of higher layers that the program has.
void InstallFlashWriterServices() {
  eep::FmmServices services{};
  services.delete_mms_files = tfs_DeleteMmsFiles;
  services.get_lock_flags = sec1_GetLockFlags;
  services.set_lock_flags = sec1_SetLockFlags;
  eep::FmmInstallServices(services);
  // The writer's first load comes with the kernel; the call manager's
  // settings reads wait for it.
  hfd_ExpectRamImageLoad();
}
// What the access supervisor reads of modules above it.
void InstallSimSideLinks() {
  static const AccSimLinks links = [] {
    AccSimLinks l{};
    l.check_me_freeze = sec1_CheckMeFreeze;
    l.smm_reading_special = smm1_4ReadingSpecialTreatment;
    l.smm_writing_special = smm1_5WritingSpecialTreatment;
    l.smm_conversion_access = smm_ConversionAccess;
    l.smm_records = smm1_3NumberOfRecord;
    l.smm_record_length = smm1_2RecordLength;
    l.smm_index = smm1_7GetSmmIndexId;
    l.terminal_profile = stk_TerminalProfile;
    return l;
  }();
  acc_InstallSimLinks(&links);
}
// What the engineering profile writers set of the WAP control process.
void InstallProfileServices() {
  gs_tat_ProfileServices.wap_params_changed = [] { gv_wctr_MmiParamsChanged = 1; };
}
void StartKernel() { RtkInitWithTables(KldKernelTables()); }
void StartInterrupts() { pmu_StartInterruptThread(); }
// ENV's power-on opens the ringtone driver.
void InstallRingtoneServices() { mel_InstallMelodyServices(); }

// The debug shell's dialling presses keys into the keypad buffer and asks
// the front end whether a call is active.
void InstallCallManagerOps() {
  HCM_CallMgrOps ops;
  ops.isActive = [] { return CallMgr_QueryActive() != 0; };
  ops.getCallGenFlag = CallMgr_GetCallGenflag;
  ops.setCallGenFlag = CallMgr_SetCallGenflag;
  ops.storeKey = dkb0_4StoreKeyInRolledBuffer;
  mHCM_SetCallMgrOps(&ops);
}
void StartCallManager() {
  InstallCallManagerOps();
  VoIPTask_Start_h323();
}
void StartAudioManager() { IPTkvdInit(); }

}  // namespace

const KldInitStep kKldInitTable[] = {
    {KldLevel::kSystem, "audio services", InstallAudioServices},
    {KldLevel::kSystem, "console commands", AddConsoleCommands},
    {KldLevel::kSystem, "wireless interface", FindInterface},
    {KldLevel::kSystem, "host name", SetHostName},
    {KldLevel::kSystem, "call-manager queues", MakeQueues},
    {KldLevel::kSystem, "call-control front end", StartCallControl},
    {KldLevel::kHardware, "start flags", hw_SetStartFlags},
    {KldLevel::kHardware, "flash writer services", InstallFlashWriterServices},
    {KldLevel::kHardware, "ringtone player services", InstallRingtoneServices},
    // The PMU handle is open before ENV, at the kernel start, asks for
    // registers.
    {KldLevel::kHardware, "power-management interrupts", StartInterrupts},
    {KldLevel::kHardware, "SIM side links", InstallSimSideLinks},
    {KldLevel::kHardware, "profile writer services", InstallProfileServices},
    {KldLevel::kHardware, "kernel", StartKernel},
    {KldLevel::kHardware, "watchdog", wdt_Open},
    {KldLevel::kHardware, "board revision", hw_ReadBoardRevision},
    {KldLevel::kLibraries, "call-manager library", StartCallManager},
    {KldLevel::kLibraries, "audio manager", StartAudioManager},
    // Commands on standard input, when there is one.
    {KldLevel::kConsole, "console", console_Start},
};
const unsigned kKldInitStepCount = sizeof kKldInitTable / sizeof kKldInitTable[0];

void SystemStart() {
  for (const KldInitStep& step : kKldInitTable) step.run();
}

void KldRunLevel(KldLevel level) {
  for (const KldInitStep& step : kKldInitTable)
    if (step.level == level) step.run();
}

RtkKernelTables KldKernelTables() {
  RtkKernelTables t = KldProcessTables();
  t.report_error = rtk_ReportKernelError;
  t.init_mutexes = hw_InitKernelMutexes;
  t.open_timers = RtkOpenTimerDevice;
  t.ack_timer = RtkAckTimer;
  t.send_hook = RtkIpcTraceSend;
  t.receive_hook = RtkIpcTraceReceive;
  return t;
}
