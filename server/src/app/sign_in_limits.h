#pragma once
// How often sign-in links and demo workspaces may be asked for. Each link is a
// mail sent and each demo sign-in a whole new workspace, so both are capped
// per e-mail address and per client address.

#include "app/attempt_limiter.h"

namespace kes::server {

struct SignInLimits {
    AttemptLimiter links_per_email{5, 3600};
    AttemptLimiter links_per_client{20, 3600};
    AttemptLimiter demos_per_client{30, 3600};
};

}  // namespace kes::server
