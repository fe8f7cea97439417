// The recorder of the widget fakes that tests use. The scan suites' fakes
// of the alarm-list and line-graph widgets (tests/scansupport) record into it.
#include "support/widget_recorder.h"

#include <map>

#include "kernel/types.h"
#include "parts/alarmlist.h"

namespace {
std::vector<std::string> widget_log;
std::map<std::string, int> widget_results;
constexpr size_t WIDGET_LOG_MAX = 100000;
}  // namespace

std::vector<std::string>& widget_calls() { return widget_log; }
void set_widget_result(const std::string& name, int value) { widget_results[name] = value; }
int record_widget_call(const char* name, const std::vector<std::string>& args) {
    if (widget_log.size() >= WIDGET_LOG_MAX) widget_log.clear();
    std::string line = name;
    for (size_t i = 0; i < args.size(); ++i) line += (i == 0 ? " " : ",") + args[i];
    widget_log.push_back(line);
    auto it = widget_results.find(name);
    return it == widget_results.end() ? 0 : it->second;
}
void reset_widget_recorder() {
    widget_log.clear();
    widget_results.clear();
    alarmlist_partnum = -1;
}
