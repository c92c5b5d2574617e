// MainComponent: the entry points of the kit, sound, export and capture workflows that the
// menus and the kit view start. Until a workflow is connected its command does nothing.

#include "main/MainComponent.h"

void MainComponent::openBulkPluginSelection() {}
