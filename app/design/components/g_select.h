#pragma once

#include "app/design/components/g_interactive.h"

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/menu.h>
#include <gtkmm/menuitem.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vesk::design {

// The box of a select: the chosen option's label (or the hint) and a chevron; opens the list.
class GSelectBox : public GInteractive {
public:
  GSelectBox();
  void show(const std::optional<std::string>& chosenLabel, const std::string& hint);
  void setError(bool error);

private:
  Gtk::Box m_row;
  Gtk::Label m_text;
  Gtk::Image m_chevron;
};

// A labelled drop-down choice. The current value shows only when it is one of the options;
// otherwise the hint shows. Choosing an option reports it; a disabled select does not open.
template <typename T> class GSelect : public Gtk::Box {
public:
  struct Options {
    std::string label;
    std::optional<T> value;
    std::vector<std::pair<T, std::string>> options;
    std::function<void(const T&)> onChanged;
    std::string helper;
    std::optional<std::string> error;
    std::string hint;
    bool enabled = true;
  };

  explicit GSelect(Options options)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4), m_options(std::move(options)),
        m_label(m_options.label) {
    get_style_context()->add_class("g-select");
    m_label.set_halign(Gtk::ALIGN_START);
    m_label.get_style_context()->add_class("g-field-label");
    m_message.set_halign(Gtk::ALIGN_START);
    m_message.set_xalign(0.0);
    m_message.set_line_wrap(true);
    m_message.get_style_context()->add_class("g-select-message");
    pack_start(m_label, Gtk::PACK_SHRINK);
    pack_start(m_box, Gtk::PACK_SHRINK);
    pack_start(m_message, Gtk::PACK_SHRINK);
    m_box.setSemanticLabel(m_options.label);
    m_box.setAction([this] { open(); });
    show_all();
    m_message.set_no_show_all(true);
    update();
  }

  void setValue(std::optional<T> value) {
    m_options.value = std::move(value);
    update();
  }
  void setError(std::optional<std::string> error) {
    m_options.error = std::move(error);
    update();
  }
  // New options (the list they come from changed), with the hint that suits them.
  void setOptions(std::vector<std::pair<T, std::string>> options, std::string hint) {
    m_options.options = std::move(options);
    m_options.hint = std::move(hint);
    update();
  }
  void setEnabled(bool enabled) {
    m_options.enabled = enabled;
    update();
  }
  GSelectBox& box() { return m_box; }
  // The open list, while it is open (tests and keyboard users pick from it).
  Gtk::Menu* openList() { return m_menu && m_menu->get_visible() ? m_menu.get() : nullptr; }

private:
  void update() {
    std::optional<std::string> chosen;
    for (const auto& [value, label] : m_options.options) {
      if (m_options.value && value == *m_options.value) chosen = label;
    }
    m_box.show(chosen, m_options.hint);
    m_box.setEnabledFlag(m_options.enabled);
    m_box.setError(m_options.error.has_value());
    if (m_options.enabled) {
      m_label.get_style_context()->remove_class("disabled");
    } else {
      m_label.get_style_context()->add_class("disabled");
    }
    const std::string message = m_options.error.value_or(m_options.helper);
    m_message.set_text(message);
    if (m_options.error) {
      m_message.get_style_context()->add_class("error");
    } else {
      m_message.get_style_context()->remove_class("error");
    }
    m_message.set_visible(!message.empty());
  }

  void open() {
    m_menu = std::make_unique<Gtk::Menu>();
    m_menu->get_style_context()->add_class("g-select-list");
    m_items.clear();
    for (const auto& [value, label] : m_options.options) {
      m_items.push_back(std::make_unique<Gtk::MenuItem>(label));
      const T chosen = value;
      m_items.back()->signal_activate().connect([this, chosen] {
        if (m_options.onChanged) m_options.onChanged(chosen);
      });
      m_menu->append(*m_items.back());
    }
    m_menu->show_all();
    m_menu->set_size_request(m_box.get_allocated_width(), -1);
    m_menu->popup_at_widget(&m_box, Gdk::GRAVITY_SOUTH_WEST, Gdk::GRAVITY_NORTH_WEST, nullptr);
  }

  Options m_options;
  Gtk::Label m_label;
  GSelectBox m_box;
  Gtk::Label m_message;
  std::vector<std::unique_ptr<Gtk::MenuItem>> m_items;
  std::unique_ptr<Gtk::Menu> m_menu;
};

} // namespace vesk::design
