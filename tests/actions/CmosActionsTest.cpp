// The extended CMOS notes: the checksum of the area 0x10-0x5D, the Fast
// Boot bit of 0x6B with its other bits kept, and the option ROM notes
// with the restart after them, through the dispatch on a booted notebook.
#include <gtest/gtest.h>

#include "actions/ExtendedCmos.h"
#include "actions/NotebookFixture.h"
#include "actions/QuestionHandlers.h"

namespace {

using actions_test::NotebookTest;

// Checks what the driver writes to the extended CMOS, partly by calling WriteExtendedCmos and
// partly by dispatching the questions that lead to it. Cmos() reaches the emulated registers
// directly, so a test can set them up without the driver's checksum update, while CmosWrites()
// lists the logged port writes since the last ClearLog. The notebook is booted before each test,
// and the log is cleared after that wherever writes are counted.
class CmosActionsTest : public NotebookTest {
 protected:
  void SetUp() override { Boot(); }

  // Hands the browser's copy of KQ_BootOptions a Fast Boot byte, as a
  // change the user has not saved.
  void SetBrowserFastBoot(UINT8 Value) {
    // The form has to be open first, or the browser holds no copy to change.
    Open(gAdvancedFormSetGuid);
    // One byte at offset 2, given as two hex digits: Value 1 becomes "VALUE=01". The single digit
    // limits Value to 0 through 9.
    std::u16string Results = u"OFFSET=2&WIDTH=1&VALUE=0" + std::u16string(1, (char16_t)(u'0' + Value));
    UINTN Size = 0;
    // FALSE means that the results go into the browser's copy instead of being read from it.
    ASSERT_EQ(EFI_SUCCESS, Engine().BrowserCallback(&Size, Results.data(), FALSE, &gSetupVariableGuid,
                                                    u"KQ_BootOptions"));
  }
};

TEST_F(CmosActionsTest, TheChecksumIsTheAreasSumHighByteFirst) {
  struct Case {
    const char *What;
    UINT8 Fill;       // every register of the area
    UINT8 FirstByte;  // then register 0x10
    UINT8 High;
    UINT8 Low;
  };
  // The sums in full: 78 x 0xFF = 19890 = 0x4DB2, and 77 x 0x01 + 0xFF = 332 = 0x014C.
  const Case Cases[] = {
      {"78 bytes of 0xFF", 0xFF, 0xFF, 0x4D, 0xB2},
      {"all zero", 0x00, 0x00, 0x00, 0x00},
      {"a carry into the high byte", 0x00, 0xFF, 0x00, 0xFF},
      {"77 bytes of 0x01 and one 0xFF", 0x01, 0xFF, 0x01, 0x4C},
  };
  for (const Case &Expected : Cases) {
    SCOPED_TRACE(Expected.What);
    for (unsigned Register = 0x10; Register <= 0x5D; Register++) {
      // Set directly, so the checksum is stale until the write below. That one write has to sum
      // the whole area, not just adjust for its own byte.
      Cmos()[Register] = Expected.Fill;
    }
    WriteExtendedCmos(0x10, Expected.FirstByte);
    EXPECT_EQ(Cmos()[0x5E], Expected.High);
    EXPECT_EQ(Cmos()[0x5F], Expected.Low);
    EXPECT_TRUE(Machine->Io().ChecksumIntact());
  }
}

TEST_F(CmosActionsTest, OnlyWritesInsideTheAreaUpdateTheChecksum) {
  struct Case {
    UINT8 Register;
    bool Updates;
  };
  // 0x10 and 0x5D are the first and last registers inside the area; 0x0F and 0x5E lie just outside
  // it.
  const Case Cases[] = {{0x0F, false}, {0x10, true}, {0x20, true}, {0x5D, true}, {0x5E, false}, {0x6B, false}};
  for (const Case &Write : Cases) {
    SCOPED_TRACE(testing::Message() << "register 0x" << std::hex << (int)Write.Register);
    // 0xAA55 is no possible sum of the area, whose largest is 0x4DB2, so any update is bound to
    // change these two bytes.
    Cmos()[0x5E] = 0xAA;
    Cmos()[0x5F] = 0x55;
    WriteExtendedCmos(Write.Register, 0x03);
    EXPECT_EQ(Cmos()[Write.Register], 0x03);
    // Here the write itself replaces the high byte, so only the low byte can show that no update
    // followed.
    if (Write.Register == 0x5E) {
      EXPECT_EQ(Cmos()[0x5F], 0x55);
    } else {
      EXPECT_EQ(Cmos()[0x5E] != 0xAA || Cmos()[0x5F] != 0x55, Write.Updates);
      EXPECT_EQ(Machine->Io().ChecksumIntact(), Write.Updates);
    }
  }
}

TEST_F(CmosActionsTest, FastBootCopiesTheBrowsersCheckboxIntoBitZeroAndKeepsTheOtherBits) {
  struct Case {
    UINT8 FastBoot;
    UINT8 Before;
    UINT8 After;
  };
  // The value 2 clears the bit, so it is not enough for the byte to be non-zero.
  const Case Cases[] = {{1, 0x40, 0x41}, {0, 0x41, 0x40}, {2, 0x41, 0x40}, {1, 0xFE, 0xFF}};
  for (const Case &Expected : Cases) {
    SCOPED_TRACE(testing::Message() << "byte 2 = " << (int)Expected.FastBoot << ", 0x6B = 0x" << std::hex
                                    << (int)Expected.Before);
    SetBrowserFastBoot(Expected.FastBoot);
    // Set after the form was opened and without a checksum update, so the bytes read next are the
    // ones the dispatch must leave alone.
    Cmos()[0x6B] = Expected.Before;
    const UINT8 High = Cmos()[0x5E];
    const UINT8 Low = Cmos()[0x5F];
    EXPECT_EQ(EFI_SUCCESS, Dispatch(QUESTION_ID_FAST_BOOT, gAdvancedFormSetGuid));
    EXPECT_EQ(Cmos()[0x6B], Expected.After);
    EXPECT_EQ(Cmos()[0x5E], High) << "0x6B is outside the checksummed area";
    EXPECT_EQ(Cmos()[0x5F], Low);
    EXPECT_FALSE(Restarted());
  }
}

TEST_F(CmosActionsTest, FastBootWithoutTheBrowsersValuesLeavesTheCmosAlone) {
  Cmos()[0x6B] = 0x41;
  Machine->Io().ClearLog();
  // No form has been opened, so the browser has no KQ_BootOptions to read from.
  EXPECT_EQ(EFI_NOT_FOUND, Dispatch(QUESTION_ID_FAST_BOOT, gAdvancedFormSetGuid));
  EXPECT_TRUE(CmosWrites().empty());
  EXPECT_EQ(Cmos()[0x6B], 0x41);
}

TEST_F(CmosActionsTest, TheOptionRomPolicyClearsTheFastBootBitOnly) {
  Cmos()[0x6B] = 0xC3;
  EXPECT_EQ(EFI_SUCCESS, Dispatch(QUESTION_ID_OPTION_ROM_POLICY, gAdvancedFormSetGuid));
  EXPECT_EQ(Cmos()[0x6B], 0xC2);
  EXPECT_FALSE(Restarted());
}

TEST_F(CmosActionsTest, OptionRomManagementWritesItsThreeNotesInOrderThenRestarts) {
  Machine->Io().ClearLog();
  std::size_t WritesAtReset = 0;
  // Counts the writes at the moment of the reset; a look at the log after the dispatch could not
  // tell which came first.
  Machine->Runtime().SetResetObserver([&](const emu::ResetRequest &) { WritesAtReset = CmosWrites().size(); });
  EXPECT_EQ(EFI_SUCCESS, Dispatch(QUESTION_ID_OPTION_ROM_MANAGEMENT, gUefiDriversFormSetGuid));
  const std::vector<std::pair<UINT8, UINT8>> Expected = {{0x6D, 0x0D}, {0x6C, 0x00}, {0x6E, 0x00}};
  EXPECT_EQ(CmosWrites(), Expected);
  EXPECT_EQ(WritesAtReset, 3u) << "the restart comes after the three writes";
  ExpectColdRestart();
  EXPECT_EQ(Vendor().ExitAction.OptionRomManagementCalls, 1u);
}

TEST_F(CmosActionsTest, OptionRomManagementDoesNothingWhenTheExitServiceSaysNoOrIsMissing) {
  struct Case {
    const char *What;
    bool Installed;
    bool Restarts;
  };
  // Where the service is missing its answer is set to yes, so the absence alone has to stop the
  // writes and the restart.
  const Case Cases[] = {{"the service says no", true, false}, {"no exit service", false, true}};
  for (const Case &Setting : Cases) {
    SCOPED_TRACE(Setting.What);
    Boot([&](emu::Profile &P) {
      P.Protocols.Set("exit-action", Setting.Installed);
      P.OptionRomManagementRestarts = Setting.Restarts;
    });
    Machine->Io().ClearLog();
    EXPECT_EQ(EFI_SUCCESS, Dispatch(QUESTION_ID_OPTION_ROM_MANAGEMENT, gUefiDriversFormSetGuid));
    EXPECT_TRUE(CmosWrites().empty());
    EXPECT_FALSE(Restarted());
  }
}

}  // namespace
