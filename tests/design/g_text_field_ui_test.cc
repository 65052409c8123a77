#include "app/design/components/g_text_field.h"
#include "app/design/theme.h"
#include "tests/design/styled_window.h"
#include "tests/support/widget_search.h"

#include <gtest/gtest.h>

namespace vesk::design {
namespace {

using testing::StyledWindow;
using testing::widgetOf;

const VeskColors& dark = VeskColors::dark();

GtkWidget* boxOf(GTextField& field) {
  return vesk::testing::findWidget(widgetOf(field), [](GtkWidget* w) {
    return gtk_style_context_has_class(gtk_widget_get_style_context(w), "g-field-box");
  });
}

struct BorderLook {
  int width;
  unsigned int colour;
};

BorderLook borderOf(GtkWidget* widget) {
  GtkStyleContext* style = gtk_widget_get_style_context(widget);
  GtkBorder border;
  gtk_style_context_get_border(style, gtk_style_context_get_state(style), &border);
  GdkRGBA* colour = nullptr;
  gtk_style_context_get(style, gtk_style_context_get_state(style), "border-top-color", &colour,
                        nullptr);
  const BorderLook look{border.top, (static_cast<unsigned int>(colour->alpha * 255 + 0.5) << 24) |
                                        (static_cast<unsigned int>(colour->red * 255 + 0.5) << 16) |
                                        (static_cast<unsigned int>(colour->green * 255 + 0.5) << 8) |
                                        static_cast<unsigned int>(colour->blue * 255 + 0.5)};
  gdk_rgba_free(colour);
  return look;
}

TEST(GTextFieldUiTest, HiddenSecretOfSeveralLinesSaysHowMuchItHolds) {
  std::string key;
  for (int line = 0; line < 25; ++line) key += std::string(66, 'A') + "\n";
  key.resize(1675);
  StyledWindow window;
  GTextField& field = window.add<GTextField>(
      GTextFieldOptions{.label = "Private key", .secretText = SecretText(key), .secret = true,
                        .maxLines = 8,
                        .minLines = 4, .monospace = true});
  GTextField& empty = window.add<GTextField>(
      GTextFieldOptions{.label = "Certificate", .secret = true, .maxLines = 8});
  window.show();

  EXPECT_TRUE(GTK_IS_ENTRY(field.input().gobj())); // one hidden line
  EXPECT_FALSE(gtk_entry_get_visibility(GTK_ENTRY(field.input().gobj())));
  EXPECT_NE(vesk::testing::findVisibleLabel(widgetOf(field),
                                 "1675 characters stored. Use Show to read or edit it."),
            nullptr);
  EXPECT_NE(vesk::testing::findVisibleLabel(widgetOf(empty), "Nothing stored yet."), nullptr);

  GtkWidget* show = vesk::testing::findButtonNamed(widgetOf(field), "Show the value");
  ASSERT_NE(show, nullptr);
  EXPECT_FALSE(vesk::testing::hasAccessibleState(show, ATK_STATE_CHECKED));
  vesk::testing::click(show);
  EXPECT_TRUE(vesk::testing::hasAccessibleState(show, ATK_STATE_CHECKED));
  EXPECT_TRUE(field.revealed());
  ASSERT_TRUE(GTK_IS_TEXT_VIEW(field.input().gobj())); // every line
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(field.input().gobj()));
  EXPECT_EQ(gtk_text_buffer_get_line_count(buffer), 26);
  EXPECT_EQ(vesk::testing::findVisibleLabel(widgetOf(field),
                                 "1675 characters stored. Use Show to read or edit it."),
            nullptr);
  EXPECT_NE(vesk::testing::findButtonNamed(widgetOf(field), "Hide the value"), nullptr);
  EXPECT_EQ(field.secret().view(), key);
  EXPECT_EQ(field.text(), ""); // a secret is never handed out as plain text
}

TEST(GTextFieldUiTest, ErrorWinsOverHelperWithATwoPixelDangerBorder) {
  StyledWindow window;
  GTextField& field = window.add<GTextField>(GTextFieldOptions{
      .label = "Port", .helper = "Usually 22.", .error = "Enter a port from 1 to 65535."});
  GTextField& plain = window.add<GTextField>(GTextFieldOptions{.label = "Name", .helper = "Shown in lists."});
  window.show();
  EXPECT_NE(vesk::testing::findVisibleLabel(widgetOf(field), "Enter a port from 1 to 65535."), nullptr);
  EXPECT_EQ(vesk::testing::findVisibleLabel(widgetOf(field), "Usually 22."), nullptr);
  const BorderLook error = borderOf(boxOf(field));
  EXPECT_EQ(error.width, 2);
  EXPECT_EQ(error.colour, dark.danger);

  const BorderLook resting = borderOf(boxOf(plain));
  EXPECT_EQ(resting.width, 1);
  EXPECT_EQ(resting.colour, dark.borderStrong);
  EXPECT_NE(vesk::testing::findVisibleLabel(widgetOf(plain), "Shown in lists."), nullptr);
  plain.input().grab_focus();
  vesk::testing::runLoopUntil([] { return false; }, std::chrono::milliseconds(400)); // transition
  const BorderLook focused = borderOf(boxOf(plain));
  EXPECT_EQ(focused.width, 2);
  EXPECT_EQ(focused.colour, dark.focusRing);

  field.setError(std::nullopt);
  EXPECT_NE(vesk::testing::findVisibleLabel(widgetOf(field), "Usually 22."), nullptr);
}

TEST(GTextFieldUiTest, OnlyProseGetsSpellingHelpAndCapitalisationIsAsked) {
  StyledWindow window; // the toolkit and its stylesheet
  struct Case {
    GTextFieldOptions options;
    bool spelling;
    GtkInputHints capitals = GTK_INPUT_HINT_NONE;
  };
  Case cases[] = {
      {{.label = "Notes", .maxLines = 4, .capitalization = Capitalization::sentences},
       true,
       GTK_INPUT_HINT_UPPERCASE_SENTENCES},
      {{.label = "Name", .capitalization = Capitalization::words},
       true,
       GTK_INPUT_HINT_UPPERCASE_WORDS},
      {{.label = "Password", .secret = true}, false},
      {{.label = "Command", .monospace = true}, false},
      {{.label = "E-mail", .keyboard = KeyboardType::email}, false},
      {{.label = "Server", .keyboard = KeyboardType::url}, false},
      {{.label = "Code", .monospace = true, .capitalization = Capitalization::characters},
       false,
       GTK_INPUT_HINT_UPPERCASE_CHARS},
  };
  for (Case& c : cases) {
    GTextField field(std::move(c.options));
    GtkInputHints hints = GTK_INPUT_HINT_NONE;
    g_object_get(field.input().gobj(), "input-hints", &hints, nullptr);
    EXPECT_EQ((hints & GTK_INPUT_HINT_SPELLCHECK) != 0, c.spelling);
    EXPECT_EQ((hints & GTK_INPUT_HINT_NO_SPELLCHECK) != 0, !c.spelling);
    const auto allCapitals = GTK_INPUT_HINT_UPPERCASE_SENTENCES | GTK_INPUT_HINT_UPPERCASE_WORDS |
                             GTK_INPUT_HINT_UPPERCASE_CHARS;
    EXPECT_EQ(hints & allCapitals, c.capitals);
  }
}

TEST(GTextFieldUiTest, InputFilterAndCallbacks) {
  StyledWindow window; // the toolkit and its stylesheet
  std::vector<std::string> changes;
  std::string submitted;
  GTextField field(GTextFieldOptions{
      .label = "Port",
      .onChanged = [&](const std::string& text) { changes.push_back(text); },
      .onSubmitted = [&](const std::string& text) { submitted = text; },
      .inputFilter = [](const std::string& inserted) {
        std::string digits;
        for (char c : inserted) {
          if (c >= '0' && c <= '9') digits += c;
        }
        return digits;
      }});
  int position = 0;
  gtk_editable_insert_text(GTK_EDITABLE(field.input().gobj()), "2a2b", -1, &position);
  EXPECT_EQ(field.text(), "22");
  EXPECT_EQ(changes.back(), "22");
  g_signal_emit_by_name(field.input().gobj(), "activate");
  EXPECT_EQ(submitted, "22");
}

} // namespace
} // namespace vesk::design
