// Shared by the host tools: the model of a root folder and option parsing.
#pragma once

#include <string>
#include <string_view>

#include "board/board_devices.h"
#include "board/board_models.h"

// True when `root` is a folder; else says "no such root" (naming `tool`)
// with the command that makes one.
bool is_root_folder(const char* tool, const std::string& root);

// The model named by `option` if given, else the root's recorded model;
// null (with a message on stderr naming `tool`) when neither is usable.
const BOARD_MODEL* choose_model(const char* tool, const std::string& option, const std::string& root);

// With "--help" among the arguments: prints the usage text to standard
// output and returns true (the tool then ends with status 0).
bool print_help(int argc, char** argv, const char* usage_text);

// Takes "--name VALUE" or "--name=VALUE" at argv[*i]; advances *i past it.
// Returns false when argv[*i] is not that option. A missing value sets
// *missing.
bool take_option(int argc, char** argv, int* i, std::string_view name, std::string* value, bool* missing);

// The arguments "--model M OUT_DIR" (in any order) of the generators, and
// "--plc P" where `plc` is given; false when one is missing, repeated or
// unknown.
bool take_model_and_folder(int argc, char** argv, std::string* model, std::string* folder, std::string* plc = nullptr);
