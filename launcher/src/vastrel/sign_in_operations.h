// The typed sign-in operations of the pages' online commands, and the
// service's state: each builds its request from its arguments, makes it and
// answers the record or the VastrelError.
#pragma once

#include <string>

#include "vastrel/account.h"
#include "vastrel/operations.h"

namespace tolva::vastrel::commands {

// Sign-in and the service's state.
Answer vastrel_sign_in(Vastrel& v, const Player& p, const std::string& gamertag);
Answer vastrel_request_code(Vastrel& v, const Player& p, const std::string& purpose, const std::string& email,
                            const Opt& gamertag, const std::string& language);
Answer vastrel_verify(Vastrel& v, const Player& p, const std::string& title_id, const std::string& purpose,
                      const std::string& email, const Opt& code, const Opt& gamertag, const Opt& language);
Answer vastrel_status(Vastrel& v, const Opt& title_id);

}  // namespace tolva::vastrel::commands
