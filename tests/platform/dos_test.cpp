#include "platform/dos.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <fstream>
#include <sstream>

#include "platform/memory_map.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
namespace mm = memory_map;

using krol_test::TempDir;

void PutHostFile(const fs::path& path, const std::string& contents, bool read_only = false) {
  std::ofstream(path, std::ios::binary) << contents;
  if (read_only) ::chmod(path.c_str(), 0444);
}

std::string HostContents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Where the tests keep names and buffers in emulated memory.
constexpr FarPtr kNameAt{0x0000, 0x9000};
constexpr FarPtr kBufferAt{0x1000, 0x9000};

class DosTest : public ::testing::Test {
 protected:
  void Boot(DosConfig config = {}) {
    config.directory = dir_.path();
    dos_ = std::make_unique<Dos>(machine_, config);
  }
  void SetUp() override { Boot(); }

  Regs Call(Regs r) {
    machine_.Int(0x21, r);
    return r;
  }
  Regs NameCall(std::uint16_t ax, const std::string& name, std::uint16_t cx = 0) {
    machine_.WriteBlock(kNameAt.Linear(), name.c_str(), name.size() + 1);
    Regs r;
    r.ax = ax;
    r.cx = cx;
    r.ds = kNameAt.segment;
    r.dx = kNameAt.offset;
    return Call(r);
  }
  Regs Open(const std::string& name, std::uint8_t mode) { return NameCall(0x3D00 | mode, name); }
  Regs Create(const std::string& name, std::uint16_t attribute = 0) {
    return NameCall(0x3C00, name, attribute);
  }
  Regs Delete(const std::string& name) { return NameCall(0x4100, name); }
  Regs HandleCall(std::uint8_t ah, std::uint16_t handle, std::uint16_t cx = 0) {
    Regs r;
    r.set_ah(ah);
    r.bx = handle;
    r.cx = cx;
    r.ds = kBufferAt.segment;
    r.dx = kBufferAt.offset;
    return Call(r);
  }
  Regs WriteBytes(std::uint16_t handle, const std::string& bytes) {
    machine_.WriteBlock(kBufferAt.Linear(), bytes.data(), bytes.size());
    return HandleCall(0x40, handle, static_cast<std::uint16_t>(bytes.size()));
  }
  std::string ReadBytes(std::uint16_t handle, std::uint16_t count) {
    const Regs r = HandleCall(0x3F, handle, count);
    EXPECT_FALSE(r.carry());
    std::string out(r.ax, '\0');
    machine_.ReadBlock(kBufferAt.Linear(), out.data(), out.size());
    return out;
  }
  std::uint32_t SeekTo(std::uint16_t handle, std::uint8_t method, std::uint32_t distance) {
    Regs r;
    r.ax = static_cast<std::uint16_t>(0x4200 | method);
    r.bx = handle;
    r.cx = static_cast<std::uint16_t>(distance >> 16);
    r.dx = static_cast<std::uint16_t>(distance);
    r = Call(r);
    EXPECT_FALSE(r.carry());
    return (std::uint32_t{r.dx} << 16) | r.ax;
  }
  std::uint16_t Largest() {
    Regs r;
    r.set_ah(0x48);
    r.bx = 0xFFFF;
    r = Call(r);
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, dos_error::kNotEnoughMemory);
    return r.bx;
  }
  Regs Memory(std::uint8_t ah, std::uint16_t bx, std::uint16_t es = 0) {
    Regs r;
    r.set_ah(ah);
    r.bx = bx;
    r.es = es;
    return Call(r);
  }

  TempDir dir_{"krol-dos"};
  Machine machine_;
  std::unique_ptr<Dos> dos_;
};

// ---- Files ----

