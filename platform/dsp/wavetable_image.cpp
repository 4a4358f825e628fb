// The board's wavetable region: the big-endian DLS bank built from the
// General MIDI sound font at build time (tools/gen_wavetable), held in the
// library's read-only data.
#include <cstddef>
#include <cstdint>

asm(".section .rodata\n"
    ".balign 16\n"
    ".global plat_dsp_wavetable\n"
    ".hidden plat_dsp_wavetable\n"
    "plat_dsp_wavetable:\n"
    ".incbin \"" PLAT_DSP_WAVETABLE "\"\n"
    ".global plat_dsp_wavetable_end\n"
    ".hidden plat_dsp_wavetable_end\n"
    "plat_dsp_wavetable_end:\n"
    ".previous\n");

extern "C" const uint8_t plat_dsp_wavetable[];
extern "C" const uint8_t plat_dsp_wavetable_end[];

namespace plat::dsp {

const uint8_t* BoardWavetable(size_t* size) {
  *size = static_cast<size_t>(plat_dsp_wavetable_end - plat_dsp_wavetable);
  return plat_dsp_wavetable;
}

}  // namespace plat::dsp
