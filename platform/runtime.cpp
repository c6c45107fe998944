#include "platform/runtime.h"

#include <algorithm>
#include <stdexcept>

#include "platform/dos.h"
#include "platform/memory_map.h"

namespace runtime {

std::uint8_t FileMode = 2;

namespace {

namespace mm = platform::memory_map;
using platform::Regs;

constexpr std::uint16_t kConsoleBufferBytes = 256;
constexpr std::uint16_t kNameBufferBytes = 256;
// Heap blocks are handed out in multiples of 8 bytes.
constexpr std::uint32_t kHeapGranule = 8;

// A free stretch of the heap, as byte offsets from its start.
struct FreeRange {
  std::uint32_t start;
  std::uint32_t size;
};

struct State {
  bool running = false;
  std::uint16_t psp = 0;
  std::uint16_t data_segment = 0;
  std::uint32_t data_used = 0;
  FarPtr console_buffer;
  FarPtr name_buffer;
  std::uint16_t heap_segment = 0;
  std::uint32_t heap_size = 0;
  std::vector<FreeRange> free;  // in address order, never touching each other
  std::vector<std::string> args;
  std::uint32_t seed = 0;
  std::function<void()> exit_proc;
};

State g;

void Require() {
  if (!g.running) throw std::logic_error("runtime called outside a running program");
}

Regs Dos(Regs r) {
  pc::Int(0x21, r);
  return r;
}

// Reserves `size` bytes of the image's data area, from a paragraph boundary.
FarPtr Reserve(std::uint32_t size) {
  g.data_used = (g.data_used + mm::kParagraph - 1) / mm::kParagraph * mm::kParagraph;
  if (g.data_used + size > std::uint32_t{mm::kDataParagraphs} * mm::kParagraph) {
    throw std::length_error("the program image's data area is full");
  }
  const FarPtr at{0, static_cast<std::uint16_t>(g.data_segment + g.data_used / mm::kParagraph)};
  g.data_used += size;
  return at;
}

void RunExitProc() {
  std::function<void()> proc = std::move(g.exit_proc);
  g.exit_proc = nullptr;
  if (proc) proc();
}

[[noreturn]] void Terminate(std::uint8_t code) {
  Regs r;
  r.ax = static_cast<std::uint16_t>(0x4C00 | code);
  Dos(r);
  throw platform::MachineFault("DOS returned from function 4Ch");
}

// Ends the program with a one-line report: the exit procedure first, then the line, then the
// exit code.
[[noreturn]] void Fail(std::uint8_t code, std::string_view report) {
  RunExitProc();
  WriteLn(report);
  Terminate(code);
}

std::string_view Describe(std::uint16_t code) {
  switch (code) {
    case platform::dos_error::kFileNotFound:
      return "file not found";
    case platform::dos_error::kPathNotFound:
      return "path not found";
    case platform::dos_error::kTooManyOpenFiles:
      return "too many open files";
    case platform::dos_error::kAccessDenied:
      return "access denied";
    case platform::dos_error::kInvalidHandle:
      return "file not open";
    case platform::dos_error::kInvalidAccess:
      return "invalid file mode";
    case 100:
      return "read past end of file";
    case 101:
      return "disk full";
    default:
      return "DOS error";
  }
}

[[noreturn]] void FileFailure(std::uint16_t code, std::string_view action, const File& f) {
  Fail(static_cast<std::uint8_t>(code), "File error " + std::to_string(code) + " (" +
                                            std::string(Describe(code)) + ") " +
                                            std::string(action) + " " + f.name);
}

// The file's name as DOS takes it: at most 255 bytes, zero-terminated. A longer name, or one with
// a zero byte inside, would name some other file, so it is refused as DOS refuses a bad path.
FarPtr PutName(const File& f, std::string_view action) {
  if (f.name.size() >= kNameBufferBytes || f.name.find('\0') != std::string::npos) {
    FileFailure(platform::dos_error::kPathNotFound, action, f);
  }
  pc::Current().WriteBlock(g.name_buffer.Linear(), f.name.data(), f.name.size());
  pc::Poke8(pc::Offset(g.name_buffer, static_cast<std::uint16_t>(f.name.size())), 0);
  return g.name_buffer;
}

void RequireOpen(const File& f, std::string_view action) {
  if (!f.open) FileFailure(platform::dos_error::kInvalidHandle, action, f);
}

void CloseQuietly(File& f) {
  if (!f.open) return;
  Regs r;
  r.set_ah(0x3E);
  r.bx = f.handle;
  Dos(r);
  f.open = false;
}

Regs SeekTo(File& f, std::uint8_t method, std::uint32_t distance) {
  Regs r;
  r.ax = static_cast<std::uint16_t>(0x4200 | method);
  r.bx = f.handle;
  r.cx = static_cast<std::uint16_t>(distance >> 16);
  r.dx = static_cast<std::uint16_t>(distance & 0xFFFF);
  r = Dos(r);
  if (r.carry()) FileFailure(r.ax, "seeking in", f);
  return r;
}

void ParseCommandTail() {
  const FarPtr tail{platform::Dos::kPspCommandTail, g.psp};
  const std::uint8_t length = std::min<std::uint8_t>(pc::Peek8(tail), 127);
  std::string current;
  for (std::uint16_t i = 1; i <= length; ++i) {
    const auto c = static_cast<char>(pc::Peek8(pc::Offset(tail, i)));
    if (c == '\r') break;
    if (static_cast<unsigned char>(c) <= 0x20) {
      if (!current.empty()) g.args.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) g.args.push_back(std::move(current));
}

// The program's start-up code: keep as much of the DOS block as image, stack and a heap of at
// most 300,000 bytes need, give the rest back, and read the command line.
void Startup() {
  g = State{};
  g.running = true;
  FileMode = 2;
  Regs r;
  r.set_ah(0x62);
  g.psp = Dos(r).bx;

  r = Regs{};
  r.set_ah(0x4A);
  r.es = g.psp;
  r.bx = mm::kProgramMaxParagraphs;
  r = Dos(r);
  std::uint16_t kept = mm::kProgramMaxParagraphs;
  if (r.carry()) {
    // A smaller block than the largest heap needs: the heap gets what there is.
    if (r.ax != platform::dos_error::kNotEnoughMemory) {
      throw platform::MachineFault("the program's memory block is damaged");
    }
    kept = r.bx;
  }
  if (kept < mm::kProgramMinParagraphs) {
    throw platform::MachineFault("the program's memory block cannot hold its image and stack");
  }
  g.heap_segment = static_cast<std::uint16_t>(g.psp + mm::kHeapSegmentFromPsp);
  g.heap_size = std::min<std::uint32_t>(
      mm::kHeapMaxBytes,
      static_cast<std::uint32_t>(kept - mm::kProgramMinParagraphs) * mm::kParagraph);
  if (g.heap_size > 0) g.free.push_back(FreeRange{0, g.heap_size});

  g.data_segment = static_cast<std::uint16_t>(g.psp + mm::kDataSegmentFromPsp);
  g.console_buffer = Reserve(kConsoleBufferBytes);
  g.name_buffer = Reserve(kNameBufferBytes);
  ParseCommandTail();
}

}  // namespace

int RunProgram(platform::Dos& dos, const std::vector<std::string>& args,
               const std::function<void()>& body) {
  struct Finished {
    ~Finished() { g = State{}; }
  } finished;
  return dos.Exec(args, [&] {
    Startup();
    body();
  });
}

// ---- Console ----

void Write(std::string_view text) {
  Require();
  while (!text.empty()) {
    const auto n =
        static_cast<std::uint16_t>(std::min<std::size_t>(text.size(), kConsoleBufferBytes));
    pc::Current().WriteBlock(g.console_buffer.Linear(), text.data(), n);
    Regs r;
    r.set_ah(0x40);
    r.bx = 1;
    r.cx = n;
    r.ds = g.console_buffer.segment;
    r.dx = g.console_buffer.offset;
    Dos(r);
    text.remove_prefix(n);
  }
}

void WriteLn(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  Write(line);
}

// ---- Termination ----

void Halt(std::uint8_t code) {
  Require();
  RunExitProc();
  Terminate(code);
}

void SetExitProc(std::function<void()> proc) {
  Require();
  g.exit_proc = std::move(proc);
}

// ---- Files ----

void Assign(File& f, std::string_view name) {
  f.name = std::string(name);
  f.handle = 0;
  f.open = false;
}

namespace {

// Creates (3Ch, `ax` = 3C00h) or opens (3Dh with the file mode) `f` by name; the handle DOS
// gives becomes the file's.
void OpenByName(File& f, std::uint16_t ax, const char* doing) {
  Require();
  CloseQuietly(f);
  const FarPtr name = PutName(f, doing);
  Regs r;
  r.ax = ax;
  r.cx = 0;  // attributes of a created file: none
  r.ds = name.segment;
  r.dx = name.offset;
  r = Dos(r);
  if (r.carry()) FileFailure(r.ax, doing, f);
  f.handle = r.ax;
  f.open = true;
}

}  // namespace

void Rewrite(File& f) {
  OpenByName(f, 0x3C00, "creating");
}

void Reset(File& f) {
  OpenByName(f, static_cast<std::uint16_t>(0x3D00 | FileMode), "opening");
}

void BlockWrite(File& f, FarPtr buffer, std::uint16_t count) {
  Require();
  RequireOpen(f, "writing");
  // DOS would take a write of nothing as "cut the file here"; a block write of nothing is not.
  if (count == 0) return;
  Regs r;
  r.set_ah(0x40);
  r.bx = f.handle;
  r.cx = count;
  r.ds = buffer.segment;
  r.dx = buffer.offset;
  r = Dos(r);
  if (r.carry()) FileFailure(r.ax, "writing", f);
  if (r.ax < count) FileFailure(101, "writing", f);
}

std::uint16_t BlockReadCount(File& f, FarPtr buffer, std::uint16_t count) {
  Require();
  RequireOpen(f, "reading");
  Regs r;
  r.set_ah(0x3F);
  r.bx = f.handle;
  r.cx = count;
  r.ds = buffer.segment;
  r.dx = buffer.offset;
  r = Dos(r);
  if (r.carry()) FileFailure(r.ax, "reading", f);
  return r.ax;
}

void BlockRead(File& f, FarPtr buffer, std::uint16_t count) {
  if (BlockReadCount(f, buffer, count) < count) FileFailure(100, "reading", f);
}

void Seek(File& f, std::uint32_t position) {
  Require();
  RequireOpen(f, "seeking in");
  SeekTo(f, 0, position);
}

std::uint32_t FileSize(File& f) {
  Require();
  RequireOpen(f, "seeking in");
  const Regs here = SeekTo(f, 1, 0);
  const Regs end = SeekTo(f, 2, 0);
  SeekTo(f, 0, (std::uint32_t{here.dx} << 16) | here.ax);
  return (std::uint32_t{end.dx} << 16) | end.ax;
}

void Close(File& f) {
  Require();
  RequireOpen(f, "closing");
  Regs r;
  r.set_ah(0x3E);
  r.bx = f.handle;
  r = Dos(r);
  f.open = false;
  if (r.carry()) FileFailure(r.ax, "closing", f);
}

void Erase(File& f) {
  Require();
  const FarPtr name = PutName(f, "erasing");
  Regs r;
  r.set_ah(0x41);
  r.ds = name.segment;
  r.dx = name.offset;
  r = Dos(r);
  if (r.carry()) FileFailure(r.ax, "erasing", f);
}

// ---- Heap ----

FarPtr GetMem(std::uint16_t size) {
  Require();
  // Nothing to allocate: a nil pointer, which FreeMem of size 0 accepts.
  if (size == 0) return FarPtr{};
  const std::uint32_t bytes = (size + kHeapGranule - 1) / kHeapGranule * kHeapGranule;
  for (auto it = g.free.begin(); it != g.free.end(); ++it) {
    if (it->size < bytes) continue;
    const std::uint32_t start = it->start;
    it->start += bytes;
    it->size -= bytes;
    if (it->size == 0) g.free.erase(it);
    const std::uint32_t linear = std::uint32_t{g.heap_segment} * mm::kParagraph + start;
    return FarPtr{static_cast<std::uint16_t>(linear % mm::kParagraph),
                  static_cast<std::uint16_t>(linear / mm::kParagraph)};
  }
  Fail(platform::dos_error::kNotEnoughMemory,
       "Not enough memory for a heap block of " + std::to_string(size) + " bytes");
}

void FreeMem(FarPtr block, std::uint16_t size) {
  Require();
  if (size == 0) return;
  const std::uint32_t bytes = (size + kHeapGranule - 1) / kHeapGranule * kHeapGranule;
  const std::uint32_t base = std::uint32_t{g.heap_segment} * mm::kParagraph;
  const std::uint32_t linear = block.Linear();
  // A block that is not one the heap handed out, or that is already free, would corrupt the
  // heap: the program ends instead.
  const std::uint32_t start = linear - base;
  const bool inside = linear >= base && start % kHeapGranule == 0 && start + bytes <= g.heap_size;
  auto next = std::find_if(g.free.begin(), g.free.end(),
                           [&](const FreeRange& r) { return r.start >= start; });
  const bool overlaps_next = next != g.free.end() && next->start < start + bytes;
  const bool overlaps_previous =
      next != g.free.begin() && std::prev(next)->start + std::prev(next)->size > start;
  if (!inside || overlaps_next || overlaps_previous) {
    Fail(platform::dos_error::kInvalidBlock, "Invalid heap block release");
  }
  FreeRange range{start, bytes};
  if (next != g.free.end() && next->start == start + bytes) {
    range.size += next->size;
    next = g.free.erase(next);
  }
  if (next != g.free.begin() && std::prev(next)->start + std::prev(next)->size == start) {
    std::prev(next)->size += range.size;
    return;
  }
  g.free.insert(next, range);
}

std::uint32_t MemAvail() {
  Require();
  std::uint32_t total = 0;
  for (const FreeRange& r : g.free) total += r.size;
  return total;
}

// ---- Image data ----

FarPtr ImageData(const void* bytes, std::uint16_t size) {
  Require();
  const FarPtr at = Reserve(size);
  pc::Current().WriteBlock(at.Linear(), bytes, size);
  return at;
}

// ---- Arguments ----

int ParamCount() {
  Require();
  return static_cast<int>(g.args.size());
}

std::string ParamStr(int index) {
  Require();
  if (index >= 1 && index <= ParamCount()) return g.args[static_cast<std::size_t>(index - 1)];
  if (index != 0) return {};
  // The program's own path, which DOS stores behind the environment strings.
  const FarPtr env{0, pc::Peek16(FarPtr{platform::Dos::kPspEnvironment, g.psp})};
  std::uint16_t i = 0;
  while (i < 0x7FFF && pc::Peek8(pc::Offset(env, i)) != 0) {
    while (i < 0x7FFF && pc::Peek8(pc::Offset(env, i)) != 0) ++i;
    ++i;
  }
  std::string path;
  for (std::uint16_t j = static_cast<std::uint16_t>(i + 3); j < 0x8000; ++j) {
    const auto c = static_cast<char>(pc::Peek8(pc::Offset(env, j)));
    if (c == '\0') break;
    path.push_back(c);
  }
  return path;
}

// ---- Random numbers ----

void Randomize() {
  Require();
  Regs r;
  r.set_ah(0x2C);
  r = Dos(r);
  g.seed = (std::uint32_t{r.cx} << 16) | r.dx;
}

std::uint16_t Random(std::uint16_t range) {
  Require();
  g.seed = g.seed * 1664525u + 1013904223u;
  return static_cast<std::uint16_t>((std::uint64_t{g.seed} * range) >> 32);
}

}  // namespace runtime