TEST_F(DosTest, RefusedNamesGetTheirDosErrorAndTouchNothing) {
  const fs::path outside = dir_.path().parent_path() / (dir_.path().filename().string() + ".out");
  PutHostFile(outside, "outside");
  PutHostFile(dir_.path() / "ro.dat", "read-only", /*read_only=*/true);
  PutHostFile(dir_.path() / "rw.dat", "writable");
  fs::create_directory(dir_.path() / "sub");
  const std::string escape = "../" + outside.filename().string();

  enum Op { kOpen0, kOpen1, kOpen2, kCreate, kCreateDirectory, kDelete };
  struct Case {
    Op op;
    std::string name;
    std::uint16_t error;
  };
  const Case cases[] = {
      {kOpen0, "missing.dat", dos_error::kFileNotFound},
      {kDelete, "missing.dat", dos_error::kFileNotFound},
      {kOpen1, "ro.dat", dos_error::kAccessDenied},
      {kOpen2, "RO.DAT", dos_error::kAccessDenied},
      {kCreate, "ro.dat", dos_error::kAccessDenied},
      {kDelete, "Ro.Dat", dos_error::kAccessDenied},
      {kOpen2, "sub", dos_error::kAccessDenied},
      {kCreate, "sub", dos_error::kAccessDenied},
      {kOpen0, "..", dos_error::kPathNotFound},
      {kOpen0, escape, dos_error::kPathNotFound},
      {kCreate, escape, dos_error::kPathNotFound},
      {kDelete, escape, dos_error::kPathNotFound},
      {kCreate, "sub/new.dat", dos_error::kPathNotFound},
      {kCreate, "sub\\new.dat", dos_error::kPathNotFound},
      {kOpen0, "C:rw.dat", dos_error::kPathNotFound},
      {kCreate, "C:X", dos_error::kPathNotFound},
      {kOpen0, (dir_.path() / "rw.dat").string(), dos_error::kPathNotFound},
      {kDelete, outside.string(), dos_error::kPathNotFound},
      {kOpen0, "", dos_error::kPathNotFound},
      {kCreate, std::string(300, 'a'), dos_error::kPathNotFound},
      {kCreateDirectory, "new.dat", dos_error::kAccessDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.op) + " \"" + c.name + "\"");
    Regs r;
    switch (c.op) {
      case kOpen0:
      case kOpen1:
      case kOpen2:
        r = Open(c.name, static_cast<std::uint8_t>(c.op - kOpen0));
        break;
      case kCreate:
        r = Create(c.name);
        break;
      case kCreateDirectory:
        r = Create(c.name, 0x10);
        break;
      case kDelete:
        r = Delete(c.name);
        break;
    }
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, c.error);
  }
  EXPECT_EQ(HostContents(outside), "outside");
  EXPECT_EQ(HostContents(dir_.path() / "ro.dat"), "read-only");
  EXPECT_FALSE(fs::exists(dir_.path() / "sub" / "new.dat"));
  EXPECT_FALSE(fs::exists(dir_.path() / "new.dat"));
  fs::remove(outside);

  // Reading a read-only file is allowed.
  const Regs r = Open("ro.dat", 0);
  ASSERT_FALSE(r.carry());
  EXPECT_EQ(ReadBytes(r.ax, 100), "read-only");
}

TEST_F(DosTest, NamesMatchInEitherCaseAndTheExactSpellingWins) {
  Regs r = Create("shit.stf");
  ASSERT_FALSE(r.carry());
  WriteBytes(r.ax, "content");
  HandleCall(0x3E, r.ax);

  r = Open("Shit.Stf", 0);
  ASSERT_FALSE(r.carry());
  EXPECT_EQ(ReadBytes(r.ax, 100), "content");
  HandleCall(0x3E, r.ax);

  r = Create("SHIT.STF");  // the same file, cut to nothing
  ASSERT_FALSE(r.carry());
  HandleCall(0x3E, r.ax);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);
  EXPECT_EQ(HostContents(dir_.path() / "shit.stf"), "");

  PutHostFile(dir_.path() / "A.TXT", "upper");
  PutHostFile(dir_.path() / "a.txt", "lower");
  struct Case {
    const char* name;
    const char* contents;
  };
  for (const Case& c : {Case{"a.txt", "lower"}, Case{"A.TXT", "upper"}, Case{"a.TXT", "upper"}}) {
    r = Open(c.name, 0);
    ASSERT_FALSE(r.carry());
    EXPECT_EQ(ReadBytes(r.ax, 10), c.contents) << c.name;
    HandleCall(0x3E, r.ax);
  }
}

