// mkmenu: writes the system-menu files the panel ships with for a model.
//
//   mkmenu --model QV310|QV320|QV350 OUT_DIR
//
// OUT_DIR/horizontal.menu (landscape panels) and OUT_DIR/vertical.menu
// (vertical-mount panels): every system screen, drawn from the screen-file
// builders (see system_menu.h). The build writes them for every model into
// build/.../board/tools/menu/<MODEL>/, where mkroot takes them from.
#include <cstdio>
#include <string>

#include "board/tools/tool_common.h"
#include "system_menu.h"

namespace {
constexpr const char* usage_text =
    "usage: mkmenu --model QV310|QV320|QV350 OUT_DIR\n"
    "writes OUT_DIR/horizontal.menu and OUT_DIR/vertical.menu, the system-menu files of the model\n";

int usage() {
    std::fputs(usage_text, stderr);
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    if (print_help(argc, argv, usage_text)) return 0;
    std::string model, out_dir;
    if (!take_model_and_folder(argc, argv, &model, &out_dir)) return usage();
    const std::optional<sysmenu::MenuModel> m = sysmenu::menu_model_of(model);
    if (!m) {
        std::fprintf(stderr, "mkmenu: unknown model %s\n", model.c_str());
        return 2;
    }
    std::string error;
    if (!sysmenu::write_system_menus(out_dir, *m, &error)) {
        std::fprintf(stderr, "mkmenu: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
