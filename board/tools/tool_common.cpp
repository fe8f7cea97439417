/*
 * Checks the root folder, picks the board model and parses arguments for command-line tools.
 * take_option is the building block: it moves the index itself, so a loop around it must not
 * increment as well, which is why take_model_and_folder has an empty loop step. Messages about
 * roots and models go to stderr, while help goes to stdout.
 */
#include "board/tools/tool_common.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

bool is_root_folder(const char* tool, const std::string& root) {
    struct stat st {};
    if (::stat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    std::fprintf(stderr, "%s: no such root: %s (make one with: mkroot --model QV310|QV320|QV350 --root %s)\n", tool,
                 root.c_str(), root.c_str());
    return false;
}

const BOARD_MODEL* choose_model(const char* tool, const std::string& option, const std::string& root) {
    std::string name = option;
    // The root is read only when no option was given, so an explicit model overrides the recorded
    // one.
    if (name.empty() && !root.empty()) name = read_root_model(root);
    if (name.empty()) {
        std::fprintf(stderr, "%s: no model: give --model QV310|QV320|QV350\n", tool);
        return nullptr;
    }
    const BOARD_MODEL* m = find_board_model(name);
    if (m == nullptr) std::fprintf(stderr, "%s: unknown model '%s' (QV310, QV320 or QV350)\n", tool, name.c_str());
    return m;
}

bool take_option(int argc, char** argv, int* i, std::string_view name, std::string* value, bool* missing) {
    std::string_view arg(argv[*i]);
    if (arg == name) {
        if (*i + 1 >= argc) {
            *missing = true;
            // The result is still true, because the option was recognised; callers must test
            // *missing before using the value.
            ++*i;
            return true;
        }
        *value = argv[*i + 1];
        *i += 2;
        return true;
    }
    // For name "--model", "--model=QV310" has '=' at index 7 and yields "QV310", while
    // "--models=x" has 's' there and is left alone. "--model=" is taken with an empty value.
    if (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=') {
        *value = std::string(arg.substr(name.size() + 1));
        ++*i;
        return true;
    }
    return false;
}

bool take_model_and_folder(int argc, char** argv, std::string* model, std::string* folder, std::string* plc) {
    for (int i = 1; i < argc;) {
        bool missing = false;
        if (take_option(argc, argv, &i, "--model", model, &missing) ||
            (plc != nullptr && take_option(argc, argv, &i, "--plc", plc, &missing))) {
            if (missing) return false;
            continue;
        }
        // A second folder, or anything starting with '-' that take_option did not take, ends the
        // parse.
        if (!folder->empty() || argv[i][0] == '-') return false;
        *folder = argv[i++];
    }
    return !model->empty() && !folder->empty();
}

bool print_help(int argc, char** argv, const char* usage_text) {
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--help") {
            std::fputs(usage_text, stdout);
            return true;
        }
    }
    return false;
}
