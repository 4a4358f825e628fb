// Prints what the SMAF file reader makes of a file: "open 0|1", then a line
// per track ("track KIND NUMBER SEQTYPE DURBASE SEQBYTES"), "duration N"
// (0.1 ms), and for each wave id given after the file "wave ID found TAG
// RATE BITS CHANNELS BYTES" or "wave ID none" (asked of the first track
// that has waves).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "chimora/engine/mq_temp.h"
#include "chimora/engine/smaf_file.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: smaf_dump FILE [WAVE-ID...]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  chimora::SetPageBase(chimora::kPageFile, file.data(), static_cast<uint32_t>(file.size()));
  static chimora::SmafFile f;
  const int ok = chimora::SmafFile_Open(&f, chimora::SetupBytePtr(chimora::kPageFile, file.data()),
                                        static_cast<uint32_t>(file.size()));
  std::printf("open %d\n", ok);
  if (!ok) return 0;
  const chimora::SmafTrack* waves = nullptr;
  for (const chimora::SmafTrack* t = f.tracks; t != nullptr; t = t->next) {
    std::printf("track %u %u %u %d %u\n", t->kind, t->number, t->sequenceType, t->durationBase,
                chimora::Chunk_Length(&t->sequenceData));
    if (t->kind != chimora::kSmafMa2Score && waves == nullptr) waves = t;
  }
  std::printf("duration %u\n", chimora::SmafFile_GetDuration(&f));
  for (int i = 2; i < argc && waves != nullptr; ++i) {
    const int id = std::atoi(argv[i]);
    const chimora::SmafWave* w = chimora::SmafTrack_FindWave(&f, waves, static_cast<uint8_t>(id));
    if (w == nullptr)
      std::printf("wave %d none\n", id);
    else
      std::printf("wave %d found %u %u %u %u %u\n", id, w->format.tag, w->format.rate, w->format.bits,
                  w->format.channels, w->length);
  }
  return 0;
}
