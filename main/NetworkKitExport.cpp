/*
 * Creates the kit transfer client and runs one connect attempt against the module, turning every
 * thrown error into a NetworkConnectOutcome. The password is held as a std::string only as long as
 * the login needs it, then wiped.
 */
#include "main/NetworkKitExport.h"

#include <algorithm>

namespace kalvor::studio
{
    namespace
    {
        /** Overwrites the text's bytes before it is released, so the password does not
            linger in freed memory. */
        void wipe (std::string& text)
        {
            // Zeroes the existing characters before clear and shrink_to_fit release the buffer; on
            // an already empty string it does nothing.
            std::fill (text.begin(), text.end(), '\0');
            text.clear();
            text.shrink_to_fit();
        }
    } // namespace

    std::shared_ptr<KitNetworkTransfer> makeKitTransfer (const std::string& deviceAddress)
    {
        try
        {
            return std::make_shared<KitNetworkTransfer> (deviceAddress);
        }
        catch (const std::exception& e)
        {
            // The address problem comes back as a plain runtime_error, so callers cannot tell its
            // original exception type.
            throw std::runtime_error (std::string (e.what()) + "\n\nSet the kalvor address in File > Audio.");
        }
    }

    NetworkConnectOutcome connectToModule (NetworkKitExport& request, juce::String password, const CancellationToken& token)
    {
        NetworkConnectOutcome outcome;
        outcome.passwordGiven = password.isNotEmpty();

        auto passwordText = password.toStdString();
        // From here on only passwordText holds the text, and it is wiped on every path out.
        password = {};

        try
        {
            const auto cancelled = token.asCheck();

            if (outcome.passwordGiven)
                request.transfer->login (passwordText, cancelled);

            // Wiped right after the login, so the name check that follows runs without the
            // password in memory; the wipe at the end covers a throw from the login.
            wipe (passwordText);

            if (request.selection)
                request.transfer->checkSelectionUpdate (request.exportName, cancelled);
            else
                request.transfer->checkKitNameAvailable (request.exportName, cancelled);
        }
        catch (const KitNetworkTransfer::Error& e)
        {
            outcome.errorText = e.what();
            // Only an authentication error marks the password as refused; any other error leaves
            // just the text.
            outcome.passwordRefused = e.code == KitNetworkTransfer::Error::authentication;
        }
        catch (const std::exception& e)
        {
            outcome.errorText = e.what();
        }

        wipe (passwordText);
        return outcome;
    }

    juce::String kalvorPasswordPromptText (const juce::String& message)
    {
        const juce::String standard ("Enter the password set on your kalvor.");
        return message.isEmpty() ? standard : message + "\n\n" + standard;
    }
} // namespace kalvor::studio
