// What the player's benchmarks share: a module file written to a scratch directory, the
// machine that plays it, and a whole render to memory at 44.1 kHz as krolplay --render does.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/emulated_pc/emulated_pc.h"

namespace player_bench {

// Writes `bytes` to the file at `path`.
void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
// Writes `bytes` as `file` in a directory of its own below the temporary directory.
std::filesystem::path WriteBenchFile(const char* file, const std::vector<std::uint8_t>& bytes);
// A machine with the card at 220h, DMA 1, IRQ 11 and no mouse, its DOS drive at `dir`.
platform::MachineConfig BenchConfig(const std::filesystem::path& dir);
// Loads and renders state.range(0) seconds of `file` in `dir`; reports how many times faster
// than real time that ran.
void RenderFile(benchmark::State& state, const std::filesystem::path& dir, const char* file);
// Loads and frees `file` in `dir` once per iteration on one machine, the samples sent by DMA
// when state.range(0) is 1 and by port writes when it is 0.
void LoadFile(benchmark::State& state, const std::filesystem::path& dir, const char* file);

}  // namespace player_bench