TEST_F(DosTest, ReadWriteSeekAndCutWorkOnPositions) {
  Regs r = Create("data.bin");
  ASSERT_FALSE(r.carry());
  const std::uint16_t h = r.ax;
  r = WriteBytes(h, "hello world");
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(r.ax, 11);
  EXPECT_EQ(SeekTo(h, 2, 0), 11u);
  EXPECT_EQ(SeekTo(h, 0, 6), 6u);
  EXPECT_EQ(ReadBytes(h, 10), "world");
  EXPECT_EQ(ReadBytes(h, 10), "");            // at the end: nothing, and no error
  EXPECT_EQ(SeekTo(h, 1, 0xFFFF'FFFBu), 6u);  // back by 5
  EXPECT_EQ(SeekTo(h, 0, 5), 5u);
  r = HandleCall(0x40, h, 0);  // a write of nothing cuts the file here
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(HostContents(dir_.path() / "data.bin"), "hello");
  EXPECT_EQ(SeekTo(h, 0, 7), 7u);
  WriteBytes(h, "!");
  EXPECT_EQ(HostContents(dir_.path() / "data.bin"), std::string("hello\0\0!", 8));
  Regs bad;
  bad.ax = 0x4203;
  bad.bx = h;
  bad = Call(bad);
  EXPECT_TRUE(bad.carry());
  EXPECT_EQ(bad.ax, dos_error::kInvalidFunction);
  HandleCall(0x3E, h);

  // Access modes: no writing through a read handle, no reading through a write handle.
  r = Open("data.bin", 0);
  r = WriteBytes(r.ax, "x");
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, dos_error::kAccessDenied);
  r = Open("data.bin", 1);
  r = HandleCall(0x3F, r.ax, 1);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, dos_error::kAccessDenied);
  r = Open("data.bin", 3);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, dos_error::kInvalidAccess);
}

