// The log file of the media ciphers: one instance per process; what it is
// given is discarded.
#pragma once

class CLogFile {
 public:
  static CLogFile* Instance();
  void Log(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

 private:
  CLogFile() = default;
};
