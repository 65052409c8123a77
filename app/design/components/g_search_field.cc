#include "app/design/components/g_search_field.h"

namespace vesk::design {

GSearchField::GSearchField(GSearchFieldOptions options)
    : m_onChanged(std::move(options.onChanged)),
      m_clear(GIconButtonOptions{.icon = "edit-clear-symbolic",
                                 .label = "Clear the search",
                                 .action = [this] { m_field.setText(""); },
                                 .iconSize = 18}),
      m_field(GTextFieldOptions{.label = options.label,
                                .text = options.text,
                                .hint = options.hint,
                                .onChanged = [this](const std::string& text) { changed(text); },
                                .leadingIcon = "system-search-symbolic",
                                .trailing = &m_clear}) {
  m_clear.tile().get_style_context()->add_class("g-search-clear");
  m_clear.set_no_show_all(true);
  m_clear.set_visible(!options.text.empty());
  add(m_field);
  m_field.show();
}

void GSearchField::changed(const std::string& text) {
  m_clear.set_visible(!text.empty());
  if (m_onChanged) m_onChanged(text);
}

} // namespace vesk::design
