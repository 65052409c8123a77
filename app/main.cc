#include "app/main.h"

#include "app/app.h"
#include "app/core/async/unhandled_failure.h"
#include "app/core/feedback.h"
#include "app/core/stack_trace.h"
#include "app/engine/view_host.h"
#include "app/gallery.h"

#include <glib.h>
#include <glibmm/exceptionhandler.h>
#include <gtkmm/main.h>

#include <algorithm>
#include <exception>
#include <memory>

namespace vesk {
namespace {

// Records a failure that nothing caught in the error ring, then reports it on the console as
// it would have been without the capture.
void captureFailure(std::exception_ptr failure) {
  const std::string text = describeFailure(failure);
  recordError(text, currentStackTrace());
  g_warning("Unhandled error: %s", text.c_str());
}

// An exception that escaped a toolkit callback (gtkmm hands it here while it is being handled).
void captureToolkitError() { captureFailure(std::current_exception()); }

std::string describeArguments(const std::vector<std::string>& arguments) {
  std::string text = std::to_string(arguments.size());
  for (const std::string& argument : arguments) text += " [" + argument + "]";
  return text;
}

} // namespace

void main(const std::vector<std::string>& arguments, ViewHost& view) {
  Gtk::Main::init_gtkmm_internals();

  if (WebViews* webViews = view.platform().webViews();
      webViews && webViews->runTitleBarIfRequested(arguments)) {
    return;
  }

  Glib::add_exception_handler(&captureToolkitError);
  setUnhandledFailureHandler(&captureFailure);

  g_debug("Entry arguments: %s", describeArguments(arguments).c_str());
  if (std::find(arguments.begin(), arguments.end(), "--gallery") != arguments.end()) {
    view.setContent(std::make_unique<Gallery>(design::desktopBrightness()));
    return;
  }
  view.setContent(std::make_unique<VeskApp>(view.platform()));
}

} // namespace vesk
