/*
 * Hands this result's bus buffers back to the pool that issued them, if it still exists.
 */
#include "pluginhost/engine/CaptureResult.h"

#include "pluginhost/engine/CaptureBufferPool.h"

namespace kalvor::pluginhost
{
    CaptureResult::~CaptureResult()
    {
        if (const auto pool = bufferPool.lock())
            pool->giveBack (buses);
    }
} // namespace kalvor::pluginhost
