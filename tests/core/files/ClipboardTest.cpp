/*
 * Checks that the free clipboard functions go through whichever backend setClipboardBackend
 * installed, using an in-memory backend. The fixture installs that backend before each test and
 * restores the previous one afterwards.
 */
#include "core/files/Clipboard.h"

#include <gtest/gtest.h>

#include "core/files/MemoryClipboard.h"

namespace
{

class ClipboardRouting : public ::testing::Test
{
protected:
    // setClipboardBackend returns the backend it replaced, which is kept so that TearDown can put
    // it back.
    void SetUp() override { previous_ = kq::setClipboardBackend(&memory_); }
    void TearDown() override { kq::setClipboardBackend(previous_); }

    kq::MemoryClipboard memory_;
    kq::ClipboardBackend* previous_ = nullptr;
};

TEST_F(ClipboardRouting, FreeFunctionsUseTheInstalledBackend)
{
    // The text includes non-ASCII bytes, so the round trip also covers bytes above 0x7F.
    EXPECT_NE(kq::setClipboardText("\xF0\x9F\x8E\xB9 state"), 0);
    EXPECT_EQ(memory_.heldText(), "\xF0\x9F\x8E\xB9 state");
    EXPECT_EQ(kq::getClipboardText(), "\xF0\x9F\x8E\xB9 state");
}

TEST_F(ClipboardRouting, UnreachableClipboardReportsFailure)
{
    ASSERT_NE(kq::setClipboardText("kept"), 0);
    memory_.setReachable(false);
    // While the backend is unreachable, a set reports 0 and a get returns empty text; the text
    // held before survives the outage.
    EXPECT_EQ(kq::setClipboardText("lost"), 0);
    EXPECT_EQ(kq::getClipboardText(), "");
    memory_.setReachable(true);
    EXPECT_EQ(kq::getClipboardText(), "kept");
}

TEST_F(ClipboardRouting, InstallingReturnsThePreviousBackend)
{
    kq::MemoryClipboard other;
    EXPECT_EQ(kq::setClipboardBackend(&other), &memory_);
    EXPECT_EQ(kq::setClipboardBackend(&memory_), &other);
}

} // namespace
