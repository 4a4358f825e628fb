// A small stand-in for libFuzzer's driver, for compilers without it: runs
// the corpus files, then -runs=N mutations of them (seeded by -seed=S),
// keeping a sample of the mutations as further corpus entries in memory.
#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Every target defines both.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
// A target returns 0 for an input it accepts or ignores and signals a fault by ending the process;
// the result is not looked at here.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Xorshift maps zero to zero, so the state must never be zero. That is why main sets the lowest
// bit of the given seed, which makes -seed=6 and -seed=7 the same run.
uint64_t state = 1;
uint64_t Next() {  // xorshift64*
  state ^= state >> 12;
  state ^= state << 25;
  state ^= state >> 27;
  return state * 2685821657736338717ULL;
}
// Gives a number from 0 to n - 1. For n of 0 it gives 0 without drawing from the generator.
size_t Below(size_t n) { return n ? static_cast<size_t>(Next() % n) : 0; }

// A file that cannot be opened adds no entry, while an empty one adds an empty entry.
void ReadFile(const std::string& path, std::vector<std::vector<uint8_t>>* corpus) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return;
  std::vector<uint8_t> bytes;
  uint8_t buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  std::fclose(f);
  corpus->push_back(std::move(bytes));
}

void ReadCorpus(const char* dir, std::vector<std::vector<uint8_t>>* corpus) {
  DIR* d = opendir(dir);
  // A path that does not open as a directory is read as a single file, so a saved input can be
  // named directly.
  if (!d) {
    ReadFile(dir, corpus);
    return;
  }
  std::vector<std::string> names;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  closedir(d);
  // readdir gives no fixed order, and entries are picked by index, so without the sort the same
  // seed could give different runs.
  std::sort(names.begin(), names.end());
  for (const auto& n : names) ReadFile(std::string(dir) + "/" + n, corpus);
}

// Works on its own copy of the entry, applying one to four steps. The corpus must not be empty,
// since the splice indexes into it.
std::vector<uint8_t> Mutate(std::vector<uint8_t> v, const std::vector<std::vector<uint8_t>>& corpus,
                            size_t maxLen) {
  int steps = 1 + static_cast<int>(Below(4));
  for (int s = 0; s < steps; ++s) {
    switch (Below(7)) {
      case 0:  // flip a bit
        if (!v.empty()) v[Below(v.size())] ^= static_cast<uint8_t>(1u << Below(8));
        break;
      case 1:  // set a byte
        if (!v.empty()) v[Below(v.size())] = static_cast<uint8_t>(Next());
        break;
      case 2:  // insert a byte
        if (v.size() < maxLen)
          v.insert(v.begin() + static_cast<long>(Below(v.size() + 1)), static_cast<uint8_t>(Next()));
        break;
      case 3:  // erase a run
        if (!v.empty()) {
          size_t at = Below(v.size());
          // The run is at most 8 bytes and ends within the input: with 10 bytes and at = 7, n is 1
          // to 3.
          size_t n = 1 + Below(std::min<size_t>(8, v.size() - at));
          v.erase(v.begin() + static_cast<long>(at), v.begin() + static_cast<long>(at + n));
        }
        break;
      case 4:  // truncate
        v.resize(Below(v.size() + 1));
        break;
      case 5: {  // splice with another entry
        const auto& o = corpus[Below(corpus.size())];
        if (!o.empty()) {
          size_t at = Below(v.size() + 1);
          size_t from = Below(o.size());
          v.resize(at);
          v.insert(v.end(), o.begin() + static_cast<long>(from), o.end());
        }
        break;
      }
      default: {  // interesting values
        static const uint8_t kValues[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0xC0, 0xC1, 0xC4};
        if (!v.empty()) v[Below(v.size())] = kValues[Below(sizeof kValues)];
        break;
      }
    }
  }
  // A splice may pass maxLen, and later steps may shrink the input again, so the limit is applied
  // once at the end.
  if (v.size() > maxLen) v.resize(maxLen);
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  long runs = 10000;
  size_t maxLen = 4096;
  std::vector<const char*> dirs;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "-runs=", 6) == 0) runs = std::atol(argv[i] + 6);
    else if (std::strncmp(argv[i], "-seed=", 6) == 0) state = std::strtoull(argv[i] + 6, nullptr, 10) | 1;
    else if (std::strncmp(argv[i], "-max_len=", 9) == 0) maxLen = std::strtoul(argv[i] + 9, nullptr, 10);
    else if (argv[i][0] != '-') dirs.push_back(argv[i]);
  }
  // Runs before the corpus is read, so files a target writes during its set-up are picked up.
  LLVMFuzzerInitialize(&argc, &argv);
  std::vector<std::vector<uint8_t>> corpus;
  for (const char* d : dirs) ReadCorpus(d, &corpus);
  // Gives Mutate something to pick from when no entry was read.
  if (corpus.empty()) corpus.push_back({});
  for (const auto& c : corpus) LLVMFuzzerTestOneInput(c.data(), c.size());
  size_t base = corpus.size();
  for (long r = 0; r < runs; ++r) {
    std::vector<uint8_t> input = Mutate(corpus[Below(corpus.size())], corpus, maxLen);
    LLVMFuzzerTestOneInput(input.data(), input.size());
    // At most 256 mutations are kept, about one in 64 of those longer than a byte, which bounds
    // memory over long runs.
    if (input.size() > 1 && corpus.size() < base + 256 && Below(64) == 0) corpus.push_back(input);
  }
  std::printf("fuzz: %ld runs from %zu corpus entries, no fault\n", runs, base);
  return 0;
}