// Positions from 2 GiB up, where a signed 32-bit file offset would go wrong: past the end
// nothing is read and the position stays; inside a file that long (sparse on the host) reads
// and writes land at their place.
TEST_F(DosTest, PositionsFromTwoGibibytesUpKeepTheirPlace) {
  const std::uint16_t h = Create("far.bin").ax;
  WriteBytes(h, "near");
  for (std::uint32_t at : {0x8000'0000u, 0xFFFF'FFF0u, 0xFFFF'FFFFu}) {
    SeekTo(h, 0, at);
    EXPECT_EQ(ReadBytes(h, 16), "") << std::hex << at;
    EXPECT_EQ(SeekTo(h, 1, 0), at);
  }
  SeekTo(h, 0, 0x8000'0000u);
  EXPECT_EQ(WriteBytes(h, "far").ax, 3);
  EXPECT_EQ(fs::file_size(dir_.path() / "far.bin"), 0x8000'0003u);
  SeekTo(h, 0, 0x7FFF'FFFEu);
  EXPECT_EQ(ReadBytes(h, 8), std::string("\0\0far", 5));
  SeekTo(h, 0, 0);
  EXPECT_EQ(ReadBytes(h, 8), std::string("near\0\0\0\0", 8));
  SeekTo(h, 0, 4);
  HandleCall(0x40, h, 0);
  HandleCall(0x3E, h);
  EXPECT_EQ(HostContents(dir_.path() / "far.bin"), "near");
}

TEST_F(DosTest, ReadsGoThroughDeviceWindowsAndCostTime) {
  struct Window : MemoryDevice {
    std::vector<std::pair<std::uint32_t, std::uint8_t>> writes;
    std::uint8_t MemRead8(std::uint32_t) override { return 0; }
    void MemWrite8(std::uint32_t at, std::uint8_t v) override { writes.emplace_back(at, v); }
  } window;
  machine_.MapMemory(0xA0000, &window);
  PutHostFile(dir_.path() / "logo.bin", std::string(1000, 'L'));
  const std::uint16_t h = Open("logo.bin", 2).ax;

  Regs r;
  r.set_ah(0x3F);
  r.bx = h;
  r.cx = 1;
  r.ds = 0xA000;
  const VirtualTime t0 = machine_.Now();
  r = Call(r);
  const VirtualTime one_byte = machine_.Now() - t0;
  EXPECT_EQ(r.ax, 1);
  EXPECT_GE(one_byte, kDosCallCost);

  r = Regs{};
  r.set_ah(0x3F);
  r.bx = h;
  r.cx = 999;
  r.ds = 0xA000;
  r.dx = 1;
  const VirtualTime t1 = machine_.Now();
  r = Call(r);
  EXPECT_EQ(r.ax, 999);
  EXPECT_GT(machine_.Now() - t1, one_byte);
  ASSERT_EQ(window.writes.size(), 1000u);
  EXPECT_EQ(window.writes.front(), std::make_pair(std::uint32_t{0xA0000}, std::uint8_t{'L'}));
  EXPECT_EQ(window.writes.back(), std::make_pair(std::uint32_t{0xA03E7}, std::uint8_t{'L'}));
}

TEST_F(DosTest, HandlesRunOutAtTwentyAndBadHandlesGetError6) {
  PutHostFile(dir_.path() / "f.dat", "x");
  std::vector<std::uint16_t> handles;
  for (int i = 0; i < Dos::kHandleCount - 5; ++i) {
    const Regs r = Open("f.dat", 0);
    ASSERT_FALSE(r.carry());
    handles.push_back(r.ax);
  }
  EXPECT_EQ(handles.front(), 5);
  EXPECT_EQ(handles.back(), 19);
  Regs r = Open("f.dat", 0);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, dos_error::kTooManyOpenFiles);
  r = Create("new.dat");
  EXPECT_EQ(r.ax, dos_error::kTooManyOpenFiles);
  EXPECT_FALSE(fs::exists(dir_.path() / "new.dat"));

  EXPECT_FALSE(HandleCall(0x3E, 7).carry());
  EXPECT_EQ(Open("f.dat", 0).ax, 7);

  for (std::uint8_t ah : {0x3E, 0x3F, 0x40, 0x42}) {
    for (std::uint16_t handle : {20, 99, 0xFFFF}) {
      r = HandleCall(ah, handle, 1);
      EXPECT_TRUE(r.carry());
      EXPECT_EQ(r.ax, dos_error::kInvalidHandle) << int{ah} << " " << handle;
    }
  }
  EXPECT_FALSE(HandleCall(0x3E, 8).carry());
  r = HandleCall(0x3E, 8);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, dos_error::kInvalidHandle);
}

TEST_F(DosTest, AFullDiskGivesShortWritesNotErrors) {
  DosConfig config;
  config.disk_free_bytes = 10;
  Boot(config);
  const std::uint16_t h = Create("out.dat").ax;
  Regs r = WriteBytes(h, "0123456789ABCDEF");
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(r.ax, 10);
  r = WriteBytes(h, "more");
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(r.ax, 0);
  HandleCall(0x3E, h);
  EXPECT_FALSE(Delete("out.dat").carry());
  EXPECT_EQ(WriteBytes(Create("again.dat").ax, "0123456789").ax, 10);
}

// A symbolic link that sits in the directory is followed wherever it points (a user links a
// tune in) and reads its file's bytes; the file behind a link that leads out of the directory
// is never written or replaced through it (error 5), and with a private directory a write goes
// to the run's own copy. Names with a path, a drive or ".." still get error 3.
TEST_F(DosTest, LinksInTheDirectoryAreReadWhereverTheyPoint) {
  TempDir elsewhere{"krol-dos-elsewhere"};
  PutHostFile(elsewhere.path() / "tune.mod", "music");
  PutHostFile(elsewhere.path() / "My Tune é.mod", "other music");
  fs::create_directory(dir_.path() / "sub");
  PutHostFile(dir_.path() / "sub" / "inside.dat", "inside");
  fs::create_symlink(elsewhere.path() / "tune.mod", dir_.path() / "1.mod");
  fs::create_symlink(elsewhere.path() / "My Tune é.mod", dir_.path() / "2.mod");
  fs::create_symlink(dir_.path() / "sub" / "inside.dat", dir_.path() / "near.dat");
  fs::create_symlink(elsewhere.path() / "missing.mod", dir_.path() / "3.xm");

  struct Read {
    const char* name;
    const char* contents;
  };
  for (const Read c : {Read{"1.MOD", "music"}, {"2.mod", "other music"}, {"near.dat", "inside"}}) {
    SCOPED_TRACE(c.name);
    const Regs r = Open(c.name, 0);
    ASSERT_FALSE(r.carry());
    EXPECT_EQ(ReadBytes(r.ax, 20), c.contents);
    HandleCall(0x3E, r.ax);
  }
  EXPECT_EQ(Open("3.xm", 0).ax, dos_error::kFileNotFound);  // the link leads nowhere
  EXPECT_EQ(Open("1.mod", 2).ax, dos_error::kAccessDenied);
  EXPECT_EQ(Open("1.mod", 1).ax, dos_error::kAccessDenied);
  EXPECT_EQ(Create("1.mod").ax, dos_error::kAccessDenied);
  // A link that stays inside the directory is the file itself.
  Regs r = Open("near.dat", 2);
  ASSERT_FALSE(r.carry());
  WriteBytes(r.ax, "IN");
  HandleCall(0x3E, r.ax);
  EXPECT_EQ(HostContents(dir_.path() / "sub" / "inside.dat"), "INside");
  for (const std::string& name :
       {std::string("sub/inside.dat"), std::string("sub\\inside.dat"), std::string("C:1.mod"),
        "../" + dir_.path().filename().string() + "/1.mod",
        (elsewhere.path() / "tune.mod").string()}) {
    EXPECT_EQ(Open(name, 0).ax, dos_error::kPathNotFound) << name;
  }
  // Deleting the link removes the link, never the file it names.
  EXPECT_FALSE(Delete("1.mod").carry());
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir_.path() / "1.mod")));
  EXPECT_EQ(HostContents(elsewhere.path() / "tune.mod"), "music");

  TempDir own{"krol-dos-own"};
  DosConfig config;
  config.private_directory = own.path();
  Boot(config);
  r = Open("2.mod", 2);
  ASSERT_FALSE(r.carry());
  EXPECT_EQ(ReadBytes(r.ax, 5), "other");
  WriteBytes(r.ax, "!");
  HandleCall(0x3E, r.ax);
  EXPECT_EQ(HostContents(elsewhere.path() / "My Tune é.mod"), "other music");
  EXPECT_EQ(HostContents(own.path() / "2.mod"), "other!music");
}

