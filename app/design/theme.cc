/*
 * Builds the app's GTK stylesheet as one string from the colour set of a brightness, and offers
 * the helpers for fonts, shadows, animation time and compact width. veskStylesheet picks the set,
 * writes the rules for plain GTK elements and then appends the text of one function per group of
 * controls. Those functions keep no state: they take the colours and return CSS made with rule,
 * stateLayerRules and cssFont. Order is part of the result, since of two rules with equally
 * specific selectors the later one wins; moving a line or a call can change how a control looks.
 */
#include "app/design/theme.h"

#include <gtk/gtk.h>

#include <cmath>
#include <optional>

namespace vesk::design {
namespace {

// CSS lengths need a unit, so numbers go through here: 6 becomes 6px.
std::string px(int value) { return std::to_string(value) + "px"; }

// The parts stand in the order box-shadow expects: both offsets, blur, spread, then the colour.
std::string shadowText(const Shadow& shadow) {
  return px(shadow.offsetX) + " " + px(shadow.offsetY) + " " + px(shadow.blur) + " " +
         px(shadow.spread) + " " + cssColor(shadow.colour);
}

} // namespace

// A weight of 0 means the style's own; cssFont(type::small, 500) keeps the family and size of
// small but draws it at 500. The text ends in a semicolon, so callers can append further
// declarations directly.
std::string cssFont(const TextStyle& style, int weight) {
  return std::string("font-family: ") + (style.monospace ? kMonospaceFamily : kProportionalFamily) +
         "; font-size: " + px(style.size) +
         "; font-weight: " + std::to_string(weight ? weight : style.weight) + ";";
}

// Two layers of the same base colour, a denser one at 10 % and a fainter one at 6 %. cssShadow
// relies on there being two.
ShadowList Elevation::level1(Argb base) {
  return {Shadow{withOpacity(base, 0.10), 0, 1, 2, 0}, Shadow{withOpacity(base, 0.06), 0, 1, 3, 1}};
}

// Fainter than level1, at 9 % and 5 %, but with larger numbers in the second layer, so the shadow
// reaches further.
ShadowList Elevation::level2(Argb base) {
  return {Shadow{withOpacity(base, 0.09), 0, 1, 2, 0}, Shadow{withOpacity(base, 0.05), 0, 2, 6, 2}};
}

// Reads entries 0 and 1 without a check, so the list must hold both. CSS paints the first shadow
// on top of the second.
std::string cssShadow(const ShadowList& shadows) {
  return "box-shadow: " + shadowText(shadows[0]) + ", " + shadowText(shadows[1]) + ";";
}

// Gives the duration back, or zero when the desktop has animations switched off: 150 ms becomes 0
// ms. The setting is read on each call, so a change counts from the next animation on.
std::chrono::milliseconds motionOf(std::chrono::milliseconds duration) {
  GtkSettings* settings = gtk_settings_get_default();
  // Stays TRUE when there are no settings to ask, for instance without a display, and the duration
  // is then left as it is.
  gboolean animations = TRUE;
  if (settings) g_object_get(settings, "gtk-enable-animations", &animations, nullptr);
  return animations ? duration : std::chrono::milliseconds(0);
}

// The limit itself is not compact: 839.5 is, 840 is not. A width that is not a number counts as
// wide. Sheets use this to choose between an 8 and a 32 margin.
bool isCompact(double windowWidth) { return !std::isnan(windowWidth) && windowWidth < 840.0; }

// Any brightness other than dark gets the light set. The set is returned by reference, not built
// here for the caller.
const VeskColors& colorsFor(Brightness brightness) {
  return brightness == Brightness::dark ? VeskColors::dark() : VeskColors::light();
}

namespace {

// The colours of one button variant, from which buttonRules writes its normal, hover, pressed and
// disabled rules.
struct ButtonLook {
  // Becomes the second class of the selector: primary gives .g-button.primary.
  const char* variant;
  Argb fill;
  Argb content;
  // None draws the border transparent instead of leaving it out, so the button keeps its size.
  std::optional<Argb> border;
  Argb disabledFill;
};

// The body goes in as it is, so its declarations must bring their own semicolons. The selector may
// be a comma list.
std::string rule(const std::string& selector, const std::string& body) {
  return selector + " { " + body + " }\n";
}

// The state layer of a control: its content colour over its fill, at 8 % while hovered and
// 12 % while pressed.
std::string stateLayerRules(const std::string& selector, Argb fill, Argb content) {
  // The suffix is added to the end of the selector, so pass a single one: with a list like .a, .b
  // the hover colour would apply to .a at all times. The blend is worked out here because
  // background-color replaces the fill rather than lying over it. Pressed comes after hover: a
  // pressed control is normally hovered too, both selectors weigh the same, and the later one
  // wins.
  return rule(selector + ":hover", "background-color: " + cssColor(over(fill, content, 0.08)) +
                                       ";") +
         rule(selector + ":active",
              "background-color: " + cssColor(over(fill, content, 0.12)) + ";");
}

// Writes a base rule for the shape, then a block of rules per variant, then the label fonts by
// size class. A new variant needs one more line in the table and a matching class on the button.
std::string buttonRules(const VeskColors& c) {
  constexpr Argb kTransparent = 0x00000000;
  // Columns: class, fill, text and icon colour, border, disabled fill. The two filled variants
  // keep 12 % of their colour over the page background when disabled; the other two become
  // transparent.
  const ButtonLook looks[] = {
      {"primary", c.accent, c.onAccent, std::nullopt, over(c.background, c.accent, 0.12)},
      {"secondary", c.surface, c.text, c.borderStrong, kTransparent},
      {"ghost", kTransparent, c.accent, std::nullopt, kTransparent},
      {"danger", c.danger, c.onAccent, std::nullopt, over(c.background, c.danger, 0.12)},
  };
  // The base reserves a 1px border for every variant. The variants change its colour and not its
  // width, so a secondary button with a visible border is as large as a primary one.
  std::string css = rule(".g-button", "border-radius: " + px(radius::control) +
                                          "; border: 1px solid transparent;");
  for (const ButtonLook& look : looks) {
    const std::string selector = std::string(".g-button.") + look.variant;
    const std::string border =
        "border-color: " + cssColor(look.border.value_or(kTransparent)) + ";";
    // The text colour is set on the button itself; its label and image take it over through the
    // inherit rule at the end.
    css += rule(selector, "background-color: " + cssColor(look.fill) + "; color: " +
                              cssColor(look.content) + "; " + border);
    css += stateLayerRules(selector, look.fill, look.content);
    // Follows the hover and pressed rules, which weigh the same, so a disabled button under the
    // pointer does not light up. The content fades to 38 %.
    css += rule(selector + ":disabled",
                "background-color: " + cssColor(look.disabledFill) + "; color: " +
                    cssColor(withOpacity(look.content, 0.38)) + "; border-color: " +
                    cssColor(withOpacity(look.border.value_or(kTransparent), 0.12)) + ";");
  }
  // Small buttons use the small text size, medium and large ones share the body size; the weight
  // is 500 in all three.
  css += rule(".g-button.sm label", cssFont(type::small, 500));
  css += rule(".g-button.md label, .g-button.lg label", cssFont(type::body, 500));
  // Needed for images above all: the stylesheet's general image rule gives them the secondary text
  // colour, which would show on a filled button instead of its content colour.
  css += rule(".g-button image, .g-button label", "color: inherit;");
  return css;
}

// Two looks, plain and selected, with their own hover, pressed and disabled colours.
std::string iconButtonRules(const VeskColors& c) {
  constexpr Argb kTransparent = 0x00000000;
  std::string css = rule(".g-icon-button", "border-radius: " + px(radius::control) +
                                               "; background-color: transparent; color: " +
                                               cssColor(c.textSecondary) + ";");
  // Overrides the general image colour, so the icon follows the button's state.
  css += rule(".g-icon-button image", "color: inherit;");
  css += stateLayerRules(".g-icon-button", kTransparent, c.textSecondary);
  // Weighs the same as the plain hover rule above and comes later, so it wins on a selected button
  // under the pointer.
  css += rule(".g-icon-button.selected", "background-color: " + cssColor(c.accentMuted) +
                                             "; color: " + cssColor(c.accent) + ";");
  // Without this pair a selected button would show no reaction to the pointer. With two classes
  // and a state it outweighs the plain selected rule.
  css += stateLayerRules(".g-icon-button.selected", c.accentMuted, c.accent);
  css += rule(".g-icon-button:disabled",
              "color: " + cssColor(withOpacity(c.textSecondary, 0.38)) + ";");
  // The rule before it would also reach a selected button and fade it in the secondary colour;
  // this more specific one keeps it in the accent, at 38 %.
  css += rule(".g-icon-button.selected:disabled",
              "color: " + cssColor(withOpacity(c.accent, 0.38)) + ";");
  return css;
}

// The visible field is the box around the entry or text view. The box draws border and background
// and carries the state classes, while the GTK widget inside is stripped of its own frame.
std::string textFieldRules(const VeskColors& c) {
  std::string css;
  css += rule(".g-field-label", cssFont(type::small, 500) + " color: " +
                                    cssColor(c.textSecondary) + ";");
  css += rule(".g-field-label.disabled", "color: " + cssColor(c.textDisabled) + ";");
  // The padding is 1 larger with the thin border, so the text stays put when it thickens.
  css += rule(".g-field-box", "background-color: " + cssColor(c.surface) +
                                  "; border: 1px solid " + cssColor(c.borderStrong) +
                                  "; border-radius: " + px(radius::control) +
                                  "; padding: 1px 13px; min-height: 38px;"
                                  " transition: border-color 150ms ease-out;");
  // 2 of border and 12 of padding make the same 14 at the sides as 1 and 13, and 2 and 0 the same
  // 2 above and below as 1 and 1. Change the padding here, in the plain box and in the error rule
  // together.
  css += rule(".g-field-box.focused", "border: 2px solid " + cssColor(c.focusRing) +
                                          "; padding: 0 12px;");
  // After the focus rule and of equal weight, so a field with an error stays in the danger colour
  // while it is being edited.
  css += rule(".g-field-box.error", "border: 2px solid " + cssColor(c.danger) +
                                        "; padding: 0 12px;");
  // Sets the border's colour but not its width, so a disabled field with an error keeps the 2px
  // border and its padding, and the text does not move.
  css += rule(".g-field-box.disabled", "background-color: " + cssColor(c.surfaceSunken) +
                                           "; border-color: " +
                                           cssColor(withOpacity(c.borderStrong, 0.12)) + ";");
  // Removes what the GTK theme draws for these widgets, which would otherwise appear as a second
  // frame inside the box. The text node of a text view has a background of its own, so it is
  // listed separately.
  css += rule(".g-field-box entry, .g-field-box textview, .g-field-box textview text",
              "background: transparent; border: none; box-shadow: none; outline: none;"
              " padding: 0; min-height: 0; color: " + cssColor(c.text) + "; caret-color: " +
                  cssColor(c.accent) + "; " + cssFont(type::body));
  // Must follow the rule above: it has the same weight and puts back vertical padding that the
  // rule above sets to 0.
  css += rule(".g-field-box textview", "padding: 9px 0;");
  // Changes the font alone; text and caret colours still come from the general rule.
  css += rule(".g-field-box entry.monospace, .g-field-box textview.monospace, "
              ".g-field-box textview.monospace text",
              cssFont(type::codeLarge));
  // The entry has its own text colour from the rules above, so the disabled look of the box would
  // not reach it.
  css += rule(".g-field-box entry:disabled, .g-field-box textview:disabled text",
              "color: " + cssColor(c.textDisabled) + ";");
  css += rule(".g-field-box entry placeholder", "color: " + cssColor(c.textMuted) + ";");
  css += rule(".g-field-message label, .g-field-caption",
              cssFont(type::caption) + " color: " + cssColor(c.textMuted) + ";");
  // The additional class on the label outweighs the muted colour above. An image in a message is
  // drawn in the danger colour without needing that class.
  css += rule(".g-field-message label.error, .g-field-message image",
              "color: " + cssColor(c.danger) + ";");
  return css;
}

// Covers list rows and the check boxes and switches that sit in them. Hover and pressed colours
// belong to the row, so the whole line reacts and not just the control.
std::string rowRules(const VeskColors& c) {
  constexpr Argb kTransparent = 0x00000000;
  std::string css;
  css += rule(".g-row", "border-radius: " + px(radius::control) +
                            "; background-color: transparent; color: " + cssColor(c.text) + ";");
  css += stateLayerRules(".g-row", kTransparent, c.text);
  // Rows and switches share the body size; check labels, in the next rule, use the small one.
  css += rule(".g-row-title, .g-switch-label", cssFont(type::body) + " color: " +
                                                   cssColor(c.text) + ";");
  css += rule(".g-check-label", cssFont(type::small) + " color: " + cssColor(c.text) + ";");
  css += rule(".g-row-subtitle", cssFont(type::small) + " color: " + cssColor(c.textMuted) + ";");
  css += rule(".g-row-description", cssFont(type::caption) + " color: " +
                                        cssColor(c.textMuted) + ";");
  // These labels set their own colour and would not inherit one from the row, so the disabled
  // state has to be named together with the label.
  css += rule(".g-row:disabled .g-check-label, .g-row:disabled .g-switch-label",
              "color: " + cssColor(c.textDisabled) + ";");
  css += rule(".g-check-box", "border-radius: " + px(radius::small) +
                                  "; border: 1px solid " + cssColor(c.borderStrong) +
                                  "; background-color: transparent;");
  css += rule(".g-row:disabled .g-check-box", "border-color: " + cssColor(c.textDisabled) + ";");
  // Border and fill take the same colour, so a checked box looks like one solid square.
  css += rule(".g-check-box.checked", "background-color: " + cssColor(c.accent) +
                                          "; border-color: " + cssColor(c.accent) + ";");
  // The check mark lies on the accent fill, hence the colour meant for content on the accent.
  css += rule(".g-check-box image", "color: " + cssColor(c.onAccent) + ";");
  // A radius of 10 rounds the ends fully on a track up to 20 high; the 8 of the thumb does the
  // same up to 16.
  css += rule(".g-switch-track", "border-radius: 10px; background-color: " +
                                     cssColor(c.surfaceSunken) + ";");
  css += rule(".g-switch-track.on", "background-color: " + cssColor(c.accent) + ";");
  css += rule(".g-switch-thumb", "border-radius: 8px; background-color: " +
                                     cssColor(c.surface) + ";");
  // Follows the class of the track, so the thumb needs no class of its own when the switch is
  // turned on.
  css += rule(".g-switch-track.on .g-switch-thumb",
              "background-color: " + cssColor(c.onAccent) + ";");
  return css;
}

// Covers segmented controls, select boxes with their message line, and the lists and menus they
// open.
std::string choiceRules(const VeskColors& c) {
  std::string css;
  // The 2px padding leaves a strip of the sunken colour around the selected segment, which makes
  // it look raised.
  css += rule(".g-segmented", "background-color: " + cssColor(c.surfaceSunken) +
                                  "; border: 1px solid " + cssColor(c.border) +
                                  "; border-radius: " + px(radius::control) + "; padding: 2px;");
  css += rule(".g-segment", "border-radius: " + px(radius::small) +
                                "; background-color: transparent; color: " +
                                cssColor(c.textSecondary) + ";");
  // Inheriting lets the selected rule recolour the text by setting the colour on the segment
  // alone.
  css += rule(".g-segment label", cssFont(type::small) + " color: inherit;");
  css += rule(".g-segment:hover", "background-color: " +
                                      cssColor(over(0x00000000, c.textSecondary, 0.08)) + ";");
  // Comes after the hover rule, which weighs the same. Without the separate hover rule for
  // selected segments further down, such a segment would not react to the pointer.
  css += rule(".g-segment.selected", "background-color: " + cssColor(c.surface) + "; color: " +
                                         cssColor(c.onAccentMuted) + ";");
  // Makes the text heavier but names no colour, so the one inherited from the segment stays.
  css += rule(".g-segment.selected label", cssFont(type::small, 500));
  css += rule(".g-segment.selected:hover", "background-color: " +
                                               cssColor(over(c.surface, c.onAccentMuted, 0.08)) +
                                               ";");
  css += rule(".g-select-box", "background-color: " + cssColor(c.surface) +
                                   "; border: 1px solid " + cssColor(c.borderStrong) +
                                   "; border-radius: " + px(radius::control) + ";");
  css += rule(".g-select-box.error", "border: 2px solid " + cssColor(c.danger) + ";");
  // Placed after the error rule, so a disabled box loses the danger colour; the border width is
  // not touched.
  css += rule(".g-select-box:disabled", "background-color: " + cssColor(c.surfaceSunken) +
                                            "; border-color: " +
                                            cssColor(withOpacity(c.borderStrong, 0.4)) + ";");
  css += rule(".g-select-box label", cssFont(type::body) + " color: " + cssColor(c.text) + ";");
  // The extra class outweighs the label rule above, so a hint is drawn muted where a chosen value
  // has the full text colour.
  css += rule(".g-select-box label.hint", "color: " + cssColor(c.textMuted) + ";");
  css += rule(".g-select-message", cssFont(type::caption) + " color: " +
                                       cssColor(c.textMuted) + ";");
  css += rule(".g-select-message.error", "color: " + cssColor(c.danger) + ";");
  // menu is GTK's own element name, so this also colours ordinary GTK menus, not just the app's
  // lists. The popup of showMenu uses .g-menu and has its own rules.
  css += rule("menu, .menu, .g-select-list", "background-color: " + cssColor(c.surfaceRaised) +
                                                 "; color: " + cssColor(c.text) + ";");
  css += rule("menuitem label", cssFont(type::body) + " color: " + cssColor(c.text) + ";");
  return css;
}

// Covers the parts that show something or frame it: snacks, badges, banners, progress, avatars,
// cards, dialogs, sheets and popup menus. The tone classes come early and are shared by several of
// them.
std::string displayRules(const VeskColors& c) {
  // A tone pairs a muted fill with the content colour meant for it.
  struct Tone {
    const char* name;
    Argb fill;
    Argb content;
  };
  const Tone tones[] = {{"tone-info", c.accentMuted, c.onAccentMuted},
                        {"tone-success", c.successMuted, c.onSuccessMuted},
                        {"tone-warning", c.warningMuted, c.onWarningMuted},
                        {"tone-danger", c.dangerMuted, c.onDangerMuted}};
  std::string css;
  // Before the tones, which colour snack messages other than info.
  css += rule(".g-snack", "background-color: " + cssColor(c.surfaceRaised) + "; color: " +
                              cssColor(c.text) + "; border-radius: " + px(radius::control) +
                              "; padding: 12px 16px;");
  // Inherits, so a snack with a tone class gets that tone's text colour. An info snack is given no
  // tone class and keeps the raised surface with normal text.
  css += rule(".g-snack label", cssFont(type::small) + " color: inherit;");
  for (const Tone& tone : tones) {
    // One class, just like .g-snack, so it wins there by coming later and for no other reason.
    css += rule(std::string(".") + tone.name, "background-color: " + cssColor(tone.fill) +
                                                  "; color: " + cssColor(tone.content) + ";");
    // The general image rule would otherwise leave icons in the secondary text colour on a toned
    // fill.
    css += rule(std::string(".") + tone.name + " label, ." + tone.name + " image",
                "color: inherit;");
  }
  // Shape and padding alone: badges and banners name no colours here and get them from a tone
  // class.
  css += rule(".g-badge", "border-radius: " + px(radius::small) + "; padding: 4px 8px;");
  css += rule(".g-badge label", cssFont(type::caption, 500));
  css += rule(".g-banner", "border-radius: " + px(radius::control) + "; padding: 12px;");
  css += rule(".g-banner label", cssFont(type::small));
  // Two classes outweigh the class and element of the rule before, so the title gets 600 although
  // it may be a label too.
  css += rule(".g-banner .g-banner-title", cssFont(type::small, 600));
  css += rule(".g-empty-title", cssFont(type::title) + " color: " + cssColor(c.text) + ";");
  css += rule(".g-empty-body", cssFont(type::small) + " color: " + cssColor(c.textMuted) + ";");
  css += rule(".g-skeleton", "background-color: " + cssColor(c.surfaceSunken) + ";");
  // The rounding is a class of its own, so a placeholder can match the corners of what it stands
  // for.
  css += rule(".g-skeleton.radius-small", "border-radius: " + px(radius::small) + ";");
  css += rule(".g-skeleton.radius-control", "border-radius: " + px(radius::control) + ";");
  css += rule(".g-progress-label", cssFont(type::small) + " color: " +
                                       cssColor(c.textSecondary) + ";");
  css += rule(".g-progress-percent", cssFont(type::small) + " color: " +
                                         cssColor(c.textMuted) + ";");
  // Trough and bar both get 4px and no border, so the filled part covers the trough exactly in
  // height whatever the GTK theme asks for.
  css += rule(".g-progress progressbar trough", "min-height: 4px; border-radius: " +
                                                    px(radius::small) + "; border: none;"
                                                    " background-color: " +
                                                    cssColor(c.surfaceSunken) + ";");
  css += rule(".g-progress progressbar progress", "min-height: 4px; border-radius: " +
                                                      px(radius::small) + "; border: none;"
                                                      " background-color: " +
                                                      cssColor(c.accent) + ";");
  css += rule(".g-avatar", "border-radius: " + px(radius::control) + "; border: 1px solid " +
                               cssColor(c.border) + "; background-color: " +
                               cssColor(c.surfaceSunken) + "; color: " +
                               cssColor(c.textSecondary) + ";");
  // Lets an icon in an avatar take the avatar's colour, set in the rule above.
  css += rule(".g-avatar image", "color: inherit;");
  css += rule(".g-key", cssFont(type::small) + " color: " + cssColor(c.textMuted) + ";");
  css += rule(".g-value", cssFont(type::small) + " color: " + cssColor(c.text) + ";");
  css += rule(".g-value-code", cssFont(type::code) + " color: " + cssColor(c.text) + ";");
  css += rule(".g-card", "border-radius: " + px(radius::container) + "; border: 1px solid " +
                             cssColor(c.border) + "; background-color: " + cssColor(c.surface) +
                             ";");
  // The same 40 % black in light and dark. ModalLayer adds the class when it is asked to dim, as
  // for dialogs and sheets; a menu's layer stays clear.
  css += rule(".g-barrier", "background-color: rgba(0,0,0,0.400);");
  // The padding lies inside the border; the 16 that keep the dialog off the window's edges are a
  // margin set by the panel.
  css += rule(".g-dialog", "background-color: " + cssColor(c.surfaceRaised) +
                               "; border: 1px solid " + cssColor(c.border) +
                               "; border-radius: " + px(radius::container) + "; padding: 24px;");
  css += rule(".g-dialog-title", cssFont(type::title) + " color: " + cssColor(c.text) + ";");
  css += rule(".g-dialog-message", cssFont(type::body) + " color: " +
                                       cssColor(c.textSecondary) + ";");
  // No padding here, unlike the dialog: the sheet's header and body bring their own margins, so
  // the divider between them can run from edge to edge.
  css += rule(".g-sheet", "background-color: " + cssColor(c.surfaceRaised) +
                              "; border: 1px solid " + cssColor(c.border) +
                              "; border-radius: " + px(radius::container) + ";");
  css += rule(".g-sheet-title", cssFont(type::title) + " color: " + cssColor(c.text) + ";");
  // Padding above and below but none at the sides, so the highlight of a row reaches both edges.
  // The shadow sets the menu apart, as its layer does not dim the window.
  css += rule(".g-menu", "background-color: " + cssColor(c.surfaceRaised) +
                             "; border: 1px solid " + cssColor(c.border) + "; border-radius: " +
                             px(radius::control) + "; padding: 4px 0; " +
                             cssShadow(Elevation::level2(c.shadow)));
  // Square corners, because the row fills the menu's full width.
  css += rule(".g-menu-row", "border-radius: 0; background-color: transparent; color: " +
                                 cssColor(c.text) + ";");
  css += rule(".g-menu-row:hover", "background-color: " +
                                       cssColor(over(0x00000000, c.text, 0.08)) + ";");
  css += rule(".g-menu-row label", cssFont(type::small) + " color: inherit;");
  css += rule(".g-menu-row image", "color: " + cssColor(c.textSecondary) + ";");
  // The label turns red by inheriting from the row; the image has a colour of its own from the
  // rule above and must be named.
  css += rule(".g-menu-row.destructive, .g-menu-row.destructive image",
              "color: " + cssColor(c.danger) + ";");
  // After the destructive rule and of equal weight, so a destructive entry that is disabled looks
  // disabled and not dangerous.
  css += rule(".g-menu-row:disabled, .g-menu-row:disabled image",
              "color: " + cssColor(c.textDisabled) + ";");
  // Two classes outweigh the general label rule, so the hint stays small and muted, on destructive
  // rows as well.
  css += rule(".g-menu-row .g-menu-hint", cssFont(type::caption) + " color: " +
                                              cssColor(c.textMuted) + ";");
  css += rule(".g-section-title", cssFont(type::title) + " color: " + cssColor(c.text) + ";");
  css += rule(".g-section-subtitle", cssFont(type::small) + " color: " +
                                         cssColor(c.textMuted) + ";");
  return css;
}

std::string interactiveRules(const VeskColors& c) {
  // Gives clickable controls one common focus ring. It is drawn 2px outside the control, so its
  // radius is 2 larger than the control's and the curves run parallel. Hover colours fade over 150
  // ms.
  return rule(".g-interactive",
              "outline-style: solid; outline-width: 2px; outline-offset: 2px; outline-color: " +
                  cssColor(c.focusRing) + "; -gtk-outline-radius: " +
                  px(radius::control + 2) +
                  "; transition: background-color 150ms ease-out, border-color 150ms ease-out;");
}

// The page texts of full-page screens (the signed-out pages, the unlock screen) and the word mark.
std::string pageRules(const VeskColors& c) {
  std::string css;
  css += rule(".vesk-heading", cssFont(type::pageTitle) + " color: " + cssColor(c.text) + ";");
  css += rule(".vesk-subtitle",
              cssFont(type::body) + " color: " + cssColor(c.textSecondary) + ";");
  css += rule(".vesk-caption", cssFont(type::caption) + " color: " + cssColor(c.textMuted) + ";");
  // A minimum of 28 both ways makes the mark a square as long as its letter fits.
  css += rule(".vesk-wordmark-mark", "background-color: " + cssColor(c.accent) +
                                         "; border-radius: " + px(radius::control) +
                                         "; min-width: 28px; min-height: 28px;");
  css += rule(".vesk-wordmark-mark label", cssFont(type::codeLarge, 700) + " color: " +
                                               cssColor(c.onAccent) + ";");
  css += rule(".vesk-wordmark-name", cssFont(type::title) + " color: " + cssColor(c.text) + ";");
  // Names the image as well as the label, since each has a general rule that would otherwise
  // decide its colour.
  css += rule(".vesk-back label, .vesk-back image", "color: " + cssColor(c.textSecondary) + ";");
  // The background is the empty track; the tone rules below set the text colour and leave this one
  // alone.
  css += rule(".vesk-meter", "background-color: " + cssColor(c.surfaceSunken) +
                                 "; border-radius: " + px(radius::small) + ";");
  css += rule(".vesk-meter-label", cssFont(type::caption, 500));
  // std::pair deduces const char* from the literals in spite of their different lengths, so the
  // three pairs have one type and can stand in one list.
  for (const auto& [tone, colour] : {std::pair{"danger", c.danger}, std::pair{"warning", c.warning},
                                     std::pair{"success", c.success}}) {
    // For danger the selector reads .vesk-meter.danger, .vesk-meter-label.danger, so bar and label
    // need the same tone class to match.
    css += rule(std::string(".vesk-meter.") + tone + ", .vesk-meter-label." + tone,
                "color: " + cssColor(colour) + ";");
  }
  return css;
}

// The shell's navigation (sidebar, its items, the bottom bar) and the destination screens'
// title rows.
std::string shellRules(const VeskColors& c) {
  constexpr Argb kTransparent = 0x00000000;
  std::string css;
  css += rule(".vesk-page-title", cssFont(type::pageTitle) + " color: " + cssColor(c.text) + ";");
  css += rule(".vesk-page-subtitle",
              cssFont(type::small) + " color: " + cssColor(c.textMuted) + ";");
  // The same background as the page; the border alone separates the two.
  css += rule(".vesk-sidebar", "background-color: " + cssColor(c.background) +
                                   "; border-right: 1px solid " + cssColor(c.border) + ";");
  css += rule(".vesk-shell-mark", "background-color: " + cssColor(c.accent) +
                                      "; border-radius: " + px(radius::small) + "; " +
                                      cssFont(type::code, 700) + " color: " +
                                      cssColor(c.onAccent) + ";");
  css += rule(".vesk-shell-name", cssFont(type::body, 600) + " color: " + cssColor(c.text) + ";");
  css += rule(".vesk-nav-item", "border-radius: " + px(radius::control) +
                                    "; background-color: transparent; color: " +
                                    cssColor(c.textSecondary) + ";");
  css += stateLayerRules(".vesk-nav-item", kTransparent, c.textSecondary);
  css += rule(".vesk-nav-item label", cssFont(type::small) + " color: inherit;");
  // Keeps the icon in the item's colour, so selecting an item recolours icon and text together.
  css += rule(".vesk-nav-item image", "color: inherit;");
  css += rule(".vesk-nav-item.selected", "background-color: " + cssColor(c.accentMuted) +
                                             "; color: " + cssColor(c.onAccentMuted) + ";");
  // The selected item's own pair blends over the accent fill; the plain pair would replace that
  // fill with one blended over transparent.
  css += stateLayerRules(".vesk-nav-item.selected", c.accentMuted, c.onAccentMuted);
  // The plain label rule sets the font on the label itself, so the heavier weight has to be set
  // there too.
  css += rule(".vesk-nav-item.selected label", cssFont(type::small, 500) + " color: inherit;");
  css += rule(".vesk-sync-line", "border-radius: " + px(radius::control) +
                                     "; background-color: transparent;");
  css += stateLayerRules(".vesk-sync-line", kTransparent, c.text);
  // The muted colour is the resting state; the syncing and paused rules below add a class to
  // outweigh it.
  css += rule(".vesk-sync-line .vesk-sync-title", cssFont(type::caption) + " color: " +
                                                      cssColor(c.textMuted) + ";");
  css += rule(".vesk-sync-line image", "color: " + cssColor(c.textMuted) + ";");
  // The spinner is listed with the title, so both change colour together.
  css += rule(".vesk-sync-line.syncing .vesk-sync-title, "
              ".vesk-sync-line.syncing .vesk-sync-spinner",
              "color: " + cssColor(c.textSecondary) + ";");
  // Comes after the syncing rule, so the title is drawn in the warning colour if a line ever
  // carries both classes.
  css += rule(".vesk-sync-line.paused .vesk-sync-title, .vesk-sync-line.paused image",
              "color: " + cssColor(c.warning) + ";");
  css += rule(".vesk-sync-detail", cssFont(type::caption) + " color: " + cssColor(c.textMuted) +
                                       ";");
  // Floats above the page, hence the raised surface and the lighter of the two shadows.
  css += rule(".vesk-offline-notice", "background-color: " + cssColor(c.surfaceRaised) +
                                          "; border: 1px solid " + cssColor(c.border) +
                                          "; border-radius: " + px(radius::control) +
                                          "; padding: 12px; " +
                                          cssShadow(Elevation::level1(c.shadow)));
  css += rule(".vesk-offline-notice image", "color: " + cssColor(c.textSecondary) + ";");
  css += rule(".vesk-offline-notice-title", cssFont(type::small, 500) + " color: " +
                                                cssColor(c.text) + ";");
  css += rule(".vesk-offline-notice-body", cssFont(type::caption) + " color: " +
                                               cssColor(c.textSecondary) + ";");
  css += rule(".vesk-bottom-nav", "background-color: " + cssColor(c.background) +
                                      "; border-top: 1px solid " + cssColor(c.border) + ";");
  css += rule(".vesk-bottom-nav-item", "background-color: transparent; color: " +
                                           cssColor(c.textMuted) + ";");
  // Blends with the full text colour although the item's own text is muted, which makes the
  // reaction a little stronger.
  css += stateLayerRules(".vesk-bottom-nav-item", kTransparent, c.text);
  css += rule(".vesk-bottom-nav-item label", cssFont(type::caption) + " color: inherit;");
  css += rule(".vesk-bottom-nav-item image", "color: inherit;");
  // Changes the colour only: a selected item keeps the transparent background and shares the hover
  // and pressed rules above.
  css += rule(".vesk-bottom-nav-item.selected", "color: " + cssColor(c.accent) + ";");
  css += rule(".vesk-bottom-nav-item.selected label", cssFont(type::caption, 500) +
                                                          " color: inherit;");
  // The counts after the items' label rules, which they must win over.
  css += rule(".vesk-nav-item label.vesk-nav-count",
              cssFont(type::caption) + " color: " + cssColor(c.textSecondary) +
                  "; background-color: " + cssColor(c.surfaceSunken) + "; border-radius: " +
                  px(radius::small) + "; padding: 0 6px;");
  // A radius far beyond half the height is cut down by CSS, which gives round ends at any size.
  // The minimum width keeps a single digit from making the pill too narrow.
  css += rule(".vesk-bottom-nav-item label.vesk-nav-pill",
              cssFont(type::caption, 500) + " color: " + cssColor(c.onAccent) +
                  "; background-color: " + cssColor(c.accent) +
                  "; border-radius: 999px; min-width: 16px; padding: 0 4px;");
  css += rule(".vesk-host-tag", cssFont(type::caption) + " color: " + cssColor(c.textMuted) + ";");
  // The host editor's detected system, and lists drawn in a frame.
  css += rule(".vesk-well", "background-color: " + cssColor(c.surfaceSunken) +
                                "; border: 1px solid " + cssColor(c.border) +
                                "; border-radius: " + px(radius::control) + "; padding: 8px 12px;");
  // Text and icon in the box share the secondary colour; the font matters for the label alone.
  css += rule(".vesk-well label, .vesk-well image",
              cssFont(type::small) + " color: " + cssColor(c.textSecondary) + ";");
  css += rule(".vesk-bordered-list", "border: 1px solid " + cssColor(c.border) +
                                         "; border-radius: " + px(radius::control) + ";");
  return css;
}

// The sessions screen: its tab strip, split panes, broadcast strip and session cards.
std::string sessionsRules(const VeskColors& c) {
  constexpr Argb kTransparent = 0x00000000;
  std::string css;
  // Plain colour classes for any label or icon. One class outweighs the general image rule, but a
  // rule with a class and an element, such as .vesk-session-tab label, outweighs them.
  css += rule(".vesk-secondary", "color: " + cssColor(c.textSecondary) + ";");
  css += rule(".vesk-warning", "color: " + cssColor(c.warning) + ";");
  css += rule(".vesk-danger", "color: " + cssColor(c.danger) + ";");
  css += rule(".vesk-success", "color: " + cssColor(c.success) + ";");
  css += rule(".vesk-accent", "color: " + cssColor(c.accent) + ";");
  // A text view paints its text area in an inner node called text, so widget and node both need
  // the colours.
  css += rule(".vesk-file-preview-text, .vesk-file-preview-text text",
              cssFont(type::code) + " color: " + cssColor(c.text) +
                  "; background-color: " + cssColor(c.surfaceSunken) + ";");
  // The transparent 2px border holds the place of the drop highlight, so the files do not shift
  // when something is dragged over the pane.
  css += rule(".vesk-file-pane", "border: 2px solid transparent; background-color: " +
                                     cssColor(c.background) +
                                     "; transition: background-color 150ms ease-out, "
                                     "border-color 150ms ease-out;");
  // Changes colours alone, which the transition above then fades in.
  css += rule(".vesk-file-pane.drop-target", "border-color: " + cssColor(c.accent) +
                                                 "; background-color: " +
                                                 cssColor(c.accentMuted) + ";");
  // Borders left and right, because the bar stands between two things side by side.
  css += rule(".vesk-transfer-bar", "border-left: 1px solid " + cssColor(c.border) +
                                        "; border-right: 1px solid " + cssColor(c.border) + ";");
  css += rule(".vesk-drag-card", "background-color: " + cssColor(c.surfaceRaised) +
                                     "; border: 1px solid " + cssColor(c.border) +
                                     "; border-radius: " + px(radius::control) +
                                     "; padding: 8px 12px;");
  css += rule(".vesk-file-source", cssFont(type::small, 600) + " color: " + cssColor(c.text) + ";");
  // The margin keeps the sunken field 8 away from its neighbours at the sides, and the padding
  // keeps the path off its edge.
  css += rule(".vesk-file-path", cssFont(type::code) + " color: " + cssColor(c.textSecondary) +
                                     "; background-color: " + cssColor(c.surfaceSunken) +
                                     "; border-radius: " + px(radius::control) +
                                     "; padding: 6px 10px; margin: 0 8px;");
  css += rule(".vesk-tab-strip", "border-bottom: 1px solid " + cssColor(c.border) + ";");
  css += rule(".vesk-session-tab", "border-radius: " + px(radius::control) +
                                       "; background-color: transparent;");
  css += stateLayerRules(".vesk-session-tab", kTransparent, c.text);
  // The label has its own colour here, so the selected look needs a label rule too, further down.
  css += rule(".vesk-session-tab label",
              cssFont(type::small) + " color: " + cssColor(c.textSecondary) + ";");
  css += rule(".vesk-session-tab.selected",
              "background-color: " + cssColor(c.surfaceSunken) + ";");
  // Blended over the sunken fill of the selected tab, which would otherwise seem to vanish under
  // the pointer.
  css += stateLayerRules(".vesk-session-tab.selected", c.surfaceSunken, c.text);
  css += rule(".vesk-session-tab.selected label",
              cssFont(type::small, 500) + " color: " + cssColor(c.text) + ";");
  // The padding reads top, right, bottom, left: 16 before the text and 8 at the far end.
  css += rule(".vesk-broadcast-bar", "background-color: " + cssColor(c.warningMuted) +
                                         "; color: " + cssColor(c.onWarningMuted) +
                                         "; padding: 0 8px 0 16px;");
  css += rule(".vesk-broadcast-bar label, .vesk-broadcast-bar image",
              cssFont(type::small) + " color: " + cssColor(c.onWarningMuted) + ";");
  // An unfocused pane keeps an invisible 1px border, so moving the focus does not resize the
  // terminal inside.
  css += rule(".vesk-session-view.framed", "border: 1px solid transparent;");
  css += rule(".vesk-session-view.framed.focused",
              "border: 1px solid " + cssColor(c.focusRing) + ";");
  // The line between two panes is drawn by the one that follows. This weighs the same as the
  // framed rule and comes later, so the line shows on an unfocused pane; the focused rule has one
  // class more, so the focus ring stays closed on all four sides.
  css += rule(".vesk-session-view.after-left",
              "border-left: 1px solid " + cssColor(c.border) + ";");
  css += rule(".vesk-session-view.after-above",
              "border-top: 1px solid " + cssColor(c.border) + ";");
  css += rule(".vesk-find-bar", "background-color: " + cssColor(c.surface) +
                                    "; border-bottom: 1px solid " + cssColor(c.border) + ";");
  // Takes away the entry's own frame, so the field looks like part of the bar.
  css += rule(".vesk-find-bar entry.vesk-find-field",
              cssFont(type::code) + " color: " + cssColor(c.text) +
                  "; background: transparent; border: none; box-shadow: none;");
  css += rule(".vesk-suggestions", "border-top: 1px solid " + cssColor(c.border) +
                                      "; background-color: " + cssColor(c.surface) + ";");
  // A background image is painted over the background colour, so a theme's button gradient has to
  // be removed for the colour to show.
  css += rule(".vesk-suggestion", "background-image: none; box-shadow: none; background-color: " +
                                      cssColor(c.surfaceSunken) + "; border: 1px solid " +
                                      cssColor(c.border) + "; border-radius: " +
                                      px(radius::control) + "; padding: 2px 10px;");
  // Uses the suggestion's own sunken fill as the base, so the button darkens or lightens a little
  // instead of turning transparent.
  css += stateLayerRules(".vesk-suggestion", c.surfaceSunken, c.text);
  css += rule(".vesk-suggestion label", cssFont(type::code) + " color: " + cssColor(c.text) + ";");
  css += rule(".vesk-session-line", cssFont(type::body, 500) + " color: " + cssColor(c.text) +
                                        ";");
  css += rule(".vesk-lost-card", "background-color: " + cssColor(c.surfaceRaised) +
                                     "; border: 1px solid " + cssColor(c.border) +
                                     "; border-radius: " + px(radius::container) + "; padding: 16px; " +
                                     cssShadow(Elevation::level2(c.shadow)));
  css += rule(".vesk-lost-heading", cssFont(type::body, 600) + " color: " + cssColor(c.text) +
                                        ";");
  // cssFont ends in a semicolon, so the border can follow it directly.
  css += rule(".vesk-fingerprint-box", cssFont(type::code) + " border: 1px solid " +
                                           cssColor(c.border) + "; border-radius: " +
                                           px(radius::control) + "; padding: 8px 12px; color: " +
                                           cssColor(c.text) + ";");
  // This and the next rule weigh the same as the box rule, so they must stay below it to change a
  // box's text colour.
  css += rule(".vesk-fingerprint-earlier", "color: " + cssColor(c.textSecondary) + ";");
  css += rule(".vesk-fingerprint-danger", "color: " + cssColor(c.danger) + ";");
  return css;
}

} // namespace

// Returns the complete stylesheet for one brightness. A change of brightness needs a new call and
// the new text loaded, since the colours are written in as values.
std::string veskStylesheet(Brightness brightness) {
  const VeskColors& c = colorsFor(brightness);
  std::string css;
  css += "window, .vesk-page { background-color: " + cssColor(c.background) + "; color: " +
         cssColor(c.text) + "; " + cssFont(type::body) + " }\n";
  // Lets labels follow the colour of the control around them, which many rules below build on.
  css += "label { color: inherit; }\n";
  // Selected text keeps the normal text colour, and the accent behind it is thinned to 28 % so
  // that it stays readable.
  css += "selection, *:selected { background-color: " + cssColor(withOpacity(c.accent, 0.28)) +
         "; color: " + cssColor(c.text) + "; }\n";
  // The universal selector is the weakest of all, so any rule that names an element or class can
  // still change caret or outline.
  css += "* { caret-color: " + cssColor(c.accent) + "; -gtk-secondary-caret-color: " +
         cssColor(c.accent) + "; outline-color: " + cssColor(c.focusRing) + "; }\n";
  // The minimum in both directions serves horizontal and vertical separators alike; a menu's
  // dividers count on this 1px.
  css += "separator { background-color: " + cssColor(c.border) + "; min-width: 1px;"
         " min-height: 1px; }\n";
  css += "scrollbar slider { min-width: 8px; min-height: 8px; border-radius: " +
         px(radius::control) + "; background-color: " + cssColor(withOpacity(c.textMuted, 0.5)) +
         "; border: none; }\n";
  css += "scrollbar { background-color: transparent; border: none; }\n";
  css += "tooltip, tooltip.background { background-color: " + cssColor(c.surfaceRaised) +
         "; border: 1px solid " + cssColor(c.border) + "; border-radius: " +
         px(radius::control) + "; padding: 8px 12px; }\n";
  css += "tooltip label { color: " + cssColor(c.text) + "; " + cssFont(type::small) + " }\n";
  // The default for icons. Controls whose icon should follow their text have to say so with an
  // inherit rule of their own.
  css += "image { color: " + cssColor(c.textSecondary) + "; }\n";
  css += ".vesk-muted { color: " + cssColor(c.textMuted) + "; }\n";
  css += ".vesk-secondary { color: " + cssColor(c.textSecondary) + "; }\n";
  css += ".vesk-starting { background-color: " + cssColor(c.background) + "; }\n";
  css += ".vesk-starting .progress { color: " + cssColor(c.accent) + "; }\n";
  css += ".vesk-starting label { color: " + cssColor(c.textMuted) + "; " + cssFont(type::small) +
         " }\n";
  // First of the groups, so its outline and transition are defaults that a later rule with a
  // single class can replace.
  css += interactiveRules(c);
  css += buttonRules(c);
  css += iconButtonRules(c);
  css += textFieldRules(c);
  css += rowRules(c);
  css += choiceRules(c);
  css += displayRules(c);
  css += pageRules(c);
  css += shellRules(c);
  css += sessionsRules(c);
  return css;
}

} // namespace vesk::design
