/*
 * Hands out a page script that sends new-window links to the opener's open_url command instead.
 */
#include "opener_script.h"

namespace orlix {

std::string_view opener_click_script() {
    // Without the bridge the script does nothing; a handled click, another button, or Meta or Alt
    // held is left alone, while Ctrl or Shift counts like target "_blank".
    return R"JS((function () {
  if (!window.__ORLIX_IPC__) return;
  var protocols = ['http:', 'https:', 'mailto:', 'tel:'];
  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var link = event.target && event.target.closest ? event.target.closest('a') : null;
    if (!link || !link.href) return;
    var newWindow = link.target === '_blank' || event.ctrlKey || event.shiftKey;
    if (!newWindow) return;
    var url;
    try { url = new URL(link.href); } catch (e) { return; }
    if (protocols.indexOf(url.protocol) < 0) return;
    event.preventDefault();
    window.__ORLIX_IPC__.invoke('plugin:opener|open_url', { url: url.href });
  });
})();)JS";
}

}  // namespace orlix
