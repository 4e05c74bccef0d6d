/*
 * Replaces each occurrence of home left to right: with home "/h/a", the text "/h/a/x:/h/ab"
 * becomes "~/x:~b".
 */
#include "report/home.h"

namespace report {

std::string tilde_home(std::string_view text, std::string_view home) {
  // An empty home is returned at once, since find("") would match at every position.
  if (home.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (auto at = text.find(home); at != std::string_view::npos; at = text.find(home, from)) {
    out.append(text, from, at - from);
    out += '~';
    from = at + home.size();
  }
  out.append(text, from);
  return out;
}

}  // namespace report
