// The gallery's built-in items: the placeholder picture and animation of
// the content model under each number, and silent tone sequences.
#include <cstring>

#include "libtessan/Sms/tsnsmslib/ems/ems_tags.h"
#include "libtessan/Sms/tsnsmslib/entry/gallery_node.h"

namespace {

// Builds the tables the gallery's built-in rows read: numbered pictures and animations that share
// one bitmap each, and tone sequences filled with the same pause. Nothing here is allocated, so
// users of these items must not free their data.
constexpr uint8_t kSide = 16;
constexpr uint8_t kAnimationFrames = 4;
constexpr uint16_t kAnimationFrameMs = 500;

constexpr EmsMedia Picture(uint8_t number) {
  EmsMedia m{};
  m.number = number;
  m.frames = 1;
  m.bitsPerPixel = 1;
  m.width = kSide;
  m.height = kSide;
  m.data = const_cast<uint8_t*>(NotDefinedPicture);
  return m;
}

constexpr EmsMedia Animation(uint8_t number) {
  EmsMedia m = Picture(number);
  // Everything else, the size included, comes from Picture; only the frame count, frame time and
  // data differ.
  m.frames = kAnimationFrames;
  m.frameTime = kAnimationFrameMs;
  m.data = const_cast<uint8_t*>(NotDefinedAnimation);
  return m;
}

GallerySounds MakeSounds() {
  GallerySounds s{};
  for (auto& tone : s.tone) std::memcpy(tone, Pause, sizeof Pause);
  return s;
}

}  // namespace

const EmsMedia UserDefPics[kGalleryBuiltinPictures] = {
    Picture(0), Picture(1), Picture(2), Picture(3),   Picture(4),   Picture(5),   Picture(6),
    Picture(7), Picture(8), Picture(9), Picture(10), Picture(11), Picture(12), Picture(13)};

const EmsMedia Animations[kGalleryBuiltinAnimations] = {
    Animation(0),  Animation(1),  Animation(2),  Animation(3),  Animation(4),
    Animation(5),  Animation(6),  Animation(7),  Animation(8),  Animation(9),
    Animation(10), Animation(11), Animation(12), Animation(13), Animation(14)};

// MakeSounds may run during start-up, so static initialisers in other source files must not read
// Sounds.
const GallerySounds Sounds = MakeSounds();
