/*
 * Turns the category table and the ad store into one string, as indented text or as one line of
 * JSON. Both listings walk categories and slots from 1 in the same order and share AdNumber and
 * TimesOf, so an ad has the same number and times in either. Stored texts pass through ShownText
 * or JsonText, which turn code page 437 into UTF-8. The day is passed in, so one listing measures
 * its ages from one date.
 */
#include "kit/ad_listing.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "data/expiry_purge.h"
#include "text/cp437.h"

namespace zelphoria {
namespace {

// Days with one decimal at most, as "5", "4.4" or "-3".
std::string Days(double days) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", days);
  std::string shown = text;
  // 5.0 prints as "5.0" and becomes "5". A small negative such as -0.04 prints as "-0.0", is cut
  // to "-0", and the next step drops its sign.
  if (shown.size() > 2 && shown.ends_with(".0")) shown.resize(shown.size() - 2);
  if (shown == "-0") shown = "0";
  return shown;
}

struct AdTimes {
  double age = 0.0;
  double daysLeft = 0.0;  // infinite for a category whose ads never expire
};

AdTimes TimesOf(const Category& category, const Ad& ad, const std::string& today) {
  const double age = AdAge(ad.postingDate(), today);
  // An expiry of 7 days and an age of 2.6 leave 4.4; an ad past its time gets a negative number.
  // An infinite expiry stays infinite after the subtraction, which the writers test with isfinite.
  return {age, static_cast<double>(category.expiryDays) - age};
}

std::string AdsCount(int count) { return std::to_string(count) + (count == 1 ? " ad" : " ads"); }

void AppendAdAsText(std::string& out, int number, const Ad& ad, const AdTimes& times) {
  // The singular is chosen from the rounded text, not the number: an age of 1.04 shows as "1" and
  // so reads "1 day old".
  out += "  " + std::to_string(number) + "  " + ShownText(ad.author()) + ", " +
         ShownText(ad.postingDate()) + ", " + Days(times.age) +
         (Days(times.age) == "1" ? " day old, " : " days old, ");
  out += std::isfinite(times.daysLeft) ? Days(times.daysLeft) + " days left\n" : "never expires\n";
  for (int n = 1; n <= 3; ++n) out += "       " + ShownText(ad.textLine(n)) + "\n";
}

// JSON has no way to write infinity, so null stands for an ad that never expires.
std::string JsonNumber(double value) { return std::isfinite(value) ? Days(value) : "null"; }

// A category's age as stored, in full: it decides when ads expire.
std::string JsonExpiry(float days) {
  if (!std::isfinite(days)) return "null";
  char text[32];
  // Nine significant digits are enough to get the same float back: 7 gives "7", and 0.1 gives
  // "0.100000001".
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(days));
  return text;
}

void AppendAdAsJson(std::string& out, int number, const Ad& ad, const AdTimes& times) {
  out += "{\"number\":" + std::to_string(number) + ",\"author\":" + JsonText(ad.author()) +
         ",\"date\":" + JsonText(ad.postingDate()) + ",\"ageDays\":" + JsonNumber(times.age) +
         ",\"daysLeft\":" + JsonNumber(times.daysLeft) + ",\"lines\":[";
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
    if (byte == '"' || byte == '\\') {
      json.push_back('\\');
      json.push_back(byte);
    } else if (value < 32 || value == 127) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", value);
      json += escape;
    } else if (value < 128) {
      json.push_back(byte);
    } else {
      AppendUtf8(json, Cp437ToUnicode(value));
    }
  }
  return json + "\"";
}

std::string ListAdsAsText(const CategoryTable& categories, const AdStore& store,
                          const std::string& today) {
  std::string out;
  // The table's count sets the range, not the store. A category without ads still gets its
  // heading, with "0 ads".
  for (int c = 1; c <= categories.categoryCount; ++c) {
    const Category& category = categories.category(c);
    const AdCategory& ads = store.category(c);
    out += "Category " + std::to_string(c) + ": " + ShownText(category.categoryName) + " (" +
           AdsCount(ads.adCount) + ")\n";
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
    // The comma goes before each element but the first, since JSON allows none after the last; an
    // empty list comes out as [].
    if (c > 1) out += ",";
    out += "{\"number\":" + std::to_string(c) + ",\"name\":" + JsonText(category.categoryName) +
           ",\"expiryDays\":" + JsonExpiry(category.expiryDays) +
           ",\"adCount\":" + std::to_string(ads.adCount) + ",\"ads\":[";
    for (int s = 1; s <= ads.adCount; ++s) {
      if (s > 1) out += ",";
      AppendAdAsJson(out, AdNumber(c, s), ads.slot(s), TimesOf(category, ads.slot(s), today));
    }
    out += "]}";
  }
  return out + "]}\n";
}

}  // namespace zelphoria
