#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vesk {

struct WebViewOptions {
  int width = 480;
  int height = 640;
  std::string title;
  std::string url;
};

enum class NavigationDecision { allow, refuse };

// One open web-view window. Destroying the handle closes the window.
class WebViewWindow {
public:
  virtual ~WebViewWindow() = default;
  virtual void load(const std::string& url) = 0;
  virtual void close() = 0;
};

class WebViews {
public:
  // Asked before every navigation, the first load included.
  using Decide = std::function<NavigationDecision(const std::string& url)>;
  // Told once when the window has closed, by the person or by close().
  using Closed = std::function<void()>;

  virtual ~WebViews() = default;

  // Whether these entry arguments start a helper instance that only draws a web-view window's
  // title bar; when so, the call runs it and the entry must do nothing else.
  virtual bool runTitleBarIfRequested(const std::vector<std::string>& arguments) = 0;

  virtual std::unique_ptr<WebViewWindow> open(const WebViewOptions& options, Decide decide,
                                              Closed closed) = 0;
};

} // namespace vesk
