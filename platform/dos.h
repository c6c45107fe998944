// The emulated DOS: the INT 21h services a program of the time uses, over one host directory
// (the emulated current directory) and over conventional memory as a chain of memory control
// blocks. Dos::Exec starts a program the way DOS does: environment block, PSP with the command
// tail, the program's memory block; and it takes everything back when the program exits.
//
// Services provided (AH): 02h console output, 06h direct console I/O, 09h print string,
// 0Ch flush keyboard and read (AL = 06h), 25h set vector, 2Ch time of day, 35h get vector,
// 3Ch create, 3Dh open, 3Eh close, 3Fh read, 40h write, 41h delete, 42h seek, 48h allocate,
// 49h free, 4Ah resize, 4Ch exit, 62h get PSP. Any other function is a machine fault: the
// program asked for something this PC does not provide.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"

namespace platform {

struct DosConfig {
  // The emulated current directory. Programs name plain files in it and nothing else.
  std::filesystem::path directory = ".";
  // The environment, "NAME=value" strings in order.
  std::vector<std::string> environment;
  // Conventional memory in KiB; more than 640 is taken as 640.
  std::uint32_t conventional_kb = 640;
  // The path DOS records behind the environment strings for the program it starts.
  std::string program_path = "C:\\KROL.EXE";
  // A private directory for this run: files the program creates go there, and reads find them
  // there first, then in `directory`; deleting a file of `directory` only hides it from this
  // run, and a file there that the host user cannot write is copied here on its first write
  // (read where it is until then). So runs sharing `directory` never touch each other's files,
  // and `directory` may be read-only. Empty: everything happens in `directory`.
  std::filesystem::path private_directory;
  // Free space on the emulated drive: writes that would grow the directory's files beyond it
  // come back short, as on a full disk. Unset: as much as the host has.
  std::optional<std::uint64_t> disk_free_bytes;
};

// Error codes in AX (carry set) after a failed service.
namespace dos_error {
inline constexpr std::uint16_t kInvalidFunction = 1;
inline constexpr std::uint16_t kFileNotFound = 2;
inline constexpr std::uint16_t kPathNotFound = 3;
inline constexpr std::uint16_t kTooManyOpenFiles = 4;
inline constexpr std::uint16_t kAccessDenied = 5;
inline constexpr std::uint16_t kInvalidHandle = 6;
inline constexpr std::uint16_t kMemoryBlocksDestroyed = 7;
inline constexpr std::uint16_t kNotEnoughMemory = 8;
inline constexpr std::uint16_t kInvalidBlock = 9;
inline constexpr std::uint16_t kInvalidAccess = 12;
}  // namespace dos_error

// Virtual time each service call costs, plus a transfer cost per byte read or written (a
// cached disk moving about 20 MB a second).
inline constexpr VirtualTime kDosCallCost = 5'000;
inline constexpr VirtualTime kDosByteCost = 50;

class Dos {
 public:
  // Handles per process; 0-4 are the standard devices.
  static constexpr int kHandleCount = 20;
  // PSP offsets a program reads.
  static constexpr std::uint16_t kPspEnvironment = 0x2C;
  static constexpr std::uint16_t kPspCommandTail = 0x80;
  // MCB owner of the blocks DOS allocates for itself (and for calls made with no program).
  static constexpr std::uint16_t kDosOwner = 0x0008;

  // Installs the INT 21h vector and lays out the memory control blocks. Throws
  // std::invalid_argument when the directory does not exist or memory ends below DOS itself.
  Dos(Machine& machine, const DosConfig& config);
  ~Dos();
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;

  // Starts `program` as a DOS program with these command-line arguments: builds its
  // environment block and PSP (arguments joined by blanks into the command tail at 80h, which
  // holds 126 bytes at most, so an argument with a blank inside reaches the program as two), gives
  // it the largest free memory block, binds the pc facade to its code segment and runs it.
  // Function 4Ch ends it; returning from `program` ends it with code 0. Its memory blocks and
  // files are then released and the exit code returned. If memory cannot hold the program,
  // it does not run: the console gets DOS's message and the result is error 8.
  int Exec(const std::vector<std::string>& args, const std::function<void()>& program);

  // Console output (code page 865 bytes) goes to the screen through the video BIOS's teletype
  // (tabs expanded to every eighth column). Everything written is kept in ConsoleOutput(); a
  // sink gets each piece as well, as it is written.
  void SetConsoleSink(std::function<void(std::string_view)> sink) { sink_ = std::move(sink); }
  const std::string& ConsoleOutput() const { return console_; }

