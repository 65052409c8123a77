#pragma once

#include "app/features/hosts/host_form.h"

#include <optional>
#include <string>

namespace vesk {

// Everything the host editor shows, shared by its sections: the form, what is wrong with it, and
// the editor's own switches.
struct HostEditorState {
  HostForm form;
  HostFormErrors errors;
  bool showMore = false;
  bool alsoSave = false; // the typed secret is saved to the vault too
  std::string saveAs;    // the name it is saved under; empty: the host's
  bool busy = false;
  std::optional<std::string> saveError;
};

} // namespace vesk
