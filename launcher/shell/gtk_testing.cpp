// The test hooks of the GTK shell (shell/testing.h), on the host's main loop.
#include <future>
#include <memory>
#include <thread>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "common/files.h"
#include "shell/gtk_internal.h"
#include "shell/testing.h"
#include "testing/deadline.h"

namespace tolva::shell::testing {
namespace {

using namespace std::chrono_literals;

// Runs `fn` on the main loop and waits for its answer, as the host's own calls do.
template <class T>
Result<T> on_loop(const App& app, std::function<Result<T>()> fn) {
  if (!gtk::hosted(app)) return fail("not the GTK shell");
  // On the main loop itself `fn` runs at once: waiting there for a queued job would block the loop
  // that has to run it.
  if (gtk::on_main_thread(app)) return fn();
  // The promise is shared because std::function needs a copyable callable and a promise can only
  // be moved, and because a caller that gave up waiting leaves while the job may still be queued
  // and set it later.
  auto promise = std::make_shared<std::promise<Result<T>>>();
  auto future = promise->get_future();
  gtk::post(app, [promise, fn = std::move(fn)] { promise->set_value(fn()); });
  // Giving up does not withdraw the job. It may still run after this failure, so `fn` has to own
  // what it uses, and the failure is no proof that nothing was done.
  if (future.wait_for(tolva::testing::Scaled(10s)) != std::future_status::ready)
    return fail("the window system did not answer");
  try {
    return future.get();
  } catch (const std::future_error&) {
    return fail("the shell has stopped");
  }
}

std::string view_url(WebKitWebView* view) {
  // The address is null until the view has been given one, and a std::string must not be built
  // from null.
  const char* uri = webkit_web_view_get_uri(view);
  return uri ? uri : "";
}

}  // namespace

Result<nlohmann::json> call_js(const App& app, std::string_view window, std::string body) {
  if (!gtk::hosted(app)) return fail("not the GTK shell");
  // The page's answer comes back through the main loop, so a wait on that thread would hold up the
  // very callback it waits for.
  if (gtk::on_main_thread(app)) return fail("call_js waits for the page: call it from another thread");
  using Promise = std::promise<Result<nlohmann::json>>;
  auto promise = std::make_shared<Promise>();
  auto future = promise->get_future();
  // The job owns copies of the label and the script, since it may run after the caller's view of
  // them has gone.
  gtk::post(app, [app, promise, label = std::string(window), body = std::move(body)] {
    auto w = gtk::window_view(app, label);
    if (!w) return promise->set_value(fail("no window labelled " + label));
    // The text is run as the body of an async function: `return 1 + 1` answers 2, `await` may be
    // used, and a returned promise is settled before the callback runs. The length -1 means
    // zero-terminated; the nulls stand for no arguments, the page's own script world, no source
    // address and no cancellation.
    webkit_web_view_call_async_javascript_function(
        w->view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        +[](GObject* view, GAsyncResult* result, gpointer data) {
          // A C callback carries one plain pointer, so a heap copy of the shared pointer travels
          // through it. Taking it into a unique_ptr first frees that copy on each way out, the
          // early return included.
          std::unique_ptr<std::shared_ptr<Promise>> p(static_cast<std::shared_ptr<Promise>*>(data));
          GError* error = nullptr;
          JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
          // No value means that the script threw, its promise was rejected or it could not be run;
          // the message is copied into the answer before the error is freed.
          if (!value) {
            (*p)->set_value(fail(error ? error->message : "script failed"));
            if (error) g_error_free(error);
            return;
          }
          // `undefined` has no JSON form, so a script that returns nothing answers null. Parsing
          // is told not to throw, as an exception must not pass through the C code that called
          // this; text that is no JSON gives a discarded value.
          char* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
          (*p)->set_value(json ? nlohmann::json::parse(json, nullptr, false) : nlohmann::json());
          g_free(json);
          // The finish call handed over a reference to the value, which is given back here once
          // its JSON text has been made.
          g_object_unref(value);
        },
        new std::shared_ptr<Promise>(promise));
  });
  // A script may make thousands of calls; under the sanitizers that takes a while.
  if (future.wait_for(tolva::testing::Scaled(90s)) != std::future_status::ready)
    return fail("the page did not answer within " + std::to_string(tolva::testing::Scaled(90s).count()) + " ms");
  try {
    return future.get();
  } catch (const std::future_error&) {
    return fail("the shell has stopped");
  }
}

// Polls the window's loaded flag about every 20 ms. The limit is looked at between polls and each
// poll has on_loop's own limit, so a stalled main loop can stretch the wait past `limit`; a limit
// of zero fails without looking.
Result<> wait_loaded(const App& app, std::string_view window, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    auto loaded = on_loop<bool>(app, [app, label = std::string(window)]() -> Result<bool> {
      auto w = gtk::window_view(app, label);
      if (!w) return fail("no window labelled " + label);
      return *w->loaded;
    });
    // An unknown label or an unanswered poll ends the wait at once; a window that is yet to be
    // created is not waited for.
    if (!loaded) return fail(loaded.error());
    if (*loaded) return {};
    std::this_thread::sleep_for(20ms);
  }
  return fail("the page did not finish loading");
}

