#pragma once
// Told after each completed write to the player's files (a preference saved, an event logged).
// The desktop needs nothing more; a backend whose data folder is a copy of a store elsewhere (the
// browser keeps it in the page's database) writes the copy back from here.
#include <functional>

namespace engine {

// Replaces the handler (an empty one: nobody is told).
void SetDataChangedHandler(std::function<void()> handler);
void NotifyDataChanged();

}  // namespace engine
