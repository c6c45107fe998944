/*
 * Maps effect numbers to display names through a 128-entry table built at compile time. The sparse
 * list of number and name pairs is spread over the table, so a lookup is one array index with no
 * search, and a second compile-time step holds the listed names to the dump's column width.
 */
#include "apps/krolplay/effect_names.h"

#include <array>

#include "player/loaders/effect_numbers.h"

namespace krolplay {

namespace {

using namespace player;

struct Named {
  std::uint8_t effect;
  std::string_view name;
};

// By engine number. 08h comes from both 8xx and E8x, 0Eh and 0Fh from Fxx by its value.
constexpr Named kModNames[] = {
    {kEffectArpeggio, "0xy arpeggio"},
    {kEffectPortaUp, "1xx porta up"},
    {kEffectPortaDown, "2xx porta down"},
    {kEffectTonePorta, "3xx tone porta"},
    {kEffectVibrato, "4xy vibrato"},
    {kEffectTonePortaVolumeSlide, "5xy porta+slide"},
    {kEffectVibratoVolumeSlide, "6xy vibrato+slide"},
    {kEffectTremolo, "7xy tremolo"},
    {kEffectSetPanning, "8xx panning"},
    {kEffectSampleOffset, "9xx offset"},
    {kEffectVolumeSlide, "Axy volume slide"},
    {kEffectPositionJump, "Bxx jump"},
    {kEffectSetVolume, "Cxx volume"},
    {kEffectPatternBreak, "Dxx break"},
    {kEffectSetTempo, "Fxx tempo"},
    {kEffectSetSpeed, "Fxx speed"},
    {kEffectFilter, "E0x filter"},
    {kEffectFinePortaUp, "E1x fine up"},
    {kEffectFinePortaDown, "E2x fine down"},
    {kEffectGlissando, "E3x glissando"},
    {kEffectVibratoWaveform, "E4x vibrato wave"},
    {kEffectSetFinetune, "E5x finetune"},
    {kEffectPatternLoop, "E6x loop"},
    {kEffectTremoloWaveform, "E7x tremolo wave"},
    {kEffectPanningSlide, "--- panning slide"},
    {kEffectRetrigger, "E9x retrigger"},
    {kEffectFineVolumeUp, "EAx fine vol up"},
    {kEffectFineVolumeDown, "EBx fine vol down"},
    {kEffectNoteCut, "ECx note cut"},
    {kEffectNoteDelay, "EDx note delay"},
    {kEffectPatternDelay, "EEx row delay"},
    {kEffectUnused1F, "EFx (none)"},
    {kEffectTremor, "--- tremor"},
    {kEffectExtraFinePortaUp, "--- x-fine up"},
    {kEffectExtraFinePortaDown, "--- x-fine down"},
    {kEffectSetGlobalVolume, "--- global volume"},
    {kEffectFineVibrato, "--- fine vibrato"},
    {kEffectGlobalVolumeSlide, "--- global slide"},
    {kEffectSetEnvelopePosition, "--- envelope pos"},
};

// The order matters: the placeholder goes in everywhere first, the listed names overwrite it, and
// the empty cell is blanked last. If a number were listed twice, the later name would win.
constexpr std::array<std::string_view, 128> BuildModTable() {
  std::array<std::string_view, 128> t{};
  for (auto& name : t) name = "--- (none)";
  for (const Named& n : kModNames) t[n.effect] = n.name;
  t[kEffectNone] = "";
  return t;
}

constexpr std::array<std::string_view, 128> kModTable = BuildModTable();

// A listed name longer than the column stops the build instead of pushing the dump out of line.
static_assert([] {
  for (const Named& n : kModNames) {
    if (n.name.size() > kEffectNameWidth) return false;
  }
  return true;
}());

}  // namespace

// The mask keeps the index inside the table for any byte: 84h gives the same name as 04h. The view
// refers to a string literal, so it stays valid for the whole run.
std::string_view ModCommandName(std::uint8_t effect) {
  return kModTable[effect & 0x7F];
}

}  // namespace krolplay
