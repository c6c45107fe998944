/*
 * Runs programs under an emulated DOS and answers their INT 21h calls. The constructor checks the
 * host directories, lays out conventional memory as one free block and points vector 21h at
 * Service, which picks the service by AH and returns results in the caller's registers. Exec
 * builds the environment and the PSP in emulated memory, runs the program as a host function and
 * hands back its exit code. Function 4Ch travels as a C++ exception from Service to Exec, where a
 * guard object releases the program's files and memory on the way out. Console output and keyboard
 * input go through the BIOS interrupts 10h and 16h.
 */
#include "platform/dos.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

#include "platform/bios.h"
#include "platform/memory_map.h"
#include "platform/pc.h"

namespace platform {

namespace mm = memory_map;

namespace {

// A flush gives up after this many keys, so that a host that keeps typing cannot hang it.
constexpr int kMaxFlushedKeys = 256;

std::string Hex2(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", value & 0xFF);
  return text;
}

// The MCB name of a program: its file name without the extension, at most 8 characters.
std::string ProgramName(const std::string& path) {
  // With no separator find_last_of gives npos, and npos + 1 is 0, so the whole path is the name.
  // "C:\KROL.EXE" becomes "KROL".
  std::string name = path.substr(path.find_last_of("\\:/") + 1);
  name = name.substr(0, name.find('.'));
  if (name.size() > 8) name.resize(8);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

}  // namespace

Dos::Dos(Machine& machine, const DosConfig& config)
    : machine_(machine), config_(config), disk_free_(config.disk_free_bytes) {
  // The error_code form lets a missing directory end in the invalid_argument below instead of a
  // filesystem_error. The canonical path is absolute, so a later change of the host's working
  // directory does not affect it.
  std::error_code ec;
  directory_ = std::filesystem::canonical(config_.directory, ec);
  if (ec || !std::filesystem::is_directory(directory_)) {
    throw std::invalid_argument("DOS directory " + config_.directory.string() +
                                " is not a directory");
  }
  if (!config_.private_directory.empty()) {
    private_ = std::filesystem::canonical(config_.private_directory, ec);
    if (ec || !std::filesystem::is_directory(private_)) {
      throw std::invalid_argument("private DOS directory " + config_.private_directory.string() +
                                  " is not a directory");
    }
  }
  const std::uint32_t kb = std::min(config_.conventional_kb, mm::kMaxConventionalKb);
  // Memory size in paragraphs of 16 bytes, which is also the first segment above it: 640 KiB gives
  // A000h.
  memory_top_ = static_cast<std::uint16_t>(kb * 1024 / mm::kParagraph);
  // One paragraph goes to the first MCB and at least one must follow it. The check also keeps the
  // subtraction below from wrapping.
  if (memory_top_ <= mm::kFirstMcbSegment + 1) {
    throw std::invalid_argument("conventional memory of " + std::to_string(kb) +
                                " KiB leaves nothing above DOS");
  }
  // The chain starts as a single block that is both last ('Z') and free (owner 0), covering
  // everything behind its own MCB.
  WriteMcb(Mcb{mm::kFirstMcbSegment, 'Z', 0,
               static_cast<std::uint16_t>(memory_top_ - mm::kFirstMcbSegment - 1)});
  ResetStandardHandles();
  entry_ =
      machine_.RegisterHandler(mm::kDosCodeSegment, "DOS INT 21h", [this](Regs& r) { Service(r); });
  machine_.SetVector(0x21, entry_);
}

Dos::~Dos() {
  CloseFiles();
}

std::uint16_t Dos::Owner() const {
  return psp_ != 0 ? psp_ : kDosOwner;
}

// The fixed cost is charged before the dispatch, so a call that fails takes virtual time too.
// Services that can fail report it through the carry flag, with the error code in AX.
void Dos::Service(Regs& r) {
  machine_.Advance(kDosCallCost);
  switch (r.ah()) {
    case 0x02:
      Console(std::string(1, static_cast<char>(r.dl())));
      break;
    case 0x06:
      DirectConsole(r);
      break;
    case 0x09:
      PrintString(r);
      break;
    case 0x0C:
      FlushKeyboard(r);
      break;
    case 0x25:
      machine_.SetVector(r.al(), FarPtr{r.dx, r.ds});
      break;
    case 0x2C:
      TimeOfDay(r);
      break;
    case 0x35: {
      const FarPtr v = machine_.GetVector(r.al());
      r.bx = v.offset;
      r.es = v.segment;
      break;
    }
    case 0x3C:
      Create(r);
      break;
    case 0x3D:
      Open(r);
      break;
    case 0x3E:
      Close(r);
      break;
    case 0x3F:
      Read(r);
      break;
    case 0x40:
      Write(r);
      break;
    case 0x41:
      Delete(r);
      break;
    case 0x42:
      Seek(r);
      break;
    case 0x48: {
      const MemoryResult m = AllocateBlock(r.bx, Owner());
      r.set_carry(m.error != 0);
      if (m.error != 0) {
        r.ax = m.error;
        // BX gets the largest available size only for error 8; with other errors it keeps the
        // caller's value. Programs ask for FFFFh paragraphs on purpose to learn this size, as Exec
        // does itself.
        if (m.error == dos_error::kNotEnoughMemory) r.bx = m.value;
      } else {
        r.ax = m.value;
      }
      break;
    }
    case 0x49: {
      const std::uint16_t error = FreeSegment(r.es);
      r.set_carry(error != 0);
      if (error != 0) r.ax = error;
      break;
    }
    case 0x4A: {
      const MemoryResult m = ResizeBlock(r.es, r.bx);
      r.set_carry(m.error != 0);
      if (m.error != 0) {
        r.ax = m.error;
        if (m.error == dos_error::kNotEnoughMemory) r.bx = m.value;
      }
      break;
    }
    case 0x4C:
      // Does not return to the caller: the exception unwinds the program's C++ frames up to the
      // catch in Exec, so destructors of the program's locals run.
      throw ProgramExit{r.al()};
    case 0x62:
      r.bx = psp_;
      break;
    default:
      throw MachineFault("INT 21h function " + Hex2(r.ah()) + "h is not provided by this DOS");
  }
}

void Dos::Console(std::string_view bytes) {
  if (bytes.empty()) return;
  // The log and the sink receive the bytes as given, tabs included; expansion below concerns the
  // screen alone.
  console_.append(bytes);
  if (sink_) sink_(bytes);
  // The console device writes through the video BIOS's teletype, which puts the text on the
  // screen and scrolls it. A bare machine without a video BIOS (some tests) only keeps the log.
  if (!machine_.HasHandlerAt(machine_.GetVector(0x10))) return;
  for (const char c : bytes) {
    if (c == '\t') {
      // Tabs stop every eight columns, as the console device expands them.
      const std::uint8_t page = machine_.Read8(Bios::kActivePage);
      // One word per display page, the column in its low byte. It is read afresh for each tab
      // because the characters before it have moved the cursor.
      const std::uint16_t at = machine_.Read16(Bios::kCursorPositions + 2 * (page & 7));
      // The loop stops one column short of the stop and the call after it writes the last blank,
      // so a tab always moves. From column 5 it writes two blanks and then one, reaching 8; from
      // column 8 it writes eight, reaching 16.
      for (int column = at & 0xFF; column % 8 != 7; ++column) Teletype(' ');
      Teletype(' ');
      continue;
    }
    Teletype(static_cast<std::uint8_t>(c));
  }
}

void Dos::Teletype(std::uint8_t character) {
  // A register set of its own keeps the video call from disturbing the registers of the program's
  // INT 21h call.
  Regs r;
  r.set_ah(0x0E);
  r.set_al(character);
  machine_.Int(0x10, r);
}

void Dos::PrintString(Regs& r) {
  // Up to the "$"; a string without one ends at the end of its segment.
  std::string text;
  // The counter is 32 bits wide so that it can reach 10000h and end the loop; a 16-bit one would
  // wrap to the start of the segment.
  for (std::uint32_t i = r.dx; i < 0x10000; ++i) {
    const char c = static_cast<char>(machine_.Read8(FarPtr{static_cast<std::uint16_t>(i), r.ds}));
    if (c == '$') break;
    text.push_back(c);
  }
  Console(text);
}

void Dos::DirectConsole(Regs& r) {
  if (r.dl() != 0xFF) {
    Console(std::string(1, static_cast<char>(r.dl())));
    r.set_al(r.dl());
    return;
  }
  // Input without waiting. An extended key comes as 00h and then its scan code on the next call.
  if (pending_scan_) {
    r.set_al(*pending_scan_);
    pending_scan_.reset();
    r.set_zero(false);
    return;
  }
  Regs k;
  // Function 01h only looks, and the zero flag says that no key waits. Function 00h, which would
  // wait for one, is called only after a key has been seen, and takes it out of the buffer.
  k.set_ah(0x01);
  machine_.Int(0x16, k);
  if (k.zero()) {
    r.set_al(0);
    r.set_zero(true);
    return;
  }
  k = Regs{};
  k.set_ah(0x00);
  machine_.Int(0x16, k);
  r.set_al(k.al());
  // F1, for example, arrives as AL = 00h, AH = 3Bh: this call returns 00h and the next returns
  // 3Bh. The clear zero flag tells that 00h from "no key".
  if (k.al() == 0) pending_scan_ = k.ah();
  r.set_zero(false);
}

void Dos::FlushKeyboard(Regs& r) {
  // The kept scan code is part of the typed-ahead input; left here, it would reach the program as
  // a key of its own after the flush.
  pending_scan_.reset();
  for (int n = 0; n < kMaxFlushedKeys; ++n) {
    Regs k;
    k.set_ah(0x01);
    machine_.Int(0x16, k);
    if (k.zero()) break;
    k = Regs{};
    k.set_ah(0x00);
    machine_.Int(0x16, k);
  }
  switch (r.al()) {
    case 0x06:
      // Acts on the caller's DL as function 06h would: FFh reads a key, any other value is written
      // out.
      DirectConsole(r);
      break;
    case 0x01:
    case 0x07:
    case 0x08:
    case 0x0A:
      throw MachineFault("INT 21h function 0Ch with waiting input " + Hex2(r.al()) +
                         "h is not provided by this DOS");
    default:
      // Any other value only flushes.
      r.set_al(0);
      break;
  }
}

void Dos::TimeOfDay(Regs& r) {
  const std::uint32_t at = mm::kBiosDataSegment * mm::kParagraph + mm::kBiosTickCountOffset;
  // The remainder keeps the result within one day, so the hour stays in 0-23.
  const std::uint32_t ticks =
      (machine_.Read16(at) | (std::uint32_t{machine_.Read16(at + 2)} << 16)) % mm::kBiosTicksPerDay;
  // The product needs 64 bits: it passes 32 bits from 498 ticks on. As an example of the split
  // below, 4,530,678 hundredths give 12:35:06.78.
  const std::uint64_t hundredths = std::uint64_t{ticks} * 8'640'000 / mm::kBiosTicksPerDay;
  r.set_ch(static_cast<std::uint8_t>(hundredths / 360'000));
  r.set_cl(static_cast<std::uint8_t>(hundredths / 6'000 % 60));
  r.set_dh(static_cast<std::uint8_t>(hundredths / 100 % 60));
  r.set_dl(static_cast<std::uint8_t>(hundredths % 100));
}

// ---- Program start and exit ----

void Dos::BuildPsp(std::uint16_t psp, std::uint16_t environment, std::uint16_t top,
                   const std::vector<std::string>& args) {
  const std::uint32_t base = std::uint32_t{psp} * mm::kParagraph;
  machine_.FillBlock(base, 0, 0x100);
  machine_.Write8(base + 0x00, 0xCD);  // INT 20h
  machine_.Write8(base + 0x01, 0x20);
  machine_.Write16(base + 0x02, top);
  for (int i = 0; i < 3; ++i) {  // terminate, Ctrl-Break and critical-error vectors
    const FarPtr v = machine_.GetVector(static_cast<std::uint8_t>(0x22 + i));
    machine_.Write16(base + 0x0A + 4 * i, v.offset);
    machine_.Write16(base + 0x0C + 4 * i, v.segment);
  }
  // Exec sets psp_ only after this call, so it does not yet name the new program. When it is 0 the
  // program becomes its own parent.
  machine_.Write16(base + 0x16, psp_ != 0 ? psp_ : psp);  // parent
  // FFh marks a closed entry in the handle table at 18h; Exec enters the open handles afterwards.
  // The size and far pointer of this table follow at 32h and 34h.
  for (int h = 0; h < kHandleCount; ++h) machine_.Write8(base + 0x18 + h, 0xFF);
  machine_.Write16(base + kPspEnvironment, environment);
  machine_.Write16(base + 0x32, kHandleCount);
  machine_.Write16(base + 0x34, 0x18);
  machine_.Write16(base + 0x36, psp);
  machine_.Write8(base + 0x50, 0xCD);  // INT 21h, RETF
  machine_.Write8(base + 0x51, 0x21);
  machine_.Write8(base + 0x52, 0xCB);
  machine_.FillBlock(base + 0x5D, ' ', 11);  // two unopened FCBs
  machine_.FillBlock(base + 0x6D, ' ', 11);
  // The command tail: each argument behind a blank, at most 126 bytes, then CR.
  std::string tail;
  for (const std::string& a : args) tail += " " + a;
  // With 126 bytes the CR lands at 80h + 1 + 126 = FFh, the last byte of the PSP; a longer tail
  // would run into the program's memory.
  if (tail.size() > 126) tail.resize(126);
  machine_.Write8(base + kPspCommandTail, static_cast<std::uint8_t>(tail.size()));
  machine_.WriteBlock(base + kPspCommandTail + 1, tail.data(), tail.size());
  machine_.Write8(base + kPspCommandTail + 1 + static_cast<std::uint32_t>(tail.size()), 0x0D);
}

int Dos::Exec(const std::vector<std::string>& args, const std::function<void()>& program) {
  if (running_) throw std::logic_error("Dos::Exec: a program is already running");

  // Environment block: the strings (empty ones would end it early and are left out, a string is
  // cut at a NUL), the empty string, a count word 0001h and the program's path. Strings that
  // would take it past 32 KiB are left out.
  std::string env;
  const std::size_t path_bytes = 2 + config_.program_path.size() + 1;
  for (const std::string& s : config_.environment) {
    const std::string text = s.substr(0, s.find('\0'));
    if (text.empty()) continue;
    // The two single bytes are the NUL of this string and the empty string that ends the list. The
    // first string that does not fit ends the copying, even if a later one is shorter.
    if (env.size() + text.size() + 1 + 1 + path_bytes > mm::kMaxEnvironmentBytes) break;
    env += text;
    env.push_back('\0');
  }
  env.push_back('\0');
  env.push_back('\x01');
  env.push_back('\0');
  env += config_.program_path;
  env.push_back('\0');

  auto refuse = [this](std::uint16_t error) {
    Console(error == dos_error::kNotEnoughMemory ? "Program too big to fit in memory\r\n"
                                                 : "Memory allocation error\r\n");
    return error;
  };
  const auto env_paragraphs =
      static_cast<std::uint16_t>((env.size() + mm::kParagraph - 1) / mm::kParagraph);
  // Taken before the largest block is measured, so that the program's block does not swallow the
  // space. DOS owns it for now, as the PSP segment is not known yet.
  const MemoryResult env_block = AllocateBlock(env_paragraphs, kDosOwner);
  if (env_block.error != 0) return refuse(env_block.error);
  // FFFFh paragraphs are more than conventional memory can hold, so this request is meant to fail
  // with error 8 and report the largest free block. Any other outcome is treated as a damaged
  // chain.
  const MemoryResult largest = AllocateBlock(0xFFFF, kDosOwner);
  if (largest.error != dos_error::kNotEnoughMemory || largest.value < mm::kProgramMinParagraphs) {
    FreeSegment(env_block.value);
    return refuse(largest.error == dos_error::kNotEnoughMemory ? largest.error
                                                               : dos_error::kMemoryBlocksDestroyed);
  }
  const MemoryResult block = AllocateBlock(largest.value, kDosOwner);
  const std::uint16_t psp = block.value;
  const std::string name = ProgramName(config_.program_path);
  // Both blocks now belong to the new PSP, which is how FreeOwnedBy finds them when the program
  // ends.
  SetOwner(env_block.value, psp, name);
  SetOwner(psp, psp, name);
  machine_.WriteBlock(std::uint32_t{env_block.value} * mm::kParagraph, env.data(), env.size());
  BuildPsp(psp, env_block.value, static_cast<std::uint16_t>(psp + largest.value), args);

  // Whatever way the program ends, DOS takes back its files and memory.
  struct Terminate {
    Dos& dos;
    std::uint16_t previous_psp;
    Machine* previous_machine;
    ~Terminate() {
      dos.CloseFiles();
      dos.ResetStandardHandles();
      // Must come before psp_ is restored, since psp_ still names the program whose blocks are to
      // be freed.
      dos.FreeOwnedBy(dos.psp_);
      dos.psp_ = previous_psp;
      dos.running_ = false;
      dos.pending_scan_.reset();
      pc::Bind(previous_machine);
    }
  } terminate{*this, psp_, pc::IsBound() ? &pc::Current() : nullptr};

  // Set after the guard has saved the earlier value. From here Owner() returns this segment, so
  // blocks the program allocates are released with it.
  psp_ = psp;
  running_ = true;
  pending_scan_.reset();
  for (int h = 0; h < kHandleCount; ++h) SetJftEntry(h);
  pc::Bind(&machine_, static_cast<std::uint16_t>(psp + mm::kCodeSegmentFromPsp));
  try {
    // Only ProgramExit becomes an exit code. Other exceptions, such as a MachineFault, pass on to
    // the caller of Exec, and the guard cleans up as they unwind.
    program();
  } catch (const ProgramExit& exit) {
    return exit.code;
  }
  return 0;
}

}  // namespace platform
