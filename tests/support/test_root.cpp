/*
 * Maps panel paths to host files by prefixing this root's folder, so the file helpers do not
 * depend on which board root is current. Nested roots must end in reverse order of creation,
 * because each puts back the root it found.
 */
#include "support/test_root.h"

#include "board/board_path.h"
#include "support/file_bytes.h"

#include <filesystem>
#include <fstream>
#include <cstdlib>

namespace fs = std::filesystem;

TestRoot::TestRoot(const std::string& parent) {
    std::error_code ec;
    // With an error code, a missing parent selects the system's folder instead of throwing.
    fs::path base = !parent.empty() && fs::is_directory(parent, ec) ? fs::path(parent) : fs::temp_directory_path();
    std::string tmpl = (base / "qvroot.XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable buffer.
    char* made = ::mkdtemp(tmpl.data());
    if (made == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = made;
    saved_root_ = get_board_root();
    set_board_root(dir_);
}

TestRoot::~TestRoot() {
    set_board_root(saved_root_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

std::string TestRoot::path(std::string_view panel_path) const {
    // Joined as text, since fs::path's "/" operator would drop dir_ before an absolute path;
    // panel_path therefore needs its leading slash.
    return dir_ + std::string(panel_path);
}

void TestRoot::write_file(std::string_view panel_path, const std::vector<uint8_t>& bytes) const {
    fs::path p = path(panel_path);
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void TestRoot::write_text(std::string_view panel_path, std::string_view text) const {
    write_file(panel_path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::string read_whole_file(const std::string& path) {
    std::string bytes;
    board_read_host_file(path, &bytes);
    return bytes;
}

std::vector<uint8_t> TestRoot::read_file(std::string_view panel_path) const {
    const std::string bytes = read_whole_file(path(panel_path));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

bool TestRoot::exists(std::string_view panel_path) const { return fs::exists(path(panel_path)); }
