#pragma once

#include "app/engine/view.h"

// Registers the six platform plug-ins with the view, in order.
void register_plugins(VeskView* view);
