#pragma once
// The screens reached from the main menu. Each returns to the menu loop;
// none re-enters the menu itself.

#include <array>
#include <string>

#include "door/door_context.h"

namespace zelphoria {

enum class MenuMode { browse, submit };

// The one loop of the door: draws the menu, dispatches keys, and comes back
// after every screen. Returns when the caller quits, the farewell shown.
void MainMenu(DoorContext& context);

// Shows category `category`'s ads page by page.
void ShowCategoryBoard(DoorContext& context, int category);

// Runs Submit Ad for `category`; returns the mode the menu shows next.
MenuMode SubmitAd(DoorContext& context, int category);

// The three blue edit fields on rows 6 to 8; returns the three lines typed.
std::array<std::string, 3> EnterAdText(DoorContext& context);

// Remove Ad: the menu comes back in the mode it had.
void RemoveAdScreen(DoorContext& context);

}  // namespace zelphoria