Result<std::string> page_url(const App& app, std::string_view window) {
  return on_loop<std::string>(app, [app, label = std::string(window)]() -> Result<std::string> {
    auto w = gtk::window_view(app, label);
    if (!w) return fail("no window labelled " + label);
    return view_url(w->view);
  });
}

Result<> load_html(const App& app, std::string_view window, std::string html, std::string base_uri) {
  return on_loop<void>(app, [app, label = std::string(window), html, base_uri]() -> Result<> {
    auto w = gtk::window_view(app, label);
    if (!w) return fail("no window labelled " + label);
    *w->foreign_allowed = true;
    *w->loaded = false;
    // The flags above are set before the load begins, so that the foreign page is admitted when
    // its load is decided on, and so that a wait_loaded that follows cannot take the previous
    // page's finished state for this one.
    webkit_web_view_load_html(w->view, html.c_str(), base_uri.c_str());
    return {};
  });
}

Result<> on_main(const App& app, std::function<void()> fn) {
  // Wraps a function without a result so that on_loop can report failure. After a timeout `fn` may
  // still run, so whatever it refers to must outlive this call.
  return on_loop<void>(app, [fn = std::move(fn)]() -> Result<> {
    fn();
    return {};
  });
}

Result<> screenshot(const App& app, const std::filesystem::path& png) {
  return on_loop<void>(app, [png]() -> Result<> {
    // The root window covers the whole screen, so the picture holds what is displayed there, other
    // programs' windows included.
    GdkWindow* root = gdk_get_default_root_window();
    GdkPixbuf* pixbuf =
        gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
    if (!pixbuf) return fail("the screen could not be read");
    GError* error = nullptr;
    gchar* bytes = nullptr;
    gsize size = 0;
    // The variable argument list holds option pairs and must end with a null; none are given here.
    // On success the encoded bytes belong to this function and are released with g_free.
    bool saved = gdk_pixbuf_save_to_buffer(pixbuf, &bytes, &size, "png", &error, nullptr);
    g_object_unref(pixbuf);
    if (!saved) {
      std::string text = error ? error->message : "the picture could not be saved";
      if (error) g_error_free(error);
      return fail(text);
    }
    // The length is passed along because PNG data contains zero bytes. The buffer is freed after
    // the write, and before its result is looked at, so that both outcomes release it.
    auto written = common::write_atomically(png, std::string_view(bytes, size), {.durable = false});
    g_free(bytes);
    if (!written) return fail("the picture could not be kept: " + written.error().error.message());
    return {};
  });
}

}  // namespace tolva::shell::testing