// ---- Memory blocks ----

// With a private directory the run's files are its own: what it creates, overwrites or deletes
// never touches the shared directory, and reads find its own files first.
TEST_F(DosTest, APrivateDirectoryKeepsTheSharedOneAsItWas) {
  TempDir own{"krol-dos-own"};
  PutHostFile(dir_.path() / "Shared.Txt", "shared");
  PutHostFile(dir_.path() / "old.tmp", "left over");
  PutHostFile(dir_.path() / "locked.txt", "locked", /*read_only=*/true);
  DosConfig config;
  config.private_directory = own.path();
  Boot(config);

  // A new file goes to the private directory; it reads back from there.
  Regs r = Create("NEW.TMP");
  ASSERT_FALSE(r.carry());
  WriteBytes(r.ax, "new");
  HandleCall(0x3E, r.ax);
  EXPECT_EQ(HostContents(own.path() / "NEW.TMP"), "new");
  EXPECT_FALSE(fs::exists(dir_.path() / "NEW.TMP"));
  r = Open("new.tmp", 0);
  ASSERT_FALSE(r.carry());
  EXPECT_EQ(ReadBytes(r.ax, 10), "new");
  HandleCall(0x3E, r.ax);

  // Creating a shared name makes the run's own empty file that hides the shared one.
  r = Create("shared.txt");
  ASSERT_FALSE(r.carry());
  WriteBytes(r.ax, "mine");
  HandleCall(0x3E, r.ax);
  EXPECT_EQ(HostContents(dir_.path() / "Shared.Txt"), "shared");
  r = Open("SHARED.TXT", 0);
  EXPECT_EQ(ReadBytes(r.ax, 10), "mine");
  HandleCall(0x3E, r.ax);

  // Deleting a shared file hides it from this run only; deleting it again finds nothing.
  EXPECT_FALSE(Delete("OLD.TMP").carry());
  EXPECT_EQ(HostContents(dir_.path() / "old.tmp"), "left over");
  EXPECT_EQ(Open("old.tmp", 0).ax, dos_error::kFileNotFound);
  EXPECT_EQ(Delete("old.tmp").ax, dos_error::kFileNotFound);
  // ... until the run makes its own file of that name.
  r = Create("old.tmp");
  ASSERT_FALSE(r.carry());
  HandleCall(0x3E, r.ax);
  EXPECT_FALSE(Open("OLD.TMP", 0).carry());

  // The read-only attribute of a shared file still refuses writes and deletes with error 5.
  EXPECT_EQ(Open("locked.txt", 2).ax, dos_error::kAccessDenied);
  EXPECT_EQ(Create("locked.txt").ax, dos_error::kAccessDenied);
  EXPECT_EQ(Delete("locked.txt").ax, dos_error::kAccessDenied);
  EXPECT_EQ(HostContents(dir_.path() / "locked.txt"), "locked");
}

