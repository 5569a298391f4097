/*
 * Guards one optional token with a mutex. get returns a copy, so no caller keeps a reference into
 * the shared value.
 */
#include "activation_token.h"

namespace orlix::session {

ActivationToken ACTIVATION_JWT;

std::optional<std::string> ActivationToken::get() const {
    std::lock_guard lock(mutex_);
    return token_;
}

void ActivationToken::set(std::string token) {
    std::lock_guard lock(mutex_);
    token_ = std::move(token);
}

void ActivationToken::clear() {
    std::lock_guard lock(mutex_);
    token_.reset();
}

}  // namespace orlix::session
