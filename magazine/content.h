// The magazine content file: the embedded text written to "shit.stf" at start-up, its menu
// section read into MenuTable, the article positions in ArticleStarts, and single bytes served
// by file position (one seek and one read each, no buffering).
#pragma once

#include <cstdint>

#include "magazine/row_text.h"

namespace magazine {

inline constexpr int kMenuPages = 20;
inline constexpr int kMaxArticles = 500;

// Number of LF bytes in the menu section.
extern std::uint16_t MenuLineCount;

// Row `row` (1..11) of menu page `page`; pages outside 1..20 read as empty rows.
const RowText& MenuRow(int page, int row);
// Row of menu slot s = (page - 1) * 11 + row; slots below 1 or beyond page 20 are empty.
const RowText& MenuSlotRow(int slot);
// File position of the "~" of article k (1..500); 0 when the content has no such article.
std::uint32_t ArticleStart(int k);

// Creates "shit.stf" and writes the embedded block into it in one write.
void WriteContentFile();
// Opens "Shit.Stf" (access mode 2), takes its size and builds the menu and article index.
void OpenContent();
void BuildMenuIndex();
// Seeks to pos and reads one byte; a read at or past the end ends the program (exit code 100).
std::uint8_t ReadContentByte(std::uint32_t pos);
// Closes the content file and erases "shit.stf".
void CloseContent();

void ResetContent();

}  // namespace magazine
