// Profile files by Linux path, for the layer's own settings (PLATFORM.INI).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace plat::prof {

// The value of a key (first matching section, first matching key); false when absent.
bool ReadLinux(const std::string& linuxPath, const std::string& section, const std::string& key,
               std::string& value);
// The keys and values of the first matching section, in file order.
std::vector<std::pair<std::string, std::string>> SectionLinux(const std::string& linuxPath,
                                                              const std::string& section);

}  // namespace plat::prof
