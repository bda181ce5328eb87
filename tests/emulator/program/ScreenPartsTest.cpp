// The parts the Setup screen is made of: the canvas with double-width
// characters, wrapping by columns rather than characters, and the key
// scripts of --keys.
#include <gtest/gtest.h>

#include "emulator/screen/Canvas.h"
#include "emulator/screen/Keys.h"

namespace {

using setupscreen::Canvas;
using setupscreen::Key;
using setupscreen::KeyPress;

TEST(ScreenCanvas, ADoubleWidthCharacterTakesTwoCellsAndNeverCrossesTheLimit) {
  Canvas Screen(10, 2);
  EXPECT_EQ(Screen.Put(0, 0, U"\u7e41\u9ad4a"), 5);  // 繁體a: 2 + 2 + 1 columns
  EXPECT_TRUE(Screen.At(0, 1).Continuation);
  EXPECT_EQ(Screen.At(0, 4).Char, U'a');
  // Three columns of room: the second wide character would stick out.
  EXPECT_EQ(Screen.Put(1, 0, U"\u7e41\u9ad4", setupscreen::kPlain, 3), 2);
  EXPECT_EQ(Screen.At(1, 2).Char, U' ');
  EXPECT_EQ(Screen.Text(), "\u7e41\u9ad4a\n\u7e41\n");
  // Off the canvas nothing is written and nothing breaks.
  EXPECT_EQ(Screen.Put(5, 0, U"x"), 0);
  EXPECT_EQ(Screen.Put(0, 9, U"\u7e41"), 0);
}

TEST(ScreenCanvas, WidthsAndFitting) {
  struct {
    std::u32string Text;
    int Width;
    int FitIn4;  // characters of FitWidth(Text, 4)
  } const Cases[] = {
      {U"abcde", 5, 4},
      {U"\u65e5\u672c\u8a9e", 6, 2},        // 日本語
      {U"e\u0301te", 3, 4},                 // a combining accent takes no column
      {U"\uac00\ub098\ub2e4", 6, 2},        // Hangul syllables are wide
      {U"Fran\u00e7ais", 8, 4},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(setupscreen::ToUtf8(Case.Text));
    EXPECT_EQ(setupscreen::TextWidth(Case.Text), Case.Width);
    EXPECT_EQ(setupscreen::FitWidth(Case.Text, 4).size(), static_cast<std::size_t>(Case.FitIn4));
  }
}

TEST(ScreenCanvas, Utf8RoundTripsAndBadBytesBecomeReplacements) {
  const std::string Text = "S\xc3\xa9" "curit\xc3\xa9 \xe7\xb9\x81 \xf0\x9f\x94\x92";
  EXPECT_EQ(setupscreen::ToUtf8(setupscreen::FromUtf8(Text)), Text);
  EXPECT_EQ(setupscreen::FromUtf8("a\xff" "b\xe7\xb9"), U"a\uFFFDb\uFFFD\uFFFD");
  EXPECT_EQ(setupscreen::FromUcs2(u"x\xD800y"), U"x\uFFFDy");  // a lone surrogate
}

TEST(ScreenKeys, ScriptsNameKeysTypeTextAndRefuseUnknownNames) {
  std::string Error;
  auto Keys = setupscreen::ParseKeyScript("right,f10,text:a1,comma,y,esc", &Error);
  ASSERT_TRUE(Keys) << Error;
  EXPECT_EQ(*Keys, (std::vector<KeyPress>{{Key::Right},
                                          {Key::F10},
                                          {Key::Char, U'a'},
                                          {Key::Char, U'1'},
                                          {Key::Char, U','},
                                          {Key::Char, U'y'},
                                          {Key::Escape}}));
  for (const KeyPress &Press : *Keys) {
    std::string Again;
    auto Named = setupscreen::ParseKeyScript(setupscreen::KeyName(Press), &Again);
    ASSERT_TRUE(Named) << setupscreen::KeyName(Press);
    EXPECT_EQ(*Named, std::vector<KeyPress>{Press}) << setupscreen::KeyName(Press);
  }
  EXPECT_TRUE(setupscreen::ParseKeyScript("", &Error)->empty());
  for (const char *Bad : {"rigth", "up,,down", "F10", "text"}) {
    SCOPED_TRACE(Bad);
    EXPECT_FALSE(setupscreen::ParseKeyScript(Bad, &Error));
    EXPECT_NE(Error.find("unknown key"), std::string::npos) << Error;
  }
}

}  // namespace
