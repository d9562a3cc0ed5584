/*
 * Allows one trial run per thread, which collects rollback actions keyed by string. Constructing a
 * TrialRun opens the run, and its destructor closes it, running every enlisted rollback in reverse
 * order of enlistment. Enlisting requires an open run. Enlisting a key again replaces its action
 * but keeps its original place.
 */
#include "ovardx/TrialRun.h"

#include <utility>
#include <vector>

#include "ovardx/Error.h"

namespace ovardx {

namespace {

struct Enlisted {
    std::string key;
    std::function<void()> rollback;
};

struct OpenTrial {
    bool open = false;
    std::vector<Enlisted> enlisted;  // in the order of enlistment
};

thread_local OpenTrial t_trial;

constexpr const char* kTrialSource = "OVArDataExchange.TrialRun";

}  // namespace

TrialRun::TrialRun() {
    if (t_trial.open) Raise(errnum::kApplicationError, kTrialSource, "a trial run is open on this thread already");
    t_trial.open = true;
}

TrialRun::~TrialRun() {
    // The state is reset before any rollback runs, so the rollbacks see no open run.
    std::vector<Enlisted> enlisted = std::move(t_trial.enlisted);
    t_trial = OpenTrial{};
    for (auto each = enlisted.rbegin(); each != enlisted.rend(); ++each) {
        try {
            // Exceptions are swallowed so that one failing rollback does not stop the rest and the
            // destructor never throws.
            each->rollback();
        } catch (...) {
            // A transaction that cannot be rolled back is rolled back when
            // its connection closes.
        }
    }
}

bool TrialRunOpen() noexcept { return t_trial.open; }

void EnlistInTrialRun(const std::string& key, std::function<void()> rollback) {
    if (!t_trial.open) Raise(errnum::kApplicationError, kTrialSource, "no trial run is open on this thread");
    for (Enlisted& each : t_trial.enlisted) {
        if (each.key == key) {
            each.rollback = std::move(rollback);
            return;
        }
    }
    t_trial.enlisted.push_back(Enlisted{key, std::move(rollback)});
}

}  // namespace ovardx
