// Cancellation tokens at the C boundary.
#include <memory>

#include "ovardx/CallControl.h"
#include "ovardx/ovardx.h"

// The handle shares the token with the threads it was given to.
struct ovardx_cancellation {
    std::shared_ptr<ovardx::CancellationToken> token = std::make_shared<ovardx::CancellationToken>();
};

extern "C" {

int ovardx_cancellation_create(ovardx_cancellation** token) {
    if (token == nullptr) return 0;
    *token = nullptr;
    try {
        *token = new ovardx_cancellation();
        return 1;
    } catch (...) {
        return 0;
    }
}

void ovardx_cancellation_release(ovardx_cancellation* token) { delete token; }

void ovardx_cancellation_cancel(ovardx_cancellation* token) {
    if (token != nullptr) token->token->Cancel();
}

int ovardx_set_thread_cancellation(ovardx_cancellation* token) {
    ovardx::SetThreadCancellation(token != nullptr ? token->token : nullptr);
    return 1;
}

}  // extern "C"
