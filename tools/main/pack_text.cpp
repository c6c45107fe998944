// Packs the editable magazine text into the embedded content block, checking every rule the
// menu and pager rely on. Fails (exit 1) with one message per broken rule.
//   krol_pack_text <magazine dir> <out.cpp> [--raw <out.bin>] [--map]
#include <cstdio>
#include <string>

#include "tools/common/files.h"
#include "tools/content/issue_packer.h"

// Turns a magazine directory into a generated source file in the order parse, load, pack, report,
// write. Load and pack messages end up in one list, and a non-empty list returns 1 before an
// output file is touched. The packed block is written as an array in C++ source, and with --raw
// also as plain bytes.
int main(int argc, char** argv) {
  std::string dir;
  std::string out;
  std::string raw;
  bool map = false;
  bool usage = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // As the last argument, --raw has no value to take and falls through to the positional
    // arguments.
    if (arg == "--raw" && i + 1 < argc) {
      raw = argv[++i];
    } else if (arg == "--map") {
      map = true;
    } else if (dir.empty()) {
      dir = arg;
    } else if (out.empty()) {
      out = arg;
    } else {
      usage = true;
    }
  }
  if (usage || out.empty()) {
    std::fprintf(stderr,
                 "usage: krol_pack_text <magazine dir> <out.cpp> [--raw <out.bin>] [--map]\n");
    return 2;
  }
  content::IssueSources sources;
  std::vector<std::string> errors;
  content::PackResult result;
  if (content::LoadIssueSources(dir, sources, errors)) {
    result = content::PackIssue(sources, content::ThisIssue());
    errors = result.errors;
  }
  // Errors bring the map out even without --map. If loading failed, nothing was packed and the
  // result is still as constructed.
  if (map || !errors.empty()) std::fputs(result.map.c_str(), stderr);
  if (!errors.empty()) {
    std::fprintf(stderr, "krol_pack_text: %zu problem(s) in %s; no content block written\n",
                 errors.size(), dir.c_str());
    for (const std::string& error : errors) std::fprintf(stderr, "  %s\n", error.c_str());
    return 1;
  }
  const auto& report = result.report;
  std::printf(
      "magazine text: %zu bytes, %d menu lines, %d headings, %zu slots, %zu articles (%d longer "
      "than a page pair); filler padded with %zu spaces, %zu more would fit\n",
      result.block.size(), report.menu_lines, report.headings, report.slots.size(),
      report.articles.size(), report.long_articles, result.padding, result.spare);
  // The operands run left to right, so the raw file is tried only once the source file has been
  // written.
  if (!tools::WriteFile(out,
                        tools::ArraySource("krol_pack_text", {{"kMagazineText", result.block}})) ||
      (!raw.empty() && !tools::WriteFile(raw, result.block))) {
    std::fprintf(stderr, "krol_pack_text: cannot write the output\n");
    return 1;
  }
  return 0;
}
