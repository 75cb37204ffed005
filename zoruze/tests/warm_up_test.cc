// The built-in warm-up module must stay one that the compiler accepts: a module it rejected
// would warm only the parser's first lines, silently.
#include "dev/warm_up.h"

#include <gtest/gtest.h>

namespace zoruze::dev {
namespace {

TEST(WarmUp, BuiltInModuleCompilesAndManifestParses) { EXPECT_TRUE(warm_up_compiler()); }

}  // namespace
}  // namespace zoruze::dev
