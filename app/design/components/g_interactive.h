#pragma once

#include <atk/atk.h>
#include <gtkmm/bin.h>

#include <functional>
#include <optional>
#include <string>

namespace vesk::design {

// The interaction state of a control. Hovered, focused and pressed are reported only while the
// control is enabled.
struct GStates {
  bool hovered = false;
  bool focused = false;
  bool pressed = false;
  bool enabled = true;
  bool operator==(const GStates&) const = default;
};

// The base of every interactive control: hover, press, keyboard focus and activation, cursor,
// tooltip and the accessible button it is announced as. Its look comes from the stylesheet:
// the CSS node "ginteractive" with the control's classes, :hover and :active while hovered or
// pressed, :disabled while disabled; the focus ring (2 pixels, 2 pixels outside, only under
// keyboard navigation) is drawn here from the node's outline.
class GInteractive : public Gtk::Bin {
public:
  GInteractive();
  ~GInteractive() override;

  // An absent action disables the control.
  void setAction(std::function<void()> action);
  void setEnabledFlag(bool enabled);
  void setSemanticLabel(const std::string& label);
  void setTooltip(const std::optional<std::string>& text);
  // A state assistive technology is told of besides the enabled and focus states, such as
  // checked or selected.
  void setAccessibleState(AtkStateType state, bool on);

  // Enabled: the flag is set and there is an action.
  bool enabled() const { return m_enabledFlag && static_cast<bool>(m_action); }
  const GStates& states() const { return m_states; }
  // Runs the action when the control is enabled (a completed tap, Enter, Space, keypad Enter).
  void activate();

protected:
  // Whether taps and keys run the action; a control may refuse them while keeping its
  // enabled look (a loading button).
  virtual bool acceptsActivation() const { return enabled(); }
  // Applies a change of enabled flag, action or acceptance to states, look and cursor.
  void refresh();
  // Forgets a press whose release will not come here (a drag took the pointer).
  void cancelPress();

  void on_realize() override;
  void on_unrealize() override;
  void on_map() override;
  void on_unmap() override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& context) override;
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_button_release_event(GdkEventButton* event) override;
  bool on_enter_notify_event(GdkEventCrossing* event) override;
  bool on_leave_notify_event(GdkEventCrossing* event) override;
  bool on_key_press_event(GdkEventKey* event) override;
  bool on_focus_in_event(GdkEventFocus* event) override;
  bool on_focus_out_event(GdkEventFocus* event) override;

private:
  void updateCursor();

  std::function<void()> m_action;
  bool m_enabledFlag = true;
  bool m_pointerInside = false;
  bool m_pointerDown = false;
  GStates m_states;
  GdkWindow* m_eventWindow = nullptr;
};

} // namespace vesk::design
