#include "app/features/files/file_preview.h"

#include "app/core/async/gio_call.h"
#include "app/core/failure.h"
#include "app/core/object_ptr.h"
#include "app/core/owned_bytes.h"
#include "app/design/components/g_banner.h"
#include "app/design/components/g_progress.h"
#include "app/design/sheet.h"
#include "app/features/files/file_listing.h"
#include "app/features/files/file_preview_content.h"

#include <gdkmm/pixbuf.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

namespace vesk {
namespace {

constexpr int kPreviewHeight = 420;

std::unique_ptr<Gtk::Widget> sentence(const std::string& text) {
  auto label = std::make_unique<Gtk::Label>(text);
  label->set_line_wrap(true);
  label->set_xalign(0.0);
  label->get_style_context()->add_class("vesk-secondary");
  return label;
}

// The picture in the bytes, decoded off the loop; none when they are not one.
Task<Glib::RefPtr<Gdk::Pixbuf>> decode(std::string bytes) {
  const std::shared_ptr<GBytes> owned = ownedBytes(std::move(bytes));
  auto input = ObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(owned.get()));
  auto start = [input](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
    gdk_pixbuf_new_from_stream_async(input.get(), cancellable, callback, data);
  };
  ObjectPtr<GAsyncResult> result = co_await gioCall(std::move(start));
  GError* error = nullptr;
  GdkPixbuf* picture = gdk_pixbuf_new_from_stream_finish(result.get(), &error);
  if (error) g_error_free(error);
  co_return picture ? Glib::wrap(picture) : Glib::RefPtr<Gdk::Pixbuf>();
}

// The picture fitted into the sheet; a sentence when there is none.
std::unique_ptr<Gtk::Widget> imageOf(Glib::RefPtr<Gdk::Pixbuf> picture) {
  if (!picture) return sentence("This image could not be decoded.");
  const double scale = std::min({1.0, 480.0 / picture->get_width(),
                                 static_cast<double>(kPreviewHeight) / picture->get_height()});
  if (scale < 1.0) {
    picture = picture->scale_simple(std::max(1, static_cast<int>(picture->get_width() * scale)),
                                    std::max(1, static_cast<int>(picture->get_height() * scale)),
                                    Gdk::INTERP_BILINEAR);
  }
  return std::make_unique<Gtk::Image>(picture);
}

std::unique_ptr<Gtk::Widget> textOf(const std::string& text) {
  auto view = Gtk::make_managed<Gtk::TextView>();
  view->set_editable(false);
  view->set_cursor_visible(false);
  view->set_monospace(true);
  view->get_style_context()->add_class("vesk-file-preview-text");
  view->set_left_margin(8);
  view->set_top_margin(8);
  view->set_wrap_mode(Gtk::WRAP_CHAR);
  view->get_buffer()->set_text(text);
  auto scroller = std::make_unique<Gtk::ScrolledWindow>();
  scroller->set_size_request(-1, kPreviewHeight);
  scroller->add(*view);
  return scroller;
}

} // namespace

FilePreview::FilePreview(FileSource& source, FileEntry entry)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), m_source(source), m_entry(std::move(entry)) {
  show(std::make_unique<design::GProgress>("Downloading " + displayName(m_entry.name),
                                           std::nullopt));
  m_work.spawn(load());
}

void FilePreview::show(std::unique_ptr<Gtk::Widget> content) {
  if (m_content) remove(*m_content);
  m_content = std::move(content);
  pack_start(*m_content, Gtk::PACK_EXPAND_WIDGET);
  m_content->show_all();
}

Task<void> FilePreview::load() {
  std::string bytes;
  std::optional<std::string> failure;
  try {
    bytes = co_await readForPreview(m_source, m_entry);
  } catch (const FileOpFailure& refused) {
    failure = refused.message();
  } catch (const std::exception& error) {
    failure = error.what();
  }
  if (failure) {
    show(std::make_unique<design::GBanner>(design::GBannerOptions{
        .message = *failure, .tone = design::GTone::danger, .title = "Could not load a preview"}));
    co_return;
  }
  const PreviewContent content = previewContentOf(m_entry.name, bytes);
  switch (content.kind) {
  case PreviewContent::Kind::image: {
    Glib::RefPtr<Gdk::Pixbuf> picture = co_await decode(std::move(bytes));
    show(imageOf(std::move(picture)));
    break;
  }
  case PreviewContent::Kind::noPreview:
    show(sentence("There is no preview for this kind of file. Save it to open it in another app."));
    break;
  case PreviewContent::Kind::empty: show(sentence("This file is empty.")); break;
  case PreviewContent::Kind::text: show(textOf(content.text)); break;
  }
}

Task<void> showFilePreview(Gtk::Widget& context, FileSource& source, FileEntry entry) {
  std::string title = displayName(entry.name);
  design::SheetBody body = [&source, entry](std::function<void()>) {
    return std::make_unique<FilePreview>(source, entry);
  };
  co_await design::showSheet(context, std::move(title), std::move(body), 560);
}

} // namespace vesk
