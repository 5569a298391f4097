/*
 * Holds the page-side scripts as raw string literals and hands them out in a fixed order. The core
 * script builds window.__ORLIX__ from the injected IPC and events objects. It defines that
 * property as non-writable and non-configurable, but leaves the object extensible. The deep-link,
 * opener and shell scripts each attach one member to it and do nothing when it is missing, so they
 * must run after the core script. Every plugin call goes through core.invoke with a
 * "plugin:<name>|<command>" key.
 */
#include "global_api_scripts.h"

namespace orlix {
namespace {

// Returns early when the IPC entry is absent or the API already exists, so a second run keeps the
// first object. listen registers the handler as a lasting callback. It resolves to a function that
// unregisters locally and then asks the host to unlisten.
constexpr std::string_view kCoreApi = R"JS((function () {
  var ipc = window.__ORLIX_IPC__;
  var events = window.__ORLIX_EVENTS__;
  if (!ipc || window.__ORLIX__) return;
  function unlisten(event, eventId) {
    events.unregisterListener(event, eventId);
    return ipc.invoke('plugin:event|unlisten', { event: event, eventId: eventId });
  }
  var api = {
    core: {
      invoke: function (cmd, args, options) { return ipc.invoke(cmd, args || {}, options); },
      transformCallback: function (cb, once) { return ipc.transformCallback(cb, !!once); }
    },
    event: {
      listen: function (event, handler) {
        var id = ipc.transformCallback(handler, false);
        return ipc.invoke('plugin:event|listen', { event: event, target: { kind: 'Any' }, handler: id })
          .then(function (eventId) { return function () { return unlisten(event, eventId); }; });
      },
      emit: function (event, payload) {
        return ipc.invoke('plugin:event|emit', { event: event, payload: payload });
      },
      emitTo: function (target, event, payload) {
        return ipc.invoke('plugin:event|emit_to', { target: target, event: event, payload: payload });
      }
    }
  };
  Object.defineProperty(window, '__ORLIX__', { value: api, writable: false, configurable: false });
})();)JS";

constexpr std::string_view kDeepLinkApi = R"JS((function () {
  var api = window.__ORLIX__;
  if (!api) return;
  api.deepLink = {
    getCurrent: function () { return api.core.invoke('plugin:deep-link|get_current'); }
  };
})();)JS";

constexpr std::string_view kOpenerApi = R"JS((function () {
  var api = window.__ORLIX__;
  if (!api) return;
  api.opener = {
    openUrl: function (url) { return api.core.invoke('plugin:opener|open_url', { url: url }); }
  };
})();)JS";

constexpr std::string_view kShellApi = R"JS((function () {
  var api = window.__ORLIX__;
  if (!api) return;
  api.shell = {
    open: function (path) { return api.core.invoke('plugin:shell|open', { path: path }); }
  };
})();)JS";

}  // namespace

// Core comes first because the other three scripts read window.__ORLIX__.
std::array<std::string_view, 4> global_api_scripts() { return {kCoreApi, kDeepLinkApi, kOpenerApi, kShellApi}; }

}  // namespace orlix
