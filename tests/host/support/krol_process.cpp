/*
 * Starts the launcher with posix_spawn, its stdout and stderr sent to two temporary files, and
 * turns the finished child into a ProcessResult. Files, unlike pipes, cannot fill up and block the
 * child while nobody reads. Running() polls and Wait() blocks; whichever reaps the child sets
 * done_ and stores the exit code, so it is not waited for again. The destructor kills a child not
 * yet reaped and deletes the files, so output has to be fetched through Wait() before then.
 */
#include "krol_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace krol_test {

namespace fs = std::filesystem;

namespace {

// Inherited entries are compared by the name before '=' and give way to both lists, so an old
// value never stands beside its replacement: with A=1 inherited and A=2 in options.environment,
// the child gets A=2. A name in both lists is still set, because unset filters inherited entries
// only.
std::vector<std::string> ChildEnvironment(const ProcessOptions& options) {
  std::vector<std::string> env;
  auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool dropped = false;
    for (const std::string& u : options.unset) dropped = dropped || name_of(entry) == u;
    for (const std::string& s : options.environment)
      dropped = dropped || name_of(entry) == name_of(s);
    if (!dropped) env.push_back(entry);
  }
  for (const std::string& s : options.environment) env.push_back(s);
  return env;
}

// Together with the process id, keeps apart the output files of several KrolProcess objects and of
// test programs running side by side.
int counter = 0;

}  // namespace

KrolProcess::KrolProcess(const std::vector<std::string>& args, const ProcessOptions& options) {
  const fs::path base = fs::temp_directory_path() /
                        ("krol_proc_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
  out_file_ = base.string() + ".out";
  err_file_ = base.string() + ".err";
  std::vector<std::string> argv_text{KROL_EXE};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers reach into argv_text, which must not change from here until posix_spawn
  // returns; envp depends on env_text in the same way.
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = ChildEnvironment(options);
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  // A suite started from a background job inherits SIGINT ignored, which krol respects: the
  // child gets the default handling back, so that the tests that interrupt it can.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  const int rc = posix_spawn(&pid_, KROL_EXE, &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself instead of setting errno.
  if (rc != 0) throw std::runtime_error(std::string("cannot start krol: ") + std::strerror(rc));
}

KrolProcess::~KrolProcess() {
  if (!done_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  std::error_code ec;
  fs::remove(out_file_, ec);
  fs::remove(err_file_, ec);
}

bool KrolProcess::Running() {
  if (done_) return false;
  int status = 0;
  // With WNOHANG, 0 means the child has not ended yet; its own pid means it has just been reaped.
  if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
  done_ = true;
  result_.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return false;
}

ProcessResult KrolProcess::Wait() {
  if (!done_) {
    int status = 0;
    waitpid(pid_, &status, 0);
    done_ = true;
    result_.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  result_.out = ReadFile(out_file_);
  result_.err = ReadFile(err_file_);
  return result_;
}

ProcessResult RunKrol(const std::vector<std::string>& args, const ProcessOptions& options) {
  KrolProcess process(args, options);
  return process.Wait();
}

fs::path PreparedRunDir() {
  const char* binary = std::getenv("KROL_BINARY_DIR");
  return fs::path(binary != nullptr ? binary : ".") / "run";
}

void CopyPreparedFiles(const fs::path& dir) {
  for (const fs::directory_entry& e : fs::directory_iterator(PreparedRunDir())) {
    if (!e.is_regular_file()) continue;
    std::string lower = e.path().filename().string();
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Compared in lower case, so "SHIT.STF" is skipped too.
    if (lower == "shit.stf") continue;
    fs::copy_file(e.path(), dir / e.path().filename(), fs::copy_options::overwrite_existing);
  }
}

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// A final newline adds no empty line: "a\n\nb\n" gives "a", "" and "b". Empty text gives an empty
// vector, on which back() is not allowed.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace krol_test
