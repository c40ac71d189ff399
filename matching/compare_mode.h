#pragma once

// Comparison modes of the Matcher.
enum class CompareMode : int {
    Rough = 0, // whole audible sound, no assumption about placement
    Exact = 1, // around the current placement
};
