// The WebKitGTK half of the web-view plug-in, loaded only when the first web-view window opens:
// WebKitGTK and its libraries weigh tens of megabytes that start-up should not load.
#include "plugins/webview/webkit_window.h"

#include <webkit2/webkit2.h>

namespace vesk {
namespace {

class WebKitWindow : public WebViewWindow {
public:
  WebKitWindow(GtkWidget* parentView, const WebViewOptions& options, WebViews::Decide decide,
               WebViews::Closed closed)
      : m_decide(std::move(decide)), m_closed(std::move(closed)), m_context(privateContext()) {
    m_window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(m_window, options.title.c_str());
    gtk_window_set_default_size(m_window, options.width, options.height);
    if (GtkWidget* parent = gtk_widget_get_toplevel(parentView); GTK_IS_WINDOW(parent)) {
      gtk_window_set_transient_for(m_window, GTK_WINDOW(parent));
    }
    m_webView = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(m_context));
    gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_webView));
    g_signal_connect(m_webView, "decide-policy", G_CALLBACK(&WebKitWindow::decidePolicy), this);
    g_signal_connect(m_webView, "permission-request", G_CALLBACK(&WebKitWindow::refuse), nullptr);
    m_destroyHandler =
        g_signal_connect(m_window, "destroy", G_CALLBACK(&WebKitWindow::destroyed), this);
    gtk_widget_show_all(GTK_WIDGET(m_window));
    load(options.url);
  }

  ~WebKitWindow() override {
    if (m_window) {
      // The owner let go of the window: close it without telling the owner.
      g_signal_handler_disconnect(m_window, m_destroyHandler);
      g_signal_handlers_disconnect_by_data(m_webView, this);
      gtk_widget_destroy(GTK_WIDGET(m_window));
    }
    g_object_unref(m_context);
  }

  void load(const std::string& url) override {
    if (m_webView) webkit_web_view_load_uri(m_webView, url.c_str());
  }

  void close() override {
    if (m_window) gtk_widget_destroy(GTK_WIDGET(m_window));
  }

private:
  // A context of the window's own that keeps nothing once it closes (no cookies, cache or
  // storage on disk), runs its pages' process in the sandbox, and saves no downloads.
  static WebKitWebContext* privateContext() {
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    g_signal_connect(context, "download-started", G_CALLBACK(&WebKitWindow::cancelDownload),
                     nullptr);
    return context;
  }

  static void cancelDownload(WebKitWebContext*, WebKitDownload* download, gpointer) {
    webkit_download_cancel(download);
  }

  // Pages may ask for the camera, the location, notifications and the like: always no.
  static gboolean refuse(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    webkit_permission_request_deny(request);
    return TRUE;
  }

  // An answer that would be saved rather than shown (an attachment, or a kind WebKit cannot show)
  // is not taken: nothing reaches the disk.
  static void decideResponse(WebKitResponsePolicyDecision* decision) {
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    const char* disposition =
        headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
    const bool attachment = disposition && g_ascii_strncasecmp(disposition, "attachment", 10) == 0;
    if (attachment || !webkit_response_policy_decision_is_mime_type_supported(decision)) {
      webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    } else {
      webkit_policy_decision_use(WEBKIT_POLICY_DECISION(decision));
    }
  }

  static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                               WebKitPolicyDecisionType type, gpointer data) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
      decideResponse(WEBKIT_RESPONSE_POLICY_DECISION(decision));
      return TRUE;
    }
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    auto* self = static_cast<WebKitWindow*>(data);
    const bool allowed = self->m_decide && self->m_decide(uri ? uri : "") ==
                                               NavigationDecision::allow;
    // A page's request for a new window never opens one: it navigates this one if allowed.
    if (allowed && type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      webkit_web_view_load_uri(self->m_webView, uri);
      webkit_policy_decision_ignore(decision);
    } else if (allowed) {
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }

  static void destroyed(GtkWidget*, gpointer data) {
    auto* self = static_cast<WebKitWindow*>(data);
    self->m_window = nullptr;
    self->m_webView = nullptr;
    if (WebViews::Closed closed = std::move(self->m_closed)) closed();
  }

  WebViews::Decide m_decide;
  WebViews::Closed m_closed;
  GtkWindow* m_window = nullptr;
  WebKitWebContext* m_context; // the window's own, released after it
  WebKitWebView* m_webView = nullptr;
  gulong m_destroyHandler = 0;
};

} // namespace
} // namespace vesk

extern "C" vesk::WebViewWindow* vesk_webkit_window_open(GtkWidget* parentView,
                                                       const vesk::WebViewOptions* options,
                                                       vesk::WebViews::Decide* decide,
                                                       vesk::WebViews::Closed* closed) {
  return new vesk::WebKitWindow(parentView, *options, std::move(*decide), std::move(*closed));
}