// A shared file the host user may not write (an installed copy owned by someone else) opens
// for writing all the same: it is read where it is and copied into the private directory on
// the first write.
TEST_F(DosTest, ASharedFileTheUserCannotWriteIsCopiedOnItsFirstWrite) {
  // (Under WebAssembly everyone is root and nobody can become another user.)
  if (::geteuid() != 0 || ::seteuid(0) != 0) {
    GTEST_SKIP() << "needs root to make a file another user cannot write";
  }
  TempDir own{"krol-dos-own"};
  PutHostFile(dir_.path() / "Krol3.Rix", "picture");
  // Readable by all, writable by its owner (root) only; the run is someone else.
  ::chmod(dir_.path().c_str(), 0755);
  ::chown(own.path().c_str(), 65534, 65534);
  DosConfig config;
  config.private_directory = own.path();
  Boot(config);
  ASSERT_EQ(::seteuid(65534), 0);
  Regs r = Open("KROL3.RIX", 2);
  const bool opened = !r.carry();
  const std::uint16_t handle = r.ax;
  std::string before, after;
  if (opened) {
    before = ReadBytes(handle, 3);
    SeekTo(handle, 0, 0);
    WriteBytes(handle, "P");
    SeekTo(handle, 0, 0);
    after = ReadBytes(handle, 10);
    HandleCall(0x3E, handle);
  }
  ASSERT_EQ(::seteuid(0), 0);
  ASSERT_TRUE(opened) << "error " << handle;
  EXPECT_EQ(before, "pic");
  EXPECT_EQ(after, "Picture");
  EXPECT_EQ(HostContents(dir_.path() / "Krol3.Rix"), "picture");
  EXPECT_EQ(HostContents(own.path() / "Krol3.Rix"), "Picture");
}

TEST_F(DosTest, LargestBlockAllocationShrinkGrowAndFree) {
  const std::uint16_t all = Largest();
  EXPECT_EQ(all, 0xA000 - mm::kFirstMcbSegment - 1);

  Regs r = Memory(0x48, all);
  ASSERT_FALSE(r.carry());
  const std::uint16_t block = r.ax;
  EXPECT_EQ(block, mm::kFirstMcbSegment + 1);
  EXPECT_EQ(Largest(), 0);

  EXPECT_FALSE(Memory(0x4A, 0x100, block).carry());  // shrink
  EXPECT_EQ(Largest(), all - 0x100 - 1);
  EXPECT_FALSE(Memory(0x4A, 0x200, block).carry());  // grow into the free block behind
  EXPECT_EQ(Largest(), all - 0x200 - 1);
  r = Memory(0x4A, 0xFFFF, block);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, dos_error::kNotEnoughMemory);
  EXPECT_EQ(r.bx, all);  // the most this block could have

  r = Memory(0x48, 0x10);
  ASSERT_FALSE(r.carry());
  EXPECT_EQ(r.ax, block + 0x200 + 1);
  r = Memory(0x4A, 0x300, block);  // blocked by the one just taken
  EXPECT_EQ(r.ax, dos_error::kNotEnoughMemory);
  EXPECT_EQ(r.bx, 0x200);

  // The chain stays whole: MCBs from the first one to the top of memory, the last one 'Z'.
  std::uint32_t segment = mm::kFirstMcbSegment;
  for (;;) {
    const char kind = static_cast<char>(machine_.Read8(segment * 16));
    ASSERT_TRUE(kind == 'M' || kind == 'Z');
    segment += 1 + machine_.Read16(segment * 16 + 3);
    if (kind == 'Z') break;
  }
  EXPECT_EQ(segment, 0xA000u);

  EXPECT_FALSE(Memory(0x49, 0, block).carry());
  EXPECT_FALSE(Memory(0x49, 0, static_cast<std::uint16_t>(block + 0x201)).carry());
  EXPECT_EQ(Largest(), all);  // free neighbours join again
}

TEST_F(DosTest, BadBlockAddressesAndABrokenChain) {
  const std::uint16_t block = Memory(0x48, 0x100).ax;
  for (std::uint8_t ah : {0x49, 0x4A}) {
    for (int es : {0x0000, 0x1234, block + 1}) {
      const Regs r = Memory(ah, 0x10, static_cast<std::uint16_t>(es));
      EXPECT_TRUE(r.carry());
      EXPECT_EQ(r.ax, dos_error::kInvalidBlock) << int{ah} << " " << es;
    }
  }
  machine_.Write8((block - 1u) * 16, 'X');  // a program wrote over its MCB
  const Regs r = Memory(0x48, 0x10);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, dos_error::kMemoryBlocksDestroyed);
}

