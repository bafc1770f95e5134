// The typed account operations of the pages' online commands, made with the
// session (signing in on demand): each builds its request from its arguments,
// makes it and answers the record or the VastrelError.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "vastrel/account.h"
#include "vastrel/operations.h"

namespace tolva::vastrel::commands {

// E-mail and devices.
Answer vastrel_verify_email_code(Vastrel& v, const Player& p, const std::string& language);
Answer vastrel_verify_email(Vastrel& v, const Player& p, const std::string& code);
Answer vastrel_account(Vastrel& v, const Player& p);
Answer vastrel_remove_device(Vastrel& v, const Player& p, const std::string& public_key);

// Account management. `choose` asks the player where to save: none when the
// player cancelled, an error text when the choice is no usable path.
using ChooseFile = std::function<std::expected<std::optional<std::filesystem::path>, std::string>()>;
Answer vastrel_email_code(Vastrel& v, const Player& p, const std::string& email, const std::string& language);
Answer vastrel_change_email(Vastrel& v, const Player& p, const std::string& email, const std::string& code);
Answer vastrel_export(Vastrel& v, const Player& p, const ChooseFile& choose);
Answer vastrel_delete_code(Vastrel& v, const Player& p, const std::string& language);
Answer vastrel_delete(Vastrel& v, const Player& p, const Opt& code);

// Web link and friends.
Answer vastrel_web_link(Vastrel& v, const Player& p, const std::string& code, const std::string& language);
Answer vastrel_web_link_answer(Vastrel& v, const Player& p, const std::string& code, bool allow);
Answer vastrel_friends(Vastrel& v, const Player& p, const std::string& path, const nlohmann::json& body);

}  // namespace tolva::vastrel::commands
