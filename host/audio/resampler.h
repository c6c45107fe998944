// Sample-rate conversion of 16-bit stereo with a windowed-sinc resampler library (16-bit
// quality, linear phase). Equal rates pass straight through, bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct soxr;

namespace host {

class Resampler {
 public:
  Resampler(double in_rate, double out_rate);
  ~Resampler();
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  double in_rate() const { return in_rate_; }
  double out_rate() const { return out_rate_; }
  // Equal rates: what goes in comes out as it is, nothing held back.
  bool PassesThrough() const { return soxr_ == nullptr; }
  // Converts `count` frames and appends what is ready to `out` (the filter holds some back).
  void Process(const std::int16_t* frames, std::size_t count, std::vector<std::int16_t>& out);
  // Appends everything still held back; the resampler is then spent.
  void Flush(std::vector<std::int16_t>& out);

 private:
  void Drain(const std::int16_t* frames, std::size_t count, std::vector<std::int16_t>& out);

  double in_rate_;
  double out_rate_;
  soxr* soxr_ = nullptr;  // null when the rates are equal
  std::vector<std::int16_t> buffer_;
};

}  // namespace host
