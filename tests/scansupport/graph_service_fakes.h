// Fakes of graph_service_fakes.cpp (line graphs and alarm lists).
#pragma once

#include <set>

struct GraphServiceFakes {
    std::set<int> marked;   // graphs marked for a reload read
    int invalid_types = 0;  // get_graph_datasize asked for an unknown type
    int beep_waits = 0;
};

extern GraphServiceFakes graph_services;
void reset_graph_service_fakes();
