// Services the program exports to the libraries it loads. They are defined
// only here; the libraries declare them and bind to them by name.
#pragma once

extern "C" {

// One line to the system log under `ident`, printf-style.
void orvex_syslog(const char* ident, int level, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

}  // extern "C"
