/*
 * Gives parameterised tests a running server of the kind each test asks for, started when first
 * needed and reused by the suite's later tests. SetUp picks or starts the server, load() notes the
 * id of what it loads, and TearDown unloads whatever is still noted. The servers sit in a static
 * map that outlives each test object and is emptied when a suite ends.
 */
#pragma once

#include "PrivateSoundServer.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

// One private server of each kind, shared by the tests that leave it running;
// every test unloads the sinks it loaded.
class SharedSoundServerTest : public ::testing::TestWithParam<quillmere::testsupport::SoundServerKind> {
protected:
    static void TearDownTestSuite() { servers().clear(); }

    void SetUp() override
    {
        // GTEST_SKIP leaves only this function, so a derived SetUp has to check IsSkipped() before
        // it uses server().
        if (!quillmere::testsupport::isInstalled(GetParam()))
            GTEST_SKIP() << quillmere::testsupport::name(GetParam()) << " is not installed";
        auto& server = servers()[GetParam()];
        // The first test of a kind finds a null entry; a later one may find a server that an
        // earlier test left stopped. Both get a new one.
        if (!server || !server->isRunning())
            server = std::make_unique<quillmere::testsupport::PrivateSoundServer>(GetParam());
        server_ = server.get();
    }

    void TearDown() override
    {
        // GoogleTest runs TearDown after a skipped SetUp too, and then there is no server.
        if (!server_)
            return;
        // Last loaded goes first, and one failed unload doesn't keep the others from being tried.
        for (auto module = modules_.rbegin(); module != modules_.rend(); ++module) {
            try {
                server_->unloadModule(*module);
            } catch (const std::exception&) {
                // already gone
            }
        }
    }

    quillmere::testsupport::PrivateSoundServer& server() { return *server_; }

    std::uint32_t load(const quillmere::testsupport::VirtualSink& sink)
    {
        const auto module = server_->loadSink(sink);
        modules_.push_back(module);
        return module;
    }

    std::uint32_t load(const quillmere::testsupport::VirtualSource& source)
    {
        const auto module = server_->loadSource(source);
        modules_.push_back(module);
        return module;
    }

    // The server restarted: what it had loaded went with it.
    void forgetLoaded() { modules_.clear(); }

    void unload(std::uint32_t module)
    {
        // If this throws, the id stays noted and TearDown tries it again.
        server_->unloadModule(module);
        std::erase(modules_, module);
    }

private:
    static std::map<quillmere::testsupport::SoundServerKind,
                    std::unique_ptr<quillmere::testsupport::PrivateSoundServer>>&
    servers()
    {
        static std::map<quillmere::testsupport::SoundServerKind,
                        std::unique_ptr<quillmere::testsupport::PrivateSoundServer>>
            instances;
        return instances;
    }

    quillmere::testsupport::PrivateSoundServer* server_ = nullptr;
    std::vector<std::uint32_t> modules_;
};

inline std::string serverName(const ::testing::TestParamInfo<quillmere::testsupport::SoundServerKind>& info)
{
    // GoogleTest puts this into the test's name, so it must be unique per kind and hold only
    // letters, digits and underscores.
    return quillmere::testsupport::name(info.param);
}

#define QUILLMERE_ON_BOTH_SERVERS(Suite)                                                                               \
    INSTANTIATE_TEST_SUITE_P(Servers, Suite,                                                                           \
                             ::testing::Values(quillmere::testsupport::SoundServerKind::pulseAudio,                    \
                                               quillmere::testsupport::SoundServerKind::pipeWire),                     \
                             serverName)
