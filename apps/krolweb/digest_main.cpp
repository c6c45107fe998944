// krol_digest: runs the magazine headless with the launcher's options and prints checksums of
// its frames and of the card's sound (see host/web/run_digest.h). Built natively and for
// WebAssembly (run under node), so that the two builds can be compared run for run.
#include <iostream>
#include <sstream>

#include "host/launch_options.h"
#include "host/run_setup.h"
#include "host/session.h"
#include "host/web/run_digest.h"
#include "shell/krol.h"

int main(int argc, char** argv) {
  const host::LaunchParse parse = host::ParseLaunchOptions({argv + 1, argv + argc});
  if (!parse.ok()) {
    std::cerr << "krol_digest: " << parse.error << "\n";
    return host::kExitUsage;
  }
  if (!parse.options.dir) {
    std::cerr << "krol_digest: --dir names the run directory\n";
    return host::kExitUsage;
  }
  host::RunSetup setup = host::PrepareRun(parse.options, std::nullopt, ".", nullptr);
  if (!setup.ok()) {
    std::cerr << "krol_digest: " << setup.error << "\n";
    return host::kExitUsage;
  }
  // The program's console goes to the digest too: it is part of what the run does.
  std::ostringstream console;
  host::Session session(setup.settings, console, std::cerr);
  host::RunDigest digest(session);
  session.AddListener(&digest);
  const int code = session.Run(shell::KrolMain);
  digest.Finish();
  std::cout << digest.text() << "console " << console.str().size() << " bytes\n"
            << console.str() << "exit " << code << "\n";
  return 0;
}
