// The block mixer against a plain frame-by-frame model of the chip, bit for bit: every frame
// outputs each active voice's interpolated point times volume and pan, then advances the
// position (handling the boundary), then counts towards the next ramp update. Random voices with
// short loops, fast steps, ramps of every interval, register writes and stores into card memory
// in mid-run exercise every split and every shortcut the mixer takes (boundaries, ramp updates,
// block edges, writes, voices that hold one point).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "gus_fixture.h"
#include "platform/gus/gf1_voice.h"

namespace platform::testing {
namespace {

struct ModelVoice {
  std::uint8_t control = 0x03;
  std::uint16_t fc = 0;
  std::uint32_t start = 0, end = 0, pos = 0;
  std::uint16_t volume = 0;
  std::uint8_t rate = 0, ramp_start = 0, ramp_end = 0, ramp_control = 0x03, pan = 7;
  int since_update = 0;
};

class ModelCard {
 public:
  explicit ModelCard(std::vector<std::uint8_t> dram) : dram_(std::move(dram)) {}

  void Poke(std::uint32_t address, std::uint8_t value) { dram_[address] = value; }

  void Write(int voice, std::uint8_t reg, std::uint16_t value) {
    ModelVoice& v = voices_[voice];
    const auto byte = static_cast<std::uint8_t>(value);
    auto high = [](std::uint32_t p, std::uint16_t h) {
      return ((h & 0x1FFFu) << 16) | (p & 0xFFFF);
    };
    auto low = [](std::uint32_t p, std::uint16_t l) { return (p & 0x1FFF0000) | l; };
    switch (reg) {
      case 0x00:
        v.control = static_cast<std::uint8_t>((byte & 0x7F) | (v.control & 0x80));
        break;
      case 0x01:
        v.fc = value;
        break;
      case 0x02:
        v.start = high(v.start, value);
        break;
      case 0x03:
        v.start = low(v.start, value & 0xFFE0);
        break;
      case 0x04:
        v.end = high(v.end, value);
        break;
      case 0x05:
        v.end = low(v.end, value & 0xFFE0);
        break;
      case 0x06:
        v.rate = byte;
        break;
      case 0x07:
        v.ramp_start = byte;
        break;
      case 0x08:
        v.ramp_end = byte;
        break;
      case 0x09:
        v.volume = value >> 4;
        break;
      case 0x0A:
        v.pos = high(v.pos, value);
        break;
      case 0x0B:
        v.pos = low(v.pos, value);
        break;
      case 0x0C:
        v.pan = byte & 0x0F;
        break;
      case 0x0D:
        v.ramp_control = static_cast<std::uint8_t>((byte & 0x7F) | (v.ramp_control & 0x80));
        if ((v.ramp_control & 0x03) == 0) v.since_update = 0;
        break;
      case 0x0E:
        active_ = std::clamp((byte & 0x1F) + 1, 14, 32);
        break;
      case 0x4C:
        if (!(byte & 0x01)) {
          voices_ = {};
          active_ = 14;
          reset_ = 0;
        } else {
          reset_ = (reset_ & 0x01) ? (byte & 0x07) : 0x01;
        }
        break;
      default:
        break;
    }
  }

  // One frame; returns left and right in output units. The arithmetic is the chip's fixed-point
  // law: each side's gain is volume (Q20) times pan (Q15) rounded to Q16 at half scale, each
  // product is floored to 1/256 of an output step, and the sum is floored and saturated.
  std::pair<int, int> Frame() {
    std::int64_t left = 0, right = 0;
    if (!(reset_ & 0x01)) return {0, 0};
    for (int i = 0; i < active_; ++i) {
      ModelVoice& v = voices_[i];
      const std::int64_t point = Point(v);
      const std::int64_t volume =
          v.volume == 0 ? 0 : ((256 + (v.volume & 0xFF)) << (v.volume >> 8)) >> 4;
      auto side = [&](double share) {
        const std::int64_t pan = std::lround(std::sqrt(share) * 32768);
        const std::int64_t gain = (volume * pan + (1 << 19)) >> 20;
        return (point * gain) >> 8;
      };
      left += side((15 - v.pan) / 15.0);
      right += side(v.pan / 15.0);
      if ((v.control & 0x03) == 0) Advance(v);
      if ((v.ramp_control & 0x03) == 0 && ++v.since_update >= (1 << (3 * (v.rate >> 6)))) {
        v.since_update = 0;
        RampUpdate(v);
      }
    }
    if (!(reset_ & 0x02)) return {0, 0};
    auto out = [](std::int64_t sum) {
      return static_cast<int>(std::clamp<std::int64_t>(sum >> 8, -32768, 32767));
    };
    return {out(left), out(right)};
  }

