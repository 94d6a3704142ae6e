// Errors that escape an event handler end in a message window and the program goes on
// (qv_helper_unhandled_error runs the program's application object).
#include "TestSupport.h"

#include <gtest/gtest.h>

TEST(UnhandledError, EveryEscapedErrorIsShownAndTheProgramGoesOn)
{
    const qvtest::ProcessResult r =
        qvtest::RunProgram(qvtest::BinPath("qv_helper_unhandled_error"), {}, {"QT_QPA_PLATFORM=offscreen"});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    // A std::exception shows its text; anything else a fixed text. An error raised while the
    // Information window is up goes to a plain message box, and both are answered.
    EXPECT_EQ(r.out, "shown: boom\n"
                     "shown: An unexpected error occurred.\n"
                     "shown: outer\n"
                     "box: inner\n"
                     "continued\n");
    // Each is also on stderr.
    EXPECT_TRUE(r.err.contains("Unhandled error: boom")) << r.err.constData();
    EXPECT_TRUE(r.err.contains("Unhandled error: inner"));
}
