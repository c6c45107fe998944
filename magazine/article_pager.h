// The article pager: an article read from the content file into ArticleTable as pages of 11
// rows, shown in page pairs that slide left and right until Esc or the right button.
#pragma once

#include <cstdint>

#include "magazine/row_text.h"
#include "platform/pc.h"

namespace magazine {

inline constexpr std::uint16_t kArticleTableBytes = 40000;
inline constexpr int kArticleRowBytes = 41;    // length byte and 40 characters
inline constexpr int kArticlePageBytes = 451;  // 11 rows
inline constexpr int kArticleTablePages = 88;

// The 40,000-byte heap block the shell allocates at start-up.
extern pc::FarPtr ArticleTable;
// Pages the loaded article has begun (at least 1).
extern std::uint16_t ArticlePageCount;
// Left page of the shown pair: 1, 3, 5, ...
extern std::uint16_t ArticlePage;

// Row r (1..11) of page q of the loaded article; pages beyond the table read as empty.
RowText ArticleRow(int q, int r);
// The elite letter case of one byte: a..z to capitals, then the vowels and Y back to small.
std::uint8_t EliteCase(std::uint8_t c);

// Reads the article of `slot` into ArticleTable (one frame).
void LoadArticle(std::uint16_t slot);
// Pages article `slot` until Esc or the right button; returns with KeyChar 0.
void ShowArticle(std::uint16_t slot);

void ResetArticlePager();

}  // namespace magazine