  const ModelVoice& voice(int i) const { return voices_[i]; }

 private:
  int At(const ModelVoice& v, std::uint32_t a) const {
    a &= 0xFFFFF;
    if (v.control & 0x04) {
      const std::uint32_t b = (a & 0xC0000) | ((a & 0x1FFFF) << 1);
      return static_cast<std::int16_t>(dram_[b] | (dram_[b + 1] << 8));
    }
    return static_cast<std::int8_t>(dram_[a]) * 256;
  }
  int Point(const ModelVoice& v) const {
    const std::uint32_t a = v.pos >> 9;
    const int p0 = At(v, a);
    const int p1 = At(v, a + 1);
    return p0 + static_cast<int>(std::floor((p1 - p0) * static_cast<double>(v.pos & 511) / 512));
  }
  static void Advance(ModelVoice& v) {
    const std::int64_t step = v.fc >> 1;
    const bool back = v.control & 0x40;
    const bool loop = v.control & 0x08;
    const bool bidirectional = loop && (v.control & 0x10);
    const bool rollover = !loop && (v.ramp_control & 0x04);
    std::int64_t p = std::int64_t{v.pos} + (back ? -step : step);
    const std::int64_t start = v.start, end = v.end;
    if (!back && p >= end) {
      const std::int64_t over = p - end;
      if (bidirectional) {
        v.control |= 0x40;
        p = end - over;
      } else if (loop) {
        p = start + over;
      } else if (!rollover) {
        v.control |= 0x01;
        p = end;
      }
      if (v.control & 0x20) v.control |= 0x80;
    } else if (back && p <= start) {
      const std::int64_t over = start - p;
      if (bidirectional) {
        v.control &= 0xBF;
        p = start + over;
      } else if (loop) {
        p = end - over;
      } else if (!rollover) {
        v.control |= 0x01;
        p = start;
      }
      if (v.control & 0x20) v.control |= 0x80;
    }
    v.pos = static_cast<std::uint32_t>(p) & ((1u << 29) - 1);
  }
  static void RampUpdate(ModelVoice& v) {
    const int inc = v.rate & 0x3F;
    const int lo = v.ramp_start << 4;
    const int hi = v.ramp_end << 4;
    const bool down = v.ramp_control & 0x40;
    const int level = down ? v.volume - inc : v.volume + inc;
    if (down ? level > lo : level < hi) {
      v.volume = static_cast<std::uint16_t>(level);
      return;
    }
    if (v.ramp_control & 0x20) v.ramp_control |= 0x80;
    if (!(v.ramp_control & 0x08)) {
      v.volume = static_cast<std::uint16_t>(down ? lo : hi);
      v.ramp_control |= 0x01;
      return;
    }
    const int over = down ? lo - level : level - hi;
    int next;
    if (v.ramp_control & 0x10) {
      v.ramp_control ^= 0x40;
      next = down ? lo + over : hi - over;
    } else {
      next = down ? hi - over : lo + over;
    }
    v.volume = static_cast<std::uint16_t>(std::clamp(next, 0, 0xFFF));
  }

  std::vector<std::uint8_t> dram_;
  std::array<ModelVoice, 32> voices_{};
  int active_ = 14;
  std::uint8_t reset_ = 0;
};

class MixerModelTest : public GusFixture {
 protected:
  // A register write, or with voice -1 a store of `value` into card memory at `address`.
  struct Logged {
    std::uint64_t frame;
    int voice;
    std::uint8_t reg;
    std::uint16_t value;
    std::uint32_t address = 0;
  };

  std::uint32_t Random(std::uint32_t below) { return static_cast<std::uint32_t>(rng() % below); }

