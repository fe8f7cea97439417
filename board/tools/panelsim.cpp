// panelsim: sets the inputs of the host board's device stand-ins while the
// panel runs (or before it starts) and shows their state.
//
//   panelsim --root DIR [--model M] power good|fail
//   panelsim --root DIR [--model M] dip N on|off      switch N (1-4; QV350 1-2)
//   panelsim --root DIR [--model M] dip-value V       all switches from the value
//   panelsim --root DIR gpio LINE 0|1                 any GPIO line's level
//   panelsim --root DIR [--model M] show
//
// The model defaults to the one mkroot recorded in the root.
#include "board/board_gpio.h"
#include "board/board_path.h"
#include "board/tools/tool_common.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: panelsim --root DIR [--model M] power good|fail\n"
                 "       panelsim --root DIR [--model M] dip N on|off\n"
                 "       panelsim --root DIR [--model M] dip-value V\n"
                 "       panelsim --root DIR gpio LINE 0|1\n"
                 "       panelsim --root DIR [--model M] show\n");
    return 2;
}

// A whole decimal number in [0, limit); -1 otherwise.
long parse_number(const std::string& text, long limit) {
    if (text.empty() || text.size() > 9) return -1;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || v < 0 || v >= limit) return -1;
    return v;
}

int failed(const char* what) {
    std::fprintf(stderr, "panelsim: cannot %s (is %s a root made by mkroot?)\n", what, board_path("/dev/gpio").c_str());
    return 1;
}

int show(const BOARD_MODEL& m) {
    int power = 0;
    unsigned dip = 0;
    if (!board_gpio_get_line(m.power_good_line, &power) || !board_dip_get_value(m, &dip)) return failed("read the GPIO state");
    std::printf("model %s\npower %s (line %u)\ndip value %u:", m.name, power ? "good" : "fail", m.power_good_line, dip);
    for (int n = 1; n <= m.dip_count; ++n) {
        int level = 1;
        board_gpio_get_line(m.dip_lines[n - 1], &level);
        std::printf(" sw%d %s", n, level ? "off" : "on");
    }
    std::printf("\noutputs:");
    for (unsigned line = 0; line < BOARD_GPIO_LINES; ++line) {
        uint8_t state = 0;
        if (board_gpio_get_state(line, &state) && (state & BOARD_GPIO_OUTPUT))
            std::printf(" %u=%d", line, state & BOARD_GPIO_LEVEL);
    }
    std::printf("\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string root, model_name;
    std::vector<std::string> words;
    for (int i = 1; i < argc;) {
        bool missing = false;
        if (take_option(argc, argv, &i, "--root", &root, &missing) ||
            take_option(argc, argv, &i, "--model", &model_name, &missing)) {
            if (missing) return usage();
            continue;
        }
        words.emplace_back(argv[i++]);
    }
    if (root.empty() || words.empty()) return usage();
    set_board_root(root);
    const std::string& cmd = words[0];

    if (cmd == "gpio") {
        long line = words.size() == 3 ? parse_number(words[1], BOARD_GPIO_LINES) : -1;
        long level = words.size() == 3 ? parse_number(words[2], 2) : -1;
        if (line < 0 || level < 0) return usage();
        return board_gpio_set_line(static_cast<unsigned>(line), static_cast<int>(level)) ? 0 : failed("set the line");
    }

    const BOARD_MODEL* m = choose_model("panelsim", model_name, root);
    if (m == nullptr) return 2;
    if (cmd == "show" && words.size() == 1) return show(*m);
    if (cmd == "power" && words.size() == 2 && (words[1] == "good" || words[1] == "fail"))
        return board_power_set_good(*m, words[1] == "good") ? 0 : failed("set the power-good line");
    if (cmd == "dip" && words.size() == 3 && (words[2] == "on" || words[2] == "off")) {
        long n = parse_number(words[1], m->dip_count + 1);
        if (n < 1) return usage();
        return board_dip_set_switch(*m, static_cast<int>(n), words[2] == "on") ? 0 : failed("set the switch");
    }
    if (cmd == "dip-value" && words.size() == 2) {
        long v = parse_number(words[1], 1L << m->dip_count);
        if (v < 0) return usage();
        return board_dip_set_value(*m, static_cast<unsigned>(v)) ? 0 : failed("set the switches");
    }
    return usage();
}
