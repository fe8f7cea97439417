// PLACEHOLDERS: stand-ins for services of the graphs, alarm lists and
// flowing messages that are not built yet. They do nothing visible; each is
// removed when the real service lands.
#include "kernel/screen_links.h"
#include "parts/alarmlist.h"
#include "parts/flowdisplay.h"
#include "parts/linegraph.h"

// PLACEHOLDERS of the logged-data source of line graphs: no logged data
// yet, so no plot point is read.
int get_plot_info_from_sd(int) { return 0; }