  // A voice with a short region somewhere in the filled area, random mode, step, volume, pan
  // and ramp.
  void RandomVoice(int voice) {
    const bool sixteen = Random(3) == 0;
    const std::uint32_t length = 2 + Random(Random(4) == 0 ? 400 : 60);
    // Mostly in the filled middle (8-bit: bytes 10000h-2FFFFh; 16-bit: words 8000h-17FFFh, the
    // same bytes); sometimes at the top of bank 0 (16-bit: the neighbour of the last word is the
    // bank's first) or of memory (8-bit: the neighbour is byte 0).
    const bool top = Random(5) == 0;
    std::uint32_t first = sixteen ? 0x8100 + Random(0xF000 - length) : 0x10100 + Random(0x1FC00);
    if (top) first = (sixteen ? 0x1FFFF : 0xFFFFF) - Random(std::min(length, 0x100u)) - length;
    const std::uint32_t start = (first << 9) | (Random(16) << 5);
    const std::uint32_t end = ((first + length) << 9) | (Random(16) << 5);
    static constexpr std::uint8_t kModes[] = {0x00, 0x08, 0x18, 0x10, 0x20, 0x28, 0x38};
    std::uint8_t control = kModes[Random(std::size(kModes))] | (sixteen ? 0x04 : 0);
    if (Random(3) == 0) control |= 0x40;
    static constexpr std::uint8_t kRamps[] = {0x03, 0x03, 0x00, 0x40, 0x08, 0x48,
                                              0x18, 0x58, 0x20, 0x04, 0x0B, 0x38};
    Select(voice);
    Write8(0x00, 0x03);
    Write8(0x0D, 0x03);
    Write16(0x01, static_cast<std::uint16_t>(Random(8) == 0 ? Random(0x10000) : Random(6000)));
    WriteAddress(0x02, start);
    WriteAddress(0x04, end);
    WriteAddress(0x0A, start + Random(end - start + 1));
    Write16(0x09, static_cast<std::uint16_t>(Random(0x10000)));
    Write8(0x0C, static_cast<std::uint8_t>(Random(16)));
    Write8(0x06, static_cast<std::uint8_t>(Random(256)));
    Write8(0x07, static_cast<std::uint8_t>(0x04 + Random(0x60)));
    Write8(0x08, static_cast<std::uint8_t>(0x80 + Random(0x7C)));
    Write8(0x0D, kRamps[Random(std::size(kRamps))]);
    Write8(0x00, control);
  }

  // One of the writes a driver makes while a voice plays.
  void RandomWrite(int voice) {
    Select(voice);
    switch (Random(9)) {
      case 0:
        Write16(0x01, static_cast<std::uint16_t>(Random(8000)));
        break;
      case 1:
        Write16(0x09, static_cast<std::uint16_t>(Random(0x10000)));
        break;
      case 2:
        Write8(0x06, static_cast<std::uint8_t>(Random(256)));
        break;
      case 3:
        Write8(0x0D, static_cast<std::uint8_t>(Random(2) ? 0x00 : 0x40));
        break;
      case 4:
        Write8(0x0C, static_cast<std::uint8_t>(Random(16)));
        break;
      case 5:
        RandomVoice(voice);
        break;
      case 6: {
        // New data under the voice's current point: a held voice must sound it from here on.
        const gf1::Voice& v = gus.VoiceState(voice);
        const std::uint32_t a = (v.position >> 9) & 0xFFFFF;
        const std::uint32_t at = (v.control & 0x04) ? gf1::WordPointAddress(a) + Random(2) : a;
        const auto value = static_cast<std::uint8_t>(Random(256));
        Poke(at, value);
        log.push_back({gus.FramesRendered(), -1, 0, value, at});
        Select(voice);
        break;
      }
      case 7:
        // A write the mixer does not see (timer 1's count): the frames around it stay the same.
        Write8(0x46, static_cast<std::uint8_t>(Random(256)));
        break;
      default:
        Write8(0x0E, static_cast<std::uint8_t>(0xC0 | (13 + Random(6))));
        break;
    }
  }

