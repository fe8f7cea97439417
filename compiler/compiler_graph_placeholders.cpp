// PLACEHOLDERS of what the line-graph decoder asks of work that is not
// built yet: the logging graph's queries on the data-logging settings find
// no logging record. Kept apart so that tests can stand in for them. Each
// goes when the real one lands.
#include "compiler/custom_linegraph.h"

int get_analysis_logging_graph_continue(uint8_t, uint8_t, uint16_t* group_index) {
    *group_index = 0;
    return -1;
}

// A logging graph's start date: year, month, day and hour words, as many
// as its term type compares.
int get_dev_num_term_type(uint8_t term_type) { return term_type <= 3 ? term_type + 1 : 0; }
