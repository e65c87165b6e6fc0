// Holds a call to exactly one report of the vision library.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "support/host.h"

namespace velmora::test {

// Whether this is all that was reported since the last look.
inline ::testing::AssertionResult reported(Reports& reports, int code, int line,
                                           const std::string& text = "") {
  const std::vector<Report> all = reports.take();
  if (all.size() == 1 && all[0].code == code && all[0].line == line && all[0].text == text) {
    return ::testing::AssertionSuccess();
  }
  auto failure = ::testing::AssertionFailure() << all.size() << " reports";
  for (const Report& report : all) {
    failure << "; " << report.code << " at line " << report.line << ": " << report.text;
  }
  return failure;
}

}  // namespace velmora::test
