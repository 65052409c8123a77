#include "plugins/file_chooser/file_chooser_plugin.h"

#include "app/core/async/completer.h"
#include "app/core/object_ptr.h"
#include "app/platform/file_chooser.h"
#include "app/platform/platform_registry.h"

#include <memory>

namespace vesk {
namespace {

using Answer = std::optional<std::string>;

// One shown dialog; destroying it (also when the awaiting task is cancelled) takes the dialog
// down and stops listening to it.
class ShownDialog {
public:
  ShownDialog(GtkFileChooserNative* dialog, Completer<Answer>& answer)
      : m_dialog(ObjectPtr<GtkFileChooserNative>::adopt(dialog)) {
    m_handler = g_signal_connect(dialog, "response", G_CALLBACK(&ShownDialog::responded), &answer);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  }
  ShownDialog(const ShownDialog&) = delete;
  ShownDialog& operator=(const ShownDialog&) = delete;
  ~ShownDialog() {
    g_signal_handler_disconnect(m_dialog.get(), m_handler);
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(m_dialog.get()));
  }

private:
  static void responded(GtkNativeDialog* dialog, gint response, gpointer data) {
    Answer answer;
    if (response == GTK_RESPONSE_ACCEPT) {
      if (gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
        answer = path;
        g_free(path);
      }
    }
    static_cast<Completer<Answer>*>(data)->complete(std::move(answer));
  }

  ObjectPtr<GtkFileChooserNative> m_dialog;
  gulong m_handler = 0;
};

Task<Answer> runDialog(GtkFileChooserNative* dialog) {
  Completer<Answer> answer(std::nullopt);
  ShownDialog shown(dialog, answer);
  co_return co_await answer.wait();
}

class NativeFileChooser : public FileChooser {
public:
  explicit NativeFileChooser(GtkWidget* view) : m_view(view) {}

  Task<Answer> openFile(OpenFileOptions options) override {
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        options.title.c_str(), parentWindow(), GTK_FILE_CHOOSER_ACTION_OPEN,
        options.acceptLabel.c_str(), "_Cancel");
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    for (const FileFilter& filter : options.filters) {
      GtkFileFilter* gtkFilter = gtk_file_filter_new();
      gtk_file_filter_set_name(gtkFilter, filter.name.c_str());
      for (const std::string& pattern : filter.patterns) {
        gtk_file_filter_add_pattern(gtkFilter, pattern.c_str());
      }
      gtk_file_chooser_add_filter(chooser, gtkFilter);
    }
    if (!options.startFolder.empty()) {
      gtk_file_chooser_set_current_folder(chooser, options.startFolder.c_str());
    }
    gtk_file_chooser_set_show_hidden(chooser, options.showHidden);
    return runDialog(dialog);
  }

  Task<Answer> chooseSaveLocation(SaveFileOptions options) override {
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        options.title.c_str(), parentWindow(), GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!options.startFolder.empty()) {
      gtk_file_chooser_set_current_folder(chooser, options.startFolder.c_str());
    }
    gtk_file_chooser_set_current_name(chooser, options.suggestedName.c_str());
    return runDialog(dialog);
  }

private:
  GtkWindow* parentWindow() const {
    GtkWidget* toplevel = gtk_widget_get_toplevel(m_view);
    return GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
  }

  GtkWidget* m_view;
};

} // namespace
} // namespace vesk

void vesk_file_chooser_plugin_register_with_registrar(VeskPluginRegistrar* registrar) {
  vesk::registryOf(registrar).provide(std::unique_ptr<vesk::FileChooser>(
      std::make_unique<vesk::NativeFileChooser>(vesk_plugin_registrar_get_view(registrar))));
}
