// The target of a compile.
#pragma once

#include <cstdint>

namespace zoruze {

enum class Mode : std::uint8_t {
  Client = 0,  // browser module: import/export specifiers resolved and rewritten to dev URLs
  Server = 1,  // server-rendering module: specifiers kept, `.css` imports become an empty module
};

}  // namespace zoruze
