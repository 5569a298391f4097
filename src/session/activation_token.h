#pragma once
// The candidate's activation token from device sign-in. Sign-in writes it;
// the exam view copies it once, when it is created. Never log it.

#include <mutex>
#include <optional>
#include <string>

namespace orlix::session {

class ActivationToken {
public:
    std::optional<std::string> get() const;
    void set(std::string token);
    void clear();

private:
    mutable std::mutex mutex_;
    std::optional<std::string> token_;
};

// The process-wide token holder.
extern ActivationToken ACTIVATION_JWT;

}  // namespace orlix::session
