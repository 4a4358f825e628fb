#include "kvd/framework/ajc/ajc.h"

// Indexed by codec type. G.723.1 (9, 10), BroadVoice (12, 38) and G.722.1
// (43, 44) have no codec here: no payload size, so they are refused like
// every other unsupported type.
// Packet time, samples.
const uint16_t hsgpvepackettime[HAPI_PKT_VC_ALG_MAX] = {
    40, 40, 40, 40, 40, 40, 80, 80, 80, 240, 240, 40,
    40, 40, 160, 240, 0, 0, 160, 160, 160, 160, 160, 160,
    160, 160, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    40, 40, 40, 40, 40, 40, 40, 160, 160, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0,
};
// Decoder wrapper state, words.
const uint16_t pvedecinstsize[HAPI_PKT_VC_ALG_MAX] = {
    864, 864, 192, 192, 192, 192, 848, 0, 0, 260, 260, 0,
    704, 862, 0, 0, 0, 0, 46, 46, 46, 46, 46, 46,
    46, 46, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    864, 864, 914, 862, 206, 206, 206, 856, 856, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0,
};
// Payload bytes per packet time; 0: unsupported.
const uint16_t hsgpvepktsize[HAPI_PKT_VC_ALG_MAX] = {
    40, 40, 10, 15, 20, 25, 10, 0, 0, 0, 0, 0,
    0, 80, 0, 0, 0, 0, 13, 14, 16, 18, 20, 21,
    27, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    80, 80, 0, 160, 40, 40, 40, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0,
};
// Samples an underrun conceals by repetition.
const uint16_t hsgpvepacketreplay[HAPI_PKT_VC_ALG_MAX] = {
    640, 640, 320, 320, 320, 320, 480, 480, 480, 480, 480, 320,
    320, 320, 480, 480, 0, 0, 320, 320, 320, 320, 320, 320,
    320, 320, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    640, 640, 320, 320, 320, 320, 320, 320, 320, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0,
};

const AJC_TABLES ajcTableEntries = {hsgpvepackettime, pvedecinstsize, hsgpvepktsize, hsgpvepacketreplay};
