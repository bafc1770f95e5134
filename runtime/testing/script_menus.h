#pragma once
// The hooks of the front end and its menus put back as at start-up, for the
// script hooks' tests.

namespace tolva::script::testing {

// Forgets the chosen campaign, the noted act list and the difficulty warning.
void ForgetCampaignMenu();
// Quit Game, the bytecode patches and the taken Start presses as at start-up.
void ForgetFrontEndMenus();
// Empties the queue and forgets the theme's function and the last sound played.
void ForgetMenuSounds();
// Forgets the generated list and value-name code and the content-update check.
void ForgetOptionsValues();
// Forgets the PlayerInput functions recognised so far.
void ForgetPlayerInputs();

}  // namespace tolva::script::testing
