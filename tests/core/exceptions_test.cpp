/*
 * Checks how the raise routines shape their messages and how each thread keeps a copy of its last
 * exception for raising again after it was caught. The later tests share one pattern: raise,
 * swallow in an empty handler, then query or re-raise the copy. That record outlives a test, so
 * tests that query it start with ClearLastException. The thread test also replaces the store's
 * clock, to make records age without waiting.
 */
#include "core/exceptions.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace vor;

// CR LF pairs at the end are dropped, then a stop is added unless the text is empty or already
// ends in one. A single LF is no such pair, so it stays and the stop follows it.
TEST(Exceptions, RaiseRoutinesNormaliseTheirTexts) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"No value", "No value."},
        {"Ends with stop.", "Ends with stop."},
        {"Trailing returns\r\n\r\n", "Trailing returns."},
        {"", ""},
        {"Lone LF stays\n", "Lone LF stays\n."},
    };
    for (const auto& c : cases) {
        try {
            RaiseUserError(c.text);
        } catch (const EUser& e) {
            EXPECT_EQ(e.Message(), c.expected) << c.text;
        }
    }
}

TEST(Exceptions, InternalErrorTexts) {
    try {
        RaiseInternalError("TcmTable.NewID", "Columns expected.");
        FAIL();
    } catch (const EInternal& e) {
        EXPECT_EQ(e.Message(), "Internal error. Location: TcmTable.NewID. Message: Columns expected.");
    }
    try {
        // The Fmt form joins location and text with " - " and fills in the arguments, unlike the
        // fixed sentence of the plain form above.
        RaiseInternalErrorFmt("TcdDiagram.Create", "Invalid diagram style '%s'", {"X"});
        FAIL();
    } catch (const EInternal& e) {
        EXPECT_EQ(e.Message(), "TcdDiagram.Create - Invalid diagram style 'X'.");
    }
    try {
        RaiseUserErrorFmt("Value %d of %s", {3, "ten"});
        FAIL();
    } catch (const EUser& e) {
        EXPECT_EQ(e.Message(), "Value 3 of ten.");
    }
}

TEST(Exceptions, ListErrorsKeepTheirLiteralTextsAndFamily) {
    try {
        RaiseDuplicateObject();
        FAIL();
    } catch (const EInternal& e) {
        // List errors get no closing stop, unlike the texts of the raise routines above.
        EXPECT_EQ(e.Message(), "Attempt to insert duplicate object");
        EXPECT_STREQ(e.ClassName(), "EcList_AttemptToInsertDuplicateObject");
        EXPECT_NE(dynamic_cast<const EcList*>(&e), nullptr);
    }
}

TEST(Exceptions, ReraiseGivesTheLastCopyWithItsClass) {
    ClearLastException();
    EXPECT_FALSE(HasLastException());
    ReraiseLastException(); // no record: nothing happens
    try {
        RaiseDeveloperError("first");
    } catch (const Exception&) {
    }
    try {
        // Replaces the record of "first"; only the latest exception is kept.
        RaiseUserError("Swallowed by a script");
    } catch (const Exception&) {
    }
    ASSERT_TRUE(HasLastException());
    try {
        ReraiseLastException();
        FAIL();
    } catch (const EUser& e) {
        EXPECT_EQ(e.Message(), "Swallowed by a script.");
    }
    // The record stays after a re-raise until it is cleared; its copy is gone.
    EXPECT_TRUE(HasLastException());
    // With the copy gone this returns normally; a throw here would escape and fail the test.
    ReraiseLastException();
    ClearLastException();
    EXPECT_FALSE(HasLastException());
}

TEST(Exceptions, ScriptAbortReraisesAsSilentAbort) {
    ClearLastException();
    try {
        throw EScriptAbort("stop");
    } catch (const EScriptAbort&) {
    }
    EXPECT_THROW(ReraiseLastException(), EAbort);
    ClearLastException();
}

TEST(Exceptions, PlainExceptionsLeaveNoCopy) {
    ClearLastException();
    try {
        // Whether a copy is kept depends on the class: EScriptAbort, also thrown directly, leaves
        // one and EConvertError does not.
        throw EConvertError("bad");
    } catch (const Exception&) {
    }
    EXPECT_FALSE(HasLastException());
}

TEST(Exceptions, ThreadsKeepTheirOwnCopyAndIdleRecordsAreSwept) {
    ClearLastException();
    std::atomic<double> clock{45000.0};
    SetExceptionStoreClock([&] { return clock.load(); });
    try {
        RaiseDeveloperError("from the main thread");
    } catch (const Exception&) {
    }
    // Hand-over between the threads: 1 means otherMessage is written, 2 means the main thread has
    // finished counting. The atomic also orders access to the plain string.
    std::atomic<int> step{0};
    std::string otherMessage;
    std::thread other([&] {
        try {
            RaiseUserError("from the other thread");
        } catch (const Exception&) {
        }
        try {
            ReraiseLastException();
        } catch (const EUser& e) {
            otherMessage = e.Message();
        }
        step = 1;
        // Keeps the thread alive, so its record can go only through the idle sweep.
        while (step != 2)
            std::this_thread::yield();
        otherMessage += HasLastException() ? " kept" : " swept";
    });
    while (step != 1)
        std::this_thread::yield();
    try {
        ReraiseLastException();
        FAIL();
    } catch (const EDeveloper& e) {
        EXPECT_EQ(e.Message(), "from the main thread.");
    }
    EXPECT_EQ(otherMessage, "from the other thread.");
    EXPECT_EQ(ExceptionObjectCount(), 2);
    // The clock counts days, hence the division by 86400. This lookup comes 30 seconds in, so at
    // 61 seconds this thread's record was last looked up 31 seconds ago, the other's 61.
    clock = 45000.0 + 30.0 / 86400; // 30 seconds idle: kept
    EXPECT_TRUE(HasLastException());
    EXPECT_EQ(ExceptionObjectCount(), 2);
    clock = 45000.0 + 61.0 / 86400; // over a minute idle: swept by this lookup
    EXPECT_TRUE(HasLastException());
    EXPECT_EQ(ExceptionObjectCount(), 1);
    step = 2;
    other.join();
    EXPECT_EQ(otherMessage, "from the other thread. swept");
    // The installed lambda refers to the local clock variable, so it must be removed before the
    // test returns.
    SetExceptionStoreClock({});
    ClearLastException();
}
