#include "SaveKills.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstring>

// Signals, timers and D-Bus replies need an application object and its event loop.
int main(int argc, char** argv)
{
    // The killed-saves test starts this program again as its saving child.
    if (argc == 3 && std::strcmp(argv[1], quillmere::testing::saveLoopArgument) == 0)
        return quillmere::testing::runSaveLoop(argv[2]);
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
