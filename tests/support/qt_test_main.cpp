// Test programs that use Qt Core run their tests inside a QCoreApplication: the test's main
// thread is the user-interface thread and runs the Qt event loop.
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
