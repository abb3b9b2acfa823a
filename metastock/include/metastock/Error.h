#pragma once
// The one exception type of the data library. Its message is a complete
// sentence for the user: what failed, and in which folder, security or file.
#include <stdexcept>
#include <string>

namespace metastock {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

} // namespace metastock
