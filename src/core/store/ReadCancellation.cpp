/*
 * Keeps a per-thread stack of nested cancellation scopes; scopes must end in the reverse order of
 * their creation, since each destructor restores its outer scope.
 */
#include "core/store/ReadCancellation.h"

namespace {
thread_local const ReadCancellation *t_current = nullptr;
}

ReadCancellation::ReadCancellation(std::function<bool()> cancelled)
    : m_cancelled(std::move(cancelled)),
      m_outer(t_current)
{
    t_current = this;
}

ReadCancellation::~ReadCancellation() { t_current = m_outer; }

bool ReadCancellation::isCancelled()
{
    for (const ReadCancellation *scope = t_current; scope; scope = scope->m_outer) {
        // A scope with an empty function never cancels the read.
        if (scope->m_cancelled && scope->m_cancelled())
            return true;
    }
    return false;
}
