// The seed a fuzz target starts from, written into each corpus folder it
// is given that is still empty.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

inline void WriteSeedsInto(int argc, char** argv, const std::vector<std::string>& seeds) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-') continue;
    std::error_code ec;
    std::filesystem::create_directories(argv[i], ec);
    if (ec || !std::filesystem::is_empty(argv[i], ec) || ec) continue;
    for (size_t k = 0; k < seeds.size(); ++k) {
      const std::string path = std::string(argv[i]) + "/seed" + std::to_string(k);
      if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(seeds[k].data(), 1, seeds[k].size(), f);
        std::fclose(f);
      }
    }
  }
}
