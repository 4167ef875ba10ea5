// Parameterised cases that carry a `name`: the name generator that makes it
// the test's name, and the printer that shows it where a failure prints the
// parameter (instead of the case's bytes).
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

namespace zor::test {

template <typename T>
concept named = requires(const T& c) { std::string_view(c.name); };

// INSTANTIATE_TEST_SUITE_P(..., named_case{}): each test is named by its case.
struct named_case {
  template <named T>
  std::string operator()(const ::testing::TestParamInfo<T>& info) const {
    return std::string(info.param.name);
  }
};

// The cases live in the unnamed namespace of each test file, which is this
// one within the file: GoogleTest's printer finds the operator there.
namespace {
template <named T>
std::ostream& operator<<(std::ostream& os, const T& c) {
  return os << c.name;
}
}  // namespace

}  // namespace zor::test
