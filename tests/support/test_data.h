// SPDX-License-Identifier: GPL-3.0-or-later
// Files kept in tests/data, read whole.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

inline std::string testData(const char* name) {
    std::ifstream f(std::string(VORN_TEST_DATA) + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}
