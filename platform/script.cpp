// Scripted input and observation: the answer queues, the records of what the
// program showed, and input injected as a user would give it.
#include "platform/script.h"

#include "platform/internal.h"

namespace script {

std::vector<std::string> launched_commands() {
    return platform_state().launched;
}
void set_run_status(int status) {
    platform_state().run_status = status;
}

void clear_record() {
    PlatformState& s = platform_state();
    s.messages.clear();
    s.dialogs.clear();
    s.launched.clear();
}

}  // namespace script
