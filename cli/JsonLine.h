#pragma once
// One JSON object as sarnovik-cli prints it: on one line, fields in the order they were
// added, valid UTF-8 whatever a host text holds, numbers in their shortest exact form.

#include <string>

#include <nlohmann/json.hpp>

namespace cli {

using Json = nlohmann::ordered_json;

inline std::string JsonLine(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n"; }

}  // namespace cli
