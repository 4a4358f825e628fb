// The DSP's start, its command queue with acknowledgements, the status
// interrupt, voice filters, band split and /proc/dsp.
#pragma once
#include <sys/types.h>

#include <cstdint>

#include "kvd/mlsharedmem/mlsharedmem.h"
#include "platform/dsp/shared_block.h"
#include "platform/kernel/kirq.h"
#include "platform/vr02/vc_host.h"

// systemConfig bits.
#define DSP_CONFIG_BASE 0x1U
#define DSP_CONFIG_VIDEO 0x2U
#define DSP_CONFIG_WIDEBAND 0x4U

// modeControl bits.
#define DSP_MODE_ECHO plat::dsp::kModeEcho
#define DSP_MODE_WIDEBAND plat::dsp::kModeWideband

// How long the start-up waits (version answer, running mark) poll, and
// how often a command waits 10 ms for its acknowledgement.
#define DSP_BOOT_POLLS 20000
#define DSP_ACK_WAIT_MS 10UL
#define DSP_ACK_TRIES 50

extern void* gShared;
extern void* gShared_ecan;
extern void* gCmdq;
extern unsigned int systemConfig;
extern int firmwareVersion;
extern int halPolyActive;
extern const int16_t dspDacFilterCoeffs[35];
extern const int16_t dspAdcFilterCoeffs[35];
extern const int16_t bs_qmf40_half[20];

typedef void (*DSP_POLY_CALLBACK)(const SHAREDMEM_STATUS* entry);
typedef void (*DSP_EVENT_HANDLER)();

// 0; -ENOMEM without a shared block, -ETIMEDOUT when the firmware did not
// answer the version or never showed it runs (each with a log line). With
// DSP_CONFIG_VIDEO the video frame-buffer callbacks given below go to the
// co-processor's host driver (vc_hostg), which dspCleanup clears again.
int dspInit(unsigned int config);
void dspCleanup();
// The video layer's frame-buffer callbacks, given before dspInit.
void dspSetVideoHostCallbacks(const VC_HOST_CALLBACKS* callbacks);
// The physical address of the board's ringtone wavetable region
// (dls_physptr), given before dspInit; a DSP window is programmed onto it.
void dspSetWavetableRegion(unsigned long phys);
// 0, or the first command's failure.
int dspPatchCode();
int dspWidebandInit();
int dspConfigVoiceFilters(const int16_t* dacCoeffs, const int16_t* adcCoeffs);

// The voice filters' load as the driver's platform request reaches it.
struct KVD_DSP_FILTER_OPS {
  int (*configVoiceFilters)(const int16_t* dacCoeffs, const int16_t* adcCoeffs);
};
extern "C" {
extern KVD_DSP_FILTER_OPS kvdDspFilterOps;
}

// Thread context: 0 once acknowledged; -EBUSY with a full ring,
// -ETIMEDOUT when no acknowledgement came, -EINVAL from softirq context,
// -EINTR when the lock could not be had. The lock is free on return.
// Exported to the ringtone module, as are SHAREDMEM_GetSharedMemPtr and
// dsp_register_poly_callback.
extern "C" int sharedDspQueueCmd(uint16_t header, uint16_t op1, uint16_t op2);
// Softirq context: 0 once the DSP took every pending command, -ENODEV
// before the DSP's start, or -ETIMEDOUT.
int sharedDspQueueCmdBH(uint16_t header, uint16_t op1, uint16_t op2);
int sharedDspWrite(uint16_t address, uint16_t value);
int sharedDspPramWrite(uint16_t address, uint16_t value);
int sharedDspModeControlSet(uint16_t bits);
int sharedDspModeControlClear(uint16_t bits);
void sharedDspReceivedAck();
extern "C" void dsp_register_poly_callback(DSP_POLY_CALLBACK callback);
int SYSPARM_GetVersion();
// Status 0 (audio frame) and 4 (hi-fi wants data) go to these.
void dspSetAudioFrameHandler(DSP_EVENT_HANDLER h);
void dspSetHifiSyncHandler(DSP_EVENT_HANDLER h);

irqreturn_t halIsr(int irq, void* dev_id, struct pt_regs* regs);
int dspReadProc(char* page, char** start, off_t off, int count, int* eof, void* data);
