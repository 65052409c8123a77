#pragma once

#include "tests/support/widget_search.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstdint>

#include <string>

namespace vesk::testing {

// Writes a PNG of 40 × 30 pixels of one colour at path, to preview; answers whether it did.
inline bool writeSmallPng(const std::string& path) {
  GdkPixbuf* dot = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 40, 30);
  gdk_pixbuf_fill(dot, 0x2a9d8fff);
  const bool written = gdk_pixbuf_save(dot, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(dot);
  return written;
}

// Writes a PNG of 8,000 × 7,000 black pixels at path: a few kilobytes that would decode into
// 168 MB. Answers whether it did.
inline bool writeHugePng(const std::string& path) {
  const auto crc = [](const std::string& bytes) {
    std::uint32_t value = 0xFFFFFFFF;
    for (const char byte : bytes) {
      value ^= static_cast<std::uint8_t>(byte);
      for (int bit = 0; bit < 8; ++bit) value = (value >> 1) ^ (0xEDB88320 & (0 - (value & 1)));
    }
    return ~value;
  };
  const auto number = [](std::uint32_t value) {
    return std::string{char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
  };
  const auto chunk = [&](const std::string& type, const std::string& data) {
    return number(static_cast<std::uint32_t>(data.size())) + type + data + number(crc(type + data));
  };
  constexpr std::uint32_t kWidth = 8000, kHeight = 7000;
  // One bit a pixel, grey: each row is its filter byte and 1,000 bytes of zeros.
  const std::string rows(kHeight * (1 + kWidth / 8), '\0');
  GZlibCompressor* zlib = g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_ZLIB, 9);
  std::string packed(rows.size() / 100 + 1024, '\0');
  gsize read = 0, written = 0;
  const GConverterResult done = g_converter_convert(
      G_CONVERTER(zlib), rows.data(), rows.size(), packed.data(), packed.size(),
      G_CONVERTER_INPUT_AT_END, &read, &written, nullptr);
  g_object_unref(zlib);
  if (done != G_CONVERTER_FINISHED) return false;
  packed.resize(written);
  const std::string header = number(kWidth) + number(kHeight) + std::string{1, 0, 0, 0, 0};
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) +
                          chunk("IDAT", packed) + chunk("IEND", "");
  return g_file_set_contents(path.c_str(), png.data(), static_cast<gssize>(png.size()), nullptr);
}

// The shown text view holding exactly text (a text preview), or null.
inline GtkWidget* findShownText(GtkWidget* root, const std::string& text) {
  return findWidget(root, [&](GtkWidget* widget) {
    if (!GTK_IS_TEXT_VIEW(widget) || !gtk_widget_get_mapped(widget)) return false;
    GtkTextIter start, end;
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget));
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gchar* shown = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    const bool same = text == shown;
    g_free(shown);
    return same;
  });
}

// The shown image of the given width in pixels (an image preview), or null.
inline GtkWidget* findShownImage(GtkWidget* root, int width) {
  return findWidget(root, [&](GtkWidget* widget) {
    return GTK_IS_IMAGE(widget) && gtk_widget_get_mapped(widget) &&
           gtk_image_get_storage_type(GTK_IMAGE(widget)) == GTK_IMAGE_PIXBUF &&
           gdk_pixbuf_get_width(gtk_image_get_pixbuf(GTK_IMAGE(widget))) == width;
  });
}

} // namespace vesk::testing
