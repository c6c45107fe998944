// krol in the browser: the page passes the launcher's own options (from its address, see
// krol-page.js) and lays the run directory's files into /run before the program starts.
#include <emscripten.h>

#include <string>
#include <vector>

#include "host/launch_options.h"
#include "host/run_setup.h"
#include "host/web/browser/page_host.h"
#include "shell/krol.h"

EM_JS(void, krol_page_ended, (int code), { Module.krolPage.ended(code); });

namespace {

int Run(int argc, char** argv) {
  std::ostream& console = host::PageConsole();
  std::ostream& diagnostics = host::PageDiagnostics();
  const host::LaunchParse parse = host::ParseLaunchOptions({argv + 1, argv + argc});
  if (!parse.ok()) {
    diagnostics << "krol: " << parse.error << "\n";
    return host::kExitUsage;
  }
  const host::LaunchOptions& options = parse.options;
  if (options.help) {
    console << host::LaunchUsage();
    return 0;
  }
  // The page has no script files, sound files, demo tour or text export: those belong to the
  // command line.
  if (options.script || options.wav || options.record || options.demo_tour || options.headless ||
      options.export_text || options.content) {
    diagnostics << "krol: the page runs the magazine interactively; --headless, --script, "
                   "--wav, --record, --demo-tour and --export-text are for the command line\n";
    return host::kExitUsage;
  }
  host::RunSetup setup = host::PrepareRun(options, std::nullopt, "/run", nullptr);
  if (!setup.ok()) {
    diagnostics << "krol: " << setup.error << "\n";
    return host::kExitUsage;
  }
  if (!options.seed) setup.settings.machine.start_ticks = host::StartTicksNow();
  host::PageView view;
  view.square_pixels = options.square_pixels;
  view.integer_scale = options.integer_scale;
  view.fullscreen = options.fullscreen;
  return host::RunPage(setup.settings, view, shell::KrolMain, console, diagnostics);
}

}  // namespace

int main(int argc, char** argv) {
  const int code = Run(argc, argv);
  krol_page_ended(code);
  return code;
}
