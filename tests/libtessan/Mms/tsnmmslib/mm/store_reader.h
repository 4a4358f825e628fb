// The store's files read by mms_store.py (plain struct, written from the
// file formats), so that what the engine writes is checked by a second
// reader: the count and each record's fields, or why the file is malformed.
#pragma once

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/spawn.h"
#include "tests/support/temp_root.h"

namespace handset_testing {

struct StoreListing {
  std::string text;       // the reader's whole output
  std::string malformed;  // why, when the reader refused the file
  long count = -1;
  // Each record (or part): field name to its JSON value.
  std::vector<std::map<std::string, std::string>> records;
  std::map<std::string, std::string> head;
};

inline std::map<std::string, std::string> StoreFields(const std::string& words) {
  std::map<std::string, std::string> fields;
  std::istringstream in(words);
  std::string w;
  while (in >> w) {
    const size_t eq = w.find('=');
    if (eq != std::string::npos) fields[w.substr(0, eq)] = w.substr(eq + 1);
  }
  return fields;
}

inline StoreListing ShowStoreFile(const char* command, const std::string& path) {
  TempDir dir("mms-store-reader");
  const RunResult r = RunProgram({"python3", MMS_STORE_PY, command, path}, dir.path());
  StoreListing l;
  l.text = r.out + r.err;
  std::istringstream in(r.out);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("count ", 0) == 0) l.count = std::stol(line.substr(6));
    if (line.rfind("body ", 0) == 0) l.head = StoreFields(line.substr(5));
    if (line.rfind("record ", 0) == 0 || line.rfind("part ", 0) == 0) {
      l.records.push_back(StoreFields(line.substr(line.find(' ') + 1)));
    }
    if (line.rfind("malformed: ", 0) == 0) l.malformed = line.substr(11);
  }
  if (r.status != 0 && l.malformed.empty()) l.malformed = "reader status " + std::to_string(r.status) + ": " + l.text;
  return l;
}

inline StoreListing ShowIndex(const std::string& path) { return ShowStoreFile("show-index", path); }
inline StoreListing ShowBody(const std::string& path) { return ShowStoreFile("show-body", path); }

// Writes the store a JSON spec describes under `root` (see mms_store.py).
inline RunResult WriteStore(const std::string& root, const std::string& spec) {
  TempDir dir("mms-store-writer");
  std::ofstream(dir.path() + "/spec.json") << spec;
  return RunProgram({"python3", MMS_STORE_PY, "write-store", root, dir.path() + "/spec.json"}, dir.path());
}

}  // namespace handset_testing
