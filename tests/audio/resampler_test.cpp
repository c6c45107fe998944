// The resampler on its own: its frequency response, where an impulse lands, how it clips, and
// that its output depends neither on how the input is cut up nor on the processor's vector
// width.
#include "host/audio/resampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "host/audio/resampler_kernel.h"

namespace host {
namespace {

// Left channel `from` .. `from + count` of interleaved stereo.
std::vector<double> Left(const std::vector<std::int16_t>& s, std::size_t from, std::size_t count) {
  std::vector<double> left(count);
  for (std::size_t i = 0; i < count; ++i) left[i] = s[2 * (from + i)];
  return left;
}

// Amplitude of the component at `hz` (Goertzel's single bin, any frequency, under a
// Blackman-Harris window: leakage from a tone a few hundred bins away is far under -120 dB).
double Amplitude(const std::vector<double>& x, double rate, double hz) {
  const double n = static_cast<double>(x.size());
  std::complex<double> sum = 0;
  double gain = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double p = 2 * std::numbers::pi * static_cast<double>(i) / (n - 1);
    const double w =
        0.35875 - 0.48829 * std::cos(p) + 0.14128 * std::cos(2 * p) - 0.01168 * std::cos(3 * p);
    sum += w * x[i] * std::polar(1.0, -2 * std::numbers::pi * hz * static_cast<double>(i) / rate);
    gain += w;
  }
  return 2 * std::abs(sum) / gain;
}

std::vector<std::int16_t> Sine(double rate, double hz, std::size_t frames, double amplitude) {
  std::vector<std::int16_t> s(2 * frames);
  for (std::size_t i = 0; i < frames; ++i) {
    const double v =
        amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate);
    s[2 * i] = static_cast<std::int16_t>(std::lround(v));
    s[2 * i + 1] = static_cast<std::int16_t>(std::lround(-v));
  }
  return s;
}

std::vector<std::int16_t> Convert(double in_rate, double out_rate,
                                  const std::vector<std::int16_t>& in) {
  Resampler r(in_rate, out_rate);
  std::vector<std::int16_t> out;
  r.Process(in.data(), in.size() / 2, out);
  r.Flush(out);
  return out;
}

double Db(double ratio) {
  return 20 * std::log10(ratio);
}

// The frequency where the strongest image or alias of an input tone lands in the output:
// the first image (in - hz, going up) or the tone itself (going down), folded at out / 2.
double Spurious(double in_rate, double out_rate, double hz) {
  double f = in_rate < out_rate ? in_rate - hz : hz;
  f = std::fmod(f, out_rate);
  return f > out_rate / 2 ? out_rate - f : f;
}

constexpr double kAmplitude = 16'000;

