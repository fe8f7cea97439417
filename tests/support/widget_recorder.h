// The recorder of the widget fakes that tests use: calls are recorded, one
// text line per call ("name a,b,c"); the log is bounded; tests read and
// clear it, and set the result a fake answers with.
#pragma once

#include <string>
#include <vector>

std::vector<std::string>& widget_calls();
void set_widget_result(const std::string& name, int value);
int record_widget_call(const char* name, const std::vector<std::string>& args);
// Clears the log and the results, and forgets the alarm list's part.
void reset_widget_recorder();
