// Host board: every absolute path the panel uses ("/qv/...", "/dev/...",
// "/mnt/card", ...) is mapped below one root folder so that a host run never
// touches the real system. On the target the root is empty.
#pragma once

#include <string>
#include <string_view>

// Sets the root folder (no trailing slash needed). An empty root maps paths
// to themselves.
void set_board_root(std::string_view root);
const std::string& get_board_root();

// Maps an absolute panel path into the root folder. Relative paths are
// returned unchanged.
std::string board_path(std::string_view panel_path);

// Removes a host-only "--root DIR" (or "--root=DIR") from argv, sets the
// root from it and returns the new argc. Returns -1 when "--root" has no
// argument.
int take_board_root_option(int argc, char** argv);

// Creates a directory and its parents below the root (mkdir -p of the
// mapped path). Returns true when the directory exists afterwards.
bool make_board_dirs(std::string_view panel_dir);
