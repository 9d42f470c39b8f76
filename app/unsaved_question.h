// Desktop: the question before something that would throw away unsaved
// changes (or, at start-up, whether to take back what an earlier run left):
// whether it is asked, its answers and its text (unsaved_question.cpp). Its
// state is in lines_state.h.
#pragma once

#include <string>

namespace quorvel {

struct App;

bool unsavedAsked(const App& app);
// Goes on with what the unsaved question was about (START does the same),
// or keeps the song.
bool unsavedB(App& app);
bool unsavedX(App& app);
// Desktop: asks first when the song has unsaved changes; true when it did.
bool askBeforeQuit(App& app);
bool askBeforeLoad(App& app, const std::string& entry);
// The unsaved question's text, or none.
const char* unsavedQuestionText(const App& app);

}  // namespace quorvel
