// Prints what the MIDI file reader makes of a file: "open 0|1", then one
// line per event (tick, engine time in 0.1 ms, status, data in hex), then
// "duration N".
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "chimora/engine/midi_reader.h"
#include "chimora/engine/mq_temp.h"

// Loads the whole file into memory, opens the MIDI reader on it and prints events until the reader
// has no more. The temp arena and the file's page base are set up before the reader opens. A file
// that doesn't open as MIDI still exits with 0, so callers must look at the "open" line.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: smf_dump FILE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  // A missing file gives an empty vector, so the reader is opened with size 0.
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  static uint8_t arena[chimora::kTempBytes];
  chimora::mQ_InitTemp(arena, sizeof arena);
  chimora::SetPageBase(chimora::kPageFile, file.data(), static_cast<uint32_t>(file.size()));
  static chimora::MidiReader r;
  chimora::MidiReader_Construct(&r);
  const int ok = chimora::MidiReader_OpenMemory(&r, chimora::SetupBytePtr(chimora::kPageFile, file.data()),
                                                static_cast<uint32_t>(file.size()));
  std::printf("open %d\n", ok);
  if (!ok) return 0;
  chimora::MidiEvent e;
  chimora::MidiEvent_Construct(&e);
  uint32_t tick = 0;
  while (chimora::MidiReader_GetNextEventTime(&r, &tick)) {
    const uint32_t time = chimora::MidiReader_TicksToTime(&r, tick);
    // A failed read ends the list without a line for that event, but the duration still follows.
    if (!chimora::MidiReader_ReadEvent(&r, &e)) break;
    std::printf("%u %u %02x ", tick, time, e.status);
    for (unsigned i = 0; i < e.count; ++i) std::printf("%02x", e.data[i]);
    std::printf("\n");
  }
  chimora::MidiEvent_Destruct(&e);
  std::printf("duration %u\n", chimora::MidiReader_GetDuration(&r));
  return 0;
}
