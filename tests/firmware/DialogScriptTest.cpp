// The companion's dialog script: one answer taken at a time, in the form
// of setupsim's --answers, the rest left for the next dialog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "firmware/companion/DialogScript.h"

namespace {

// Feeds answer scripts to TakeDialogAnswer one answer at a time and compares the kinds and texts
// that come back. TakeAll moves through the script by the count each call reports, so the tests
// check both the answer and where the next one begins.
struct Taken {
  DIALOG_ANSWER_KIND Kind;
  std::u16string Text;
};

// Every answer of Script, taken as the dialogs take them.
std::vector<Taken> TakeAll(const std::string &Script) {
  std::vector<Taken> All;
  std::size_t At = 0;
  // The limit of 16 ends the loop even if a call reports a Rest of 0, which would leave At where
  // it is.
  while (At < Script.size() && All.size() < 16) {
    DIALOG_ANSWER Answer;
    UINTN Rest = 0;
    TakeDialogAnswer(Script.data() + At, Script.size() - At, &Answer, &Rest);
    All.push_back({Answer.Kind, std::u16string(Answer.Text, Answer.Length)});
    // Rest has to cover the comma too: "enter," is 6 characters, and a Rest of 5 would give a
    // second answer for the lone comma.
    At += Rest;
  }
  return All;
}

TEST(DialogScript, TakesEachAnswerInTurn) {
  struct Case {
    std::string Script;
    std::vector<Taken> Expected;
  };
  // Words match whole and in their exact case. A bad answer uses up only its own part, so
  // "Enter,esc" still yields the escape.
  const Case Cases[] = {
      {"text:PW,text:PW,enter,esc",
       {{DialogAnswerText, u"PW"}, {DialogAnswerText, u"PW"}, {DialogAnswerEnter, u""}, {DialogAnswerEscape, u""}}},
      {"text:a\\,b,enter", {{DialogAnswerText, u"a,b"}, {DialogAnswerEnter, u""}}},
      {"text:back\\\\slash", {{DialogAnswerText, u"back\\slash"}}},
      {"text:", {{DialogAnswerText, u""}}},
      {"enter,", {{DialogAnswerEnter, u""}}},
      {"Enter,esc", {{DialogAnswerBad, u""}, {DialogAnswerEscape, u""}}},
      {"escape", {{DialogAnswerBad, u""}}},
      {"txt:x", {{DialogAnswerBad, u""}}},
  };
  for (const Case &One : Cases) {
    const std::vector<Taken> All = TakeAll(One.Script);
    ASSERT_EQ(All.size(), One.Expected.size()) << One.Script;
    for (std::size_t Index = 0; Index < All.size(); Index++) {
      EXPECT_EQ(All[Index].Kind, One.Expected[Index].Kind) << One.Script << " answer " << Index;
      EXPECT_EQ(All[Index].Text, One.Expected[Index].Text) << One.Script << " answer " << Index;
    }
  }
}

TEST(DialogScript, ATextLongerThanAnAnswerHoldsIsRefused) {
  const std::vector<Taken> Fits = TakeAll("text:" + std::string(DIALOG_ANSWER_TEXT_MAX, 'x'));
  ASSERT_EQ(Fits.size(), 1u);
  EXPECT_EQ(Fits[0].Kind, DialogAnswerText);
  EXPECT_EQ(Fits[0].Text.size(), (std::size_t)DIALOG_ANSWER_TEXT_MAX);
  // The overlong text is refused whole, not cut, and the enter after it is still found.
  const std::vector<Taken> Long = TakeAll("text:" + std::string(DIALOG_ANSWER_TEXT_MAX + 1, 'x') + ",enter");
  ASSERT_EQ(Long.size(), 2u);
  EXPECT_EQ(Long[0].Kind, DialogAnswerBad);
  EXPECT_EQ(Long[1].Kind, DialogAnswerEnter);
}

}  // namespace
