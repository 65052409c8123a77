#include "app/design/components/g_button.h"

namespace vesk::design {
namespace {

const char* variantClass(GButtonVariant variant) {
  switch (variant) {
  case GButtonVariant::primary: return "primary";
  case GButtonVariant::secondary: return "secondary";
  case GButtonVariant::ghost: return "ghost";
  case GButtonVariant::danger: return "danger";
  }
  return "primary";
}

struct Dimensions {
  const char* cssClass;
  int height;
  int iconSize;
  int padding;
};

Dimensions dimensionsOf(GButtonSize size) {
  switch (size) {
  case GButtonSize::sm: return {"sm", 32, 16, 12};
  case GButtonSize::md: return {"md", 40, 18, 16};
  case GButtonSize::lg: return {"lg", 48, 18, 20};
  }
  return {"md", 40, 18, 16};
}

void showIcon(Gtk::Image& image, const std::string& name, int size) {
  image.set_visible(!name.empty());
  if (name.empty()) return;
  image.set_from_icon_name(name, Gtk::ICON_SIZE_BUTTON);
  image.set_pixel_size(size);
}

} // namespace

GButton::GButton(GButtonOptions options)
    : m_options(std::move(options)), m_row(Gtk::ORIENTATION_HORIZONTAL, 8), m_spinner(16, 2.0) {
  const Dimensions dimensions = dimensionsOf(m_options.size);
  auto style = get_style_context();
  style->add_class("g-button");
  style->add_class(variantClass(m_options.variant));
  style->add_class(dimensions.cssClass);
  set_size_request(-1, dimensions.height);
  set_hexpand(m_options.expand);
  set_halign(m_options.expand ? Gtk::ALIGN_FILL : Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);

  m_label.set_ellipsize(Pango::ELLIPSIZE_END);
  m_label.set_single_line_mode(true);
  m_row.set_halign(Gtk::ALIGN_CENTER);
  m_row.set_valign(Gtk::ALIGN_CENTER);
  m_row.set_margin_start(dimensions.padding);
  m_row.set_margin_end(dimensions.padding);
  // Their visibility is the button's to decide, also under a parent's show_all().
  for (Gtk::Widget* part : std::initializer_list<Gtk::Widget*>{&m_leading, &m_spinner, &m_trailing}) {
    part->set_no_show_all(true);
  }
  m_row.pack_start(m_leading, Gtk::PACK_SHRINK);
  m_row.pack_start(m_spinner, Gtk::PACK_SHRINK);
  m_row.pack_start(m_label, Gtk::PACK_SHRINK);
  m_row.pack_start(m_trailing, Gtk::PACK_SHRINK);
  m_row.show();
  m_label.show();
  add(m_row);

  setAction(m_options.action);
  if (m_options.autofocus) {
    signal_map().connect([this] { grab_focus(); });
  }
  rebuild();
}

void GButton::setLoading(bool loading) {
  m_options.loading = loading;
  rebuild();
}

void GButton::setButtonAction(std::function<void()> action) {
  m_options.action = action;
  setAction(std::move(action));
}

void GButton::setLabel(const std::string& label) {
  if (m_options.label == label) return;
  m_options.label = label;
  rebuild();
}

void GButton::setVariant(GButtonVariant variant) {
  auto style = get_style_context();
  style->remove_class(variantClass(m_options.variant));
  m_options.variant = variant;
  style->add_class(variantClass(variant));
}

void GButton::setLeadingIcon(const std::string& icon) {
  if (m_options.leadingIcon == icon) return;
  m_options.leadingIcon = icon;
  rebuild();
}

void GButton::rebuild() {
  const Dimensions dimensions = dimensionsOf(m_options.size);
  const bool loading = m_options.loading;
  const std::string shown =
      loading && m_options.loadingLabel ? *m_options.loadingLabel : m_options.label;
  m_label.set_text(shown);
  m_spinner.set_visible(loading);
  showIcon(m_leading, loading ? std::string() : m_options.leadingIcon, dimensions.iconSize);
  showIcon(m_trailing, loading ? std::string() : m_options.trailingIcon, dimensions.iconSize);
  if (loading) {
    get_style_context()->add_class("loading");
  } else {
    get_style_context()->remove_class("loading");
  }
  setSemanticLabel(shown);
  refresh();
}

} // namespace vesk::design
