/*
 * Builds the page script that links a page to the native command bridge over the web channel, and
 * the per-launch key that every message carries. The script is a function of the key and the
 * origin. It queues each invoke until the channel object arrives, then sends it as JSON that names
 * one-shot success and failure callbacks. Answers come back either in the post's return value or
 * through the deliver signal.
 */
#include "bridge_script.h"

#include <QFile>
#include <nlohmann/json.hpp>
#include <openssl/rand.h>
#include <stdexcept>

namespace orlix {
namespace {

// Each invoke registers two one-shot callbacks that delete each other, so only the first answer
// settles the promise and neither entry remains. A binary argument is not serialised: args becomes
// '{}' and bytes is true. After 'plugin:event|listen' succeeds, the handler id is stored under the
// event, a NUL and the event id, so unregisterListener can drop it; the NUL keeps ('a','b1') and
// ('ab','1') apart.
constexpr const char* kBridge = R"JS(
(function (KEY, APP_ORIGIN) {
  if (window.location.origin !== APP_ORIGIN || window.__ORLIX_IPC__) return;
  var callbacks = new Map();
  var listenerCallbacks = new Map(); // "event\u0000eventId" -> callback id
  var channelBridge = null;
  var queued = [];

  function newId() {
    var id;
    do { id = crypto.getRandomValues(new Uint32Array(1))[0]; } while (id === 0 || callbacks.has(id));
    return id;
  }
  function transformCallback(callback, once) {
    var id = newId();
    callbacks.set(id, { fn: callback, once: !!once });
    return id;
  }
  function runCallback(id, payload) {
    var entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    entry.fn(payload);
  }
  function deliver(message) { runCallback(message.callback, message.payload); }
  // Answers ready at once come back with the call; later ones as signals.
  function deliverAll(text) { if (text) JSON.parse(text).forEach(deliver); }
  function send(message) {
    if (channelBridge) channelBridge.post(message, deliverAll); else queued.push(message);
  }
  function invoke(cmd, args, options) {
    if (args === undefined) args = {};
    var bytes = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
    return new Promise(function (resolve, reject) {
      var ok = transformCallback(function (value) { callbacks.delete(fail); resolve(value); }, true);
      var fail = transformCallback(function (error) { callbacks.delete(ok); reject(error); }, true);
      send(JSON.stringify({ key: KEY, cmd: cmd, callback: ok, error: fail, bytes: bytes,
                            args: bytes ? '{}' : JSON.stringify(args) }));
    }).then(function (value) {
      if (cmd === 'plugin:event|listen' && args && typeof args.handler === 'number') {
        listenerCallbacks.set(args.event + '\u0000' + value, args.handler);
      }
      return value;
    });
  }
  function unregisterListener(event, eventId) {
    var slot = event + '\u0000' + eventId;
    var callbackId = listenerCallbacks.get(slot);
    listenerCallbacks.delete(slot);
    if (callbackId !== undefined) callbacks.delete(callbackId);
  }

  new QWebChannel(qt.webChannelTransport, function (channel) {
    channelBridge = channel.objects.bridge;
    channelBridge.deliver.connect(function (text) { deliver(JSON.parse(text)); });
    var pending = queued; queued = [];
    pending.forEach(send);
  });

  Object.defineProperty(window, '__ORLIX_IPC__', {
    value: Object.freeze({ invoke: invoke, transformCallback: transformCallback }),
    writable: false, configurable: false
  });
  Object.defineProperty(window, '__ORLIX_EVENTS__', {
    value: Object.freeze({ unregisterListener: unregisterListener }),
    writable: false, configurable: false
  });
})
)JS";

std::string web_channel_client() {
    QFile file(":/qtwebchannel/qwebchannel.js");
    // The client ships as a Qt resource, and the bridge cannot connect without it, so its absence
    // throws instead of returning a partial script.
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("the web channel client script is missing");
    return file.readAll().toStdString();
}

}  // namespace

std::string bridge_script(const std::string& invoke_key, const std::string& app_origin) {
    // Read once per process and reused for every call.
    static const std::string client = web_channel_client();
    // Both values are embedded as JSON string literals, so quotes or backslashes in them cannot
    // end the argument list early.
    return client + "\n" + kBridge + "(" + nlohmann::json(invoke_key).dump() + ", " +
           nlohmann::json(app_origin).dump() + ");\n";
}

std::string generate_invoke_key() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("the system's random source failed");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string key;
    for (unsigned char b : bytes) {
        // Each byte gives two hex digits, high nibble first, so 16 bytes make a 32-character key;
        // byte 0xA7 yields "a7".
        key += kHex[b >> 4];
        key += kHex[b & 15];
    }
    return key;
}

}  // namespace orlix
