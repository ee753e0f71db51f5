// system_text.cpp: the system's text on POSIX, which takes UTF-8 bytes as they are.
#include "platform/system_text.h"

#include <cstring>

namespace vorth {

std::FILE* open_path(const std::filesystem::path& path, const char* mode) { return std::fopen(path.c_str(), mode); }

std::vector<std::string> utf8_arguments(int argc, char** argv) {
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

void prepare_console() {}

void finish_console(bool) {}

std::string errno_reason(int error) { return std::strerror(error); }

}  // namespace vorth
