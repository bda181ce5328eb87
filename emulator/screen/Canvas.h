// A screen's worth of character cells, drawn into without a terminal: the
// Setup screen draws here, the terminal copies it out, and the scripted
// runs print it as text. A double-width character (CJK) takes two cells,
// the second marked as its continuation.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace setupscreen {

enum Attribute : unsigned {
  kPlain = 0,
  kBold = 1u << 0,
  kDim = 1u << 1,
  kReverse = 1u << 2,
};

struct Cell {
  char32_t Char = U' ';
  unsigned Attributes = kPlain;
  bool Continuation = false;  // the right half of a double-width character
};

// Columns a character takes: 0 for combining marks, 2 for the East Asian
// wide and full-width ranges, 1 otherwise. Fixed tables rather than the C
// library's wcwidth, so that a screen prints the same whatever the locale.
int CharWidth(char32_t Char);
int TextWidth(std::u32string_view Text);

// The longest start of Text that fits in Columns.
std::u32string FitWidth(std::u32string_view Text, int Columns);

// The pieces one after the other (appended, which keeps g++ 12's Release
// build clear of a false -Wrestrict on "literal" + string).
template <typename Char>
std::basic_string<Char> Joined(std::initializer_list<std::basic_string_view<Char>> Pieces) {
  std::basic_string<Char> Out;
  for (std::basic_string_view<Char> Piece : Pieces) {
    Out += Piece;
  }
  return Out;
}

std::u32string FromUtf8(std::string_view Text);
std::u32string FromUcs2(std::u16string_view Text);
std::string ToUtf8(std::u32string_view Text);

class Canvas {
 public:
  Canvas(int Columns, int Rows);

  int Columns() const { return Columns_; }
  int Rows() const { return Rows_; }
  const Cell &At(int Row, int Column) const { return Cells_[Row * Columns_ + Column]; }

  // Writes Text from (Row, Column) on, no further than Limit columns (-1:
  // to the right edge); a wide character that would cross the limit is
  // left out. The columns written.
  int Put(int Row, int Column, std::u32string_view Text, unsigned Attributes = kPlain, int Limit = -1);
  void Fill(int Row, int Column, int Width, char32_t Char, unsigned Attributes = kPlain);
  // A frame of box-drawing lines around the rectangle, its inside cleared.
  void Box(int Top, int Left, int Height, int Width, unsigned Attributes = kPlain);
  void Clear();

  // The cells as UTF-8 lines, trailing spaces left out, each ended by "\n".
  std::string Text() const;

 private:
  int Columns_;
  int Rows_;
  std::vector<Cell> Cells_;
};

}  // namespace setupscreen
