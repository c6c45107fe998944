/*
 * Loads the speaker module at run time and asks it for a speaker. Candidate places are tried in
 * order, and the first that loads settles the outcome; if none does, the exception carries the
 * loader's message for each.
 */
#include "apps/krolplay/live_speaker.h"

#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr const char* kModuleName = "krolplay_speaker.so";

// Beside the program (a build tree), then in the library directory of an installed tree.
std::vector<std::filesystem::path> ModulePlaces() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  // Without the program's own path, the bare name leaves the search to the dynamic loader.
  if (error) return {kModuleName};
  const std::filesystem::path dir = program.parent_path();
  return {dir / kModuleName, (dir / ".." / KROL_LIBDIR / "krol" / kModuleName).lexically_normal()};
}

}  // namespace

std::unique_ptr<LiveSpeaker> OpenLiveSpeaker(int rate) {
  std::string reasons;
  for (const std::filesystem::path& place : ModulePlaces()) {
    // Loaded once and kept: the speaker's code lives in it.
    void* module = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      // Read at once, since dlerror reports only the latest failure.
      reasons += std::string(reasons.empty() ? "" : "; ") + dlerror();
      continue;
    }
    auto* open =
        reinterpret_cast<decltype(&KrolplayOpenSpeaker)>(dlsym(module, "KrolplayOpenSpeaker"));
    if (open == nullptr)
      throw std::runtime_error("cannot play aloud: " + place.string() +
                               " is not krolplay's speaker module");
    // The caller owns the speaker; an exception from the module passes through.
    return std::unique_ptr<LiveSpeaker>(open(rate));
  }
  throw std::runtime_error("cannot play aloud: " + reasons);
}
