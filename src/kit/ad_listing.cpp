#include "kit/ad_listing.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <system_error>

#include "base/characters.h"
#include "base/cp437.h"
#include "data/expiry_purge.h"

namespace zelphoria {
namespace {

// A date as the clock gives it (MM-DD-YYYY); none for another text.
std::optional<std::chrono::sys_days> CalendarDate(std::string_view text) {
  unsigned month = 0;
  unsigned day = 0;
  int year = 0;
  const auto number = [&text](std::size_t at, std::size_t length, auto& value) {
    const char* end = text.data() + at + length;
    const auto read = std::from_chars(text.data() + at, end, value);
    return read.ec == std::errc() && read.ptr == end;
  };
  if (text.size() != 10 || text[2] != '-' || text[5] != '-' || !number(0, 2, month) ||
      !number(3, 2, day) || !number(6, 4, year)) {
    return std::nullopt;
  }
  const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(month),
                                         std::chrono::day(day)};
  if (!date.ok()) return std::nullopt;
  return std::chrono::sys_days(date);
}

std::string DateText(std::chrono::sys_days date) {
  const std::chrono::year_month_day shown(date);
  char text[32];
  std::snprintf(text, sizeof text, "%02u-%02u-%04d", static_cast<unsigned>(shown.month()),
                static_cast<unsigned>(shown.day()), static_cast<int>(shown.year()));
  return text;
}

// The reckoning looks only at a date's month and day and at whether its
// year ends in the posting's two digits, so every age it can give has come
// once a whole year ending in other digits has gone by: three years of days
// hold one.
constexpr int daysThatShowEveryAge = 3 * 366;
// The most the reckoned age grows from one day to the next: from 02-28 to
// 03-01, a month's 30.4 days less the 27 that the day of the month drops.
constexpr double mostGrowthADay = 3.4;

// An ad's times as the board shows them: the purge at a door's start takes
// it out on the first day its age has reached the category's expiry age.
struct AdTimes {
  float age = 0.0F;
  std::optional<long long> daysLeft;  // none when that day never comes

  // Whole days old. Ages fall on tenths of a day, which single precision
  // leaves a few millionths off: that must not turn 61 into 60, nor 0 into -1.
  long long WholeAge() const {
    return static_cast<long long>(std::floor(std::round(static_cast<double>(age) * 10.0) / 10.0));
  }
};

// The days the board still shows the ad, today among them: 1 when the
// purge takes it out tomorrow.
std::optional<long long> DaysLeft(float expiryDays, const Ad& ad, const std::string& today) {
  if (!std::isfinite(expiryDays)) return std::nullopt;
  if (HasExpired(expiryDays, ad.postingDate(), today)) return 0;
  const double gap =
      static_cast<double>(expiryDays) - static_cast<double>(AdAge(ad.postingDate(), today));
  const auto start = CalendarDate(today);
  // Not a date to count from: as if the age grew by a day a day.
  if (!start) return static_cast<long long>(std::ceil(gap));
  // No day before the first one looked at can have reached the expiry age.
  const double first = std::clamp(gap / mostGrowthADay, 1.0, 1.0 + daysThatShowEveryAge);
  for (int days = static_cast<int>(first); days <= daysThatShowEveryAge; ++days) {
    if (HasExpired(expiryDays, ad.postingDate(), DateText(*start + std::chrono::days(days)))) {
      return days;
    }
  }
  return std::nullopt;
}

AdTimes TimesOf(const Category& category, const Ad& ad, const std::string& today) {
  return {AdAge(ad.postingDate(), today), DaysLeft(category.expiryDays, ad, today)};
}

std::string Counted(long long count, const char* one, const char* more) {
  return std::to_string(count) + (count == 1 ? one : more);
}

std::string AdsCount(int count) { return Counted(count, " ad", " ads"); }

void AppendAdAsText(std::string& out, int number, const Ad& ad, const AdTimes& times) {
  out += "  " + std::to_string(number) + "  " + ShownText(ad.author()) + ", " +
         ShownText(ad.postingDate()) + ", " +
         Counted(times.WholeAge(), " day old, ", " days old, ");
  out +=
      times.daysLeft ? Counted(*times.daysLeft, " day left\n", " days left\n") : "never expires\n";
  for (int n = 1; n <= 3; ++n) out += "       " + ShownText(ad.textLine(n)) + "\n";
}

// A single-precision figure in full: the shortest decimal that reads back
// as the same number, so a script compares it as the purge does.
std::string JsonFloat(float value) {
  if (!std::isfinite(value)) return "null";
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, value);
  return std::string(text, written.ptr);
}

