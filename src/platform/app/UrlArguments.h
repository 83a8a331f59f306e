#pragma once
// The browser's way to give the command line: the page's query string. Each parameter is one
// flag, `?bot&races=1&seed=5&report` meaning `--bot --races 1 --seed 5 --report -`: a parameter
// without a value is the flag alone, one with a value is the flag and its value, and `report`
// alone writes the report where the page can read it (stdout, "-").
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct UrlArguments {
  std::vector<std::string> args;  // without the program's name
  std::string problem;            // set when the query cannot be read; args is then empty
};

// `query` as location.search gives it, with or without its leading "?". Percent escapes and "+"
// are decoded, as forms write them; an empty parameter (from "&&") is skipped.
UrlArguments ArgumentsFromQuery(std::string_view query);

}  // namespace engine
