// mksample: writes the sample project's data files for a model.
//
//   mksample --model QV310|QV320 OUT_DIR
//
// OUT_DIR/user/02-04-00000000 (machine configuration) and
// OUT_DIR/user/02-00-00000001 (screen 1), the folder `mkroot --sample`
// takes. The sample talks to the MC-protocol PLC, whose plug-in is built
// for the QV310/QV320 interface only: QV350 has no sample.
#include <cstdio>
#include <string>

#include "board/tools/tool_common.h"
#include "sample_project.h"

namespace {
constexpr const char* usage_text = "usage: mksample --model QV310|QV320 OUT_DIR\n";

int usage() {
    std::fputs(usage_text, stderr);
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    if (print_help(argc, argv, usage_text)) return 0;
    std::string model, out_dir;
    if (!take_model_and_folder(argc, argv, &model, &out_dir)) return usage();
    const std::optional<uint8_t> hmx = sample::hmx_code_of(model);
    if (!hmx) {
        std::fprintf(stderr, "mksample: no sample for %s (the MC-protocol plug-in is built for QV310 and QV320 only)\n",
                     model.c_str());
        return 2;
    }
    std::string error;
    if (!sample::write_sample(out_dir, *hmx, &error)) {
        std::fprintf(stderr, "mksample: %s\n", error.c_str());
        return 1;
    }
    std::printf("mksample: %s sample written to %s\n", model.c_str(), out_dir.c_str());
    return 0;
}
