/*
 * Implements the mailbox handshake: push brackets its pointer read with the mPushing count, and
 * detach clears the pointer and then spins until that count drains.
 */
#include "plugin/EditorMailbox.h"

#include <thread>

#include "gui/framework/app/AppView.h"

void EditorMailbox::attach(kq::AppView* view)
{
    mView.store(view, std::memory_order_seq_cst);
}

void EditorMailbox::detach()
{
    mView.store(nullptr, std::memory_order_seq_cst);
    // Yields instead of sleeping until the pushes already inside finish.
    while (mPushing.load(std::memory_order_seq_cst) != 0)
        std::this_thread::yield();
}

bool EditorMailbox::push(const kq::Message& message)
{
    mPushing.fetch_add(1, std::memory_order_seq_cst);
    kq::AppView* view = mView.load(std::memory_order_seq_cst);
    if (view) view->enqueueMessage(message);
    mPushing.fetch_sub(1, std::memory_order_seq_cst);
    return view != nullptr;
}
