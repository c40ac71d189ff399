/*
 * Keeps the registered view factory in one atomic function pointer, which stays null until a
 * factory is set.
 */
#include "engine/sequence_view_factory.h"

#include <atomic>

namespace {
std::atomic<SequenceViewFactory> g_factory{nullptr};
} // namespace

void setSequenceViewFactory(SequenceViewFactory pFactory)
{
    g_factory.store(pFactory);
}

SequenceViewFactory sequenceViewFactory()
{
    return g_factory.load();
}
