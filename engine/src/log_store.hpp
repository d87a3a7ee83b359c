#pragma once

#include <string>

namespace standin::detail {

// Keeps one print-like call for the tests and echoes it when echo is on.
void append_log_line(bool p_error, const std::string &p_text);

} // namespace standin::detail
