/*
 * Checks how errors are reported, logged and turned into text, and how the library's string grows,
 * copies and searches. Reports takes the errors while it lives, and without a handler they go to
 * the log. Handlers and the log callback outlast a call, so a test that sets one also has to
 * remove it.
 */
#include "kpr/core/error.h"

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "kpr/core/check.h"
#include "kpr/core/log.h"
#include "support/host.h"

namespace velmora::test {
namespace {

TEST(Error, GoesToTheSystemLogUnlessAHandlerTakesIt) {
  const ivx::Exception failure(-971, "a < b", "", "some/file", 12);
  ::testing::internal::CaptureStderr();
  // This call is logged and the next one is not, so the captured text holds a single message.
  ivx::error(failure);
  {
    Reports reports;
    ivx::error(failure);
    const Report report = reports.take_one();
    EXPECT_EQ(report.text + "|" + report.function + "|" + report.file, "a < b||some/file");
    void* userdata = nullptr;
    EXPECT_NE(ivx::redirectError(nullptr, nullptr, &userdata), nullptr);
    EXPECT_EQ(userdata, &reports);
  }
  EXPECT_EQ(
      ::testing::internal::GetCapturedStderr(),
      "E/IVX: Error: Assertion failed (a < b) in unknown function, file some/file, line 12\n");
  EXPECT_EQ(ivx::getLastErrorCode(), -971);
  // Reading the code has cleared it.
  EXPECT_EQ(ivx::getLastErrorCode(), 0);
}

TEST(ErrorDeathTest, StopsTheProcessWhenAskedTo) {
  // Set inside the statement, the flag changes only the child process that dies.
  EXPECT_DEATH((ivx::setBreakOnError(true), ivx::error({-996, "stop here", "", "", 1})),
               "stop here");
}

TEST(Error, ThreadsMayReportAndAskForTextsAtOnce) {
  const Reports reports;
  const auto ask = [](int code, const char* expected) {
    for (int i = 0; i < 200; ++i) {
      ivx::error({code, "", "", "", 0});
      ASSERT_STREQ(ivx::getErrorStr(code), expected);
    }
  };
  // Declared after the reports, the threads are joined before those go. Two unknown codes are
  // asked for at once, so a text buffer shared between threads would show up.
  const std::jthread a(ask, -986, "Unknown error code -986");
  const std::jthread b(ask, 1, "Unknown status code 1");
  const std::jthread c(ask, -962, "OpenGL API call error");
}

TEST(Error, WhatOpenCvOrAContainerThrowsBecomesAReport) {
  Reports reports;
  const auto code_of = [&](auto exception) {
    EXPECT_FALSE(reporting_exceptions({"f", "file", 1}, [&] { throw exception; }));
    return reports.take_one().code;
  };
  EXPECT_EQ(code_of(std::bad_alloc()), ivx::StsNoMem);
  EXPECT_EQ(code_of(cv::Exception(cv::Error::StsNoMem, "", "", "", 0)), ivx::StsNoMem);
  // Running out of memory keeps its code, while this failure becomes the general error.
  EXPECT_EQ(code_of(cv::Exception(cv::Error::StsAssert, "", "", "", 0)), ivx::StsError);
}

TEST(Log, CutsALongTextAndReturnsTheCallbacksResult) {
  ivx::redirectLog([](ivx::LogPriority, const char*, const char* text, void*) {
    return static_cast<int>(std::string(text).size());
  });
  // The number is padded to 70000 characters, of which the callback sees 65535.
  EXPECT_EQ(ivx::log_print(ivx::LOG_INFO, "tag", "%70000d", 1), 65535);
  ivx::redirectLog(nullptr);
}

TEST(String, GrowsInBlocksOfSixteenEvenFromItsOwnText) {
  ivx::string text;
  EXPECT_EQ(text.assign("").data(), nullptr);
  EXPECT_EQ(text.assign("0123456789abcde").capacity(), 15u);
  // Appends the string's own last five characters, so they must survive the move to a larger
  // block. 20 characters and a terminator need 32 bytes.
  EXPECT_EQ(text.append(text, 10).capacity(), 31u);
  EXPECT_STREQ(text.c_str(), "0123456789abcdeabcde");
  EXPECT_STREQ(text.assign(text, 8, 4).append(2, '!').c_str(), "89ab!!");
  // The length stays: the two places take x and y, and z is dropped.
  EXPECT_STREQ(text.replace(1, 2, "xyz", 3).c_str(), "8xyb!!");
  EXPECT_STREQ(text.append(ivx::string::npos - 1, '?').c_str(), "8xyb!!");
  EXPECT_TRUE(text.assign(nullptr).empty());
}

TEST(String, ReportsARangeOutsideItAndStaysAsItWas) {
  Reports reports;
  ivx::string text = "abc";
  text.append("xy", 0).append(ivx::string("xy"), 1, 2);
  EXPECT_EQ(reports.take_one().text, "pos >= 0 && pos + len <= str.size_");
  text.replace(2, 2, "xy", 2);
  EXPECT_EQ(reports.take_one().text, "pos + len <= size_");
  EXPECT_STREQ(text.c_str(), "abc");
}

TEST(String, Finds) {
  constexpr auto npos = ivx::string::npos;
  const ivx::string text = "one two one";
  EXPECT_EQ(text.find("one", 1), 8u);
  EXPECT_EQ(text.find("three"), npos);
  EXPECT_EQ(text.find("", 5), 0u);
  EXPECT_EQ(text.find("", 11), npos);
  // The 5 counts characters from position 2 and so ends just behind the match, while 4 cuts it
  // short.
  EXPECT_EQ(text.find("two", 2, 5), 4u);
  EXPECT_EQ(text.find("two", 2, 4), npos);
  EXPECT_EQ(text.find('o', 1), 6u);
  EXPECT_EQ(text.rfind('o'), 8u);
  // The start is exclusive, unlike that of std::string, so the o at 8 is passed over.
  EXPECT_EQ(text.rfind('o', 8), 6u);
}

}  // namespace
}  // namespace velmora::test
