// The studio's entry point. For now it opens an empty main window and quits when the
// window is closed; the real start-up sequence replaces this.

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    class StudioApplication final : public juce::JUCEApplication
    {
    public:
        const juce::String getApplicationName() override { return "Kalvor Studio (2.2.3)"; }
        const juce::String getApplicationVersion() override { return "2.2.3"; }
        bool moreThanOneInstanceAllowed() override { return true; }

        void initialise (const juce::String&) override
        {
            window = std::make_unique<Window> (getApplicationName());
        }

        void shutdown() override { window.reset(); }

        void systemRequestedQuit() override { quit(); }

    private:
        class Window final : public juce::DocumentWindow
        {
        public:
            explicit Window (const juce::String& title)
                : DocumentWindow (title, juce::Colour (0xff2b2e35), DocumentWindow::allButtons)
            {
                setUsingNativeTitleBar (true);
                setResizable (true, true);
                centreWithSize (1280, 716);
                setVisible (true);
            }

            void closeButtonPressed() override { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }
        };

        std::unique_ptr<Window> window;
    };
} // namespace

START_JUCE_APPLICATION (StudioApplication)
