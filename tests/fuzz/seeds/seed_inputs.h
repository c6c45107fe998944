// Starting inputs of every fuzz target, by target name: the writer's modules and the bundled
// tunes, the magazine's own content (and small damaged ones), the demo tour and
// scripts of every event, and command lines of both launchers.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace krol_fuzz {

using Input = std::vector<std::uint8_t>;

// The fuzz targets, by name: mod, s3m, xm, magazine, script, options.
std::vector<std::string> TargetNames();

// Named seed inputs of `target`; `sourceDir` is the repository.
std::map<std::string, Input> SeedInputs(const std::string& target, const std::string& sourceDir);

// Runs `input` through `target`'s entry point.
int RunTarget(const std::string& target, const Input& input);

}  // namespace krol_fuzz
