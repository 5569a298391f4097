#pragma once
// The opener's page script: a plain click on an outside link that would open a
// new window goes to the system's default handler instead.

#include <string_view>

namespace orlix {

std::string_view opener_click_script();

}  // namespace orlix