  // The running program's PSP segment, 0 when none runs.
  std::uint16_t CurrentPsp() const { return psp_; }
  FarPtr EntryPoint() const { return entry_; }
  const DosConfig& config() const { return config_; }

 private:
  enum class HandleKind : std::uint8_t { kFree, kConsole, kNullDevice, kFile };
  struct Handle {
    HandleKind kind = HandleKind::kFree;
    int fd = -1;
    std::uint8_t access = 0;  // 0 read, 1 write, 2 read/write
    std::uint32_t position = 0;
    // Opened read-only on a shared file the user cannot write: copied to the private
    // directory (under `name`) on its first write.
    bool copy_on_write = false;
    std::string name;
  };
  // A name looked up in the directory: an error, or the host path and whether it exists.
  struct Lookup {
    std::uint16_t error = 0;
    std::filesystem::path path;
    bool exists = false;
    bool shared = false;  // found in the shared directory while a private one is in use
    // A symbolic link in the directory whose file lies elsewhere: read where it is, never
    // written through.
    bool linkedOut = false;
  };
  // A memory service's outcome: error 0 and a segment, or an error (with the largest size
  // available for error 8).
  struct MemoryResult {
    std::uint16_t error = 0;
    std::uint16_t value = 0;
  };
  struct Mcb {
    std::uint16_t segment = 0;
    char kind = 0;            // 'M', or 'Z' for the last block
    std::uint16_t owner = 0;  // PSP segment; 0 free, 0008h DOS itself
    std::uint16_t size = 0;   // paragraphs after the MCB
  };

  void Service(Regs& r);
  void Console(std::string_view bytes);
  void Teletype(std::uint8_t character);
  std::uint16_t Owner() const;
  void BuildPsp(std::uint16_t psp, std::uint16_t environment, std::uint16_t top,
                const std::vector<std::string>& args);

  // Console, keyboard and clock (dos.cpp).
  void DirectConsole(Regs& r);
  void FlushKeyboard(Regs& r);
  void TimeOfDay(Regs& r);
  void PrintString(Regs& r);

  // Files (dos_files.cpp).
  Lookup Resolve(FarPtr name);
  Lookup FindIn(const std::filesystem::path& directory, const std::string& name);
  bool CopyOnWrite(Handle& h);
  int FreeHandle() const;
  Handle* ValidHandle(std::uint16_t number);
  void SetJftEntry(int number);
  void Create(Regs& r);
  void Open(Regs& r);
  void Close(Regs& r);
  void Read(Regs& r);
  void Write(Regs& r);
  void Delete(Regs& r);
  void Seek(Regs& r);
  void CloseFiles();
  void ResetStandardHandles();
  std::uint32_t WritableBytes(const Handle& h, std::uint32_t count);
  void Truncate(Handle& h);

  // Memory control blocks (dos_memory.cpp).
  bool ReadMcb(std::uint16_t segment, Mcb& mcb);
  void WriteMcb(const Mcb& mcb);
  bool MergeFreeAfter(Mcb& mcb);
  void SplitBlock(Mcb mcb, std::uint16_t paragraphs);
  std::uint16_t FindBlock(std::uint16_t block, Mcb& mcb);
  MemoryResult AllocateBlock(std::uint16_t paragraphs, std::uint16_t owner);
  std::uint16_t FreeSegment(std::uint16_t block);
  MemoryResult ResizeBlock(std::uint16_t block, std::uint16_t paragraphs);
  void FreeOwnedBy(std::uint16_t owner);
  void SetOwner(std::uint16_t block, std::uint16_t owner, std::string_view name);

  Machine& machine_;
  DosConfig config_;
  std::filesystem::path directory_;  // canonical form of config_.directory
  std::filesystem::path private_;    // canonical form of config_.private_directory, or empty
  std::set<std::string> hidden_;     // shared files this run deleted, names in upper case
  std::uint16_t memory_top_ = 0;     // first paragraph above conventional memory
  FarPtr entry_;
  std::array<Handle, kHandleCount> handles_{};
  std::uint16_t psp_ = 0;
  bool running_ = false;
  std::optional<std::uint8_t> pending_scan_;  // second byte of an extended key for function 06h
  std::optional<std::uint64_t> disk_free_;
  std::string console_;
  std::function<void(std::string_view)> sink_;
};

}  // namespace platform
