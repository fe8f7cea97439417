// Golden pictures in text form: "palette <character> <hexadecimal value>"
// lines, then a line "picture" and one line of characters per pixel row;
// empty lines and lines starting with '#' are skipped.
#pragma once

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

template <class Value>
struct TextGolden {
    std::map<char, Value> palette;
    std::vector<std::string> picture;
};

// The golden picture in the file (empty when it cannot be read).
template <class Value>
TextGolden<Value> read_text_golden(const std::string& path) {
    TextGolden<Value> g;
    std::ifstream in(path);
    std::string line;
    bool picture = false;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (picture) {
            g.picture.push_back(line);
        } else if (line == "picture") {
            picture = true;
        } else if (line.rfind("palette ", 0) == 0) {
            std::istringstream fields(line.substr(8));
            char ch;
            std::string value;
            fields >> ch >> value;
            g.palette[ch] = Value(std::stoul(value, nullptr, 16));
        }
    }
    return g;
}
