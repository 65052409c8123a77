#pragma once

#include <gtk/gtk.h>

#include <functional>

#include <initializer_list>
#include <string>

namespace vesk::testing {

// Input as a person gives it, through the X server, so GTK sees real events (crossing, focus
// visibility after a key press, and so on). The widget's window must be shown.
void movePointerTo(GtkWidget* widget);
void click(GtkWidget* widget);
// A press and release of a pointer button (1 primary, 3 secondary) where the pointer is.
void clickButton(GtkWidget* widget, unsigned int button);
// Holds the primary button on the widget for longer than a long press takes, calls whileHeld,
// then lets go.
void longPress(GtkWidget* widget, const std::function<void()>& whileHeld = {});
// Drags with the primary button from the centre of from to the point (x, y) of the screen, as
// a person moves the pointer, calls whileOver there, then lets go.
void dragTo(GtkWidget* from, int x, int y, const std::function<void()>& whileOver = {});
// The same between two points of the screen (the drag may start in another program's window);
// anyWidget gives the display.
void dragBetween(GtkWidget* anyWidget, int fromX, int fromY, int toX, int toY,
                 const std::function<void()>& whileOver = {});
// The centre of the widget on the screen.
void screenCentreOf(GtkWidget* widget, int& x, int& y);
void pressKey(GtkWidget* anyWidgetInWindow, guint keyval);
// Presses the keys in order, holding each, then lets them go in reverse (Control, then v).
void pressChord(GtkWidget* anyWidgetInWindow, std::initializer_list<guint> keyvals);
// Types text into whatever holds the keyboard focus in the widget's window, key by key (with
// Shift for the characters that need it on a US layout).
void typeText(GtkWidget* anyWidgetInWindow, const std::string& text);
// Clears the field labelled label under root once it shows, types text into it and presses
// Enter, as a person answers a sheet's question.
void answerField(GtkWidget* root, const std::string& label, const std::string& text);
// The desktop's file dialog once it shows, or null when none does.
GtkWindow* shownFileChooser();
// Selects path in the file dialog once its folder has loaded; answers whether it took.
bool selectInFileChooser(GtkWindow* dialog, const std::string& path);
// Lets the loop handle what is pending: waits until the X server has handled what was sent,
// then runs the loop for a short while and drains what is still waiting.
void settle();

// The background colour GTK computes for the widget in its present state, as 0xAARRGGBB.
unsigned int backgroundOf(GtkWidget* widget);
unsigned int colorOf(GtkWidget* widget);

} // namespace vesk::testing
