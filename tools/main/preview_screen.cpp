// Renders the magazine screen from the generated assets to a PNG, for checking the art and the
// text layout without running the program: logo, bands, picture, a menu or article page pair,
// the selection bar and the status line, in the start-up colours or a scheme.
//   krol_preview <out.png> [--logo <Krol3.Rix>] [--scheme 0..4] [--menu <left page>]
//                [--article <n> [--pair <left page>]] [--bar <1..22>] [--elite] [--scale <n>]
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "tools/common/files.h"
#include "tools/common/screen_palettes.h"
#include "tools/content/content_check.h"

namespace {

// Composes one 640 by 400 still image in four bit planes and saves it as a PNG. The layers go on
// in order: bands, picture, logo, then text drawn on a second Screen whose plane 0 is copied into
// the window, then the selection bar and the status line. Text and Page draw through Glyph, and
// Glyph through Screen::Write, which replaces whole bytes in the planes its mask picks. Later
// layers overwrite earlier ones in the planes they share, so the order matters. At the end the
// planes are merged into one colour number per pixel.
constexpr int kStride = 80;
constexpr int kLines = 400;
constexpr int kPlaneBytes = kStride * kLines;

using Row = std::vector<std::uint8_t>;

struct Screen {
  std::array<std::vector<std::uint8_t>, 4> planes{
      std::vector<std::uint8_t>(kPlaneBytes), std::vector<std::uint8_t>(kPlaneBytes),
      std::vector<std::uint8_t>(kPlaneBytes), std::vector<std::uint8_t>(kPlaneBytes)};
  void Write(int offset, std::uint8_t value, int mask) {
    // Drops what falls above or below the image. A column too far right would land on the next
    // line instead, so Glyph has to stop that one.
    if (offset < 0 || offset >= kPlaneBytes) return;
    for (int p = 0; p < 4; ++p) {
      if (mask & (1 << p)) planes[p][offset] = value;
    }
  }
};

void Glyph(Screen& s, int x, int y, std::uint8_t code, int mask, bool tall) {
  if (x >= kStride || code == 0xFF) return;
  const std::uint8_t* g = assets::kFont.data() + code * 16;
  if (!tall) {
    for (int i = 0; i < 15; ++i) s.Write((y + i) * kStride + x, g[i], mask);
    return;
  }
  for (int i = 0; i < 25; ++i) {
    const int row = i < 9 ? i : i < 20 ? 9 : i - 10;
    s.Write((y + i) * kStride + x, g[row], mask);
  }
}

void Text(Screen& s, int x, int y, int mask, const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    Glyph(s, x + static_cast<int>(i), y, static_cast<std::uint8_t>(text[i]), mask, false);
  }
}

// One page of 11 rows at base column `base`: position k of a row is drawn at base + k, one
// column further unless the row starts with a marker; `menu` rows never draw "!".
void Page(Screen& page, const std::vector<Row>& rows, int base, bool menu) {
  for (std::size_t r = 0; r < rows.size() && r < 11; ++r) {
    const Row& t = rows[r];
    const int y = 85 + 19 * static_cast<int>(r + 1);
    for (std::size_t k = 1; k <= t.size() && k <= 40; ++k) {
      const std::uint8_t c = t[k - 1];
      if (c == 0xC8 || c == 0xC9 || c == 0x7F || (menu && c == '!')) continue;
      // A marker takes position 1 without being drawn, so marked text starts at k = 2 unshifted
      // and plain text at k = 1 shifted by one: both begin at base + 2.
      const bool marked = t[0] == 0xC8 || t[0] == 0xC9;
      Glyph(page, base + static_cast<int>(k) + (marked ? 0 : 1), y, c, 1, t[0] == 0xC8);
    }
  }
}

std::vector<Row> PageRows(const std::vector<Row>& all, int page) {
  std::vector<Row> rows;
  for (int r = 0; r < 11; ++r) {
    // Pages count from 1, so page 2 holds rows 11 to 21. Rows past the end come back blank, and so
    // does page 0, whose negative indexes turn huge as size_t.
    const std::size_t i = static_cast<std::size_t>((page - 1) * 11 + r);
    rows.push_back(i < all.size() ? all[i] : Row{});
  }
  return rows;
}

