// The recorder of the widget stand-ins that tests use: calls are recorded,
// one text line per call ("name a,b,c"); the log is bounded; tests read and
// clear it, and set the result a stand-in answers with. The scan suites'
// stand-ins of the alarm-list widget (tests/scansupport) record into it.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "kernel/types.h"
#include "parts/alarmdata.h"
#include "parts/alarmlist.h"
#include "parts/linegraph.h"

namespace {
std::vector<std::string> calls;
std::map<std::string, int> results;
constexpr size_t CALL_LOG_MAX = 100000;

int record(const char* name, const std::vector<std::string>& args = {}) {
    if (calls.size() >= CALL_LOG_MAX) calls.clear();
    std::string line = name;
    for (size_t i = 0; i < args.size(); ++i) line += (i == 0 ? " " : ",") + args[i];
    calls.push_back(line);
    auto it = results.find(name);
    return it == results.end() ? 0 : it->second;
}
}  // namespace

// The recorder, for tests.
std::vector<std::string>& widget_calls() { return calls; }
void set_widget_result(const std::string& name, int value) { results[name] = value; }
int record_widget_call(const char* name, const std::vector<std::string>& args) { return record(name, args); }
void reset_widget_placeholders() {
    calls.clear();
    results.clear();
    alarmlist_partnum = -1;
}
