#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

namespace quillmere::tests {

using SuiteFactory = std::function<std::unique_ptr<QObject>()>;

// Every test class registers itself here (see RegisterSuite).
std::vector<SuiteFactory>& appTestSuites();

template <typename Suite>
struct RegisterSuite {
    RegisterSuite()
    {
        appTestSuites().push_back([] { return std::make_unique<Suite>(); });
    }
};

} // namespace quillmere::tests
