#pragma once

#include <map>
#include <string>
#include <string_view>

namespace scorebridge::testing {

// The program's sentence `name` as tests/support/sentences.txt keeps it, each
// {field} replaced by its value in `fields`. An unknown name, or a field
// left unfilled or filled but absent, stops the test program: a test that
// expects a sentence nobody keeps would otherwise pass on an empty string.
std::string sentence(std::string_view name, const std::map<std::string, std::string>& fields = {});

}  // namespace scorebridge::testing
