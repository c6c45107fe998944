// krolplay FILE [--render OUT.wav] [--seconds N] [--loops N] [--rate HZ] [--info] [--dump]
//          [--amplification A] [--separation S] [--pc-timer] [--no-dma] [--ultrasnd VALUE]
// Plays one module through the magazine's player on the emulated PC, in real time or
// rendered to a sound file.
#include <iostream>

#include "apps/krolplay/options.h"
#include "apps/krolplay/session.h"
#include "host/launch_options.h"
#include "platform/machine.h"

int main(int argc, char** argv) {
  int exitCode = 0;
  const std::optional<krolplay::Options> options = krolplay::ParseOptions(argc, argv, exitCode);
  if (!options) return exitCode;
  try {
    return krolplay::RunSession(*options);
  } catch (const platform::MachineFault& e) {
    std::cerr << "krolplay: the emulated machine stopped: " << e.what() << "\n";
    return host::kExitMachineFault;
  } catch (const std::exception& e) {
    std::cerr << "krolplay: " << e.what() << "\n";
  }
  return 1;
}
