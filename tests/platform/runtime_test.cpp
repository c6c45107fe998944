/*
 * Runs small program bodies on an emulated machine with DOS and checks what they leave behind:
 * exit code, console text, host files and heap figures. The fixture serves one temporary host
 * directory as the DOS directory; Boot builds machine and DOS over it, and Run passes a body to
 * RunProgram, booting first if nothing has. The bodies call the runtime's free functions, such as
 * Assign, GetMem and Halt, which take no machine argument, and a failing call or Halt ends the
 * body early, so the tests use flags and lists captured by reference to see how far it got.
 */
#include "platform/runtime.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/dos.h"
#include "platform/memory_map.h"
#include "tests/support/temp_dir.h"

namespace runtime {
namespace {

namespace fs = std::filesystem;
namespace mm = platform::memory_map;

using krol_test::TempDir;

std::string HostContents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Members are destroyed in reverse order: DOS first, then the machine it was built on, and the
// host directory last. Keep the declarations in this order.
class RuntimeTest : public ::testing::Test {
 protected:
  // Drops the old DOS before replacing its machine, so that it never outlives the machine it was
  // built on. The directory stays, so host files written before a second Boot are still there
  // after it.
  platform::Dos& Boot(platform::DosConfig config = {}) {
    config.directory = dir_.path();
    dos_.reset();
    machine_ = std::make_unique<platform::Machine>();
    dos_ = std::make_unique<platform::Dos>(*machine_, config);
    return *dos_;
  }
  // Boots with the default configuration only if the test has not booted yet; a second Run in one
  // test therefore continues on the same DOS.
  int Run(const std::function<void()>& body, const std::vector<std::string>& args = {}) {
    if (!dos_) Boot();
    return RunProgram(*dos_, args, body);
  }
  void PutHostFile(const std::string& name, const std::string& contents, bool read_only = false) {
    // The temporary stream closes at the end of this statement, so the contents are written before
    // the file turns read-only.
    std::ofstream(dir_.path() / name, std::ios::binary) << contents;
    if (read_only) ::chmod((dir_.path() / name).c_str(), 0444);
  }
  std::string Console() const { return dos_->ConsoleOutput(); }

