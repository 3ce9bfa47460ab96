// Test interface, dialog half: pre-registered answers for message boxes and a
// record of every box the program asked for.
#pragma once

#include <string>
#include <vector>

#include "win/types.h"

namespace plat::test {

// A message box whose caption or text contains match is answered with answer at
// once, without being shown. A once answer is used up by the first such box;
// answers are tried in the order they were registered.
void AnswerMessageBox(const std::string& match, int answer, bool once = true);
void ClearMessageBoxAnswers();

// What a box without a registered answer does under the test interface (the
// virtual clock of a headless start): Show runs it as a real modal box (tests
// drive it with input); Fail, the default, records a contract note naming the
// box and answers 0, as a box that could not be shown does. Outside tests a
// box is always shown.
enum class UnansweredBox { Show, Fail };
void SetUnansweredMessageBox(UnansweredBox how);

struct MessageBoxRecord {
  HWND owner = 0;
  std::string caption;  // as shown ("Error" for a null caption)
  std::string text;
  UINT type = 0;
  int answer = 0;
  bool preAnswered = false;  // answered by a registered answer
};
std::vector<MessageBoxRecord> MessageBoxLog();
void ClearMessageBoxLog();

}  // namespace plat::test
