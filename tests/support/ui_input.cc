#include "tests/support/ui_input.h"

#include "tests/support/run_loop.h"
#include "tests/support/widget_search.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkkeysyms.h>
#include <gdk/gdkx.h>
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>

namespace vesk::testing {
namespace {

GdkWindow* toplevelWindow(GtkWidget* widget) {
  return gtk_widget_get_window(gtk_widget_get_toplevel(widget));
}

Display* xDisplay(GtkWidget* widget) {
  return GDK_DISPLAY_XDISPLAY(gtk_widget_get_display(widget));
}

void centreOf(GtkWidget* widget, int& x, int& y) {
  GtkAllocation allocation;
  gtk_widget_get_allocation(widget, &allocation);
  gtk_widget_translate_coordinates(widget, gtk_widget_get_toplevel(widget),
                                   allocation.width / 2, allocation.height / 2, &x, &y);
}

unsigned int argbOf(const GdkRGBA& colour) {
  const auto channel = [](double value) {
    return static_cast<unsigned int>(std::lround(value * 255.0));
  };
  return channel(colour.alpha) << 24 | channel(colour.red) << 16 | channel(colour.green) << 8 |
         channel(colour.blue);
}

// Where the widget's centre is against the scroller's view: negative above it, positive below
// it, 0 inside it.
int outsideView(GtkWidget* widget, GtkWidget* scroller) {
  int x = 0;
  int y = 0;
  gtk_widget_translate_coordinates(widget, scroller, 0, gtk_widget_get_allocated_height(widget) / 2,
                                   &x, &y);
  if (y < 0) return -1;
  return y >= gtk_widget_get_allocated_height(scroller) ? 1 : 0;
}

// Turns the mouse wheel over each scrolled window around the widget, innermost first, until
// the widget's centre is in its view, as a person scrolls to a control before using it.
void scrollIntoView(GtkWidget* widget) {
  for (GtkWidget* scroller = gtk_widget_get_ancestor(widget, GTK_TYPE_SCROLLED_WINDOW); scroller;
       scroller = gtk_widget_get_ancestor(gtk_widget_get_parent(scroller),
                                          GTK_TYPE_SCROLLED_WINDOW)) {
    for (int turn = 0; turn < 200; ++turn) {
      const int where = outsideView(widget, scroller);
      if (where == 0) break;
      movePointerTo(scroller);
      const unsigned int wheel = where < 0 ? 4 : 5; // X11's wheel up and down buttons
      XTestFakeButtonEvent(xDisplay(widget), wheel, True, CurrentTime);
      XTestFakeButtonEvent(xDisplay(widget), wheel, False, CurrentTime);
      XFlush(xDisplay(widget));
      settle();
    }
  }
}

} // namespace

void settle() {
  // The server has handled everything sent so far; then the loop takes in what came back.
  if (GdkDisplay* display = gdk_display_get_default(); display && GDK_IS_X11_DISPLAY(display)) {
    XSync(GDK_DISPLAY_XDISPLAY(display), False);
  }
  runLoopUntil([] { return false; }, std::chrono::milliseconds(150));
  for (int turn = 0; turn < 100 && g_main_context_pending(nullptr); ++turn) {
    g_main_context_iteration(nullptr, FALSE);
  }
}

void movePointerTo(GtkWidget* widget) {
  int x = 0;
  int y = 0;
  centreOf(widget, x, y);
  int originX = 0;
  int originY = 0;
  gdk_window_get_origin(toplevelWindow(widget), &originX, &originY);
  XTestFakeMotionEvent(xDisplay(widget), -1, originX + x, originY + y, CurrentTime);
  XFlush(xDisplay(widget));
  settle();
}

void click(GtkWidget* widget) {
  scrollIntoView(widget);
  movePointerTo(widget);
  clickButton(widget, 1);
}

void longPress(GtkWidget* widget, const std::function<void()>& whileHeld) {
  movePointerTo(widget);
  XTestFakeButtonEvent(xDisplay(widget), 1, True, CurrentTime);
  XFlush(xDisplay(widget));
  runLoopUntil([] { return false; }, std::chrono::milliseconds(900)); // beyond the press time
  if (whileHeld) whileHeld();
  XTestFakeButtonEvent(xDisplay(widget), 1, False, CurrentTime);
  XFlush(xDisplay(widget));
  settle();
}

void screenCentreOf(GtkWidget* widget, int& x, int& y) {
  centreOf(widget, x, y);
  int originX = 0;
  int originY = 0;
  gdk_window_get_origin(toplevelWindow(widget), &originX, &originY);
  x += originX;
  y += originY;
}

void dragTo(GtkWidget* from, int x, int y, const std::function<void()>& whileOver) {
  scrollIntoView(from);
  int startX = 0;
  int startY = 0;
  screenCentreOf(from, startX, startY);
  dragBetween(from, startX, startY, x, y, whileOver);
}

void dragBetween(GtkWidget* anyWidget, int fromX, int fromY, int toX, int toY,
                 const std::function<void()>& whileOver) {
  Display* display = xDisplay(anyWidget);
  XTestFakeMotionEvent(display, -1, fromX, fromY, CurrentTime);
  XFlush(display);
  settle();
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XFlush(display);
  settle();
  // Past the drag threshold first, then on to the point in steps, each one seen.
  constexpr int kSteps = 12;
  for (int step = 1; step <= kSteps; ++step) {
    const int x = fromX + (toX - fromX) * step / kSteps;
    const int y = fromY + (toY - fromY) * step / kSteps + (step == 1 ? 12 : 0);
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XFlush(display);
    settle();
  }
  XTestFakeMotionEvent(display, -1, toX + 1, toY, CurrentTime);
  XFlush(display);
  settle();
  if (whileOver) whileOver();
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XFlush(display);
  settle();
}

void answerField(GtkWidget* root, const std::string& label, const std::string& text) {
  GtkWidget* field = nullptr;
  ASSERT_TRUE(runLoopUntil([&] {
    field = findField(root, label);
    return field && gtk_widget_get_mapped(field);
  })) << label;
  gtk_entry_set_text(GTK_ENTRY(field), "");
  click(field);
  typeText(field, text);
  pressKey(field, GDK_KEY_Return);
}

GtkWindow* shownFileChooser() {
  GtkWindow* dialog = nullptr;
  runLoopUntil([&] {
    dialog = findToplevel(GTK_TYPE_FILE_CHOOSER_DIALOG);
    return dialog && gtk_widget_get_mapped(GTK_WIDGET(dialog));
  });
  return dialog && gtk_widget_get_mapped(GTK_WIDGET(dialog)) ? dialog : nullptr;
}

bool selectInFileChooser(GtkWindow* dialog, const std::string& path) {
  // Selecting takes once the folder has loaded, which a busy machine may take a while for.
  return runLoopUntil([&] {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_select_filename(chooser, path.c_str());
    char* selected = gtk_file_chooser_get_filename(chooser);
    const bool chosen = selected && path == selected;
    g_free(selected);
    return chosen;
  });
}

void clickButton(GtkWidget* widget, unsigned int button) {
  XTestFakeButtonEvent(xDisplay(widget), button, True, CurrentTime);
  XTestFakeButtonEvent(xDisplay(widget), button, False, CurrentTime);
  XFlush(xDisplay(widget));
  settle();
}

void typeText(GtkWidget* anyWidgetInWindow, const std::string& text) {
  Display* display = xDisplay(anyWidgetInWindow);
  XSetInputFocus(display, GDK_WINDOW_XID(toplevelWindow(anyWidgetInWindow)), RevertToParent,
                 CurrentTime);
  const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
  for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p)) {
    const KeySym keysym = gdk_unicode_to_keyval(g_utf8_get_char(p));
    const KeyCode code = XKeysymToKeycode(display, keysym);
    // A character on the key's second level ("@", capitals) is typed with Shift held.
    const bool shifted = XkbKeycodeToKeysym(display, code, 0, 0) != keysym;
    if (shifted) XTestFakeKeyEvent(display, shift, True, CurrentTime);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    if (shifted) XTestFakeKeyEvent(display, shift, False, CurrentTime);
  }
  XFlush(display);
  settle();
}

