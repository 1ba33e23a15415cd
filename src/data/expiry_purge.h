#pragma once

#include <string_view>

#include "base/ad_store.h"
#include "base/category_table.h"

namespace zelphoria {

class Calendar;

// The age in days of an ad posted on `postingDate` (MM-DD-YYYY) on `today`,
// reckoned in single precision.
float AdAge(std::string_view postingDate, std::string_view today);
// Whether an ad posted on `postingDate` has reached `expiryDays` on
// `today` (an age equal to it counts), as the purge decides it.
bool HasExpired(float expiryDays, std::string_view postingDate, std::string_view today);
// Removes every ad whose age has reached its category's expiry age. Memory
// only; reads today's date from `calendar` for each ad examined.
// Returns how many ads it removed.
int PurgeExpiredAds(const CategoryTable& categories, AdStore& store, Calendar& calendar);

}  // namespace zelphoria
