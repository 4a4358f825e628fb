// The modules' logs: every line to the system log under "Voip", and on
// standard output with the module's prefix while its debug level reaches
// the line's level.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "libmerrow/audio/dsp_audio.h"
#include "libmerrow/foundation/audio_log.h"
#include "libmerrow/h323/config/hal_log.h"
#include "libmerrow/main/hcm_main.h"
#include "libmerrow/rtcp/qos_log.h"
#include "tests/libmerrow/merrow_test_support.h"

namespace {

using Logger = void (*)(int, const char*, ...);

// The attribute makes the compiler check the arguments from the third on against the format in the
// second.
void AudioDebugPrefix(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Gives mAAL_LogDebugPrefix the Logger signature used by the table. The arguments are formatted
// here because a va_list can't be passed on as "..."; the "%s" keeps a percent sign in the
// finished text from being read as a format.
void AudioDebugPrefix(int level, const char* fmt, ...) {
  char text[256];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  mAAL_LogDebugPrefix(level, "%s", text);
}

struct Case {
  const char* module;
  Logger log;
  // The module's own level variable, set for the row and put back afterwards.
  int* debug;
  int debug_level;
  int level;
  const char* printed;  // empty: nothing on standard output
};

// Rows sit on both sides of each boundary: QOS prints DEBUG at level 5 and ERROR at 4, HAL changes
// between 8 and 7. QOS and DAL error lines are expected with the AUDIO prefix. HAL at debug 0 and
// AUDIO at debug -1 print nothing, though the line's level is not above the debug level.
const Case kCases[] = {
    {"QOS", mQOS_Log, &vQOS_FuncDebug, 9, 5, "<QOS> DEBUG[5] - line 7\n"},
    {"QOS", mQOS_Log, &vQOS_FuncDebug, 9, 4, "<AUDIO> ERROR[4] - line 7\n"},
    {"QOS", mQOS_Log, &vQOS_FuncDebug, 4, 5, ""},
    {"HAL", mHAL_Log, &vHAL_FuncDebug, 9, 8, "<HAL> DEBUG[8] - line 7\n"},
    {"HAL", mHAL_Log, &vHAL_FuncDebug, 9, 7, "<HAL> ERROR[7] - line 7\n"},
    {"HAL", mHAL_Log, &vHAL_FuncDebug, 0, 0, ""},
    {"AUDIO", mAAL_Log, &vAUDIO_FuncDebug, 9, 7, "<AUDIO> DEBUG[7] - line 7\n"},
    {"AUDIO", mAAL_Log, &vAUDIO_FuncDebug, 9, 6, "<AUDIO> ERROR[6] - line 7\n"},
    {"AUDIO", mAAL_Log, &vAUDIO_FuncDebug, -1, -2, ""},
    {"AUDIO debug prefix", AudioDebugPrefix, &vAUDIO_FuncDebug, 9, 2, "<AUDIO> DEBUG[2] - line 7\n"},
    {"DAL", mDAL_Log, &vDAL_FuncDebug, 9, 4, "<DAL> DEBUG[4] - line 7\n"},
    {"DAL", mDAL_Log, &vDAL_FuncDebug, 9, 3, "<AUDIO> ERROR[3] - line 7\n"},
    {"DAL", mDAL_Log, &vDAL_FuncDebug, 3, 4, ""},
    {"HCM", mHCM_Log, &vHCM_FuncDebug, 9, 8, "<HCM> DEBUG[8] - line 7\n"},
    {"HCM", mHCM_Log, &vHCM_FuncDebug, 9, 1, "<HCM> ERROR[1] - line 7\n"},
    {"HCM", mHCM_Log, &vHCM_FuncDebug, 8, 9, ""},
};

TEST(ModuleLog, SystemLogAlwaysAndThePrefixWhileTheDebugLevelReaches) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.module) + " level " + std::to_string(c.level) + " at debug " +
                 std::to_string(c.debug_level));
    const int saved = *c.debug;
    // Starting from an empty log lets the comparison below prove exactly one line per call, also
    // for rows that print nothing.
    merrow_test::ClearSyslogLines();
    std::string printed;
    {
      // The capture ends with this block, before the checks, so failure messages reach the real
      // standard output.
      merrow_test::Capture out(1);
      *c.debug = c.debug_level;
      c.log(c.level, "line %d", 7);
      fflush(stdout);
      printed = out.Take();
      *c.debug = saved;
    }
    EXPECT_EQ(printed, c.printed);
    EXPECT_EQ(merrow_test::SyslogLines(),
              std::vector<std::string>{"Voip/" + std::to_string(c.level) + ": line 7"});
  }
}

}  // namespace
