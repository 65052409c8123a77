/*
 * Builds one scrolling page of samples of the design components in their variants and states, then
 * swatches of the colour tokens and terminal schemes. The constructor does nearly all the work
 * from top to bottom: section() adds a heading and a row to the page, make() creates each widget
 * and keeps it in m_parts, and the returned reference is packed into a row. The overlay samples
 * that wait for an answer run as coroutines in m_overlays. Most other callbacks are empty, while
 * the two theme buttons call showTheme(), which restyles through m_style.
 */
#include "app/gallery.h"

#include "app/design/components/circular_progress.h"
#include "app/design/components/g_avatar.h"
#include "app/design/components/g_badge.h"
#include "app/design/components/g_banner.h"
#include "app/design/components/g_button.h"
#include "app/design/components/g_card.h"
#include "app/design/components/g_empty_state.h"
#include "app/design/components/g_key_value.h"
#include "app/design/components/g_progress.h"
#include "app/design/components/g_section_header.h"
#include "app/design/components/g_skeleton.h"
#include "app/design/components/g_checkbox.h"
#include "app/design/components/g_icon_button.h"
#include "app/design/components/g_list_row.h"
#include "app/design/components/g_search_field.h"
#include "app/design/components/g_segmented.h"
#include "app/design/components/g_select.h"
#include "app/design/components/g_switch_row.h"
#include "app/design/components/g_text_field.h"
#include "app/design/terminal_theme.h"
#include "app/design/menu.h"
#include "app/design/overlays.h"
#include "app/design/sheet.h"
#include "app/design/theme.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>

namespace vesk {
namespace {

using namespace design;

// A row of colour swatches drawn straight from a palette.
class Swatches : public Gtk::DrawingArea {
public:
  // The size is read from m_colours because the parameter has already been moved from. Each colour
  // takes 28 pixels, a 24-pixel square and a 4-pixel gap, so the 25 colours of tokenColours() ask
  // for a width of 700.
  explicit Swatches(std::vector<Argb> colours) : m_colours(std::move(colours)) {
    set_size_request(static_cast<int>(m_colours.size()) * 28, 24);
  }

protected:
  // Paints from the stored colours and not from the widget's style, so a change of theme leaves
  // the swatches as they are. Square i starts at x = i * 28, which puts the third one at 56.
  // Returning true ends the handling of the draw signal here.
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& context) override {
    for (std::size_t i = 0; i < m_colours.size(); ++i) {
      const GdkRGBA colour = rgba(m_colours[i]);
      gdk_cairo_set_source_rgba(context->cobj(), &colour);
      context->rectangle(static_cast<double>(i) * 28, 0, 24, 24);
      // Filling also clears the current path. Without that, the next fill would paint the earlier
      // squares again in its own colour.
      context->fill();
    }
    return true;
  }

private:
  std::vector<Argb> m_colours;
};

// The order here is the order on screen. The list is written by hand, so a token added to
// VeskColors appears in the gallery only once it is added here too.
std::vector<Argb> tokenColours(const VeskColors& c) {
  return {c.background,    c.surface,      c.surfaceRaised, c.surfaceSunken, c.text,
          c.textSecondary, c.textMuted,    c.textDisabled,  c.onAccent,      c.border,
          c.borderStrong,  c.accent,       c.accentMuted,   c.onAccentMuted, c.focusRing,
          c.danger,        c.dangerMuted,  c.onDangerMuted, c.warning,       c.warningMuted,
          c.onWarningMuted, c.success,     c.successMuted,  c.onSuccessMuted, c.shadow};
}

// Puts the four named colours first and the ANSI colours after them in their own order, so the
// first ANSI colour is the fifth swatch, at x = 4 * 28 = 112.
std::vector<Argb> paletteColours(const TerminalPalette& p) {
  std::vector<Argb> colours{p.background, p.foreground, p.cursor, p.selection};
  colours.insert(colours.end(), p.ansi.begin(), p.ansi.end());
  return colours;
}

} // namespace

