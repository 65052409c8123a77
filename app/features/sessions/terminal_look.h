#pragma once

#include "app/design/brightness.h"
#include "app/features/settings/terminal_prefs.h"

#include <vte/vte.h>

namespace vesk {

// Gives an emulator the look of the terminal preferences: the font (with its fallbacks) at the
// preferred size, lines 20/14 of it high, and the preferred colour scheme in this brightness.
void applyTerminalLook(VteTerminal* terminal, const TerminalPrefs& prefs,
                       design::Brightness brightness);

} // namespace vesk
