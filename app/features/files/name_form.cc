/*
 * Asks for one name in a sheet and hands it back to the waiting coroutine. The form knows only two
 * callbacks; askForName joins them to the sheet by having one store the text and close, and the
 * other just close.
 */
#include "app/features/files/name_form.h"

#include "app/design/sheet.h"

#include <memory>

namespace vesk {

NameForm::NameForm(const std::string& label, const std::string& text, const std::string& confirm,
                   std::function<void(std::string)> give, std::function<void()> cancel)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16),
      m_field({.label = label,
               .text = text,
               .autofocus = true,
               .onSubmitted = [give](const std::string& typed) { give(typed); }}),
      m_cancel({.label = "Cancel",
                .action = std::move(cancel),
                .variant = design::GButtonVariant::ghost}),
      m_confirm({.label = confirm, .action = [this, give] { give(m_field.text()); }}) {
  m_buttons.set_halign(Gtk::ALIGN_END);
  m_buttons.pack_start(m_cancel, Gtk::PACK_SHRINK);
  m_buttons.pack_start(m_confirm, Gtk::PACK_SHRINK);
  pack_start(m_field, Gtk::PACK_SHRINK);
  pack_start(m_buttons, Gtk::PACK_SHRINK);
  show_all();
}

Task<std::optional<std::string>> askForName(Gtk::Widget& context, std::string title,
                                            std::string label, std::string text,
                                            std::string confirm) {
  constexpr int kWidth = 420;
  // Shared between this coroutine and the form's callback. It stays empty unless give runs, so a
  // cancelled or dismissed sheet yields none, while confirming an empty field yields an empty
  // string.
  auto given = std::make_shared<std::optional<std::string>>();
  design::SheetBody body = [given, label, text, confirm](std::function<void()> close) {
    return std::make_unique<NameForm>(
        label, text, confirm,
        [given, close](std::string typed) {
          *given = std::move(typed);
          // Closing comes after the text is stored, since it ends the wait below, which then reads
          // it.
          close();
        },
        close);
  };
  co_await design::showSheet(context, std::move(title), std::move(body), kWidth);
  co_return *given;
}

} // namespace vesk