  TempDir dir_{"krol-runtime"};
  std::unique_ptr<platform::Machine> machine_;
  std::unique_ptr<platform::Dos> dos_;
};

// Reads exactly n bytes of emulated memory; zero bytes do not end the string.
std::string Peek(FarPtr p, std::size_t n) {
  std::string s(n, '\0');
  pc::Current().ReadBlock(p.Linear(), s.data(), n);
  return s;
}

TEST_F(RuntimeTest, FileFailuresEndTheProgramWithAOneLineReportAndTheErrorCode) {
  struct Case {
    const char* what;
    std::uint64_t disk_free;
    std::function<void()> body;
    int code;
    const char* name;
  };
  const auto none = UINT64_MAX;
  // The report must carry the name as the program assigned it, hence RO.DAT in capitals for the
  // host's ro.dat. Codes 2 to 6 are DOS error codes; 100 and 101 are Turbo Pascal's for a failed
  // disk read and write.
  const Case cases[] = {
      {"open a missing file", none,
       [] {
         File f;
         Assign(f, "Krol3.Rix");
         Reset(f);
       },
       2, "Krol3.Rix"},
      {"open a read-only file for reading and writing", none,
       [] {
         File f;
         Assign(f, "ro.dat");
         Reset(f);
       },
       5, "ro.dat"},
      {"create over a read-only file", none,
       [] {
         File f;
         Assign(f, "RO.DAT");
         Rewrite(f);
       },
       5, "RO.DAT"},
      {"read more than the file holds", none,
       [] {
         File f;
         Assign(f, "ten.dat");
         Reset(f);
         BlockRead(f, GetMem(20), 20);
       },
       100, "ten.dat"},
      {"read at the end of the file", none,
       [] {
         File f;
         Assign(f, "ten.dat");
         Reset(f);
         // Seeking to offset 10, the very end of the ten bytes, is allowed; only the read after it
         // fails.
         Seek(f, 10);
         BlockRead(f, GetMem(1), 1);
       },
       100, "ten.dat"},
      {"write more than the disk holds", 10,
       [] {
         File f;
         Assign(f, "shit.stf");
         Rewrite(f);
         BlockWrite(f, GetMem(16), 16);
       },
       101, "shit.stf"},
      {"seek in a file that is not open", none,
       [] {
         File f;
         Assign(f, "ten.dat");
         Seek(f, 0);
       },
       6, "ten.dat"},
      {"erase a missing file", none,
       [] {
         File f;
         Assign(f, "gone.dat");
         Erase(f);
       },
       2, "gone.dat"},
      {"open with a name that would leave the directory", none,
       [] {
         File f;
         Assign(f, "../ten.dat");
         Reset(f);
       },
       3, "../ten.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::DosConfig config;
    // Cases marked none keep the default amount of free disk space.
    if (c.disk_free != none) config.disk_free_bytes = c.disk_free;
    Boot(config);
    PutHostFile("ro.dat", "read-only", /*read_only=*/true);
    PutHostFile("ten.dat", "0123456789");
    bool went_on = false;
    int exit_procs = 0;
    const int code = Run([&] {
      SetExitProc([&] {
        ++exit_procs;
        WriteLn("cleanup");
      });
      c.body();
      went_on = true;
    });
    EXPECT_EQ(code, c.code);
    EXPECT_FALSE(went_on);
    EXPECT_EQ(exit_procs, 1);
    // The exit procedure runs first; the report is the one line after it.
    const std::string out = Console();
    // A search from the end limited to position 0 asks whether the text starts with "cleanup",
    // whose 9 bytes including the line end are cut off below.
    ASSERT_EQ(out.rfind("cleanup\r\n", 0), 0u) << out;
    const std::string report = out.substr(9);
    // The first line end being also the last two bytes proves that the report is a single line.
    EXPECT_EQ(report.find("\r\n"), report.size() - 2) << report;
    EXPECT_NE(report.find(std::to_string(c.code)), std::string::npos) << report;
    EXPECT_NE(report.find(c.name), std::string::npos) << report;
  }
}

TEST_F(RuntimeTest, FilesWriteReadSeekAndErase) {
  PutHostFile("logo.rix", "ABCDEFGHIJ");
  const int code = Run([this] {
    File f;
    Assign(f, "shit.stf");
    Rewrite(f);
    static const char kText[] = "0123456789";
    BlockWrite(f, ImageData(kText, 10), 10);
    Close(f);
    EXPECT_EQ(HostContents(dir_.path() / "shit.stf"), "0123456789");

    // Other capitals must still find the file just written.
    Assign(f, "Shit.Stf");
    Reset(f);
    EXPECT_EQ(FileSize(f), 10u);
    Seek(f, 3);
    const FarPtr buffer = GetMem(16);
    BlockRead(f, buffer, 4);
    EXPECT_EQ(Peek(buffer, 4), "3456");
    EXPECT_EQ(FileSize(f), 10u);  // and the position stays where it was
    // The read of 4 bytes from offset 3 left the position at 7, so 3 of the 10 bytes remain.
    EXPECT_EQ(BlockReadCount(f, buffer, 16), 3);
    EXPECT_EQ(Peek(buffer, 3), "789");
    Close(f);
    Erase(f);

    // The logo is read with access mode 2 although only read; a short read is no failure in
    // the counting form.
    Assign(f, "LOGO.RIX");
    Reset(f);
    EXPECT_EQ(BlockReadCount(f, buffer, 16), 10);
    Close(f);
    FileMode = 0;
    Reset(f);
    Close(f);
  });
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(fs::exists(dir_.path() / "shit.stf"));
  EXPECT_EQ(Console(), "");
}

TEST_F(RuntimeTest, HeapBlocksAndTheFreeMemoryFigure) {
  const int code = Run([] {
    EXPECT_EQ(MemAvail(), 300'000u);
    const FarPtr articles = GetMem(40'000);
    const FarPtr back = GetMem(32'000);
    EXPECT_EQ(MemAvail(), 228'000u);
    for (const FarPtr p : {articles, back}) EXPECT_LT(p.offset, 16);  // a whole block per segment
    EXPECT_EQ(back.Linear() - articles.Linear(), 40'000u);

    // The heap lies in the program's own DOS block, above image and stack.
    platform::Regs r;
    // DOS function 62h returns the segment of the program's PSP in BX.
    r.set_ah(0x62);
    pc::Int(0x21, r);
    const std::uint32_t heap = (r.bx + mm::kHeapSegmentFromPsp) * 16u;
    EXPECT_EQ(articles.Linear(), heap);
    // The block's DOS header lies one paragraph below the PSP and holds the size in paragraphs at
    // offset 3. FarPtr takes the offset first, then the segment.
    const std::uint16_t block_size = pc::Peek16(FarPtr{3, static_cast<std::uint16_t>(r.bx - 1)});
    EXPECT_EQ(block_size, mm::kProgramMaxParagraphs);

    FreeMem(articles, 40'000);
    EXPECT_EQ(MemAvail(), 268'000u);
    const FarPtr small = GetMem(1);  // rounded up to 8 bytes, first fit from the bottom
    EXPECT_EQ(small, articles);
    EXPECT_EQ(MemAvail(), 267'992u);
    FreeMem(small, 1);
    FreeMem(back, 32'000);
    EXPECT_EQ(MemAvail(), 300'000u);
    // 50,000 bytes do not fit into the 40,000 freed at the bottom alone, so getting that address
    // back needs the neighbouring stretches merged.
    EXPECT_EQ(GetMem(50'000), articles);  // the free stretches joined again
  });
  EXPECT_EQ(code, 0);
}

TEST_F(RuntimeTest, SmallConventionalMemoryGivesASmallerHeap) {
  platform::DosConfig config;
  config.conventional_kb = 256;
  Boot(config);
  std::uint32_t avail = 0;
  Run([&] {
    avail = MemAvail();
    platform::Regs r;
    r.set_ah(0x62);
    pc::Int(0x21, r);
    // Everything from the heap's start to the top of memory.
    EXPECT_EQ(avail, (0x4000u - (r.bx + mm::kHeapSegmentFromPsp)) * 16u);
  });
  EXPECT_LT(avail, 200'000u);
  // Also fails if the body never ran, since avail starts at 0.
  EXPECT_GT(avail, 0u);
}

TEST_F(RuntimeTest, HeapMisuseEndsTheProgram) {
  struct Case {
    const char* what;
    std::function<void()> body;
    int code;
  };
  // Five blocks of 60,000 use up the 300,000 bytes exactly; the sixth is the one that fails.
  const Case cases[] = {
      {"more than is free",
       [] {
         GetMem(60'000);
         GetMem(60'000);
         GetMem(60'000);
         GetMem(60'000);
         GetMem(60'000);
         GetMem(60'000);
       },
       platform::dos_error::kNotEnoughMemory},
      {"a block freed twice",
       [] {
         const FarPtr p = GetMem(100);
         FreeMem(p, 100);
         FreeMem(p, 100);
       },
       platform::dos_error::kInvalidBlock},
      {"a block the heap never gave out",
       [] {
         FreeMem(FarPtr{0x0000, 0x9000}, 16);
       },
       platform::dos_error::kInvalidBlock},
      {"a block freed with too large a size",
       [] {
         const FarPtr p = GetMem(100);
         GetMem(100);
         FreeMem(GetMem(100), 100);
         // Blocks of 100 take 104 bytes each, so 300 bytes from p would run over the second block,
         // which is still in use.
         FreeMem(p, 300);
       },
       platform::dos_error::kInvalidBlock},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Boot();
    bool went_on = false;
    EXPECT_EQ(Run([&] {
                c.body();
                went_on = true;
              }),
              c.code);
    EXPECT_FALSE(went_on);
    const std::string out = Console();
    // No exit procedure is set here, so the report is the only line on the console.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  }
}

TEST_F(RuntimeTest, ArgumentsPassThroughUnchanged) {
  std::vector<std::string> seen;
  std::string program;
  Run(
      [&] {
        // Index 0 is the program's own path, and an index past the last argument gives an empty
        // string.
        for (int i = 1; i <= ParamCount(); ++i) seen.push_back(ParamStr(i));
        EXPECT_EQ(ParamStr(ParamCount() + 1), "");
        program = ParamStr(0);
      },
      {"/-", "/+", "/-", "/+x", "\x9B"});
  EXPECT_EQ(seen, (std::vector<std::string>{"/-", "/+", "/-", "/+x", "\x9B"}));
  EXPECT_EQ(program, "C:\\KROL.EXE");
}

TEST_F(RuntimeTest, HaltUnwindsWithItsCodeAfterTheExitProc) {
  Boot();
  std::uint16_t free_before = 0;
  {
    platform::Regs r;
    r.set_ah(0x48);
    // Asking for FFFFh paragraphs cannot succeed; DOS then returns the size of the largest free
    // block in BX, which serves as the figure to compare after the program has ended.
    r.bx = 0xFFFF;
    machine_->Int(0x21, r);
    free_before = r.bx;
  }
  PutHostFile("f.dat", "x");
  std::vector<std::string> order;
  const int code = Run([&] {
    File f;
    Assign(f, "f.dat");
    // Left open on purpose: ending the program has to close it.
    Reset(f);
    SetExitProc([&] { order.push_back("exit proc"); });
    // Halting inside a nested call shows that the whole body is unwound, not just the innermost
    // function.
    [&] {
      order.push_back("halting");
      Halt(42);
    }();
    order.push_back("went on");
  });
  EXPECT_EQ(code, 42);
  EXPECT_EQ(order, (std::vector<std::string>{"halting", "exit proc"}));

  // DOS has its memory and files back.
  platform::Regs r;
  r.set_ah(0x48);
  r.bx = 0xFFFF;
  machine_->Int(0x21, r);
  EXPECT_EQ(r.bx, free_before);
  r = platform::Regs{};
  r.set_ah(0x3E);
  // Handles 0 to 4 are the standard ones, so f.dat had 5; closing it again must fail with carry
  // set.
  r.bx = 5;
  machine_->Int(0x21, r);
  EXPECT_TRUE(r.carry());

  // A body that returns ends with 0, without the exit procedure.
  bool exit_proc = false;
  EXPECT_EQ(Run([&] { SetExitProc([&] { exit_proc = true; }); }), 0);
  EXPECT_FALSE(exit_proc);
}

TEST_F(RuntimeTest, ConsoleTextGoesOutAsItsBytes) {
  // Longer than the 255 characters of a Pascal string, with a different last character so that a
  // cut-off end would show.
  std::string text(600, 'x');
  text[599] = 'y';
  Run([&] {
    Write("KROL diskmag implementation v1.25\xE4\xE1");
    WriteLn();
    WriteLn(text);
    Write("");
  });
  EXPECT_EQ(Console(), "KROL diskmag implementation v1.25\xE4\xE1\r\n" + text + "\r\n");
}

TEST_F(RuntimeTest, RandomNumbersFollowTheTimeOfDaySeed) {
  auto draw = [&](std::uint32_t ticks) {
    Boot();
    // The BIOS tick count is a 32-bit value at 46Ch, low word first. It is written after Boot,
    // which builds a new machine, and before Randomize reads it.
    machine_->Write16(0x46C, static_cast<std::uint16_t>(ticks));
    machine_->Write16(0x46E, static_cast<std::uint16_t>(ticks >> 16));
    std::vector<std::uint16_t> values;
    Run([&] {
      Randomize();
      for (int i = 0; i < 30; ++i) values.push_back(Random(5200));
    });
    return values;
  };
  const auto a = draw(0x000C'0000);
  EXPECT_EQ(draw(0x000C'0000), a);
  EXPECT_NE(draw(0x000C'0001), a);
  for (std::uint16_t v : a) EXPECT_LT(v, 5200);
  // Thirty draws from 5200 values rarely repeat, so few distinct ones would mean a stuck or very
  // short sequence.
  EXPECT_GT(std::set<std::uint16_t>(a.begin(), a.end()).size(), 20u);
}

TEST_F(RuntimeTest, ImageDataLivesInTheProgramImage) {
  Run([] {
    static const std::uint8_t kFont[4080] = {1, 2, 3};
    static const char kText[] = "~Hello\x7F";
    const FarPtr font = ImageData(kFont, sizeof kFont);
    // Seven bytes leave out the literal's terminating zero.
    const FarPtr text = ImageData(kText, 7);
    EXPECT_EQ(Peek(font, 3), "\x01\x02\x03");
    EXPECT_EQ(Peek(text, 7), "~Hello\x7F");
    // The second piece must lie behind the whole of the first, not over it.
    EXPECT_GE(text.Linear(), font.Linear() + sizeof kFont);

    platform::Regs r;
    r.set_ah(0x62);
    pc::Int(0x21, r);
    EXPECT_GE(font.segment, r.bx + mm::kDataSegmentFromPsp);
    EXPECT_LT(text.segment, r.bx + mm::kStackSegmentFromPsp);
    const std::vector<std::uint8_t> huge(60'000);
    ImageData(huge.data(), 60'000);
    // One block of 60,000 still fits beside the font and text; a second exceeds the room for image
    // data and throws instead of running into the stack.
    EXPECT_THROW(ImageData(huge.data(), 60'000), std::length_error);
  });
}

}  // namespace
}  // namespace runtime
