#pragma once

#include "app/CancellationToken.h"
#include "kit/KitInstrumentExport.h"
#include "kit/transfer/KitNetworkTransfer.h"

#include <filesystem>
#include <juce_core/juce_core.h>
#include <memory>
#include <string>
#include <vector>

namespace kalvor::studio
{
    /** One request to send the open kit, or a selection of its instruments, to the module:
        shared by the connect attempts, the password prompt and the export that follows. */
    struct NetworkKitExport
    {
        std::vector<std::filesystem::path> soundFiles;
        std::vector<KitInstrumentExport> instruments;
        /** The kit picture; empty for a selection. */
        std::filesystem::path picturePath;
        std::string exportName;
        std::string displayName;
        std::shared_ptr<KitNetworkTransfer> transfer;
        bool selection = false;
    };

    /** How a connect attempt ended. */
    struct NetworkConnectOutcome
    {
        /** The module's or the transfer's sentence; empty when the module accepted. */
        std::string errorText;
        /** The module wants its password, or refused the one given. */
        bool passwordRefused = false;
        /** A password was typed for this attempt. */
        bool passwordGiven = false;
    };

    /** The transfer client for the device address of the settings. Throws the address's
        problem followed by the hint to set the address in the audio settings. */
    std::shared_ptr<KitNetworkTransfer> makeKitTransfer (const std::string& deviceAddress);

    /** One connect attempt, on a job's thread: logs in when a password was typed, then
        asks the module whether it accepts the kit name (or the selection). The password is
        handed to the login only and wiped before this returns. */
    NetworkConnectOutcome connectToModule (NetworkKitExport& request, juce::String password, const CancellationToken& token);

    /** The text of the password prompt, `message` (when not empty) above the standard text. */
    juce::String kalvorPasswordPromptText (const juce::String& message);
} // namespace kalvor::studio
