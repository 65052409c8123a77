#include "app/features/files/file_row.h"

#include "app/features/files/file_listing.h"

namespace vesk {

FileRow::FileRow(FileRowActions actions)
    : m_actions(std::move(actions)), m_rename({.icon = "document-edit-symbolic", .iconSize = 18}),
      m_delete({.icon = "user-trash-symbolic", .iconSize = 18}) {
  get_style_context()->add_class("g-row");
  get_style_context()->add_class("g-list-row");
  get_style_context()->add_class("vesk-file-row");
  m_icon.set_pixel_size(20);
  m_trailing.pack_start(m_rename, Gtk::PACK_SHRINK);
  m_trailing.pack_start(m_delete, Gtk::PACK_SHRINK);
  m_trailing.set_valign(Gtk::ALIGN_CENTER);
  m_row.set_margin_start(12);
  m_row.set_margin_end(4);
  m_row.pack_start(m_icon, Gtk::PACK_SHRINK);
  m_row.pack_start(m_texts, Gtk::PACK_EXPAND_WIDGET);
  m_row.pack_start(m_trailing, Gtk::PACK_SHRINK);
  m_row.show_all();
  add(m_row);
  // A copy goes out: the row may show another entry before the receiver is done with it.
  m_rename.tile().setAction([this] { m_actions.rename(FileEntry(m_entry)); });
  m_delete.tile().setAction([this] { m_actions.remove(FileEntry(m_entry)); });
  setAction([this] { m_actions.open(FileEntry(m_entry)); });
}

void FileRow::showEntry(const FileEntry& entry) {
  m_entry = entry;
  const char* icon = entry.isDirectory ? "folder-symbolic"
                     : entry.isLink    ? "emblem-symbolic-link-symbolic"
                                       : "text-x-generic-symbolic";
  m_icon.set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  m_icon.set_pixel_size(20);
  auto style = m_icon.get_style_context();
  style->remove_class("vesk-accent");
  style->remove_class("vesk-muted");
  style->add_class(entry.isDirectory ? "vesk-accent" : "vesk-muted");
  m_texts.setTitle(entry.name);
  m_texts.setSubtitle(entrySubtitle(entry));
  setSemanticLabel(entry.isParent() ? "Parent folder" : entry.name);
  m_trailing.set_visible(!entry.isParent());
  m_rename.tile().setLabel("Rename " + entry.name);
  m_delete.tile().setLabel("Delete " + entry.name);
}

} // namespace vesk
