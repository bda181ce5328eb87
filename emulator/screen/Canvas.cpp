/*
 * Draws text into a grid of character cells and turns the grid back into UTF-8 text. Widths are
 * counted in terminal columns, 0, 1 or 2 for each character, and CharWidth is the one source of
 * them for measuring, cutting and drawing. Strings are decoded to UTF-32 first, then placed by
 * Put; a wide character takes two cells, the second marked as a continuation that Text leaves out.
 * Drawing is clipped to the grid, and later calls overwrite earlier ones.
 */
#include "emulator/screen/Canvas.h"

#include <algorithm>

namespace setupscreen {
namespace {

struct Range {
  char32_t First, Last;
};

// Characters in these inclusive ranges take two columns. The gap at 0x303F is deliberate in
// effect: that character counts as one column.
constexpr Range kWide[] = {
    {0x1100, 0x115F}, {0x2E80, 0x303E}, {0x3041, 0x33FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF}, {0xFE30, 0xFE4F}, {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

// Marks and zero-width characters that take no column of their own.
constexpr Range kCombining[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x200B, 0x200F}, {0x20D0, 0x20FF},
    {0xFE20, 0xFE2F},
};

bool In(const Range *Begin, const Range *End, char32_t Char) {
  return std::any_of(Begin, End, [&](const Range &Each) { return Char >= Each.First && Char <= Each.Last; });
}

}  // namespace

int CharWidth(char32_t Char) {
  // Control characters, DEL and the 0x80-0x9F block have no width, so Put drops them, line breaks
  // included.
  if (Char < 0x20 || (Char >= 0x7F && Char < 0xA0)) {
    return 0;
  }
  if (In(std::begin(kCombining), std::end(kCombining), Char)) {
    return 0;
  }
  return In(std::begin(kWide), std::end(kWide), Char) ? 2 : 1;
}

int TextWidth(std::u32string_view Text) {
  int Width = 0;
  for (char32_t Char : Text) {
    Width += CharWidth(Char);
  }
  return Width;
}

std::u32string FitWidth(std::u32string_view Text, int Columns) {
  std::u32string Out;
  int Width = 0;
  for (char32_t Char : Text) {
    // Stops before a wide character that would only half fit: three columns of two wide characters
    // keep one. Zero-width marks after the last fitting character are still kept, as they add
    // nothing.
    if (Width + CharWidth(Char) > Columns) {
      break;
    }
    Width += CharWidth(Char);
    Out += Char;
  }
  return Out;
}

std::u32string FromUtf8(std::string_view Text) {
  std::u32string Out;
  for (std::size_t At = 0; At < Text.size();) {
    const unsigned char Lead = static_cast<unsigned char>(Text[At]);
    // The lead byte gives the sequence length. A stray continuation byte (0x80-0xBF) gets length 1
    // and then fails the test for Good.
    const int Length = Lead < 0x80 ? 1 : Lead >= 0xF0 ? 4 : Lead >= 0xE0 ? 3 : Lead >= 0xC0 ? 2 : 1;
    // The mask strips the length bits from the lead byte. For C3 A9 it is 0x1F, leaving 3, and 3
    // << 6 | 0x29 gives 0xE9.
    char32_t Char = Length == 1 ? Lead : Lead & (0x7F >> Length);
    bool Good = Length == 1 ? Lead < 0x80 : At + Length <= Text.size();
    for (int Index = 1; Good && Index < Length; Index++) {
      const unsigned char Next = static_cast<unsigned char>(Text[At + Index]);
      Good = (Next & 0xC0) == 0x80;
      Char = Char << 6 | (Next & 0x3F);
    }
    Out += Good ? Char : U'\uFFFD';
    // After a bad sequence only one byte is skipped, so decoding picks up again at the next valid
    // lead. A cut-off E2 82 gives two replacement characters.
    At += Good ? Length : 1;
  }
  return Out;
}

std::u32string FromUcs2(std::u16string_view Text) {
  std::u32string Out;
  for (char16_t Unit : Text) {
    // UCS-2 has no surrogate pairs, so each surrogate unit becomes its own replacement character.
    Out += (Unit >= 0xD800 && Unit <= 0xDFFF) ? U'\uFFFD' : static_cast<char32_t>(Unit);
  }
  return Out;
}

std::string ToUtf8(std::u32string_view Text) {
  std::string Out;
  for (char32_t Char : Text) {
    if (Char < 0x80) {
      Out += static_cast<char>(Char);
    } else if (Char < 0x800) {
      Out += static_cast<char>(0xC0 | Char >> 6);
      Out += static_cast<char>(0x80 | (Char & 0x3F));
    } else if (Char < 0x10000) {
      Out += static_cast<char>(0xE0 | Char >> 12);
      Out += static_cast<char>(0x80 | (Char >> 6 & 0x3F));
      Out += static_cast<char>(0x80 | (Char & 0x3F));
    } else {
      Out += static_cast<char>(0xF0 | Char >> 18);
      Out += static_cast<char>(0x80 | (Char >> 12 & 0x3F));
      Out += static_cast<char>(0x80 | (Char >> 6 & 0x3F));
      Out += static_cast<char>(0x80 | (Char & 0x3F));
    }
  }
  return Out;
}

// Cells lie row after row: with 80 columns, row 2, column 5 is cell 165.
Canvas::Canvas(int Columns, int Rows) : Columns_(Columns), Rows_(Rows), Cells_(Columns * Rows) {}

int Canvas::Put(int Row, int Column, std::u32string_view Text, unsigned Attributes, int Limit) {
  if (Row < 0 || Row >= Rows_ || Column < 0) {
    return 0;
  }
  // A negative Limit means up to the right edge. Otherwise Limit counts columns from Column, so
  // column 10 with limit 5 ends before column 15.
  const int End = Limit < 0 ? Columns_ : std::min(Columns_, Column + Limit);
  int At = Column;
  for (char32_t Char : Text) {
    const int Width = CharWidth(Char);
    // A cell holds a single character, so combining marks are dropped here.
    if (Width == 0) {
      continue;
    }
    if (At + Width > End) {
      break;
    }
    Cells_[Row * Columns_ + At] = Cell{Char, Attributes, false};
    if (Width == 2) {
      Cells_[Row * Columns_ + At + 1] = Cell{U' ', Attributes, true};
    }
    At += Width;
  }
  // The columns used, not the characters, so a caller can continue right after the text.
  return At - Column;
}

void Canvas::Fill(int Row, int Column, int Width, char32_t Char, unsigned Attributes) {
  // Starting at 0 clips the left side without shifting the right one: column -2 with width 5 fills
  // columns 0 to 2.
  for (int At = std::max(Column, 0); At < Column + Width && At < Columns_ && Row >= 0 && Row < Rows_; At++) {
    Cells_[Row * Columns_ + At] = Cell{Char, Attributes, false};
  }
}

void Canvas::Box(int Top, int Left, int Height, int Width, unsigned Attributes) {
  for (int Row = Top; Row < Top + Height; Row++) {
    const bool Edge = Row == Top || Row == Top + Height - 1;
    // The full row is drawn first and the border characters over its ends, so this order matters.
    // Inner rows are blanked, wiping whatever lay under the box.
    Fill(Row, Left, Width, Edge ? U'─' : U' ', Attributes);
    Fill(Row, Left, 1, Row == Top ? U'┌' : Row == Top + Height - 1 ? U'└' : U'│', Attributes);
    Fill(Row, Left + Width - 1, 1, Row == Top ? U'┐' : Row == Top + Height - 1 ? U'┘' : U'│', Attributes);
  }
}

void Canvas::Clear() { std::fill(Cells_.begin(), Cells_.end(), Cell{}); }

std::string Canvas::Text() const {
  std::string Out;
  for (int Row = 0; Row < Rows_; Row++) {
    std::u32string Line;
    for (int Column = 0; Column < Columns_; Column++) {
      const Cell &Each = At(Row, Column);
      if (!Each.Continuation) {
        Line += Each.Char;
      }
    }
    // For a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole line is
    // erased and just the newline remains.
    Line.erase(Line.find_last_not_of(U' ') + 1);
    Out += ToUtf8(Line) + "\n";
  }
  return Out;
}

}  // namespace setupscreen
