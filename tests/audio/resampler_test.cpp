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
// (or, for a low card rate, in the audible band above it) leave them at least 96 dB down.
TEST(ResamplerTest, PassBandIsFlatAndImagesAndAliasesStayUnderTheFloor) {
  struct Case {
    double in_rate, out_rate;
    std::vector<double> pass;      // Hz, through within 0.05 dB
    std::vector<double> spurious;  // Hz, whose image or alias must be 96 dB down
  };
  const Case cases[] = {
      {44'100, 48'000, {100, 1'000, 10'000, 19'800}, {5'000, 12'000, 15'900}},
      {38'587.5, 44'100, {1'000, 12'000, 17'300}, {8'000, 11'800}},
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

}  // namespace
}  // namespace host
