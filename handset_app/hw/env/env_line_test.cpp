// ENV's line test: the keypad codes that check the display, the lights,
// the melody and the vibrator, and the automatic sequence of code 23.
#include "handset_app/hw/env/env_line_test.h"

#include "handset_app/hw/cyc/cyc.h"
#include "handset_app/hw/env/env.h"
#include "handset_app/hw/env/env_common.h"
#include "handset_app/ids/message_ids.h"
#include "platform/board/clock.h"

namespace hen_detail {
namespace {

// Remembers which tests are running, so that the next key can undo them. A sequence_step of -1
// means that no automatic sequence runs.
struct LineTest {
  uint8_t backlight_test = 0, vibrator_on = 0, melody_on = 0;
  int sequence_step = -1;  // code 23
};
LineTest g_test;

// The common starting picture of the tests: light on, display on, backlight at 184.
void RestoreDisplay() {
  cyc_SetDisplayState(kLightOn, 1, 0);
  Display().lcd_Control(kLcdDisplay, 1);
  WritePmu(kPmuBacklight, kBacklightFull);
}
void MelodyLight(bool on) { WritePmu(kPmuMelodyLight, on ? kBacklightFull : 0); }

}  // namespace

const RtkTransition* LineTestStart(RtkReceived*) {
  gv_hen_LineTestFlag = 1;
  g_test.backlight_test = g_test.vibrator_on = g_test.melody_on = 0;
  RestoreDisplay();
  return nullptr;
}

namespace {

// Code 23: the automatic sequence, one step a timer on the board clock.
struct SequenceStep {
  // Red, green and blue in 5, 6 and 5 bits: 0xF800 is red, 0x07E0 green, 0x001F blue. Used by kind
  // 0 alone.
  uint16_t colour;
  int kind;  // 0 colour, 1 bright backlight, 2 melody, 3 vibrator
  uint32_t ticks;
};
// Five colours of 1 s, then 3 s of backlight, 2 s of melody and 2 s of vibrator: 12 s in all.
constexpr SequenceStep kSequence[] = {
    {0xF800, 0, kRtkTicksPerSecond},     {0x07E0, 0, kRtkTicksPerSecond},
    {0x001F, 0, kRtkTicksPerSecond},     {0xFFFF, 0, kRtkTicksPerSecond},
    {0x0000, 0, kRtkTicksPerSecond},     {0, 1, 3 * kRtkTicksPerSecond},
    {0, 2, 2 * kRtkTicksPerSecond},      {0, 3, 2 * kRtkTicksPerSecond},
};
constexpr int kSequenceSteps = static_cast<int>(sizeof kSequence / sizeof kSequence[0]);

// Undoes what StepAction switched on. Colours need nothing, because the next step or the final
// RestoreDisplay follows.
void EndStep(int step) {
  switch (kSequence[step].kind) {
    case 1: WritePmu(kPmuBacklight, kBacklightFull); break;
    case 2: Melody().hmel_StopMelody(); break;
    case 3: Melody().hmel_SetVibrator(0); break;
    default: break;
  }
}
// Touches neither the timer nor g_test, which lets hw_RunSelfTest share it.
void StepAction(int step) {
  const SequenceStep& s = kSequence[step];
  RestoreDisplay();
  switch (s.kind) {
    case 0: Display().lcd_FillScreenAndRefresh(s.colour); break;
    case 1: WritePmu(kPmuBacklight, kBacklightBright); break;
    case 2: Melody().hmel_StartMelody(1, 5, 5); break;
    case 3: Melody().hmel_SetVibrator(1); break;
    default: break;
  }
}
void BeginStep(int step) {
  g_test.sequence_step = step;
  StartTimer(ENV_LINE_TEST_STEP_TIMER, kSequence[step].ticks);
  StepAction(step);
}
// Does nothing when no sequence runs. Setting the step to -1 also makes LineTestStep ignore an
// expiry that is still on its way.
void StopSequence() {
  if (g_test.sequence_step < 0) return;
  RtkStopTimer(ENV_LINE_TEST_STEP_TIMER);
  EndStep(g_test.sequence_step);
  g_test.sequence_step = -1;
}

}  // namespace

// Ends the current step and begins the next. After step 7, 7 + 1 is no longer below 8, so the
// sequence closes and the display is restored.
const RtkTransition* LineTestStep(RtkReceived*) {
  if (g_test.sequence_step < 0) return nullptr;
  EndStep(g_test.sequence_step);
  if (g_test.sequence_step + 1 < kSequenceSteps) {
    BeginStep(g_test.sequence_step + 1);
  } else {
    g_test.sequence_step = -1;
    RestoreDisplay();
  }
  return nullptr;
}

namespace {

// Stops the cycle process's light timers, so that none of them changes the lights during a test.
void StopCycLights() {
  for (RtkTimerId id : {CYC_MAINLIGHT_ON_TIMER, CYC_BACKLIGHT_ON_TIMER, CYC_MAINLIGHT_OFF_TIMER,
                        CYC_MAINLIGHT_MIN_OFF_TIMER, CYC_BACKLIGHT_OFF_TIMER, CYC_LED_OFF_TIMER}) {
    RtkStopTimer(id);
  }
}

}  // namespace

// First stops the running tests that the new code does not belong to, then restores the display,
// then acts on the code. Code 16 after 15, for example, silences the melody before the vibrator
// starts; 15 pressed twice lets it play on.
const RtkTransition* LineTestKey(RtkReceived* r) {
  const uint8_t code = ParamByte(r, 8);
  if (g_test.melody_on && code != 15) {
    Melody().hmel_StopMelody();
    g_test.melody_on = 0;
  }
  if (g_test.vibrator_on && code != 16) {
    Melody().hmel_SetVibrator(0);
    g_test.vibrator_on = 0;
  }
  if (code != 23) StopSequence();
  // Code 10 is a toggle: its flag must survive until the switch below, where it decides between
  // dark and lit.
  if (code != 10) {
    RestoreDisplay();
    WritePmu(kPmuBacklight, kBacklightFull);
    StopCycLights();
    if (g_test.backlight_test) {
      Display().lcd_Control(kLcdBacklightTest, 0);
      RestoreDisplay();
      WritePmu(kPmuBacklight, kBacklightFull);
      g_test.backlight_test = 0;
    }
  }
  switch (code) {
    case 1: Display().lcd_FillScreenAndRefresh(0xF800); MelodyLight(false); break;
    case 2: Display().lcd_FillScreenAndRefresh(0x07E0); MelodyLight(false); break;
    case 3: Display().lcd_FillScreenAndRefresh(0x001F); MelodyLight(true); break;
    case 8: Display().lcd_FillScreenAndRefresh(0xFFFF); MelodyLight(false); break;
    case 9: Display().lcd_FillScreenAndRefresh(0x0000); MelodyLight(false); break;
    case 10:
      MelodyLight(false);
      if (g_test.backlight_test) {
        WritePmu(kPmuBacklight, kBacklightFull);
        g_test.backlight_test = 0;
      } else {
        Display().lcd_DrawStartImage();
        cyc_SetDisplayState(kLightDimmed, kKeep, kKeep);
        Display().lcd_Control(kLcdDisplay, 0);
        WritePmu(kPmuBacklight, 0);
        g_test.backlight_test = 1;
      }
      break;
    case 15:
      if (!g_test.melody_on) {
        Melody().hmel_StartMelody(1, 5, 5);
        g_test.melody_on = 1;
      }
      break;
    case 16:
      if (!g_test.vibrator_on) {
        Melody().hmel_SetVibrator(1);
        g_test.vibrator_on = 1;
      }
      break;
    case 23:
      if (g_test.sequence_step < 0) BeginStep(0);
      break;
    // Leaves the line test. Melody, vibrator and sequence were already stopped above, so just the
    // lights, the display and the flag remain.
    case 30:
      cyc_SetDisplayState(kLightDimmed, 1, 0);
      gv_hen_LineTestFlag = 0;
      Display().lcd_Control(kLcdDisplay, 0);
      WritePmu(kPmuBacklight, 0);
      MelodyLight(false);
      Mmi().eng_ShowText(112);
      break;
    default:
      break;
  }
  return nullptr;
}

}  // namespace hen_detail

// Runs the steps of code 23 in the caller's thread, without kernel timers. The tick count is
// widened and multiplied before the division, so that no fraction of a second is lost early.
void hw_RunSelfTest(void) {
  using hen_detail::kSequence;
  for (int step = 0; step < hen_detail::kSequenceSteps; ++step) {
    hen_detail::StepAction(step);
    plat::board::Clock::SleepFor(static_cast<plat::board::Nanos>(kSequence[step].ticks) * plat::board::kSeconds /
                                 kRtkTicksPerSecond);
    hen_detail::EndStep(step);
  }
  hen_detail::RestoreDisplay();
}
