// mksample: writes the sample project's data files for a model and a PLC
// family.
//
//   mksample --model QV310|QV320|QV350 [--plc MC|FINS|ZB|ZB7] OUT_DIR
//
// OUT_DIR/user/02-04-00000000 (machine configuration), OUT_DIR/user/
// 02-00-00000001 (screen 1) and OUT_DIR/system/01-51-00000000 (the
// family's plug-in built for the model's driver interface, driver file 0):
// the folder `mkroot --sample` takes. Without --plc the family is MC on
// QV310/QV320 and ZB on QV350; MC and FINS have no plug-in for the QV350
// interface.
#include <cstdio>
#include <string>

#include "board/tools/tool_common.h"
#include "sample_project.h"

namespace {
constexpr const char* usage_text =
    "usage: mksample --model QV310|QV320|QV350 [--plc MC|FINS|ZB|ZB7] OUT_DIR\n"
    "Writes the sample project (screen 1: a lamp and a switch on a PLC bit and a\n"
    "PLC word's value; the machine configuration; the PLC family's plug-in as\n"
    "driver file 0) into OUT_DIR/user and OUT_DIR/system, the folder\n"
    "mkroot --sample takes. PLC families and their simulators: MC (melqsim),\n"
    "FINS (omronsim), ZB (zbsim), ZB7 (zb7sim); QV350 runs ZB (its default) and\n"
    "ZB7 only, QV310 and QV320 all four (default MC).\n";

int usage() {
    std::fputs(usage_text, stderr);
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    if (print_help(argc, argv, usage_text)) return 0;
    std::string model_name, plc_name, out_dir;
    if (!take_model_and_folder(argc, argv, &model_name, &out_dir, &plc_name)) return usage();
    const sample::Model* model = sample::find_model(model_name);
    if (model == nullptr) {
        std::fprintf(stderr, "mksample: unknown model '%s' (QV310, QV320 or QV350)\n", model_name.c_str());
        return 2;
    }
    const sample::Plc* plc = plc_name.empty() ? &sample::default_plc(*model) : sample::find_plc(plc_name);
    if (plc == nullptr) {
        std::fprintf(stderr, "mksample: unknown PLC family '%s' (MC, FINS, ZB or ZB7)\n", plc_name.c_str());
        return 2;
    }
    if (!sample::runs_on(*plc, *model)) {
        std::fprintf(stderr, "mksample: the %s plug-in is not built for the %s driver interface: %s runs %s\n",
                     plc->title, model->name, model->name, sample::plc_names_for(*model).c_str());
        return 2;
    }
    const std::string plugin = std::string(PANEL_DRIVER_DIR) + (model->old_interface ? "/old/" : "/new/") + plc->plugin;
    std::string error;
    if (!sample::write_sample(out_dir, *plc, *model, plugin, &error)) {
        std::fprintf(stderr, "mksample: %s\n", error.c_str());
        return 1;
    }
    std::printf("mksample: %s sample for %s (simulator %s) written to %s\n", model->name, plc->name, plc->simulator,
                out_dir.c_str());
    return 0;
}
