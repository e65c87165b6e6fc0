// A burst for those who have none at hand.
#pragma once

#include <vector>

#include "drawing.h"

// Six noisy, hand-held shots of a photograph at twice its size. A ball rolls through them, and one
// is blurred.
std::vector<Picture> make_up_burst(const Picture& photograph);