// Creates a widget that lives as long as its entry in m_parts. The reference is taken before the
// pointer is moved away, and it stays valid when the vector grows, because growth moves the
// pointers and not the widgets. Packing a widget made here therefore gives its container no
// ownership, and each widget needs to go through make() or be owned in some other way.
template <typename W, typename... Args> W& Gallery::make(Args&&... args) {
  auto widget = std::make_unique<W>(std::forward<Args>(args)...);
  W& reference = *widget;
  m_parts.push_back(std::move(widget));
  return reference;
}

// The brightness is used twice: for the theme applied at the end, and for the colours from which
// the terminal palettes are worked out. The outer containers are put together first, then the
// sections fill m_page in the order in which they should appear.
Gallery::Gallery(Brightness brightness)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), m_page(Gtk::ORIENTATION_VERTICAL, 24) {
  get_style_context()->add_class("vesk-page");
  m_page.set_margin_start(32);
  m_page.set_margin_end(32);
  m_page.set_margin_top(24);
  m_page.set_margin_bottom(24);
  m_scroller.add(m_page);
  m_scroller.set_vexpand(true);
  m_host.add(m_scroller);
  pack_start(m_host, Gtk::PACK_EXPAND_WIDGET);

  Gtk::Box& themes = section("Theme");
  // Capturing this is enough for the callback, since the button is kept in m_parts and so belongs
  // to the gallery it calls.
  themes.pack_start(make<GButton>(GButtonOptions{.label = "Dark",
                                                 .action = [this] { showTheme(Brightness::dark); },
                                                 .variant = GButtonVariant::secondary,
                                                 .size = GButtonSize::sm}),
                    Gtk::PACK_SHRINK);
  themes.pack_start(make<GButton>(GButtonOptions{.label = "Light",
                                                 .action = [this] { showTheme(Brightness::light); },
                                                 .variant = GButtonVariant::secondary,
                                                 .size = GButtonSize::sm}),
                    Gtk::PACK_SHRINK);

  // The two arrays are read with the same index, so their order has to agree. A new variant needs
  // an entry in both and a higher bound in the loop below, which is a plain 4.
  const GButtonVariant variants[] = {GButtonVariant::primary, GButtonVariant::secondary,
                                     GButtonVariant::ghost, GButtonVariant::danger};
  const char* variantNames[] = {"Primary", "Secondary", "Ghost", "Danger"};
  for (std::size_t v = 0; v < 4; ++v) {
    Gtk::Box& row = section(std::string("Buttons: ") + variantNames[v]);
    // Each variant gets these three sizes, then one button with an icon, one loading and one
    // disabled: six in a row, 24 over the four variants.
    for (GButtonSize size : {GButtonSize::sm, GButtonSize::md, GButtonSize::lg}) {
      row.pack_start(make<GButton>(GButtonOptions{.label = "Connect", .action = [] {},
                                                  .variant = variants[v], .size = size}),
                     Gtk::PACK_SHRINK);
    }
    row.pack_start(make<GButton>(GButtonOptions{.label = "New host", .action = [] {},
                                                .variant = variants[v],
                                                .leadingIcon = "list-add-symbolic"}),
                   Gtk::PACK_SHRINK);
    row.pack_start(make<GButton>(GButtonOptions{.label = "Save", .action = [] {},
                                                .variant = variants[v], .loading = true,
                                                .loadingLabel = "Saving…"}),
                   Gtk::PACK_SHRINK);
    // Sets no flag for the disabled state. What differs from the samples above is the missing
    // .action, for which they pass an empty lambda, so that lambda should not be dropped from them
    // as useless.
    row.pack_start(make<GButton>(GButtonOptions{.label = "Disabled", .variant = variants[v]}),
                   Gtk::PACK_SHRINK);
  }

  Gtk::Box& icons = section("Icon buttons");
  icons.pack_start(make<GIconButton>(GIconButtonOptions{
                       .icon = "edit-copy-symbolic", .label = "Copy", .action = [] {}}),
                   Gtk::PACK_SHRINK);
  icons.pack_start(make<GIconButton>(GIconButtonOptions{.icon = "view-grid-symbolic",
                                                        .label = "Split",
                                                        .action = [] {},
                                                        .selected = true}),
                   Gtk::PACK_SHRINK);
  // As with the buttons, the disabled sample is the one that has no .action.
  icons.pack_start(make<GIconButton>(GIconButtonOptions{.icon = "user-trash-symbolic",
                                                        .label = "Delete (disabled)"}),
                   Gtk::PACK_SHRINK);

  Gtk::Box& fields = section("Text fields");
  // Homogeneous gives the three fields the same width, whatever the length of their text or
  // messages.
  fields.set_homogeneous(true);
  fields.pack_start(make<GTextField>(GTextFieldOptions{.label = "Hostname",
                                                       .hint = "db.example.com",
                                                       .helper = "A name or an address."}),
                    Gtk::PACK_EXPAND_WIDGET);
  // The error is fixed text handed to the field, and nothing here checks the port. The value 70000
  // lies above the limit of 65535 so that the message fits it. The helper is given as well, to
  // have both on one field.
  fields.pack_start(make<GTextField>(GTextFieldOptions{.label = "Port",
                                                       .text = "70000",
                                                       .helper = "Usually 22.",
                                                       .error = "Enter a port from 1 to 65535."}),
                    Gtk::PACK_EXPAND_WIDGET);
  // The value of a secret field goes in as a SecretText through .secretText, where the plain
  // fields use .text.
  fields.pack_start(make<GTextField>(GTextFieldOptions{.label = "Password",
                                                       .secretText = SecretText("correct horse"),
                                                       .secret = true}),
                    Gtk::PACK_EXPAND_WIDGET);
  Gtk::Box& moreFields = section("Text fields: secret key, monospace, disabled");
  moreFields.set_homogeneous(true);
  // The value is 1675 letters without a line break, set against a limit of eight lines, which
  // tries the field with far more text than a short password.
  moreFields.pack_start(make<GTextField>(GTextFieldOptions{.label = "Private key",
                                                           .secretText = SecretText(std::string(1675, 'K')),
                                                           .secret = true,
                                                           .maxLines = 8,
                                                           .monospace = true}),
                        Gtk::PACK_EXPAND_WIDGET);
  moreFields.pack_start(make<GTextField>(GTextFieldOptions{.label = "Startup command",
                                                           .text = "tmux attach || tmux",
                                                           .monospace = true,
                                                           .leadingIcon = "utilities-terminal-symbolic"}),
                        Gtk::PACK_EXPAND_WIDGET);
  // Fields and checkboxes are disabled with .enabled = false, unlike the buttons, which are
  // disabled by leaving out their action.
  moreFields.pack_start(make<GTextField>(GTextFieldOptions{.label = "Username",
                                                           .text = "root",
                                                           .enabled = false}),
                        Gtk::PACK_EXPAND_WIDGET);

  Gtk::Box& rows = section("Checkboxes, switch rows, list rows");
  rows.set_homogeneous(true);
  // The row holds three vertical boxes as equal columns. These boxes come from make() too, because
  // a local box would be destroyed at the end of the constructor while still packed in the page.
  auto& checks = make<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  checks.pack_start(make<GCheckbox>(GCheckboxOptions{.value = true,
                                                     .label = "Forward the SSH agent",
                                                     .onChanged = [](bool) {},
                                                     .description = "Lets the host use your keys."}),
                    Gtk::PACK_SHRINK);
  checks.pack_start(make<GCheckbox>(GCheckboxOptions{.label = "Unchecked",
                                                     .onChanged = [](bool) {}}),
                    Gtk::PACK_SHRINK);
  checks.pack_start(make<GCheckbox>(GCheckboxOptions{.label = "Disabled", .enabled = false}),
                    Gtk::PACK_SHRINK);
  rows.pack_start(checks, Gtk::PACK_EXPAND_WIDGET);
  auto& switches = make<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  switches.pack_start(make<GSwitchRow>(GSwitchRowOptions{
                          .label = "Command suggestions",
                          .value = true,
                          .onChanged = [](bool) {},
                          .description = "Suggest commands from this host's history."}),
                      Gtk::PACK_SHRINK);
  switches.pack_start(make<GSwitchRow>(GSwitchRowOptions{
                          .label = "Record sessions",
                          .onChanged = [](bool) {},
                          .description = "Recordings stay on this device."}),
                      Gtk::PACK_SHRINK);
  rows.pack_start(switches, Gtk::PACK_EXPAND_WIDGET);
  auto& list = make<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  list.pack_start(make<GListRow>(GListRowOptions{.title = "db-primary",
                                                 .subtitle = "root@db.example.com:2222",
                                                 .action = [] {}}),
                  Gtk::PACK_SHRINK);
  list.pack_start(make<GListRow>(GListRowOptions{.title = "Snippets", .action = [] {},
                                                 .dense = true}),
                  Gtk::PACK_SHRINK);
  rows.pack_start(list, Gtk::PACK_EXPAND_WIDGET);

  Gtk::Box& choices = section("Search, select, segmented");
  choices.set_homogeneous(true);
  choices.pack_start(make<GSearchField>(GSearchFieldOptions{.label = "Search hosts",
                                                            .text = "prod",
                                                            .hint = "Name, address or tag"}),
                     Gtk::PACK_EXPAND_WIDGET);
  using Select = GSelect<int>;
  // The value is one of the option values and not a position: 115200 selects the second entry.
  choices.pack_start(make<Select>(Select::Options{.label = "Baud rate",
                                                  .value = 115200,
                                                  .options = {{9600, "9600"}, {115200, "115200"}},
                                                  .onChanged = [](const int&) {},
                                                  .helper = "Most consoles use 115200."}),
                     Gtk::PACK_EXPAND_WIDGET);
  // Leaves out .value and gives a hint instead, to show the select before a choice has been made.
  choices.pack_start(make<Select>(Select::Options{.label = "Parity",
                                                  .options = {{0, "None"}, {1, "Odd"}},
                                                  .onChanged = [](const int&) {},
                                                  .hint = "Choose parity"}),
                     Gtk::PACK_EXPAND_WIDGET);
  Gtk::Box& segments = section("Segmented");
  // The 2 starts the control on Dark. Its callback is empty, so choosing a segment does not change
  // the gallery's theme; the buttons in the first section do that.
  segments.pack_start(make<GSegmented<int>>(std::vector<GSegmentOption<int>>{
                                                {0, "System", ""}, {1, "Light", ""}, {2, "Dark", ""}},
                                            2, [](const int&) {}),
                      Gtk::PACK_SHRINK);

  Gtk::Box& overlays = section("Overlays");
  auto& menuButton = make<GButton>(GButtonOptions{.label = "Menu",
                                                  .variant = GButtonVariant::secondary,
                                                  .trailingIcon = "pan-down-symbolic"});
  // The action is set after the button is made because it captures the button, to which there is
  // no reference until make() returns. The captured reference outlives this constructor since
  // m_parts keeps the widget.
  menuButton.setButtonAction([this, &menuButton] {
    // The coroutine lambda captures nothing and takes the button as a parameter. Parameters are
    // kept in the coroutine's frame, but captures live in the lambda object, which is a temporary
    // here and is gone once the call to spawn ends. A capture used after the first suspension
    // would then dangle. The two coroutines below follow the same rule.
    m_overlays.spawn([](Gtk::Widget& anchor) -> Task<void> {
      std::vector<GMenuItem<int>> entries{
          {.value = 1, .label = "Copy address", .icon = "edit-copy-symbolic", .hint = "Ctrl+C"},
          {.value = 2, .label = "Duplicate", .enabled = false},
          {.label = ""},
          {.value = 3, .label = "Show hidden files", .checked = true},
          {.value = 4, .label = "Delete", .icon = "user-trash-symbolic", .destructive = true}};
      Task<std::optional<int>> menu = showGMenu(anchor, menuAnchorOf(anchor), std::move(entries));
      // The task's result is dropped, so no menu entry does anything beyond ending the menu's
      // task.
      co_await std::move(menu);
    }(menuButton));
  });
  overlays.pack_start(menuButton, Gtk::PACK_SHRINK);
  auto& askButton = make<GButton>(GButtonOptions{.label = "Confirm",
                                                 .variant = GButtonVariant::secondary});
  askButton.setButtonAction([this, &askButton] {
    m_overlays.spawn([](Gtk::Widget& context) -> Task<void> {
      ConfirmOptions options{.title = "Delete this host?",
                             .message = "It is removed from every device of this account.",
                             .confirmLabel = "Delete",
                             .destructive = true};
      // The answer is ignored. The question can be confirmed as often as wanted, and no host is
      // touched.
      co_await confirmAction(context, std::move(options));
    }(askButton));
  });
  overlays.pack_start(askButton, Gtk::PACK_SHRINK);
  auto& sheetButton = make<GButton>(GButtonOptions{.label = "Sheet",
                                                   .variant = GButtonVariant::secondary});
  sheetButton.setButtonAction([this, &sheetButton] {
    m_overlays.spawn([](Gtk::Widget& context) -> Task<void> {
      // The builder receives the function that closes the sheet and returns the sheet's content,
      // whose ownership passes to the caller through the unique_ptr. Its type is spelled out
      // because the lambda has to become a std::function before it is moved into showGSheet().
      std::function<std::unique_ptr<Gtk::Widget>(std::function<void(int)>)> build =
          [](std::function<void(int)> closeWith) -> std::unique_ptr<Gtk::Widget> {
        // The button's action holds its own copy of closeWith, since the builder's parameter is
        // gone by the time the button is clicked. The 1 is the int handed to the sheet as its
        // result, which the code below discards.
        return std::make_unique<GButton>(
            GButtonOptions{.label = "Done", .action = [closeWith] { closeWith(1); }});
      };
      Task<std::optional<int>> sheet = showGSheet<int>(context, "A sheet", std::move(build));
      co_await std::move(sheet);
    }(sheetButton));
  });
  overlays.pack_start(sheetButton, Gtk::PACK_SHRINK);
  auto& snackButton = make<GButton>(GButtonOptions{.label = "Snack",
                                                   .variant = GButtonVariant::secondary});
  // The notice is a plain call with nothing to wait for, so this action needs neither a coroutine
  // nor m_overlays and captures only its button.
  snackButton.setButtonAction([&snackButton] { showGSnack(snackButton, "Saved hosts.conf"); });
  overlays.pack_start(snackButton, Gtk::PACK_SHRINK);

  Gtk::Box& progress = section("Progress");
  progress.pack_start(make<CircularProgress>(24, 2.0), Gtk::PACK_SHRINK);
  progress.pack_start(make<CircularProgress>(16, 2.0), Gtk::PACK_SHRINK);
  // The fraction runs from 0 to 1, so 0.125 is an eighth of the work. The next bar passes
  // std::nullopt, for work whose extent is not known.
  auto& known = make<GProgress>("Uploading backup", 0.125);
  // Asks for at least 240 pixels of width, because the bar is packed to shrink and would otherwise
  // get only its natural width. The -1 leaves the height to the widget.
  known.set_size_request(240, -1);
  progress.pack_start(known, Gtk::PACK_SHRINK);
  auto& unknown = make<GProgress>("Connecting", std::nullopt);
  unknown.set_size_request(240, -1);
  progress.pack_start(unknown, Gtk::PACK_SHRINK);

  Gtk::Box& badges = section("Badges and avatars");
  badges.pack_start(make<GBadge>("Connected", GTone::success, "emblem-ok-symbolic"),
                    Gtk::PACK_SHRINK);
  badges.pack_start(make<GBadge>("Info", GTone::info), Gtk::PACK_SHRINK);
  badges.pack_start(make<GBadge>("Pending", GTone::warning), Gtk::PACK_SHRINK);
  badges.pack_start(make<GBadge>("Refused", GTone::danger), Gtk::PACK_SHRINK);
  badges.pack_start(make<GAvatar>("network-server-symbolic", 40), Gtk::PACK_SHRINK);
  badges.pack_start(make<GAvatar>("computer-symbolic", 32), Gtk::PACK_SHRINK);

  Gtk::Box& banners = section("Banners");
  // section() returns a horizontal row. Turning it vertical stacks the banners, and its spacing of
  // 12 then lies between them from top to bottom.
  banners.set_orientation(Gtk::ORIENTATION_VERTICAL);
  banners.pack_start(make<GBanner>(GBannerOptions{.message = "Sync resumes on its own.",
                                                  .tone = GTone::info,
                                                  .title = "Offline"}),
                     Gtk::PACK_SHRINK);
  // The only one of the four banners that is given .onDismiss, so it is the sample for a banner
  // with that callback.
  banners.pack_start(make<GBanner>(GBannerOptions{.message = "The host key changed.",
                                                  .tone = GTone::warning,
                                                  .onDismiss = [] {}}),
                     Gtk::PACK_SHRINK);
  banners.pack_start(make<GBanner>(GBannerOptions{.message = "The item could not be saved.",
                                                  .tone = GTone::danger}),
                     Gtk::PACK_SHRINK);
  banners.pack_start(make<GBanner>(GBannerOptions{.message = "Key installed.",
                                                  .tone = GTone::success}),
                     Gtk::PACK_SHRINK);

  Gtk::Box& cards = section("Card, section header, key-value, empty state, skeletons");
  // The content is filled before the card is made, because GCard takes it by reference in its
  // constructor. Both are kept in m_parts.
  auto& cardContent = make<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  cardContent.pack_start(make<GSectionHeader>("Account", "Signed in on this device"),
                         Gtk::PACK_SHRINK);
  cardContent.pack_start(make<GKeyValue>("E-mail", "admin@example.com"), Gtk::PACK_SHRINK);
  cardContent.pack_start(make<GKeyValue>("Vault key", "SHA256:q1w2e3r4t5y6u7i8o9p0", true),
                         Gtk::PACK_SHRINK);
  auto& card = make<GCard>(cardContent);
  card.set_size_request(420, -1);
  cards.pack_start(card, Gtk::PACK_SHRINK);
  cards.pack_start(make<GEmptyState>(GEmptyStateOptions{.title = "No hosts yet",
                                                        .body = "Add a host to connect to it.",
                                                        .icon = "network-server-symbolic",
                                                        .primaryLabel = "New host",
                                                        .primaryAction = [] {},
                                                        .secondaryLabel = "Import SSH config",
                                                        .secondaryAction = [] {}}),
                   Gtk::PACK_SHRINK);
  cards.pack_start(make<GSkeletonList>(3), Gtk::PACK_SHRINK);

  // Both token sets are shown under either theme, so dark and light can be compared on one page.
  // The row is used once, and so is packed straight from the reference that section() returns.
  section("Colour tokens, dark")
      .pack_start(make<Swatches>(tokenColours(VeskColors::dark())), Gtk::PACK_SHRINK);
  section("Colour tokens, light")
      .pack_start(make<Swatches>(tokenColours(VeskColors::light())), Gtk::PACK_SHRINK);
  Gtk::Box& palettes = section("Terminal schemes");
  palettes.set_orientation(Gtk::ORIENTATION_VERTICAL);
  for (TerminalScheme scheme : kTerminalSchemes) {
    // The design:: prefix is needed although the namespace is already in use: within its own
    // initialiser, label names the variable being declared and hides the function.
    auto& label = make<Gtk::Label>(std::string(design::label(scheme)));
    label.set_halign(Gtk::ALIGN_START);
    palettes.pack_start(label, Gtk::PACK_SHRINK);
    // The palette depends on the scheme and on the colours of the brightness given to the
    // constructor. It is worked out once, and showTheme() does not build these swatches again.
    palettes.pack_start(make<Swatches>(paletteColours(paletteFor(scheme, colorsFor(brightness)))),
                        Gtk::PACK_SHRINK);
  }
  // show_all() reaches only widgets that are already packed, so it comes after the last section. A
  // section added below it would stay hidden until shown by other means.
  showTheme(brightness);
  show_all();
}

// The constructor and the two theme buttons all come through here, so the first theme and later
// changes are applied in the same way.
void Gallery::showTheme(Brightness brightness) { m_style.apply(brightness); }

// Appends to m_page, so sections appear in the order of the calls. Heading and row are separate
// children of the page, which puts its spacing of 24 between the two as well as between sections.
// The returned row is kept in m_parts and may be changed by the caller, as the sections that turn
// it vertical or homogeneous do.
Gtk::Box& Gallery::section(const std::string& title) {
  auto& heading = make<Gtk::Label>(title);
  heading.set_halign(Gtk::ALIGN_START);
  heading.get_style_context()->add_class("vesk-secondary");
  m_page.pack_start(heading, Gtk::PACK_SHRINK);
  auto& row = make<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  m_page.pack_start(row, Gtk::PACK_SHRINK);
  return row;
}

} // namespace vesk
