// GoogleTest with a Qt application object: the wave output needs Qt's event loop.
#include "platform/qt/QtWaveOut.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    morvadel::ReleaseStoppedSinks();
    return result;
}