// Tones in the pass band keep their level; tones whose images or aliases land in the pass band
// or in the audible band above it (to 20 kHz) leave them there at least 96 dB down.
TEST(ResamplerTest, PassBandIsFlatAndImagesAndAliasesStayUnderTheFloor) {
  struct Case {
    double in_rate, out_rate;
    std::vector<double> pass;      // Hz, through within 0.05 dB
    std::vector<double> spurious;  // Hz, whose image or alias must be 96 dB down
  };
  const Case cases[] = {
      {44'100, 48'000, {100, 1'000, 10'000, 19'800}, {5'000, 12'000, 15'900}},
      {38'587.5, 44'100, {1'000, 12'000, 17'300}, {8'000, 11'800, 14'300}},
      {19'293.75, 48'000, {1'000, 8'600}, {4'000, 8'600}},
      {44'100, 22'050, {1'000, 9'900}, {12'200, 16'000, 21'000}},
      {44'100, 47'999, {1'000, 19'800}, {15'900}},  // too many phases for a table
  };
  for (const Case& c : cases) {
    const std::size_t n = 16'384;
    // Far enough in that no window reaches back to the silence before the start.
    const auto skip = static_cast<std::size_t>(c.out_rate / 10);
    const auto frames = static_cast<std::size_t>((skip + n + 100) * c.in_rate / c.out_rate);
    for (const double hz : c.pass) {
      SCOPED_TRACE(::testing::Message()
                   << c.in_rate << " -> " << c.out_rate << ", " << hz << " Hz");
      const auto out = Convert(c.in_rate, c.out_rate, Sine(c.in_rate, hz, frames, kAmplitude));
      EXPECT_NEAR(Db(Amplitude(Left(out, skip, n), c.out_rate, hz) / kAmplitude), 0, 0.05);
    }
    for (const double hz : c.spurious) {
      const double lands = Spurious(c.in_rate, c.out_rate, hz);
      SCOPED_TRACE(::testing::Message() << c.in_rate << " -> " << c.out_rate << ", " << hz
                                        << " Hz, spurious at " << lands << " Hz");
      const auto out = Convert(c.in_rate, c.out_rate, Sine(c.in_rate, hz, frames, kAmplitude));
      EXPECT_LT(Db(Amplitude(Left(out, skip, n), c.out_rate, lands) / kAmplitude), -96);
    }
  }
}

// Music-like test input: a low tone and white noise, different on the two channels.
std::vector<std::int16_t> Noise(std::size_t frames) {
  std::vector<std::int16_t> s(2 * frames);
  std::uint32_t state = 12'345;
  for (std::size_t i = 0; i < 2 * frames; ++i) {
    state = state * 1'664'525u + 1'013'904'223u;
    const double tone = 9'000 * std::sin(static_cast<double>(i / 2) * (i % 2 ? 0.031 : 0.017));
    s[i] = static_cast<std::int16_t>(tone + static_cast<std::int16_t>(state >> 16) / 3);
  }
  return s;
}

struct Rates {
  double in_rate, out_rate;
};
// Up and down, exact tables from 1 to 2,560 phases (in groups of output frames; 1, 8 and 147
// rows need several rounds of the rows before the groups repeat), one whose groups would be
// too large (479 phases, sixteen rounds), and one with too many phases for a table.
const Rates kRates[] = {{44'100, 48'000}, {38'587.5, 44'100}, {19'293.75, 48'000}, {44'100, 22'050},
                        {48'000, 44'100}, {44'100, 47'900},   {44'100, 47'993}};

TEST(ResamplerTest, InputInPiecesGivesTheSameOutputAsInOnePiece) {
  const std::vector<std::int16_t> in = Noise(150'000);
  // The card's blocks are 1 to 64K frames; odd sizes shift every boundary against the phases.
  const std::size_t sizes[] = {1, 7, 630, 3, 65'536, 64, 4'097, 2};
  for (const Rates& r : kRates) {
    SCOPED_TRACE(::testing::Message() << r.in_rate << " -> " << r.out_rate);
    Resampler pieces(r.in_rate, r.out_rate);
    std::vector<std::int16_t> out;
    for (std::size_t at = 0, i = 0; at < in.size() / 2; ++i) {
      const std::size_t count = std::min(sizes[i % std::size(sizes)], in.size() / 2 - at);
      pieces.Process(in.data() + 2 * at, count, out);
      at += count;
    }
    pieces.Flush(out);
    EXPECT_EQ(out, Convert(r.in_rate, r.out_rate, in));
  }
}

TEST(ResamplerTest, FlushCompletesTheInputsLengthAtTheOutputRate) {
  struct Case {
    double in_rate, out_rate;
    std::size_t in_frames, out_frames;  // n x out / in, to the nearest frame
  };
  const Case cases[] = {
      {44'100, 48'000, 0, 0},           {44'100, 48'000, 1, 1},
      {44'100, 48'000, 147, 160},       {44'100, 48'000, 44'100, 48'000},
      {38'587.5, 44'100, 1'000, 1'143}, {44'100, 22'050, 3, 2},
      {44'100, 22'050, 5, 3},     // halves round up
      {44'100, 22'050, 100, 50},  // shorter than the filter's window
      {19'293.75, 48'000, 777, 1'933},  {44'100, 47'993, 100'000, 108'828},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.in_rate << " -> " << c.out_rate << ", " << c.in_frames << " frames");
    const auto out = Convert(c.in_rate, c.out_rate, Noise(c.in_frames));
    EXPECT_EQ(out.size() / 2, c.out_frames);
  }
}

// Output frame k is the input at time k x in / out: an impulse at input frame m peaks at
// m x out / in, evenly on both sides, with nothing ahead of its window.
TEST(ResamplerTest, AnImpulseLandsAtItsTimeAtTheOutputRate) {
  struct Case {
    double in_rate, out_rate;
    std::size_t in_frame, out_frame;
  };
  const Case cases[] = {{44'100, 48'000, 1'470, 1'600},
                        {38'587.5, 44'100, 700, 800},
                        {19'293.75, 48'000, 1'029, 2'560},
                        {44'100, 22'050, 1'000, 500},
                        {44'100, 47'993, 44'100, 47'993}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.in_rate << " -> " << c.out_rate);
    std::vector<std::int16_t> in(2 * 2 * c.in_frame, 0);
    in[2 * c.in_frame] = 20'000;
    in[2 * c.in_frame + 1] = -20'000;
    const auto out = Convert(c.in_rate, c.out_rate, in);
    ASSERT_GT(out.size(), 2 * c.out_frame + 2);
    std::size_t peak = 0;
    for (std::size_t k = 0; k < out.size() / 2; ++k) {
      if (std::abs(out[2 * k]) > std::abs(out[2 * peak])) peak = k;
    }
    EXPECT_EQ(peak, c.out_frame);
    EXPECT_NEAR(out[2 * peak - 2], out[2 * peak + 2], 1);
    EXPECT_EQ(out[2 * peak + 1], -out[2 * peak]);
    const ResamplerFilter filter(c.in_rate, c.out_rate);
    const double reach = (filter.taps() / 2.0) * c.out_rate / c.in_rate;
    for (std::size_t k = 0; k + reach + 1 < c.out_frame; ++k) ASSERT_EQ(out[2 * k], 0) << k;
  }
}

TEST(ResamplerTest, ASteadyLevelStaysExactlyThatLevel) {
  for (const Rates& r : kRates) {
    SCOPED_TRACE(::testing::Message() << r.in_rate << " -> " << r.out_rate);
    const std::vector<std::int16_t> in(2 * 20'000, -12'345);
    const auto out = Convert(r.in_rate, r.out_rate, in);
    const std::size_t n = out.size() / 2;
    for (std::size_t k = n / 4; k < 3 * n / 4; ++k) ASSERT_EQ(out[2 * k], -12'345) << k;
  }
}

// A full-scale square wave overshoots at its edges (the filter's ringing): the output clips
// there instead of wrapping round to the other sign.
TEST(ResamplerTest, OvershootBeyondFullScaleSaturates) {
  for (const Rates& r : kRates) {
    SCOPED_TRACE(::testing::Message() << r.in_rate << " -> " << r.out_rate);
    constexpr std::size_t kHalfPeriod = 50;
    std::vector<std::int16_t> in(2 * 20'000);
    for (std::size_t i = 0; i < in.size() / 2; ++i) {
      const std::int16_t v = (i / kHalfPeriod) % 2 ? -32'768 : 32'767;
      in[2 * i] = in[2 * i + 1] = v;
    }
    const auto out = Convert(r.in_rate, r.out_rate, in);
    const std::size_t n = out.size() / 2;
    std::int16_t low = 0, high = 0;
    for (std::size_t k = n / 4; k < 3 * n / 4; ++k) {
      const double t = static_cast<double>(k) * r.in_rate / r.out_rate;  // in input frames
      const double from_edge = std::fmod(t, kHalfPeriod);
      low = std::min(low, out[2 * k]);
      high = std::max(high, out[2 * k]);
      if (from_edge < 2 || from_edge > kHalfPeriod - 2) continue;
      const bool up = static_cast<std::size_t>(t / kHalfPeriod) % 2 == 0;
      ASSERT_EQ(out[2 * k] > 0, up) << k;
    }
    EXPECT_EQ(high, 32'767);
    EXPECT_EQ(low, -32'768);
  }
}

// The input of the loop-level tests, its channels apart.
struct Channels {
  std::vector<float> left, right;
  explicit Channels(const std::vector<std::int16_t>& samples)
      : left(samples.size() / 2), right(samples.size() / 2) {
    SamplesToChannels(samples.data(), left.size(), left.data(), right.data());
  }
};

// Everything the input makes at once, or in runs of `limits` frames (cycled) when given.
std::vector<std::int16_t> RunAll(const ResamplerFilter& filter, const Channels& in, KernelPath path,
                                 KernelForm form, const std::vector<std::size_t>& limits = {}) {
  std::vector<std::int16_t> out(2 * 80'000);
  ResamplePosition at;
  std::size_t made = 0;
  for (std::size_t i = 0;; ++i) {
    const std::size_t limit = limits.empty() ? out.size() / 2 : limits[i % limits.size()];
    const std::size_t n =
        ResampleRun(filter, in.left.data(), in.right.data(), in.left.size(), at,
                    std::min(limit, out.size() / 2 - made), out.data() + 2 * made, path, form);
    made += n;
    if (n == 0) break;
  }
  out.resize(2 * made);
  return out;
}

TEST(ResamplerTest, AllBuildsOfTheLoopsGiveTheSameBits) {
  const Channels in(Noise(30'000));
  for (const Rates& r : kRates) {
    SCOPED_TRACE(::testing::Message() << r.in_rate << " -> " << r.out_rate);
    const ResamplerFilter filter(r.in_rate, r.out_rate);
    for (const KernelForm form : {KernelForm::kBest, KernelForm::kRowByRow}) {
      const auto baseline = RunAll(filter, in, KernelPath::kBaseline, form);
      EXPECT_GT(baseline.size(), 20'000u);
      if (WideKernelAvailable()) {
        EXPECT_EQ(RunAll(filter, in, KernelPath::kWide, form), baseline);
      }
      if (WidestKernelAvailable()) {
        EXPECT_EQ(RunAll(filter, in, KernelPath::kWidest, form), baseline);
      }
    }
  }
}

// Runs that stop anywhere in a group of output frames and go on from there.
TEST(ResamplerTest, LoopsCutIntoRunsGiveTheSameBitsAsOneRun) {
  const Channels in(Noise(30'000));
  const std::vector<std::size_t> limits = {1, 17, 5, 16, 3, 64, 2, 31};
  for (const Rates& r : kRates) {
    SCOPED_TRACE(::testing::Message() << r.in_rate << " -> " << r.out_rate);
    const ResamplerFilter filter(r.in_rate, r.out_rate);
    for (const KernelPath path : {KernelPath::kBaseline, KernelPath::kBest}) {
      EXPECT_EQ(RunAll(filter, in, path, KernelForm::kBest, limits),
                RunAll(filter, in, path, KernelForm::kBest));
    }
  }
}

// Made in groups, the output is the same filter's as row by row: only the order of the sums
// differs, which moves a rounding by one step at most. Exact tables are grouped unless the
// groups would be too large.
TEST(ResamplerTest, GroupedAndRowByRowLoopsGiveTheSameFilter) {
  const Channels in(Noise(30'000));
  for (const Rates& r : kRates) {
    SCOPED_TRACE(::testing::Message() << r.in_rate << " -> " << r.out_rate);
    const ResamplerFilter filter(r.in_rate, r.out_rate);
    const bool too_large = r.out_rate == 47'900;
    EXPECT_EQ(filter.groups() != nullptr, !filter.interpolated() && !too_large);
    const auto grouped = RunAll(filter, in, KernelPath::kBest, KernelForm::kBest);
    const auto rows = RunAll(filter, in, KernelPath::kBest, KernelForm::kRowByRow);
    ASSERT_EQ(grouped.size(), rows.size());
    int largest = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      largest = std::max(largest, std::abs(grouped[i] - rows[i]));
    }
    EXPECT_LE(largest, 1);
  }
}

}  // namespace
}  // namespace host
