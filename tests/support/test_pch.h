// The precompiled header of the test programs: GoogleTest, the standard and
// system headers the tests use most, and the model-free test support
// (GoogleMock is left out while no test uses it: it would only make every
// compile load a larger header). Nothing here may depend on the model or the driver interface:
// one compiled copy serves every test program of a build.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "support/test_root.h"
#include "support/wait.h"
