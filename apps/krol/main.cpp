// krol: runs the magazine in a window, or headless driven by a script, or writes the issue out
// as text (see --help).
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "demo_tour.h"
#include "host/files/private_directory.h"
#include "host/headless.h"
#include "host/launch_options.h"
#include "host/run_setup.h"
#include "host/sdl/window.h"
#include "shell/krol.h"
#include "text_export.h"

namespace {

// The files the magazine runs with: beside an installed launcher (PREFIX/bin/krol and
// PREFIX/share/krol), else where the build prepared them.
std::filesystem::path DataDirectory() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const std::filesystem::path installed = self.parent_path().parent_path() / "share" / "krol";
    if (std::filesystem::exists(installed / "Krol3.Rix", ec)) return installed;
  }
  return KROL_RUN_DIR;
}

void ListShots(const host::SessionSettings& settings) {
  std::cout << "Demo tour screenshots:\n";
  for (const host::ScriptEvent& event : settings.script.events) {
    if (const auto* shot = std::get_if<host::ShotEvent>(&event.action)) {
      const std::filesystem::path path = settings.shot_dir / shot->file;
      std::error_code ec;
      if (std::filesystem::exists(path, ec)) {
        std::cout << "  " << std::filesystem::absolute(path, ec).string() << "\n";
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const host::LaunchParse parse = host::ParseLaunchOptions({argv + 1, argv + argc});
  if (!parse.ok()) {
    std::cerr << "krol: " << parse.error << "\n" << host::LaunchUsage();
    return host::kExitUsage;
  }
  host::LaunchOptions options = parse.options;
  if (options.help) {
    std::cout << host::LaunchUsage();
    return 0;
  }
  if (options.export_text) {
    const std::string error = krol_app::ExportText(*options.export_text, options.content);
    if (!error.empty()) {
      std::cerr << "krol: " << error << "\n";
      return 1;
    }
    return 0;
  }
  std::optional<std::string_view> script_text;
  if (options.demo_tour) {
    options.headless = true;
    options.shot_dir = *options.demo_tour;
    std::error_code ec;
    std::filesystem::create_directories(options.shot_dir, ec);
    if (ec) {
      // Said now, not after a whole tour whose every screenshot fails.
      std::cerr << "krol: cannot create " << options.shot_dir.string() << ": " << ec.message()
                << "\n";
      return host::kExitOutputFailed;
    }
    script_text = krol_app::kDemoTour;
  }
  host::RunSetup setup =
      host::PrepareRun(options, script_text, DataDirectory(), std::getenv("ULTRASND"));
  if (!setup.ok()) {
    std::cerr << "krol: " << setup.error << "\n";
    return host::kExitUsage;
  }
  // The files the program makes (its scratch file) are this run's own: two runs in one
  // directory never meet, a stopped run leaves nothing there, and the directory may be
  // read-only.
  std::unique_ptr<host::PrivateDirectory> own_files;
  try {
    own_files = std::make_unique<host::PrivateDirectory>("krol-run");
  } catch (const std::exception& e) {
    std::cerr << "krol: " << e.what() << "\n";
    return host::kExitOutputFailed;
  }
  setup.settings.machine.dos_private_directory = own_files->path();
  if (!options.headless && !options.seed)
    setup.settings.machine.start_ticks = host::StartTicksNow();

  host::HeadlessSettings outputs;
  outputs.wav = options.wav;
  outputs.record = options.record;
  int code = 0;
  if (options.headless) {
    code = host::RunHeadless(setup.settings, outputs, shell::KrolMain, std::cout, std::cerr);
  } else {
    host::WindowRun run;
    run.window.square_pixels = options.square_pixels;
    run.window.integer_scale = options.integer_scale;
    run.window.fullscreen = options.fullscreen;
    run.outputs = outputs;
    code = host::RunWindow(setup.settings, run, shell::KrolMain, std::cout, std::cerr);
  }
  if (options.demo_tour) ListShots(setup.settings);
  return code;
}
