#include "transform.h"

namespace zoruze::transform {

Result<std::string> transform_file(const std::filesystem::path&, const std::filesystem::path&,
                                   std::string_view, Mode, const resolve::Resolver&,
                                   const ClientDefines&) {
  return Error("transform error\nthe compiler is not built yet");
}

}  // namespace zoruze::transform
