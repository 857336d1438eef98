// What a report says of the account it comes from: the home folder is
// written as "~" and the account's name not at all, so a report that
// travels to the vendor tells paths inside the home but not whose it is.
#pragma once

#include <string>

namespace lorvant {

// text with every spelling of the home folder ($HOME, the password
// database's, and where their links lead) written as "~" wherever it starts
// a path, and the account's login name, where it stands as a word or path
// component, as "<user>" (a name of one or two characters only as a path
// component, so ordinary words stay; root's name stays).
std::string WithoutAccountDetails(const std::string& text);

}  // namespace lorvant
