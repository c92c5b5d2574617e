/*
 * Wraps the capture implementation in a move-only handle. create validates the request, checks the
 * thread, supplies a buffer pool and prepares, and the other operations forward to the
 * implementation through checkedImpl. Destruction and move-assignment go through dispose, which
 * releases on the message thread and frees the implementation only once it reports itself
 * released.
 */
#include "pluginhost/engine/PluginCapture.h"

#include "pluginhost/engine/MessageThreadCheck.h"
#include "pluginhost/engine/PluginCaptureImpl.h"

#include <stdexcept>

namespace kalvor::pluginhost
{
    PluginCapture PluginCapture::create (juce::AudioPluginInstance& plugin,
                                         CaptureRequest request,
                                         std::shared_ptr<CaptureBufferPool> bufferPool)
    {
        // Validation and the thread check come before any allocation, so a bad request or a wrong
        // thread touches nothing.
        validateCaptureRequest (request);
        requireMessageThread ("Plug-in capture", "preparation");

        if (bufferPool == nullptr)
            bufferPool = std::make_shared<CaptureBufferPool>();

        auto implementation = std::make_unique<Impl> (plugin, std::move (request), std::move (bufferPool));
        PluginCapture capture (std::move (implementation));

        // A failed preparation has released itself, so the handle frees it on the way out.
        capture.impl->prepare();
        return capture;
    }

    PluginCapture::PluginCapture (std::unique_ptr<Impl> implementation) noexcept
        : impl (std::move (implementation))
    {
    }

    PluginCapture::PluginCapture (PluginCapture&& other) noexcept = default;

    // Self-assignment is skipped because dispose would otherwise release the very implementation
    // being kept.
    PluginCapture& PluginCapture::operator= (PluginCapture&& other) noexcept
    {
        if (this != &other)
        {
            // This handle's own implementation goes through the release-or-keep rule before it
            // takes the other's.
            dispose();
            impl = std::move (other.impl);
        }

        return *this;
    }

    PluginCapture::~PluginCapture()
    {
        dispose();
    }

    void PluginCapture::dispose() noexcept
    {
        if (impl == nullptr)
            return;

        const auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
        // Without a message manager, any thread counts as the message thread.
        const auto onMessageThread = messageManager == nullptr || messageManager->isThisTheMessageThread();

        // Release is attempted only on the message thread. An exception from it is swallowed
        // because dispose is noexcept, and the check below then decides what happens to the
        // memory.
        if (onMessageThread && ! impl->isSafelyReleased())
        {
            try
            {
                impl->release();
            }
            catch (...)
            {
            }
        }

        // The plug-in may still point at the capture's play head: then the memory stays.
        if (impl->isSafelyReleased())
            impl.reset();
        else
            [[maybe_unused]]
            auto* leftAllocated = impl.release();
    }

    // Every forwarding operation goes through here, so a moved-from handle throws instead of
    // dereferencing null.
    PluginCapture::Impl& PluginCapture::checkedImpl() const
    {
        if (impl == nullptr)
            throw std::logic_error ("Plug-in capture has no implementation");

        return *impl;
    }

    bool PluginCapture::prepareNextTimeline (CaptureRequest request)
    {
        return checkedImpl().prepareNextTimeline (std::move (request));
    }

    CaptureResult PluginCapture::process()
    {
        return checkedImpl().process();
    }

    void PluginCapture::cancel()
    {
        checkedImpl().cancel();
    }

    void PluginCapture::release()
    {
        checkedImpl().release();
    }

    // This throws for a moved-from handle too.
    bool PluginCapture::isSafelyReleased() const
    {
        return checkedImpl().isSafelyReleased();
    }
} // namespace kalvor::pluginhost