Row Elite(Row row) {
  for (std::uint8_t& b : row) {
    if (b >= 'a' && b <= 'z') b -= 0x20;
    // Must follow the upper-casing, so that a vowel ends in lower case whichever way it came in:
    // "magazine" gives "MaGaZiNe".
    if (b == 'A' || b == 'E' || b == 'I' || b == 'O' || b == 'U' || b == 'Y') b += 0x20;
  }
  return row;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out, logo_path = "Krol3.Rix";
  int scheme = 0, menu_page = 1, article = 0, pair = 1, bar = 3, scale = 1;
  bool elite = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool value = i + 1 < argc;
    if (arg == "--logo" && value)
      logo_path = argv[++i];
    else if (arg == "--scheme" && value)
      scheme = std::atoi(argv[++i]);
    else if (arg == "--menu" && value)
      menu_page = std::atoi(argv[++i]);
    else if (arg == "--article" && value)
      article = std::atoi(argv[++i]);
    else if (arg == "--pair" && value)
      pair = std::atoi(argv[++i]);
    else if (arg == "--bar" && value)
      bar = std::atoi(argv[++i]);
    else if (arg == "--scale" && value)
      scale = std::atoi(argv[++i]);
    else if (arg == "--elite")
      elite = true;
    else
      out = arg;
  }
  // atoi gives 0 for text that is no number, so a malformed --scale ends here too.
  if (out.empty() || scale < 1) {
    std::fprintf(stderr,
                 "usage: krol_preview <out.png> [--logo <file>] [--scheme 0..4] "
                 "[--menu <page>] [--article <n> [--pair <page>]] [--bar <n>] "
                 "[--elite] [--scale <n>]\n");
    return 2;
  }
  const content::BlockReport report =
      content::CheckBlock(assets::kMagazineText, content::ThisIssue());

  Screen screen;
  for (int i = 1; i <= 5; ++i) {
    for (int j = 0; j < 160; ++j) screen.Write(160 * i + 6640 + j, 0xFF, 2 * i);
  }
  for (int j = 0; j < 17920; ++j) {
    screen.planes[1][7600 + j] = assets::kPicturePlane1[j];
    screen.planes[2][7600 + j] = assets::kPicturePlane2[j];
  }
  const auto logo = tools::ReadTextFile(logo_path);
  if (!logo) std::fprintf(stderr, "krol_preview: no logo at %s\n", logo_path.c_str());
  for (int p = 0; p < 3 && logo; ++p) {
    for (int j = 0; j < 7200 && p * 7200 + j < static_cast<int>(logo->size()); ++j) {
      screen.planes[p][j] = static_cast<std::uint8_t>((*logo)[p * 7200 + j]);
    }
  }
  for (int i = 1; i <= 5; ++i) {
    for (int j = 0; j < 160; ++j) screen.Write(160 * i + 25360 + j, 0xFF, (6 - i) * 2);
  }

  Screen page;
  if (article > 0 && article <= static_cast<int>(report.articles.size())) {
    std::vector<Row> rows = report.articles[article - 1].rows;
    if (elite) {
      for (Row& row : rows) row = Elite(row);
    }
    Page(page, PageRows(rows, pair), 0, false);
    Page(page, PageRows(rows, pair + 1), 40, false);
  } else {
    std::vector<Row> rows;
    for (const auto& slot : report.slots) rows.push_back(slot.text);
    Page(page, PageRows(rows, menu_page), 1, true);
    Page(page, PageRows(rows, menu_page + 1), 41, true);
  }
  for (int offset = 95 * kStride; offset < 310 * kStride; ++offset) {
    screen.planes[0][offset] = page.planes[0][offset];
  }
  if (article == 0 && bar >= 1 && bar <= 22) {
    const int row = bar <= 11 ? bar : bar - 11;
    const int column = bar <= 11 ? 2 : 42;
    for (int y = 85 + 19 * row; y <= 99 + 19 * row; ++y) {
      // Inverting plane 0 keeps the glyphs visible as gaps in the bar.
      for (int x = column; x < column + 37; ++x) screen.planes[0][y * kStride + x] ^= 0xFF;
    }
  }
  static const char* const kNames[] = {"", "Svenske!       ", "R\x9Bykelunger    ",
                                       "Gressgr\x9Bnn     ", "Kommunist      "};
  Text(screen, 2, 362, 12, "Unterface : ");
  if (scheme >= 1 && scheme <= 4) Text(screen, 14, 362, 10, kNames[scheme]);
  Text(screen, 40, 345, 5, "    Lei av musikken -> press F1-F4");
  Text(screen, 40, 362, 5, "     Lei av fargene -> press 1-4");
  Text(screen, 40, 377, 5, "eLiTe/no elite -> trykk 'E'");
  Text(screen, 68, 377, 5, elite ? "(on) " : "(off)");

  std::vector<std::uint8_t> colours(640 * kLines);
  for (int i = 0; i < 640 * kLines; ++i) {
    const int offset = i / 8;
    const int bit = 7 - i % 8;
    int c = 0;
    // Bit 7 is the leftmost pixel of a byte, and plane p supplies bit p of the colour: a pixel set
    // in planes 0 and 2 gets colour 5.
    for (int p = 0; p < 4; ++p) c |= ((screen.planes[p][offset] >> bit) & 1) << p;
    colours[i] = static_cast<std::uint8_t>(c);
  }
  if (!tools::WritePng(out, 640, kLines, colours, tools::ScreenPalette(scheme), scale)) {
    std::fprintf(stderr, "krol_preview: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}
