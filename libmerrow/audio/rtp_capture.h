// Engineering aids of the media sessions: the trace of every RTP packet,
// the capture of received payload into a file and the source files of the
// file-driven sender.
// Capture and source files live in the capture folder kRtpCaptureFolder
// under the root folder; a base name is taken only when it is a plain
// file name (letters, digits, '.', '_' and '-', not starting with '.').
// Capture files are created 0600; a .wav capture's header says what its
// data are: 8-bit µ-law or A-law as the payload travels.
#pragma once

#include <cstdint>
#include <string>

inline constexpr const char* kRtpCaptureFolder = "/data/rtp";
inline constexpr int kWavHeaderBytes = 44;

extern "C" {
// Direction 1 sent, 0 received. 0.
int RTP_MsgDump(int direction, const uint8_t* packet, int length);
int RTP_OpenWFile(int codec);
int RTP_SaveToWav(int fd, const uint8_t* packet, int length, int codec);
void RTP_CloseWFile(int fd, int codec, uint32_t dataSize);
int RTP_OpenRFile(int codec);
int RTP_ReadFromWav(int fd, uint8_t* output, int codec, int frames);
void RTP_CloseRFile(int fd);
void showBuffer(const uint8_t* buffer, int length, const char* label);
}

// The capture folder's file of a base name and suffix, as a handset path;
// empty for a base name that is not a plain file name.
std::string mAAL_CapturePath(const char* base, const char* suffix);
// The 44-byte header of a capture of `dataSize` bytes of `codec`.
std::string mAAL_WavHeader(int codec, uint32_t dataSize);
