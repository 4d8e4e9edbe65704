/*
 * Keeps one current action runner per thread; nested scopes each remember the runner before them
 * and put it back.
 */
#include "platform/handlers/action_runner.hpp"

namespace vor {

namespace {

thread_local IcActionRunner* tRunner = nullptr;

} // namespace

TActionRunnerScope::TActionRunnerScope(IcActionRunner* aRunner) noexcept : fPrevious(tRunner) {
    tRunner = aRunner;
}

TActionRunnerScope::~TActionRunnerScope() {
    tRunner = fPrevious;
}

IcActionRunner* CurrentActionRunner() noexcept {
    return tRunner;
}

} // namespace vor
