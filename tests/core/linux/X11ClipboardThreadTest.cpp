/*
 * Runs X11Clipboard against a private Xvfb server shared by the whole suite. Two clipboard objects
 * act as separate clients: they pass texts through the server, hand ownership back and forth, and
 * lose the text when its owner goes away. RawSelectionOwner plays another program speaking the
 * selection protocol through Xlib. It takes CLIPBOARD in its constructor and answers requests on
 * its own thread. In incremental mode it announces INCR with the text length, then writes
 * five-byte chunks, each time the requestor deletes the property. One last test uses a display
 * that cannot be opened.
 */
#include "core/linux/X11Clipboard.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "tests/support/XvfbDisplay.h"

// Last: Xlib defines macros (None, Bool) that other headers use as names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace
{

using kq::X11Clipboard;

// Another program owning the clipboard, written directly against Xlib: it offers only an image
// type, or serves UTF-8 text in incremental chunks of a few bytes.
class RawSelectionOwner
{
public:
    enum class Mode
    {
        kImageOnly,
        kIncrementalText,
    };

    // If the display cannot be opened, nothing else is set up and no thread starts; owns() then
    // stays false, which each test asserts first.
    RawSelectionOwner(const std::string& displayName, Mode mode, std::string text = {})
        : mMode(mode), mText(std::move(text))
    {
        mDisplay = XOpenDisplay(displayName.c_str());
        if (!mDisplay) return;
        mWindow = XCreateSimpleWindow(mDisplay, DefaultRootWindow(mDisplay), 0, 0, 1, 1, 0, 0, 0);
        mClipboard = XInternAtom(mDisplay, "CLIPBOARD", False);
        mTargets = XInternAtom(mDisplay, "TARGETS", False);
        mUtf8 = XInternAtom(mDisplay, "UTF8_STRING", False);
        mIncr = XInternAtom(mDisplay, "INCR", False);
        mPng = XInternAtom(mDisplay, "image/png", False);
        // Ownership is read back from the server, so owns() reports what the server actually
        // granted.
        XSetSelectionOwner(mDisplay, mClipboard, mWindow, CurrentTime);
        mOwns = XGetSelectionOwner(mDisplay, mClipboard) == mWindow;
        // The thread starts last because serve uses the window and atoms set above.
        mThread = std::thread([this] { serve(); });
    }

    ~RawSelectionOwner()
    {
        if (!mDisplay) return;
        // The thread is stopped and joined before the window and display go away, since it still
        // uses both.
        mStop = true;
        mThread.join();
        XDestroyWindow(mDisplay, mWindow);
        XCloseDisplay(mDisplay);
    }

    bool owns() const { return mOwns; }
    int chunksSent() const { return mChunks; }

private:
    void serve()
    {
        while (!mStop)
        {
            // Every queued event is handled before waiting; poll then waits up to 20 ms for data
            // on the connection, so mStop is seen within about that time.
            while (XPending(mDisplay) > 0)
            {
                XEvent event;
                XNextEvent(mDisplay, &event);
                if (event.type == SelectionRequest) answer(event.xselectionrequest);
                // Only a deletion of this transfer's property on the requestor's window advances
                // the incremental transfer; other property events are ignored.
                if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete &&
                    mSending && event.xproperty.window == mRequestor &&
                    event.xproperty.atom == mProperty)
                {
                    sendChunk();
                }
            }
            pollfd fd{ConnectionNumber(mDisplay), POLLIN, 0};
            poll(&fd, 1, 20);
        }
    }

    void answer(const XSelectionRequestEvent& request)
    {
        // The reply starts with property None, which refuses the request; only the TARGETS request
        // and text in incremental mode replace it, so image-only mode refuses any text request.
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = None;
        if (request.target == mTargets)
        {
            // TARGETS lists itself plus one data type, chosen by mode.
            const Atom offered[] = {mTargets, mMode == Mode::kImageOnly ? mPng : mUtf8};
            XChangeProperty(mDisplay, request.requestor, request.property, XA_ATOM, 32,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(offered), 2);
            reply.xselection.property = request.property;
        }
        else if (mMode == Mode::kIncrementalText && request.target == mUtf8)
        {
            mRequestor = request.requestor;
            mProperty = request.property;
            mOffset = 0;
            mSending = true;
            // Selecting PropertyChangeMask on the requestor's window is what brings its
            // PropertyDelete events to this connection.
            XSelectInput(mDisplay, mRequestor, PropertyChangeMask);
            // The INCR property carries a lower bound on the size; here it is the full byte
            // length.
            const long lowerBound = static_cast<long>(mText.size());
            XChangeProperty(mDisplay, mRequestor, mProperty, mIncr, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&lowerBound), 1);
            reply.xselection.property = request.property;
        }
        XSendEvent(mDisplay, request.requestor, False, NoEventMask, &reply);
        XFlush(mDisplay);
    }

    // The next chunk after the requestor deleted the previous one; an empty chunk ends.
    void sendChunk()
    {
        // Takes up to 5 bytes at mOffset. At the end of the text substr returns an empty string,
        // and that zero-length write ends the transfer. Chunks can split a multibyte character, so
        // the reader must join bytes, not characters.
        const std::string chunk = mText.substr(mOffset, 5);
        mOffset += chunk.size();
        XChangeProperty(mDisplay, mRequestor, mProperty, mUtf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(chunk.data()),
                        static_cast<int>(chunk.size()));
        XFlush(mDisplay);
        ++mChunks;
        if (chunk.empty()) mSending = false;
    }

    const Mode mMode;
    const std::string mText;
    Display* mDisplay = nullptr;
    Window mWindow = 0;
    Atom mClipboard = None, mTargets = None, mUtf8 = None, mIncr = None, mPng = None;
    bool mOwns = false;
    // Atomic because the test thread and the serving thread both touch these.
    std::atomic<bool> mStop{false};
    std::atomic<int> mChunks{0};
    std::thread mThread;
    // Transfer state, used by the serving thread only.
    bool mSending = false;
    Window mRequestor = 0;
    Atom mProperty = None;
    size_t mOffset = 0;
};