TEST_F(DosTest, ConventionalMemorySettingSetsTheTop) {
  DosConfig config;
  config.conventional_kb = 256;
  Boot(config);
  EXPECT_EQ(Largest(), 0x4000 - mm::kFirstMcbSegment - 1);
  config.conventional_kb = 1024;  // no more than the 640 KiB below the screen
  Boot(config);
  EXPECT_EQ(Largest(), 0xA000 - mm::kFirstMcbSegment - 1);
}

// ---- Programs ----

// The environment walk a program does: strings from the block's start up to an empty one; a
// string matches when its first 9 bytes are the name and "=".
std::string FindVariable(Machine& m, std::uint16_t env, const std::string& name) {
  std::uint32_t at = std::uint32_t{env} * 16;
  while (m.Read8(at) != 0) {
    std::string s;
    while (char c = static_cast<char>(m.Read8(at++))) s.push_back(c);
    if (s.compare(0, name.size() + 1, name + "=") == 0) return s.substr(name.size() + 1);
  }
  return "<none>";
}

TEST_F(DosTest, ExecBuildsEnvironmentPspAndCommandTail) {
  DosConfig config;
  config.environment = {"ULTRASND16=260,7,7,15,15", "ULTRASND=220,1,1,11,5", "ULTRASND=240,5,5,7,7",
                        "", "PATH=C:\\"};
  Boot(config);
  const std::uint16_t free_before = Largest();

  std::uint16_t psp = 0;
  const int code = dos_->Exec({"/-", "/+"}, [&] {
    Regs r;
    r.set_ah(0x62);
    psp = Call(r).bx;
    const std::uint32_t base = std::uint32_t{psp} * 16;
    EXPECT_EQ(machine_.Read16(base), 0x20CD);
    const std::uint16_t env = machine_.Read16(base + Dos::kPspEnvironment);
    EXPECT_EQ(FindVariable(machine_, env, "ULTRASND"), "220,1,1,11,5");
    EXPECT_EQ(FindVariable(machine_, env, "PATH"), "C:\\");
    EXPECT_EQ(machine_.Read16((env - 1) * 16 + 1), psp);  // the block is the program's

    // Behind the strings: the empty string, a count of 1 and the program's path.
    std::uint32_t at = std::uint32_t{env} * 16;
    while (machine_.Read16(at) != 0) ++at;
    std::string path;
    for (at += 4; char c = static_cast<char>(machine_.Read8(at)); ++at) path.push_back(c);
    EXPECT_EQ(machine_.Read16(at - path.size() - 2), 1);
    EXPECT_EQ(path, "C:\\KROL.EXE");

    std::string tail(machine_.Read8(base + Dos::kPspCommandTail), '\0');
    machine_.ReadBlock(base + Dos::kPspCommandTail + 1, tail.data(), tail.size());
    EXPECT_EQ(tail, " /- /+");
    EXPECT_EQ(machine_.Read8(base + Dos::kPspCommandTail + 1 + 6), 0x0D);
    EXPECT_EQ(machine_.Read16(base + 2), 0xA000);  // it got all the free memory

    // Files and memory the program takes are given back when it ends.
    PutHostFile(dir_.path() / "f.dat", "x");
    EXPECT_EQ(Open("f.dat", 0).ax, 5);
    Regs exit;
    exit.ax = 0x4C07;
    Call(exit);
    ADD_FAILURE() << "4Ch returned";
  });
  EXPECT_EQ(code, 7);
  EXPECT_NE(psp, 0);
  EXPECT_EQ(dos_->CurrentPsp(), 0);
  EXPECT_EQ(Largest(), free_before);
  EXPECT_EQ(HandleCall(0x3E, 5).ax, dos_error::kInvalidHandle);
  EXPECT_EQ(dos_->Exec({}, [] {}), 0);
}

TEST_F(DosTest, ExecRefusesAProgramThatDoesNotFit) {
  DosConfig config;
  config.conventional_kb = 128;
  Boot(config);
  bool ran = false;
  EXPECT_EQ(dos_->Exec({}, [&] { ran = true; }), dos_error::kNotEnoughMemory);
  EXPECT_FALSE(ran);
  EXPECT_EQ(dos_->ConsoleOutput(), "Program too big to fit in memory\r\n");
  EXPECT_EQ(Largest(), 0x2000 - mm::kFirstMcbSegment - 1);
}

// ---- Vectors, clock, keyboard, console ----

