/*
 * Keeps the suite list in a function-local static, so it exists whenever the first registrar asks
 * for it.
 */
#include "AppTestSuites.h"

namespace quillmere::tests {

std::vector<SuiteFactory>& appTestSuites()
{
    static std::vector<SuiteFactory> suites;
    return suites;
}

} // namespace quillmere::tests
