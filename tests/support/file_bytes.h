// A whole file read in large reads: tests read the LCD's frame memory, a
// panel's output and its files again and again while they wait.
#pragma once

#include <string>

// The file's bytes (board_read_host_file); empty when it cannot be opened.
std::string read_whole_file(const std::string& path);