  std::mt19937 rng;
  std::vector<Logged> log;
};

TEST_F(MixerModelTest, BlockMixerMatchesTheFrameByFrameModel) {
  gus.ObserveRegisterWrites([&](VirtualTime, int voice, std::uint8_t reg, std::uint16_t value) {
    log.push_back({gus.FramesRendered(), voice, reg, value});
  });
  std::vector<std::uint8_t> dram(Gus::kDramBytes, 0);
  // Random data in the middle, at the start and the top of bank 0 and at the top of memory.
  for (auto [from, to] : {std::pair{0x0u, 0x400u}, std::pair{0x10000u, 0x30000u},
                          std::pair{0x3F800u, 0x40000u}, std::pair{0xFFC00u, 0x100000u}}) {
    for (std::uint32_t a = from; a < to; ++a) {
      dram[a] = static_cast<std::uint8_t>(Random(256));
      Poke(a, dram[a]);
    }
  }
  for (std::uint32_t seed = 1; seed <= 100; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    rng.seed(seed);
    log.clear();
    Write8(0x4C, 0x00);
    std::vector<AudioChunk> chunks;
    gus.DrainOutput(chunks);
    const std::uint64_t base = gus.FramesRendered();
    StartCard(14 + static_cast<int>(Random(4)));
    for (int v = 0; v < 8; ++v) RandomVoice(v);
    // The card's voices at each write, to compare with the model on the same frame.
    std::vector<std::pair<std::uint64_t, std::array<gf1::Voice, 8>>> snapshots;
    for (int event = 0; event < 40; ++event) {
      RunFrames(1 + Random(300));
      std::array<gf1::Voice, 8> state;
      for (int v = 0; v < 8; ++v) state[v] = gus.VoiceState(v);
      snapshots.emplace_back(gus.FramesRendered(), state);
      RandomWrite(static_cast<int>(Random(8)));
    }
    RunFrames(500);
    chunks.clear();
    gus.DrainOutput(chunks);
    std::vector<std::int16_t> out;
    for (const AudioChunk& c : chunks) out.insert(out.end(), c.samples.begin(), c.samples.end());
    const std::uint64_t frames = out.size() / 2;
    ASSERT_EQ(base + frames, gus.FramesRendered());
    std::array<gf1::Voice, 8> last;
    for (int v = 0; v < 8; ++v) last[v] = gus.VoiceState(v);
    snapshots.emplace_back(base + frames, last);

    ModelCard model(dram);
    std::size_t next = 0;
    auto apply_until = [&](std::uint64_t frame) {
      for (; next < log.size() && log[next].frame <= frame; ++next) {
        const Logged& e = log[next];
        if (e.voice < 0) {
          model.Poke(e.address, static_cast<std::uint8_t>(e.value));
        } else {
          model.Write(e.voice, e.reg, e.value);
        }
      }
    };
    auto snapshot = snapshots.begin();
    for (std::uint64_t f = 0; f < frames; ++f) {
      apply_until(base + f);
      const auto [left, right] = model.Frame();
      ASSERT_EQ(out[2 * f], left) << "frame " << f;
      ASSERT_EQ(out[2 * f + 1], right) << "frame " << f;
      for (; snapshot != snapshots.end() && snapshot->first == base + f + 1; ++snapshot) {
        for (int v = 0; v < 8; ++v) {
          SCOPED_TRACE(::testing::Message() << "voice " << v << " after frame " << f);
          const gf1::Voice& card = snapshot->second[v];
          const ModelVoice& want = model.voice(v);
          ASSERT_EQ(card.position, want.pos);
          ASSERT_EQ(card.control, want.control);
          ASSERT_EQ(card.volume, want.volume);
          ASSERT_EQ(card.ramp_control, want.ramp_control);
        }
      }
    }
    EXPECT_EQ(snapshot, snapshots.end());
    for (const Logged& e : log) {
      if (e.voice < 0) dram[e.address] = static_cast<std::uint8_t>(e.value);
    }
  }
}

}  // namespace
}  // namespace platform::testing

namespace platform::testing {
namespace {

using RampIntervalTest = GusFixture;

TEST_F(RampIntervalTest, SlowerRateAfterAnEveryFrameStretchCountsFromTheLastUpdate) {
  StartCard();
  Select(0);
  Write16(0x09, 0x8000);
  Write8(0x07, 0x40);
  Write8(0x08, 0xF0);
  Write8(0x06, 0x41);  // increment 1 every 8 frames
  Write8(0x0D, 0x00);
  RunFrames(3);
  EXPECT_EQ(gus.VoiceState(0).volume, 0x800);
  Write8(0x06, 0x01);  // every frame
  RunFrames(2);
  const std::uint16_t level = gus.VoiceState(0).volume;
  Write8(0x06, 0x41);  // back to every 8 frames: 8 frames after the last update
  RunFrames(7);
  EXPECT_EQ(gus.VoiceState(0).volume, level);
  RunFrames(1);
  EXPECT_EQ(gus.VoiceState(0).volume, level + 1);
}

}  // namespace
}  // namespace platform::testing
