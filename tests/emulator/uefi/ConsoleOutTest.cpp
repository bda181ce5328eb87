// The console of the system table.
#include <gtest/gtest.h>

#include "tests/emulator/EmulatorFixture.h"

namespace {

using emu_test::EmulatorTest;

// Calls the text output protocol through the system table and checks it from two sides: the Mode
// record the protocol exposes, and the machine's own console, which keeps the text as UTF-8 and
// counts the clears.
class EmuConsoleOut : public EmulatorTest {
 protected:
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Con = Machine.SystemTable()->ConOut;
};

TEST_F(EmuConsoleOut, OutputStringIsCapturedAsUtf8) {
  ASSERT_EQ(EFI_SUCCESS, Con->OutputString(Con, u"Gr\u00FC\u00DFe \u2500\u2524\r\n"));
  ASSERT_EQ(EFI_SUCCESS, Con->OutputString(Con, u"ok"));
  // The literal is split before the e because a hex escape takes in every hex digit that follows,
  // and would swallow it.
  EXPECT_EQ("Gr\xC3\xBC\xC3\x9F" "e \xE2\x94\x80\xE2\x94\xA4\r\nok", Machine.Console().Text());
  EXPECT_EQ(EFI_INVALID_PARAMETER, Con->OutputString(Con, nullptr));
}

TEST_F(EmuConsoleOut, TheCursorFollowsTheText) {
  Con->SetCursorPosition(Con, 78, 3);
  Con->OutputString(Con, u"abc");  // wraps after two
  // a and b fill columns 78 and 79, then c lands in column 0 of row 4.
  EXPECT_EQ(1, Con->Mode->CursorColumn);
  EXPECT_EQ(4, Con->Mode->CursorRow);
  Con->OutputString(Con, u"\r\n");
  EXPECT_EQ(0, Con->Mode->CursorColumn);
  EXPECT_EQ(5, Con->Mode->CursorRow);
  Con->ClearScreen(Con);
  EXPECT_EQ(0, Con->Mode->CursorRow);
  EXPECT_EQ(1u, Machine.Console().ClearScreenCount());
}

TEST_F(EmuConsoleOut, OneModeOfEightyByTwentyFive) {
  UINTN Columns = 0, Rows = 0;
  ASSERT_EQ(EFI_SUCCESS, Con->QueryMode(Con, 0, &Columns, &Rows));
  EXPECT_EQ(80u, Columns);
  EXPECT_EQ(25u, Rows);
  EXPECT_EQ(1, Con->Mode->MaxMode);
  EXPECT_EQ(EFI_UNSUPPORTED, Con->QueryMode(Con, 1, &Columns, &Rows));
  EXPECT_EQ(EFI_UNSUPPORTED, Con->SetMode(Con, 1));
  // Columns run from 0 to 79, so 80 is the first one refused.
  EXPECT_EQ(EFI_UNSUPPORTED, Con->SetCursorPosition(Con, 80, 0));
  EXPECT_EQ(EFI_SUCCESS, Con->SetAttribute(Con, 0x1F));
  EXPECT_EQ(0x1F, Con->Mode->Attribute);
}

}  // namespace
