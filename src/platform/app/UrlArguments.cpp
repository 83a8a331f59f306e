/*
 * Turns a query string into command-line words: the query is cut at each "&", each part at its
 * first "=", and only then are escapes decoded, so "%26" or "%3D" stays text inside a name or
 * value. The first unreadable part stops the work, leaving a message and no words.
 */
#include "platform/app/UrlArguments.h"

namespace engine {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The text a query part stands for; nothing when an escape is cut short or not hexadecimal.
std::optional<std::string> Decoded(std::string_view part) {
  std::string out;
  out.reserve(part.size());
  for (size_t i = 0; i < part.size(); ++i) {
    const char c = part[i];
    if (c == '+') {
      out += ' ';
    } else if (c != '%') {
      out += c;
    } else {
      const int high = i + 1 < part.size() ? HexDigit(part[i + 1]) : -1;
      const int low = i + 2 < part.size() ? HexDigit(part[i + 2]) : -1;
      if (high < 0 || low < 0) return std::nullopt;
      // "%41" gives 4 * 16 + 1 = 65, the letter A; the two digits are then skipped here and the
      // "%" by the loop's own step.
      out += static_cast<char>(high * 16 + low);
      i += 2;
    }
  }
  return out;
}

// One parameter as the flag (and value) it stands for, or the reason it stands for none.
std::string AddParameter(std::string_view parameter, std::vector<std::string>& args) {
  const size_t equals = parameter.find('=');
  // With no "=", the count is npos and the whole parameter is the name.
  const std::string_view rawName = parameter.substr(0, equals);
  const auto name = Decoded(rawName);
  const auto value =
      equals == std::string_view::npos ? std::optional<std::string>("") : Decoded(parameter.substr(equals + 1));
  if (!name || !value) return "the page address has a broken %-escape in \"" + std::string(parameter) + "\"";
  if (name->empty()) return "the page address has a value without a name: \"" + std::string(parameter) + "\"";
  args.push_back("--" + *name);
  // An empty value adds no word, so "seed=" reads like "seed"; "report=" likewise still gets its
  // "-".
  if (!value->empty())
    args.push_back(*value);
  else if (*name == "report")
    args.push_back("-");
  return "";
}

}  // namespace

UrlArguments ArgumentsFromQuery(std::string_view query) {
  UrlArguments out;
  if (!query.empty() && query.front() == '?') query.remove_prefix(1);
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view parameter = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (parameter.empty()) continue;
    if (std::string problem = AddParameter(parameter, out.args); !problem.empty()) {
      out.args.clear();
      out.problem = std::move(problem);
      return out;
    }
  }
  return out;
}

}  // namespace engine
