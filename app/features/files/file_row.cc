/*
 * Shows a folder entry in a reusable list row and acts as the source when a file is dragged out of
 * it. showEntry resets whatever depends on the entry, since the row may have shown a different
 * kind before. A drag outlives such a reuse, so on_drag_begin keeps its own copy of the entry in
 * m_dragged, dragOf reads that copy for the receiving side, and on_drag_end clears it.
 */
#include "app/features/files/file_row.h"

#include "app/features/files/file_listing.h"

#include <gtkmm/label.h>

namespace vesk {
namespace {

constexpr double kDraggedOpacity = 0.4;

// The card that follows the pointer while a file is dragged: its icon and name.
std::unique_ptr<Gtk::Window> dragCardOf(const FileEntry& entry) {
  auto card = std::make_unique<Gtk::Window>(Gtk::WINDOW_POPUP);
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  auto* icon = Gtk::manage(new Gtk::Image());
  icon->set_from_icon_name("text-x-generic-symbolic", Gtk::ICON_SIZE_BUTTON);
  icon->get_style_context()->add_class("vesk-muted");
  auto* name = Gtk::manage(new Gtk::Label(displayName(entry.name)));
  // Cut in the middle, so that a long name keeps its extension in sight.
  name->set_ellipsize(Pango::ELLIPSIZE_MIDDLE);
  name->set_max_width_chars(32);
  row->pack_start(*icon, Gtk::PACK_SHRINK);
  row->pack_start(*name, Gtk::PACK_SHRINK);
  card->add(*row);
  card->get_style_context()->add_class("vesk-drag-card");
  card->show_all();
  return card;
}

} // namespace

FileRow::FileRow(FileSource& source, FileRowActions actions)
    : m_source(source), m_actions(std::move(actions)),
      m_rename({.icon = "document-edit-symbolic", .iconSize = 18}),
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
  // The actions are set once and read m_entry when tapped, so they follow whichever entry the row
  // shows by then.
  setAction([this] { m_actions.open(FileEntry(m_entry)); });
}

void FileRow::showEntry(const FileEntry& entry, bool draggable) {
  // Stored first, because showDimmed compares the dragged file with it.
  m_entry = entry;
  // Set or unset on each call: a row that last showed a file would otherwise let a folder be
  // dragged.
  if (draggable && !entry.isDirectory) {
    gtk_drag_source_set(GTK_WIDGET(gobj()), GDK_BUTTON1_MASK, &kFileDragTarget, 1, GDK_ACTION_COPY);
  } else {
    gtk_drag_source_unset(GTK_WIDGET(gobj()));
  }
  showDimmed();
  // The directory test comes first, so an entry that is both a link and a directory gets the
  // folder icon.
  const char* icon = entry.isDirectory ? "folder-symbolic"
                     : entry.isLink    ? "emblem-symbolic-link-symbolic"
                                       : "text-x-generic-symbolic";
  m_icon.set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  m_icon.set_pixel_size(20);
  auto style = m_icon.get_style_context();
  // Both colours are removed because the row's last entry may have left either one.
  style->remove_class("vesk-accent");
  style->remove_class("vesk-muted");
  style->add_class(entry.isDirectory ? "vesk-accent" : "vesk-muted");
  const std::string name = displayName(entry.name);
  m_texts.setTitle(name);
  m_texts.setSubtitle(entrySubtitle(entry));
  setSemanticLabel(entry.isParent() ? "Parent folder" : name);
  m_trailing.set_visible(!entry.isParent());
  m_rename.tile().setLabel("Rename " + name);
  m_delete.tile().setLabel("Delete " + name);
}

std::optional<FileDrag> FileRow::dragOf(GdkDragContext* context) {
  // GTK gives null here when the drag started in another application; the cast then rules out
  // widgets that are not rows.
  GtkWidget* widget = gtk_drag_get_source_widget(context);
  const auto* row = widget ? dynamic_cast<const FileRow*>(Glib::wrap(widget)) : nullptr;
  // m_dragged is used, not m_entry: after scrolling, the row may show a different file from the
  // one under the pointer.
  if (!row || !row->m_dragged) return std::nullopt;
  return FileDrag{.source = &row->m_source, .entry = *row->m_dragged};
}

void FileRow::on_drag_begin(const Glib::RefPtr<Gdk::DragContext>& context) {
  cancelPress(); // the release goes to the drag
  m_dragged = m_entry;
  m_dragCard = dragCardOf(m_entry);
  // The negative hot spot puts the card 12 pixels right of and below the pointer, so it does not
  // cover the drop point.
  gtk_drag_set_icon_widget(context->gobj(), GTK_WIDGET(m_dragCard->gobj()), -12, -12);
  showDimmed();
}

void FileRow::on_drag_end(const Glib::RefPtr<Gdk::DragContext>&) {
  m_dragged.reset();
  // The row owns the card, and GTK does not destroy an icon widget when the drag ends.
  m_dragCard.reset();
  showDimmed();
}

// Dimmed while the entry it shows is being dragged (the row may show another one meanwhile).
void FileRow::showDimmed() {
  // Compared by path, so a row reused during its drag is dimmed only while it shows the dragged
  // file.
  set_opacity(m_dragged && m_dragged->path == m_entry.path ? kDraggedOpacity : 1.0);
}

} // namespace vesk
