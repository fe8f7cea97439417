// The line-graph decoder's query of a logging line's first column, in the
// decoder's types, over the data-logging setting's own query. Kept apart so
// that tests can put their own in its place.
#include "compiler/analysis_datalogging.h"
#include "compiler/custom_linegraph.h"

int get_analysis_logging_graph_continue(uint8_t area_index, uint8_t num, uint16_t* group_index) {
    int first = 0;
    const int result = get_analysis_logging_graph_continue(int(area_index), int(num), &first);
    *group_index = uint16_t(first);
    return result;
}
