#pragma once

#include "tests/support/widget_search.h"

#include <gtk/gtk.h>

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
