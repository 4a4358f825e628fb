// The board control command that drives the audio ports ("audio ...").
#pragma once

namespace plat::dsp {

// Registers "audio" on the board's control socket:
//   audio mic FILE          plays a WAV file (handset path) into the microphone
//   audio mic stop          stops it
//   audio record start      starts recording the earpiece
//   audio record stop FILE  ends it and writes an 8 kHz WAV file (handset path)
//   audio hifi FILE         writes the loudspeaker's output so far (22,050 Hz WAV)
//   audio headset FILE      writes the headset's output so far (22,050 Hz WAV)
//   audio echo DELAY GAIN_DB [TAP ...]  the acoustic path (one tap 1.0 when none given)
//   audio echo off          no acoustic path
//   audio status            microphone samples left, recording, DSP frames, routes
void RegisterAudioCommands();

}  // namespace plat::dsp
