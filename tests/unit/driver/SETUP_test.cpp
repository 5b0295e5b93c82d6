// The clock text of the distance file's header: English names, two-digit
// fields with leading zeros, whatever the locale.
#include "driver/SETUP.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace {

TEST(SETUP, ClockTextHasTheFixedEnglishForm) {
  const struct {
    int wday, mon, mday, hour, min, sec, year;
    const char* text;
  } cases[] = {
      {1, 2, 2, 9, 5, 7, 1992, "Mon Mar 02 09:05:07 1992\n"},
      {0, 11, 31, 23, 59, 59, 2023, "Sun Dec 31 23:59:59 2023\n"},
      {6, 0, 1, 0, 0, 0, 2000, "Sat Jan 01 00:00:00 2000\n"},
      {3, 6, 14, 12, 30, 45, 999, "Wed Jul 14 12:30:45  999\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::tm local{};
    local.tm_wday = c.wday;
    local.tm_mon = c.mon;
    local.tm_mday = c.mday;
    local.tm_hour = c.hour;
    local.tm_min = c.min;
    local.tm_sec = c.sec;
    local.tm_year = c.year - 1900;
    char text[64];
    format_time_text(local, text, sizeof text);
    EXPECT_EQ(std::string(text), c.text);
  }
}

}  // namespace
