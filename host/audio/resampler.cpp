#include "host/audio/resampler.h"

#include <soxr.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace host {

namespace {

std::int16_t ToSample(float value) {
  // Our own rounding rather than the library's dither, so that output repeats bit for bit:
  // halves away from zero. A float scaled by 2^15 has at most 24 significant bits, so adding
  // the half is exact in a double and truncating gives what std::lround gives, much faster.
  const double scaled = static_cast<double>(value) * 32768.0;
  if (!(scaled > -32768.5)) return -32768;
  if (!(scaled < 32767.5)) return 32767;
  return static_cast<std::int16_t>(scaled >= 0 ? static_cast<long>(scaled + 0.5)
                                               : -static_cast<long>(0.5 - scaled));
}

}  // namespace

Resampler::Resampler(double in_rate, double out_rate) : in_rate_(in_rate), out_rate_(out_rate) {
  if (!(in_rate > 0) || !(out_rate > 0)) throw std::invalid_argument("resampler rates must be > 0");
  if (in_rate == out_rate) return;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  soxr_error_t error = nullptr;
  soxr_ = soxr_create(in_rate, out_rate, 2, &error, &io, &quality, &runtime);
  if (error != nullptr)
    throw std::runtime_error(std::string("cannot create a resampler: ") + error);
}

Resampler::~Resampler() {
  if (soxr_ != nullptr) soxr_delete(soxr_);
}

void Resampler::Process(const std::int16_t* frames, std::size_t count,
                        std::vector<std::int16_t>& out) {
  if (soxr_ == nullptr) {
    out.insert(out.end(), frames, frames + 2 * count);
    return;
  }
  if (count == 0) return;
  Drain(frames, count, out);
}

void Resampler::Flush(std::vector<std::int16_t>& out) {
  if (soxr_ == nullptr) return;
  Drain(nullptr, 0, out);
}

void Resampler::Drain(const std::int16_t* frames, std::size_t count,
                      std::vector<std::int16_t>& out) {
  // A null input tells the library that the stream ends; it then gives out its tail.
  const bool flushing = frames == nullptr;
  const std::size_t room =
      static_cast<std::size_t>(std::ceil(static_cast<double>(count) * out_rate_ / in_rate_)) + 256;
  buffer_.resize(2 * room);
  std::size_t consumed = 0;
  for (;;) {
    std::size_t used = 0;
    std::size_t made = 0;
    const soxr_error_t error = soxr_process(soxr_, flushing ? nullptr : frames + 2 * consumed,
                                            count - consumed, &used, buffer_.data(), room, &made);
    if (error != nullptr) throw std::runtime_error(std::string("resampling failed: ") + error);
    consumed += used;
    const std::size_t at = out.size();
    out.resize(at + 2 * made);
    for (std::size_t i = 0; i < 2 * made; ++i) out[at + i] = ToSample(buffer_[i]);
    if (flushing ? made == 0 : (consumed == count && made < room)) break;
  }
}

}  // namespace host