void pressChord(GtkWidget* anyWidgetInWindow, std::initializer_list<guint> keyvals) {
  Display* display = xDisplay(anyWidgetInWindow);
  XSetInputFocus(display, GDK_WINDOW_XID(toplevelWindow(anyWidgetInWindow)), RevertToParent,
                 CurrentTime);
  for (guint keyval : keyvals) {
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, keyval), True, CurrentTime);
  }
  for (auto key = std::rbegin(keyvals); key != std::rend(keyvals); ++key) {
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, *key), False, CurrentTime);
  }
  XFlush(display);
  settle();
}

void pressKey(GtkWidget* anyWidgetInWindow, guint keyval) {
  Display* display = xDisplay(anyWidgetInWindow);
  // Without a window manager the keyboard goes where it is sent: to this window.
  XSetInputFocus(display, GDK_WINDOW_XID(toplevelWindow(anyWidgetInWindow)), RevertToParent,
                 CurrentTime);
  const KeyCode code = XKeysymToKeycode(display, keyval); // GDK keyvals are X keysyms
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  XFlush(display);
  settle();
}

unsigned int backgroundOf(GtkWidget* widget) {
  GtkStyleContext* style = gtk_widget_get_style_context(widget);
  GdkRGBA* colour = nullptr;
  gtk_style_context_get(style, gtk_style_context_get_state(style), "background-color", &colour,
                        nullptr);
  const unsigned int value = argbOf(*colour);
  gdk_rgba_free(colour);
  return value;
}

unsigned int colorOf(GtkWidget* widget) {
  GtkStyleContext* style = gtk_widget_get_style_context(widget);
  GdkRGBA colour;
  gtk_style_context_get_color(style, gtk_style_context_get_state(style), &colour);
  return argbOf(colour);
}

} // namespace vesk::testing
