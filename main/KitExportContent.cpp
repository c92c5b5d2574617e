#include "main/KitExportContent.h"

#include "app/StoredPaths.h"
#include "kit/KitDocumentDetail.h"
#include "kit/KitExport.h"

#include <limits>
#include <stdexcept>

namespace kalvor::studio
{
    KitExportContent collectKitExportContent (const rapidjson::Value& kit,
                                              const std::filesystem::path& kitFile,
                                              const std::optional<std::vector<std::size_t>>& selection)
    {
        KitExportContent content;
        content.instruments = collectKitInstrumentExports (kit, kitFile);

        if (selection.has_value())
        {
            // An index beyond what the selection type holds can only be outdated.
            std::vector<unsigned> indices;
            for (const auto index : *selection)
                indices.push_back (index > std::numeric_limits<unsigned>::max() ? std::numeric_limits<unsigned>::max()
                                                                                : static_cast<unsigned> (index));

            content.instruments = selectInstrumentExports (content.instruments, indices);
        }

        content.soundFiles = soundFilesToExport (content.instruments);

        if (! selection.has_value() && content.soundFiles.empty())
            throw std::runtime_error ("The kit does not contain any sounds.");

        // The whole kit takes its picture along, which is refused as its sounds are: as the
        // kit stores it, before any path is made of it or any file call.
        if (const auto picture = kitdocument::detail::textMember (kit, "picture"); ! selection.has_value() && ! kitdocument::isLocalStoredPath (picture))
            throw std::runtime_error (kitdocument::notLocalPathMessage (picture));

        return content;
    }
} // namespace kalvor::studio