void AppendAdAsJson(std::string& out, int number, const Ad& ad, const AdTimes& times) {
  out.append("{\"number\":").append(std::to_string(number));
  out.append(",\"author\":").append(JsonText(ad.author()));
  out.append(",\"date\":").append(JsonText(ad.postingDate()));
  out.append(",\"ageDays\":").append(std::to_string(times.WholeAge()));
  out.append(",\"daysLeft\":").append(times.daysLeft ? std::to_string(*times.daysLeft) : "null");
  out.append(",\"ageDaysExact\":").append(JsonFloat(times.age)).append(",\"lines\":[");
  for (int n = 1; n <= 3; ++n) {
    if (n > 1) out += ",";
    out += JsonText(ad.textLine(n));
  }
  out += "]}";
}

}  // namespace

std::string ShownText(std::string_view cp437) {
  std::string shown;
  shown.reserve(cp437.size());
  for (const char byte : cp437) {
    const auto value = static_cast<unsigned char>(byte);
    // These bytes are the same in ASCII, code page 437 and UTF-8. Byte 127 is left out, so it
    // takes the glyph path with the control bytes.
    if (value >= 32 && value < 127) {
      shown.push_back(byte);
    } else {
      AppendUtf8(shown, Cp437ToUnicode(value));
    }
  }
  return shown;
}

std::string JsonText(std::string_view cp437) {
  std::string json = "\"";
  for (const char byte : cp437) {
    const auto value = static_cast<unsigned char>(byte);
    // A control byte stands for itself, not for its glyph.
    const char32_t character = value < 128 ? value : Cp437ToUnicode(value);
    if (byte == '"' || byte == '\\') {
      json.push_back('\\');
      json.push_back(byte);
    } else if (MayNotGoOutRaw(character)) {
      char escape[16];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(character));
      json += escape;
    } else {
      AppendUtf8(json, character);
    }
  }
  return json + "\"";
}

std::string ListAdsAsText(const CategoryTable& categories, const AdStore& store,
                          const std::string& today) {
  std::string out;
  for (int c = 1; c <= categories.categoryCount; ++c) {
    const Category& category = categories.category(c);
    const AdCategory& ads = store.category(c);
    out.append("Category ").append(std::to_string(c));
    out.append(": ").append(ShownText(category.categoryName));
    out.append(" (").append(AdsCount(ads.adCount)).append(")\n");
    for (int s = 1; s <= ads.adCount; ++s) {
      AppendAdAsText(out, AdNumber(c, s), ads.slot(s), TimesOf(category, ads.slot(s), today));
    }
  }
  return out;
}

std::string ListAdsAsJson(const CategoryTable& categories, const AdStore& store,
                          const std::string& today) {
  std::string out = "{\"today\":" + JsonText(today) + ",\"categories\":[";
  for (int c = 1; c <= categories.categoryCount; ++c) {
    const Category& category = categories.category(c);
    const AdCategory& ads = store.category(c);
    if (c > 1) out += ",";
    out.append("{\"number\":").append(std::to_string(c));
    out.append(",\"name\":").append(JsonText(category.categoryName));
    out.append(",\"expiryDays\":").append(JsonFloat(category.expiryDays));
    out.append(",\"adCount\":").append(std::to_string(ads.adCount)).append(",\"ads\":[");
    for (int s = 1; s <= ads.adCount; ++s) {
      if (s > 1) out += ",";
      AppendAdAsJson(out, AdNumber(c, s), ads.slot(s), TimesOf(category, ads.slot(s), today));
    }
    out += "]}";
  }
  return out + "]}\n";
}

}  // namespace zelphoria
