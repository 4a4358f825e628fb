// The device types: their stacks and socket configurations.
#include "kvd/framework/ldx/ldx_socket.h"
#include "kvd/framework/services/services.h"
#include "kvd/framework/vhd/vhd.h"

namespace {

constexpr uint16_t kFrame = VHD_FRAMESIZE_DEFAULT;
constexpr uint16_t kMediaBytes = 480;
constexpr uint32_t kAudioMask = LDX_DATA_NB_AUDIO | LDX_DATA_WB_AUDIO;
constexpr uint32_t kPacketToLine = LDX_DATA_VOICE_PACKET | LDX_DATA_RTP | LDX_DATA_RTCP;

// Stacks with the network service send the other services' events through it.
constexpr LDX_SRV_LIST_ENTRY phone_services[] = {
    {&rtparc, LDX_SRV_SWAP, LDX_EVTDST_NETSRV},   {&netsrvarc, LDX_SRV_CORE, LDX_EVTDST_HOST},
    {&pvecodecarc, LDX_SRV_SWAP, LDX_EVTDST_NETSRV}, {&ptearc, LDX_SRV_SWAP, LDX_EVTDST_NETSRV},
    {&pcmarc, LDX_SRV_SWAP, LDX_EVTDST_NETSRV},   {&confbosarc, LDX_SRV_SWAP, LDX_EVTDST_NETSRV},
};
constexpr LDX_SRV_LIST_ENTRY video_services[] = {
    {&rtparc, LDX_SRV_SWAP, LDX_EVTDST_NETSRV},
    {&netsrvarc, LDX_SRV_CORE, LDX_EVTDST_HOST},
    {&vidsrvarc, LDX_SRV_SWAP, LDX_EVTDST_NETSRV},
};
constexpr LDX_SRV_LIST_ENTRY conf_services[] = {
    {&rtparc, LDX_SRV_SWAP, LDX_EVTDST_NETSRV},       {&netsrvarc, LDX_SRV_CORE, LDX_EVTDST_HOST},
    {&pvecodeclitearc, LDX_SRV_SWAP, LDX_EVTDST_NETSRV}, {&ptearc, LDX_SRV_SWAP, LDX_EVTDST_NETSRV},
    {&pcmarc, LDX_SRV_SWAP, LDX_EVTDST_NETSRV},       {&confbosarc, LDX_SRV_SWAP, LDX_EVTDST_NETSRV},
};
constexpr LDX_SRV_LIST_ENTRY tone_services[] = {
    {&pvecodeclitearc, LDX_SRV_SWAP, LDX_EVTDST_HOST},
    {&ptearc, LDX_SRV_SWAP, LDX_EVTDST_HOST},
    {&confbosarc, LDX_SRV_SWAP, LDX_EVTDST_HOST},
};
constexpr LDX_SRV_LIST_ENTRY half_services[] = {
    {&rtparc, LDX_SRV_SWAP, LDX_EVTDST_HOST},
    {&pvecodecarc, LDX_SRV_SWAP, LDX_EVTDST_HOST},
    {&pcmarc, LDX_SRV_SWAP, LDX_EVTDST_HOST},
    {&confbosarc, LDX_SRV_SWAP, LDX_EVTDST_HOST},
};
constexpr LDX_SRV_LIST_ENTRY line_ecan_services[] = {
    {&conftosarc, LDX_SRV_SWAP, LDX_EVTDST_HOST},
    {&aecarc, LDX_SRV_SWAP, LDX_EVTDST_HOST},
    {&ecanarc, LDX_SRV_SWAP, LDX_EVTDST_HOST},
    {&confbosarc, LDX_SRV_SWAP, LDX_EVTDST_HOST},
};

template <size_t N>
constexpr uint16_t Count(const LDX_SRV_LIST_ENTRY (&)[N]) {
  return static_cast<uint16_t>(N);
}

constexpr LDX_STACK_ARCHIVE phone_stackarc[] = {{1, kFrame, phone_services, Count(phone_services)}};
constexpr LDX_STACK_ARCHIVE video_stackarc[] = {{14, kFrame, video_services, Count(video_services)}};
constexpr LDX_STACK_ARCHIVE conf_stackarc[] = {{1, kFrame, conf_services, Count(conf_services)}};
constexpr LDX_STACK_ARCHIVE tone_stackarc[] = {{9, kFrame, tone_services, Count(tone_services)}};
constexpr LDX_STACK_ARCHIVE half_stackarc[] = {{1, kFrame, half_services, Count(half_services)}};
constexpr LDX_STACK_ARCHIVE line_ecan_stackarc[] = {{13, kFrame, line_ecan_services, Count(line_ecan_services)}};

constexpr uint32_t kHalfEgMask = LDX_DATA_RTP | LDX_DATA_RTCP;

// heap, stacks, count, initial stack, flags, egress mask, ingress mask,
// history bytes in and out, media bytes in and out.
constexpr LDX_SOCKET_CFG phone_socketcfg = {25000, phone_stackarc, 1, 1, 0, kPacketToLine, kAudioMask, 0, 0,
                                            kMediaBytes, kMediaBytes};
constexpr LDX_SOCKET_CFG video_socketcfg = {15000, video_stackarc, 1, 14, 0, LDX_DATA_RTCP | LDX_DATA_VIDEO_RTP,
                                            LDX_DATA_VIDEO_FRAME, 0, 0, 0, 0};
constexpr LDX_SOCKET_CFG conf_socketcfg = {25000, conf_stackarc, 1, 1, 0, kPacketToLine, kAudioMask, 0, 0,
                                           kMediaBytes, kMediaBytes};
constexpr LDX_SOCKET_CFG tone_socketcfg = {21000, tone_stackarc, 1, 9, 0, LDX_DATA_VOICE_PACKET, kAudioMask, 0, 0,
                                           kMediaBytes, kMediaBytes};
constexpr LDX_SOCKET_CFG half_in_socketcfg = {21000, half_stackarc, 1, 1, LDX_SOCKCFG_NO_EGRESS, 0, kAudioMask, 0, 0,
                                              kMediaBytes, 0};
constexpr LDX_SOCKET_CFG half_eg_socketcfg = {21000, half_stackarc, 1, 1, LDX_SOCKCFG_NO_INGRESS, kHalfEgMask, 0, 0,
                                              0, 0, kMediaBytes};
// The line canceller's heap: 8,000 bytes on the board, whose block headers
// are half as wide as these.
constexpr LDX_SOCKET_CFG line_ecan_socketcfg = {8192, line_ecan_stackarc, 1, 13, LDX_SOCKCFG_SPLIT_BAND, kAudioMask,
                                                kAudioMask, 0, 0, kMediaBytes, kMediaBytes};

}  // namespace

const VHD_ARCHIVE VHD_gArchive[VHD_NUM_ARCHIVES] = {
    {VHD_TYPE_PHONE, 2, &phone_socketcfg},    {VHD_TYPE_VIDEO, 2, &video_socketcfg},
    {VHD_TYPE_CONF, 2, &conf_socketcfg},      {VHD_TYPE_TONE, 2, &tone_socketcfg},
    {VHD_TYPE_HALF_IN, 2, &half_in_socketcfg}, {VHD_TYPE_HALF_EG, 2, &half_eg_socketcfg},
    {VHD_TYPE_LINE_ECAN, 1, &line_ecan_socketcfg},
};
const uint32_t VHD_gNumArchives = VHD_NUM_ARCHIVES;
