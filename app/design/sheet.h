#pragma once

#include "app/core/async/task.h"

#include <gtkmm/widget.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vesk::design {

// Builds a sheet's body; the body calls close() to end the sheet with its result.
using SheetBody = std::function<std::unique_ptr<Gtk::Widget>(std::function<void()> close)>;

// Opens a modal sheet over the window and answers true when the body closed it, false when it
// was dismissed (the barrier, the Close button, Escape, teardown).
Task<bool> showSheet(Gtk::Widget& context, std::string title, SheetBody body, int maxWidth);

// A modal sheet whose result is what its body closes it with, or nothing when dismissed.
// build receives the function that closes the sheet with a result.
template <typename R>
Task<std::optional<R>> showGSheet(
    Gtk::Widget& context, std::string title,
    std::function<std::unique_ptr<Gtk::Widget>(std::function<void(R)> closeWith)> build,
    int maxWidth = 560) {
  auto result = std::make_shared<std::optional<R>>();
  SheetBody body = [build = std::move(build), result](std::function<void()> close) {
    return build([result, close = std::move(close)](R value) {
      *result = std::move(value);
      close();
    });
  };
  Task<bool> sheet = showSheet(context, std::move(title), std::move(body), maxWidth);
  const bool closedWithResult = co_await std::move(sheet);
  if (!closedWithResult) co_return std::nullopt;
  co_return std::move(*result);
}

} // namespace vesk::design
