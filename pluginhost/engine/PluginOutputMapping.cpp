#include "pluginhost/engine/PluginOutputMapping.h"

#include <algorithm>

namespace kalvor::pluginhost
{
    OutputBusMapping* PluginOutputMapping::findOutput (int busIndex)
    {
        const auto row = std::find_if (outputs.begin(), outputs.end(), [busIndex] (const OutputBusMapping& output)
                                       { return output.busIndex == busIndex; });
        return row != outputs.end() ? &*row : nullptr;
    }

    const OutputBusMapping* PluginOutputMapping::findOutput (int busIndex) const
    {
        return const_cast<PluginOutputMapping*> (this)->findOutput (busIndex);
    }
} // namespace kalvor::pluginhost
