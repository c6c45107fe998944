#include "host/audio/sndfile_library.h"

#include <dlfcn.h>

#include <mutex>
#include <stdexcept>
#include <string>

namespace host {

namespace {

// The run-time name of the library's ABI, the one its development package links against.
constexpr const char* kLibraryName = "libsndfile.so.1";

template <typename F>
void Resolve(void* library, const char* name, F& function) {
  function = reinterpret_cast<F>(dlsym(library, name));
  if (function == nullptr) {
    throw std::runtime_error(std::string(kLibraryName) + " has no " + name);
  }
}

SndfileLibrary Load() {
  // Kept loaded for the rest of the process: files written later use it too.
  void* library = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) throw std::runtime_error(dlerror());
  SndfileLibrary api{};
  Resolve(library, "sf_format_check", api.format_check);
  Resolve(library, "sf_open_fd", api.open_fd);
  Resolve(library, "sf_command", api.command);
  Resolve(library, "sf_writef_short", api.writef_short);
  Resolve(library, "sf_close", api.close);
  Resolve(library, "sf_strerror", api.strerror);
  return api;
}

}  // namespace

const SndfileLibrary& LoadSndfile() {
  static std::mutex mutex;
  static SndfileLibrary api{};
  static bool loaded = false;
  const std::lock_guard lock(mutex);
  if (!loaded) {
    try {
      api = Load();
    } catch (const std::runtime_error& e) {
      // Not kept: a later file asks again and gets the reason again.
      throw std::runtime_error(std::string("the sound file library cannot be loaded: ") + e.what());
    }
    loaded = true;
  }
  return api;
}

}  // namespace host