// One private X server for the whole suite; every clipboard is destroyed before it stops.
class X11ClipboardTest : public ::testing::Test
{
protected:
    // One server for the suite; SetUp checks it before every test, so a failed start shows up as a
    // failure in each test.
    static void SetUpTestSuite() { server_ = new kq::test::XvfbDisplay(); }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override
    {
        if (!server_->installed())
        {
            // On CI (CI set and non-empty) a missing Xvfb is a broken environment, not a skip.
            const char* ci = std::getenv("CI");
            // FAIL() returns from SetUp, so the skip below is reached only when CI is unset or
            // empty.
            if (ci != nullptr && *ci != '\0') FAIL() << "Xvfb is not installed on CI";
            GTEST_SKIP() << "Xvfb is not installed";
        }
        ASSERT_TRUE(server_->running()) << server_->problem();
    }

    std::unique_ptr<X11Clipboard> makeClipboard()
    {
        // Each clipboard gets its own connection to the server, so two of them behave as different
        // clients.
        return std::make_unique<X11Clipboard>(server_->name());
    }

    // Waits (bounded) until the condition holds; selection events arrive asynchronously.
    template <class Condition> static bool eventually(Condition condition)
    {
        // 500 tries 10 ms apart, about five seconds, then one final check.
        for (int i = 0; i < 500; ++i)
        {
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return condition();
    }

    static kq::test::XvfbDisplay* server_;
};

kq::test::XvfbDisplay* X11ClipboardTest::server_ = nullptr;

TEST_F(X11ClipboardTest, TextRoundTripsBetweenTwoClientsIncludingNonBmp)
{
    auto writer = makeClipboard();
    auto reader = makeClipboard();
    const std::string longText(200000, 'Q');
    // The empty text comes last: setting it must still succeed and read back as empty.
    const std::string texts[] = {
        "plain ascii",
        "Gr\xC3\xBC\xC3\x9F"
        "e \xE2\x82\xAC",                              // U+00FC U+00DF U+20AC
        "\xF0\x9F\x8E\xB9 keys \xF0\x9D\x84\x9E clef", // U+1F3B9, U+1D11E (outside the BMP)
        "line one\nline two\r\n\ttab",
        longText,
        "",
    };
    for (const auto& text : texts)
    {
        ASSERT_TRUE(writer->setText(text));
        EXPECT_TRUE(writer->ownsSelection());
        EXPECT_EQ(reader->getText(), text) << "read by another client";
        EXPECT_EQ(writer->getText(), text) << "read back by the owner through the server";
    }
}

TEST_F(X11ClipboardTest, TakingTheSelectionOverPassesOwnershipAndText)
{
    auto first = makeClipboard();
    auto second = makeClipboard();
    ASSERT_TRUE(first->setText("first"));
    ASSERT_TRUE(second->setText("second \xF0\x9F\x98\x80"));
    EXPECT_TRUE(second->ownsSelection());
    // first learns of its loss asynchronously, so the check is polled rather than made once.
    EXPECT_TRUE(eventually([&] { return !first->ownsSelection(); }));
    EXPECT_EQ(first->getText(), "second \xF0\x9F\x98\x80");

    ASSERT_TRUE(first->setText("first again"));
    EXPECT_TRUE(eventually([&] { return !second->ownsSelection(); }));
    EXPECT_EQ(second->getText(), "first again");
}

TEST_F(X11ClipboardTest, SelectionEndsWithItsOwner)
{
    auto reader = makeClipboard();
    {
        auto owner = makeClipboard();
        ASSERT_TRUE(owner->setText("gone soon"));
        EXPECT_EQ(reader->getText(), "gone soon");
    }
    // Once the owner is destroyed, no client owns the selection, so reading gives an empty string.
    EXPECT_EQ(reader->getText(), "");
}

TEST_F(X11ClipboardTest, NonTextContentReadsAsEmpty)
{
    RawSelectionOwner owner(server_->name(), RawSelectionOwner::Mode::kImageOnly);
    ASSERT_TRUE(owner.owns());
    // Only image/png is offered, so the request for text is refused and the read gives an empty
    // string.
    EXPECT_EQ(makeClipboard()->getText(), "");
}

TEST_F(X11ClipboardTest, IncrementalTransfersAreReassembled)
{
    const std::string text = "incremental \xF0\x9F\x8E\xB9 transfer of a text in small chunks";
    RawSelectionOwner owner(server_->name(), RawSelectionOwner::Mode::kIncrementalText, text);
    ASSERT_TRUE(owner.owns());
    EXPECT_EQ(makeClipboard()->getText(), text);
    // More than two sends means several data chunks besides the final empty one, so the reader
    // really joined the pieces.
    EXPECT_GT(owner.chunksSent(), 2) << "the text did not come in several chunks";
}

TEST(X11ClipboardWithoutServer, UnreachableDisplayReadsEmptyAndRefusesWrites)
{
    // A display name that cannot be opened: no server listens on this socket number.
    X11Clipboard clipboard(":65530");
    // Without a connection, reads give an empty string and writes and ownership report false.
    EXPECT_EQ(clipboard.getText(), "");
    EXPECT_FALSE(clipboard.setText("text"));
    EXPECT_FALSE(clipboard.ownsSelection());
}

} // namespace
