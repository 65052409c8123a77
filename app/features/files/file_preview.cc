/*
 * Reads one file into memory and swaps the single child of a box from a progress line to a
 * picture, text, a sentence or an error banner. The constructor puts the progress line in and
 * spawns load, which reads the bytes, has them classified and hands the resulting widget to show.
 * Pictures take a detour through a worker thread, where decodeFitted handles only bytes and
 * pixels; their widget is built after that wait. showFilePreview puts such a box in a sheet.
 */
#include "app/features/files/file_preview.h"

#include "app/core/async/worker.h"
#include "app/core/failure.h"
#include "app/core/object_ptr.h"
#include "app/design/components/g_banner.h"
#include "app/design/components/g_progress.h"
#include "app/design/sheet.h"
#include "app/features/files/file_listing.h"
#include "app/features/files/file_preview_content.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdkmm/pixbuf.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

#include <algorithm>

namespace vesk {
namespace {

// A double, so that dividing it by an integer picture width keeps the fraction.
constexpr double kPreviewWidth = 480;
constexpr int kPreviewHeight = 420;

std::unique_ptr<Gtk::Widget> sentence(const std::string& text) {
  auto label = std::make_unique<Gtk::Label>(text);
  label->set_line_wrap(true);
  label->set_xalign(0.0);
  label->get_style_context()->add_class("vesk-secondary");
  return label;
}

// The most pixels a picture may have to be previewed: a small file can describe a huge picture,
// which would take gigabytes to decode.
constexpr double kMostPixels = 50'000'000;

// What the bytes of a picture gave: the picture fitted into the sheet, or why there is none.
struct Decoded {
  // Null while tooLarge is false means the bytes could not be decoded.
  ObjectPtr<GdkPixbuf> picture;
  bool tooLarge = false;
};

// Decodes on the calling thread, at the size the sheet shows: the size is read first, and a
// picture of too many pixels is refused before it is decoded.
Decoded decodeFitted(const std::string& bytes) {
  // Declared before the loader, because the signal handler writes to it through a plain pointer.
  struct Fit {
    bool tooLarge = false;
  } fit;
  auto loader = ObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
  g_signal_connect(loader.get(), "size-prepared",
                   G_CALLBACK(+[](GdkPixbufLoader* sized, gint width, gint height, gpointer data) {
                     // Multiplied as doubles, since the product of two large ints could overflow.
                     // Exactly 50,000,000 pixels, such as 10,000 by 5,000, still passes.
                     if (static_cast<double>(width) * height > kMostPixels) {
                       static_cast<Fit*>(data)->tooLarge = true;
                       gdk_pixbuf_loader_set_size(sized, 0, 0); // loaders then stop
                       return;
                     }
                     // The smallest ratio wins, and 1.0 keeps small pictures from being enlarged:
                     // 4,000 by 3,000 gives min(1, 0.12, 0.14) = 0.12, so 480 by 360. A flat
                     // picture of 10,000 by 10 would come out 0 high, which tells the loader to
                     // stop, hence the floor of 1.
                     const double scale =
                         std::min({1.0, kPreviewWidth / width,
                                   static_cast<double>(kPreviewHeight) / height});
                     gdk_pixbuf_loader_set_size(sized, std::max(1, int(width * scale)),
                                                std::max(1, int(height * scale)));
                   }),
                   &fit);
  constexpr std::size_t kChunk = 64 * 1024;
  bool failed = false;
  // The handler runs inside a write, so a refusal ends the loop before the next chunk goes in.
  for (std::size_t at = 0; at < bytes.size() && !fit.tooLarge && !failed; at += kChunk) {
    const std::size_t size = std::min(kChunk, bytes.size() - at);
    failed = !gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(&bytes[at]),
                                      size, nullptr);
  }
  // The loader must be closed before it is released, and some formats finish their picture only
  // here, so the pixbuf is asked for afterwards. The loader owns that pixbuf; retain takes a
  // reference that outlasts it.
  gdk_pixbuf_loader_close(loader.get(), nullptr);
  if (fit.tooLarge) return Decoded{.tooLarge = true};
  GdkPixbuf* picture = failed ? nullptr : gdk_pixbuf_loader_get_pixbuf(loader.get());
  return Decoded{.picture = picture ? ObjectPtr<GdkPixbuf>::retain(picture) : ObjectPtr<GdkPixbuf>()};
}

// The picture fitted into the sheet; a sentence when there is none.
std::unique_ptr<Gtk::Widget> imageOf(Decoded decoded) {
  if (decoded.tooLarge) return sentence("This image is too large to preview.");
  if (!decoded.picture) return sentence("This image could not be decoded.");
  // Passing true makes the wrapper take its own reference, so the image keeps the pixels once
  // decoded gives up its one.
  return std::make_unique<Gtk::Image>(Glib::wrap(decoded.picture.get(), true));
}

// The text must be valid UTF-8, as the buffer requires; previewContentOf sees to that. Lines wrap
// at any character, so even a file without spaces needs no sideways scrolling.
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
  // The old widget leaves the box before the assignment below destroys it.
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
  // The content holds its own copy of the text, so the image case may move bytes away.
  const PreviewContent content = previewContentOf(m_entry.name, bytes);
  switch (content.kind) {
  case PreviewContent::Kind::image: {
    // Decoded off the loop: a large picture takes a while (the work named before the wait, as
    // g++ 12 needs).
    auto decode = [bytes = std::move(bytes)] { return decodeFitted(bytes); };
    Decoded decoded = co_await onWorkerThread(std::move(decode));
    show(imageOf(std::move(decoded)));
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
  // The body holds a copy of the entry but only a reference to the source, which has to outlive
  // the sheet.
  design::SheetBody body = [&source, entry](std::function<void()>) {
    return std::make_unique<FilePreview>(source, entry);
  };
  co_await design::showSheet(context, std::move(title), std::move(body), 560);
}

} // namespace vesk