TEST_F(DosTest, VectorsSetAndGet) {
  Regs r;
  r.ax = 0x2599;
  r.ds = 0x1234;
  r.dx = 0x5678;
  Call(r);
  EXPECT_EQ(machine_.GetVector(0x99), (FarPtr{0x5678, 0x1234}));
  r = Regs{};
  r.ax = 0x3599;
  r = Call(r);
  EXPECT_EQ(r.es, 0x1234);
  EXPECT_EQ(r.bx, 0x5678);
  EXPECT_EQ(machine_.GetVector(0x21), dos_->EntryPoint());
}

TEST_F(DosTest, TimeOfDayComesFromTheBiosTickCount) {
  struct Case {
    std::uint32_t ticks;
    int hour, minute, second, hundredths;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0},        {18, 0, 0, 0, 98},           {0x000C'0000, 11, 59, 55, 16},
      {786'520, 12, 0, 0, 0}, {1'573'039, 23, 59, 59, 94},
  };
  for (const Case& c : cases) {
    machine_.Write16(0x46C, static_cast<std::uint16_t>(c.ticks));
    machine_.Write16(0x46E, static_cast<std::uint16_t>(c.ticks >> 16));
    Regs r;
    r.set_ah(0x2C);
    r = Call(r);
    EXPECT_EQ(r.ch(), c.hour) << c.ticks;
    EXPECT_EQ(r.cl(), c.minute) << c.ticks;
    EXPECT_EQ(r.dh(), c.second) << c.ticks;
    EXPECT_EQ(r.dl(), c.hundredths) << c.ticks;
  }
}

TEST_F(DosTest, FlushKeyboardEmptiesTheBiosBufferThenReadsWithoutWaiting) {
  std::deque<std::uint16_t> keys;  // scan << 8 | character
  int calls = 0;
  machine_.SetVector(0x16, machine_.RegisterHandler(0xF000, "fake INT 16h", [&](Regs& r) {
    ++calls;
    if (r.ah() == 0x01) {
      r.set_zero(keys.empty());
      if (!keys.empty()) r.ax = keys.front();
    } else if (r.ah() == 0x00) {
      ASSERT_FALSE(keys.empty()) << "read from an empty buffer";
      r.ax = keys.front();
      keys.pop_front();
    }
  }));
  keys = {0x1C0D, 0x011B, 0x4800};
  Regs r;
  r.ax = 0x0C06;
  r.dx = 0x00FF;
  r = Call(r);
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(r.zero());
  EXPECT_EQ(r.al(), 0);
  EXPECT_GE(calls, 7);  // three status-and-read pairs, then the status that finds none

  // Direct input: an extended key comes as 00h, then its scan code.
  keys = {0x4800, 0x1E61};
  for (std::uint8_t expected : {0x00, 0x48, 0x61}) {
    r = Regs{};
    r.ax = 0x0600;
    r.dx = 0x00FF;
    r = Call(r);
    EXPECT_FALSE(r.zero());
    EXPECT_EQ(r.al(), expected);
  }
  r.ax = 0x0600;
  r.dx = 0x00FF;
  EXPECT_TRUE(Call(r).zero());
}

TEST_F(DosTest, ConsoleOutputKeepsTheBytesAndFeedsTheSink) {
  std::vector<std::string> pieces;
  dos_->SetConsoleSink([&](std::string_view s) { pieces.emplace_back(s); });
  Regs r;
  r.set_ah(0x02);
  r.set_dl('A');
  Call(r);
  r = WriteBytes(1, "\xE4\xE1\r\n");
  EXPECT_EQ(r.ax, 4);
  WriteBytes(2, "e");
  WriteBytes(4, "printer");  // the printer device swallows it
  machine_.WriteBlock(kNameAt.Linear(), "hi$there", 8);
  r = Regs{};
  r.set_ah(0x09);
  r.ds = kNameAt.segment;
  Call(r);
  EXPECT_EQ(dos_->ConsoleOutput(), "A\xE4\xE1\r\nehi");
  EXPECT_EQ(pieces, (std::vector<std::string>{"A", "\xE4\xE1\r\n", "e", "hi"}));
}

TEST_F(DosTest, ServicesCostTimeAndUnknownOnesAreMachineFaults) {
  Regs r;
  r.set_ah(0x2C);
  const VirtualTime t0 = machine_.Now();
  Call(r);
  EXPECT_EQ(machine_.Now() - t0, kDosCallCost);
  r.set_ah(0x57);
  EXPECT_THROW(Call(r), MachineFault);
  r.ax = 0x0C01;
  EXPECT_THROW(Call(r), MachineFault);
}

}  // namespace
}  // namespace platform
