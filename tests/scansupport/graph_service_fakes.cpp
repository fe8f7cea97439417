// Fakes of the services the line-graph and alarm-list handlers and
// decoders call in other subsystems, for suites built with
// panel_add_scan_tests: the value sizes of graph data types, the read
// cycle's reload marks of PLC-array graphs (graph_services.marked) and the
// wait for the touch beep (counted).
#include "scansupport/graph_service_fakes.h"

#include "kernel/buzzer.h"
#include "kernel/diag.h"
#include "plccom/read_cycle.h"

GraphServiceFakes graph_services;

void reset_graph_service_fakes() { graph_services = GraphServiceFakes{}; }

int get_graph_datasize(int type) {
    switch (type) {
    case 0: case 1: case 17:
        return 2;
    case 16: case 129: case 145:
        return 4;
    default:
        ++graph_services.invalid_types;
        return 0;
    }
}

BOOL is_linegraph_round_marking_num(int n) { return graph_services.marked.count(n) != 0 ? TRUE : FALSE; }

void wait_beep_off() { ++graph_services.beep_waits; }
